// SPDX-License-Identifier: GPL-3.0-or-later
// An X server of the test's own (Xvfb), for what only a real display shows.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>

class XServer
{
public:
    // Starts Xvfb on the first free display from :90; Running() says whether that worked.
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool Running() const { return m_display != 0; }
    // ":<number>"
    QString Display() const;
    // This process's environment with Qt's platform set to the server.
    QProcessEnvironment Environment() const;

private:
    QProcess m_server;
    int m_display = 0;
};

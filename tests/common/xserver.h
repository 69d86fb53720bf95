// SPDX-License-Identifier: GPL-3.0-or-later
// An X server of the test's own (Xvfb), for what only a real display shows.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>

class XServer
{
public:
    // Starts Xvfb on the first free display from :<first> (twenty are tried); Running() says
    // whether that worked. The benchmarks take numbers of their own, away from the tests'.
    explicit XServer(int first = 90);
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

// A program started on an X server as a person starts it: in `folder`, which is its HOME too, with
// the server's environment (as given) and its output passed on to the test's. It is killed when
// this ends.
class ProgramOnServer
{
public:
    ProgramOnServer(const QString &program, QProcessEnvironment environment, const QString &folder);
    ~ProgramOnServer();
    ProgramOnServer(const ProgramOnServer &) = delete;
    ProgramOnServer &operator=(const ProgramOnServer &) = delete;

    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
};

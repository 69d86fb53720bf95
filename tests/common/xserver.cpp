// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/xserver.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

// Looks for a display number that is not taken, starts Xvfb on it, and hands out an environment
// that points Qt programs at that server. m_display stays 0 until a server is up, so Display() and
// Environment() name a server of this object's own only once Running() is true. ProgramOnServer
// takes such an environment by value, so the HOME it sets reaches its child process and not the
// caller's copy.
XServer::XServer(int first)
{
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        return;
    for (int candidate = first; candidate < first + 20 && m_display == 0; ++candidate) {
        if (QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(candidate))
            || QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(candidate)))
            continue;
        m_server.start(xvfb,
                       { u":%1"_s.arg(candidate), u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                         u"1600x1000x24"_s });
        // The wait also ends when Xvfb exits, so a server that could not take its number does not
        // cost the full ten seconds. The state check afterwards tells that exit from a socket that
        // came up.
        if (QTest::qWaitFor(
                    [&] {
                        return QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(candidate))
                                || m_server.state() == QProcess::NotRunning;
                    },
                    10000)
            && m_server.state() == QProcess::Running)
            m_display = candidate;
    }
}

XServer::~XServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // Asked to terminate, Xvfb removes its socket and lock file. Killed outright it leaves them,
    // and the constructor would then pass over that number in later runs.
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
}

QString XServer::Display() const
{
    return u":%1"_s.arg(m_display);
}

QProcessEnvironment XServer::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, Display());
    return environment;
}

ProgramOnServer::ProgramOnServer(const QString &program, QProcessEnvironment environment,
                                 const QString &folder)
{
    environment.insert(u"HOME"_s, folder);
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(folder);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, {});
}

ProgramOnServer::~ProgramOnServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

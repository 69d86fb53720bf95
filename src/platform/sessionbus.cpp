// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sessionbus.h"

#include <QDBusConnection>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

std::jthread ConnectSessionBusAhead()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb"_s && !platform.startsWith(u"wayland"_s))
        return {};
    // Qt makes one connection to the session bus in a process; whoever asks for it later gets
    // this one, or waits for it to be made.
    return std::jthread([] { QDBusConnection::sessionBus(); });
}

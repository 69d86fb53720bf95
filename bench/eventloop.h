// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop of a benchmark that drives the window in its own process: it runs while the
// benchmark waits, so the window's timers and the engine's answers go on.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Spins the event loop for that many milliseconds.
inline void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins the event loop until the flag is set, or gives up after `budget` milliseconds.
inline bool WaitForFlag(const bool &flag, int budget)
{
    QElapsedTimer waited;
    waited.start();
    while (!flag && waited.elapsed() < budget)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return flag;
}

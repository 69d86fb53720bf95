// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/runafter.h"

#include <QTimer>

#include "platform/application.h"
#include "shell/form1.h"

void RunAfter(int delay, std::function<void()> action)
{
    auto *timer = new QTimer(Form1);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; an action never runs before its delay.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delay);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->stop();
        // Released once this event is handled, also when the action fails.
        timer->deleteLater();
        RunGuarded(action);
    });
    timer->start();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Work that would hold up the window, a password hash above all (sign-in and registration), runs
// on a worker thread; its answer comes back to the window's thread.
#pragma once

#include <exception>
#include <functional>

class QObject;

// What the work gave: its value, or what it raised.
struct OffThreadAnswer
{
    bool value = false;
    std::exception_ptr error;
};

// Runs the work on a thread of Qt's pool and hands its answer to `then` on this thread, from the
// event loop and guarded as an event handler is (what it raises reaches the error box), unless the
// context has gone by then. The window answers meanwhile, and the web engine's warm-up takes no
// step on this thread until `then` has run and the window has drawn what it changed. The work
// itself must not touch a widget; it ends even when its answer has nobody to go to, and the program
// waits for it at its end.
void RunOffThread(QObject *context, std::function<bool()> work,
                  std::function<void(const OffThreadAnswer &)> then);

// The answers on their way: work that runs, or whose answer has not yet been handed over.
int OffThreadAnswersPending();

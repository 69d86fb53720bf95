// SPDX-License-Identifier: GPL-3.0-or-later
// Deferred actions: an action run once on the UI thread after a delay, each with a timer of its
// own.
#pragma once

#include <functional>

// The timer belongs to the main window: one still pending when the window goes never runs its
// action.
void RunAfter(int delay, std::function<void()> action);

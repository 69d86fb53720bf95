// SPDX-License-Identifier: GPL-3.0-or-later
// The session bus, connected ahead. Qt's accessibility bridge connects to it when the first window
// is shown, and the window waits for that: on a desktop for the connection's round trips, without a
// bus for the attempt to start one. Begun on a thread of its own while the window is being made,
// the connection is ready, or nearly, by then.
#pragma once

#include <thread>

// Begins the connection where the platform has that bridge (X11, Wayland); the thread ends once it
// is made, and is joined when the result goes.
std::jthread ConnectSessionBusAhead();

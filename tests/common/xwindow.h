// SPDX-License-Identifier: GPL-3.0-or-later
// Top-level windows on an X server, as a window manager or task bar finds them.
#pragma once

#include <optional>

#include <QRect>
#include <QString>

// Include this header after Qt's: Xlib defines names (None, Bool, Status) that Qt uses.
#include <X11/Xlib.h>

struct TopWindow
{
    Window id = 0;
    // In screen coordinates.
    QRect geometry;
};

// A connection to the display (":<number>"), or null. A window may be gone between the listing of
// the root's children and a question about it: that is no error to a test, and Xlib's own handler
// would end it, so every Xlib error is ignored from here on.
Display *OpenXDisplay(const QString &display);

// The viewable top-level window named `name`.
std::optional<TopWindow> ViewableTopWindow(Display *display, const char *name);

// Waits up to `timeout` milliseconds for that window; none when it did not come.
std::optional<TopWindow> WaitForViewableTopWindow(Display *display, const char *name, int timeout);

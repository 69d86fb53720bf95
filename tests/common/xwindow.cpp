// SPDX-License-Identifier: GPL-3.0-or-later
// Qt first: Xlib defines names (None, Bool, Status) that Qt uses.
#include <QTest>

#include "common/xwindow.h"

// Lists the root window's direct children and takes the first viewable one whose name matches
// exactly; the waiting form repeats this until a window is found or time runs out. The connection
// has to come from OpenXDisplay(), whose error handler lets a question about a vanished window
// fail with a zero result.
Display *OpenXDisplay(const QString &display)
{
    // Xlib keeps one error handler for the whole process, so a static sets it just once.
    static const bool ignoring = [] {
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        return true;
    }();
    Q_UNUSED(ignoring);
    return XOpenDisplay(display.toLatin1().constData());
}

std::optional<TopWindow> ViewableTopWindow(Display *display, const char *name)
{
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
        return std::nullopt;
    std::optional<TopWindow> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char *windowName = nullptr;
        // The order matters: the attributes are filled in only when the first call succeeds, and a
        // window may have no name.
        if (XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable && XFetchName(display, children[i], &windowName)
            && windowName) {
            if (qstrcmp(windowName, name) == 0)
                found = TopWindow{ children[i],
                                   QRect(attributes.x, attributes.y, attributes.width,
                                         attributes.height) };
            XFree(windowName);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<TopWindow> WaitForViewableTopWindow(Display *display, const char *name, int timeout)
{
    std::optional<TopWindow> window;
    [[maybe_unused]] const bool found = QTest::qWaitFor(
            [&] { return (window = ViewableTopWindow(display, name)).has_value(); }, timeout);
    return window;
}

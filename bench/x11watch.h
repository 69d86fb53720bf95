// SPDX-License-Identifier: GPL-3.0-or-later
// A real X server for the benchmarks that time what a person sees: Xvfb started for the run, input
// sent with XTEST, and what the server reports drawn (DAMAGE) and shows (the window's pixels).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QThread>

#include "benchfigures.h"
#include "common/xserver.h"

// Last, and to be included after every Qt header: Xlib defines names (None, Bool, Status) that Qt
// uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

using Clock = std::chrono::steady_clock;

inline double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The X server of the tests (Xvfb on a free display number from :213 or the one given, away from
// the tests' own, 1600×1000, for as long as the object lives), with the benchmark's own connection
// to it.
class XDisplay
{
public:
    // Machines that run several benchmarks at once give each its own range of display numbers.
    explicit XDisplay(int first = 213) : m_server(first) { }
    bool Start()
    {
        if (!m_server.Running())
            return false;
        for (int i = 0; i < 200 && !m_display; ++i) {
            m_display = XOpenDisplay(m_server.Display().toLatin1().constData());
            if (!m_display)
                QThread::msleep(50);
        }
        return m_display != nullptr;
    }
    ~XDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display *display() const { return m_display; }
    QString Name() const { return m_server.Display(); }

private:
    XServer m_server;
    Display *m_display = nullptr;
};

// The benchmark's own connection: it moves the pointer, clicks and types as a person would, and
// hears of every change drawn in the window it watches.
class Driver
{
public:
    explicit Driver(Display *display) : m_display(display)
    {
        // A window that went away while it was looked at is no reason to end the run (Xlib's own
        // handler would).
        XSetErrorHandler([](Display *, XErrorEvent *event) {
            std::fprintf(stderr, "X error %d on request %d\n", int(event->error_code),
                         int(event->request_code));
            return 0;
        });
        int error = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error))
            std::fprintf(stderr, "the X server has no DAMAGE\n");
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(m_display, &error, &error, &major, &minor))
            std::fprintf(stderr, "the X server has no XTEST\n");
    }

    void Watch(Window window)
    {
        m_damage = XDamageCreate(m_display, window, XDamageReportRawRectangles);
        XSync(m_display, False);
    }
    void Unwatch()
    {
        if (m_damage)
            XDamageDestroy(m_display, m_damage);
        m_damage = 0;
        XSync(m_display, False);
        Drain();
    }

    void MoveTo(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XFlush(m_display);
    }
    // A press and its release, sent together.
    void Press(unsigned button)
    {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }
    void Click(QPoint at)
    {
        MoveTo(at);
        Press(1);
    }
    // Two clicks `gapMs` apart at the place; returns when the second has been sent.
    void DoubleClick(QPoint at, int gapMs)
    {
        MoveTo(at);
        Press(1);
        QThread::msleep(gapMs);
        Press(1);
    }
    // Types letters, digits and plain punctuation of the keyboard's first level, one key each
    // `msPerKey`, as a person types.
    void Type(const QString &text, int msPerKey)
    {
        for (const QChar c : text) {
            const char name[2] = { char(c.toLatin1()), 0 };
            const KeySym symbol = XStringToKeysym(name);
            const KeyCode code = XKeysymToKeycode(m_display, symbol);
            if (code == 0) {
                std::fprintf(stderr, "no key types \"%s\"\n", name);
                continue;
            }
            XTestFakeKeyEvent(m_display, code, True, CurrentTime);
            XTestFakeKeyEvent(m_display, code, False, CurrentTime);
            XFlush(m_display);
            QThread::msleep(msPerKey);
        }
    }

    // Presses and releases the key of the keysym's name ("Tab", "Return").
    void Key(const char *keysymName)
    {
        const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

    // Damage reports until the window has been still for `quiet` ms (or `limit` ms have passed):
    // the time of the last report, if any came.
    std::optional<Clock::time_point> LastDamage(int quietMs, int limitMs)
    {
        const auto start = Clock::now();
        std::optional<Clock::time_point> last;
        for (;;) {
            const auto now = Clock::now();
            const auto since = last ? *last : start;
            const double waitedQuiet = MsBetween(since, now);
            const double waitedAll = MsBetween(start, now);
            if ((last && waitedQuiet >= quietMs) || waitedAll >= limitMs)
                return last;
            const int timeout =
                    int(std::min(quietMs - (last ? waitedQuiet : 0.0), limitMs - waitedAll)) + 1;
            if (Drain())
                last = Clock::now();
            else
                WaitForInput(std::max(1, timeout));
        }
    }
    // The time of the first damage report after which `shown` holds, looked at after each report
    // (at most `limitMs` from now).
    std::optional<Clock::time_point> FirstDamageShowing(const std::function<bool()> &shown,
                                                        int limitMs)
    {
        const auto start = Clock::now();
        for (;;) {
            const double waited = MsBetween(start, Clock::now());
            if (waited >= limitMs)
                return std::nullopt;
            if (Drain()) {
                const auto reported = Clock::now();
                if (shown())
                    return reported;
            } else {
                WaitForInput(std::max(1, int(limitMs - waited)));
            }
        }
    }

    // Reads what the server reported so far, without waiting: true when a damage report was
    // among it.
    bool Damaged() { return Drain(); }

    Window Root() const { return DefaultRootWindow(m_display); }
    QPoint Origin(Window window)
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return { x, y };
    }
    // A mapped window straight under the root with this name (WM_NAME), or 0.
    Window FindWindow(const QByteArray &name)
    {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            char *windowName = nullptr;
            if (XFetchName(m_display, children[i], &windowName) && windowName) {
                if (name == windowName)
                    found = children[i];
                XFree(windowName);
            }
        }
        if (children)
            XFree(children);
        return found;
    }
    // Asks the window to close, as a window manager's close button does.
    void Close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }
    bool IsWhite(Window window, QPoint at)
    {
        const QImage image = Grab(window, QRect(at, QSize(1, 1)));
        return !image.isNull() && (image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF;
    }
    // What the window shows in the rectangle (its own coordinates); null when it cannot be read.
    QImage Grab(Window window, const QRect &area)
    {
        XImage *image = XGetImage(m_display, window, area.x(), area.y(), unsigned(area.width()),
                                  unsigned(area.height()), AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage copy(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                line[x] = QRgb(0xFF000000 | XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return copy;
    }
    // What the window shows, for a look when a round went wrong.
    void SaveImage(Window window, QSize size, const QString &path)
    {
        Grab(window, QRect(QPoint(0, 0), size)).save(path);
    }

private:
    // Reads every pending event; true when one was a damage report.
    bool Drain()
    {
        bool damaged = false;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_damageEvent + XDamageNotify)
                damaged = true;
        }
        return damaged;
    }
    void WaitForInput(int timeoutMs)
    {
        pollfd fd{ ConnectionNumber(m_display), POLLIN, 0 };
        poll(&fd, 1, timeoutMs);
    }

    Display *m_display;
    int m_damageEvent = 0;
    Damage m_damage = 0;
};

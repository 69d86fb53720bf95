// SPDX-License-Identifier: GPL-3.0-or-later
// The zivode program itself on a real X server, as a person starts it: the window comes up without
// the web engine, and the engine that the first press in the window starts ahead of the first
// article (its library loaded into a process that already has its window) keeps zivode running.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "common/waits.h"
#include "common/workdir.h"
#include "common/xserver.h"

// Last: Xlib defines names (None, Bool, Status) that Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray MapsOf(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The centre of the viewable top-level window named "zivode", in screen coordinates.
std::optional<QPoint> ZivodeWindowCentre(Display *display)
{
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return std::nullopt;
    std::optional<QPoint> centre;
    for (unsigned i = 0; i < count && !centre; ++i) {
        XWindowAttributes attributes;
        char *name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable && XFetchName(display, children[i], &name)
            && name) {
            if (qstrcmp(name, "zivode") == 0)
                centre = QPoint(attributes.x + attributes.width / 2,
                                attributes.y + attributes.height / 2);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return centre;
}

} // namespace

class TestZivodeOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void engineStartsAtTheFirstPress();
};

void TestZivodeOnScreen::engineStartsAtTheFirstPress()
{
    const XServer server;
    if (!server.Running())
        QSKIP("No X server could be started.");
    WorkDir dir;
    QProcessEnvironment environment = server.Environment();
    environment.insert(u"HOME"_s, dir.Path());
    // As root the program itself turns the engine's sandbox off, as a person running it would see.
    environment.remove(u"QTWEBENGINE_DISABLE_SANDBOX"_s);
    QProcess zivode;
    zivode.setProcessEnvironment(environment);
    zivode.setWorkingDirectory(dir.Path());
    zivode.setProcessChannelMode(QProcess::ForwardedChannels);
    zivode.start(QString::fromUtf8(ZIVODE_PROGRAM), {});
    QVERIFY(zivode.waitForStarted());
    const auto stop = qScopeGuard([&zivode] {
        zivode.kill();
        zivode.waitForFinished();
    });

    Display *display = XOpenDisplay(server.Display().toLatin1().constData());
    // A window may be gone between the listing of the root's children and a question about it:
    // that is no error here, and Xlib's own handler would end the test.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    QVERIFY(display);
    const auto close = qScopeGuard([display] { XCloseDisplay(display); });
    std::optional<QPoint> centre;
    QVERIFY(QTest::qWaitFor([&] { return (centre = ZivodeWindowCentre(display)).has_value(); },
                            EngineBudget));
    // The sign-in page just sits there: nothing of the engine.
    QTest::qWait(2000);
    QCOMPARE(zivode.state(), QProcess::Running);
    QVERIFY(!MapsOf(zivode.processId()).contains("libzivode-webengine.so"));
    QCOMPARE(DescendantNames(zivode.processId()), QStringList());

    // A press in the window, off every control.
    XTestFakeMotionEvent(display, -1, centre->x(), centre->y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return zivode.state() != QProcess::Running
                                 || MapsOf(zivode.processId()).contains("libzivode-webengine.so");
                     },
                     EngineBudget),
             "the engine's library was not loaded after the press");
    QCOMPARE(zivode.state(), QProcess::Running);
    // The engine runs in zivode now, a render process for the first article among its processes.
    QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return zivode.state() != QProcess::Running
                                 || DescendantNames(zivode.processId())
                                            .contains(u"QtWebEngineProc"_s);
                     },
                     EngineBudget),
             qPrintable(DescendantNames(zivode.processId()).join(u' ')));
    QTest::qWait(1000);
    QCOMPARE(zivode.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestZivodeOnScreen)
#include "tst_zivodeonscreen.moc"

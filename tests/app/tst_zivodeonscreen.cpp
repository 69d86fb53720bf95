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
#include "common/xwindow.h"

// Last: Xlib defines names (None, Bool, Status) that Qt uses.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray MapsOf(qint64 pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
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
    // As root the program itself turns the engine's sandbox off, as a person running it would see.
    environment.remove(u"QTWEBENGINE_DISABLE_SANDBOX"_s);
    ProgramOnServer program(QString::fromUtf8(ZIVODE_PROGRAM), environment, dir.Path());
    QProcess &zivode = program.Process();
    QVERIFY(zivode.waitForStarted());

    Display *display = OpenXDisplay(server.Display());
    QVERIFY(display);
    const auto close = qScopeGuard([display] { XCloseDisplay(display); });
    const std::optional<TopWindow> window =
            WaitForViewableTopWindow(display, "zivode", EngineBudget);
    QVERIFY(window);
    // The centre of the window, in screen coordinates.
    const QPoint centre(window->geometry.x() + window->geometry.width() / 2,
                        window->geometry.y() + window->geometry.height() / 2);
    // The sign-in page just sits there: nothing of the engine.
    QTest::qWait(2000);
    QCOMPARE(zivode.state(), QProcess::Running);
    QVERIFY(!MapsOf(zivode.processId()).contains("libzivode-webengine.so"));
    QCOMPARE(DescendantNames(zivode.processId()), QStringList());

    // A press in the window, off every control.
    XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), CurrentTime);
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

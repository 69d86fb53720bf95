// SPDX-License-Identifier: GPL-3.0-or-later
// Under LeakSanitizer a program that drew with the graphics driver on a real X display ends clean,
// and a leak of our own still fails it, with our function named.
#include <QGuiApplication>
#include <QJsonObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include "common/childtest.h"
#include "common/workdir.h"
#include "common/xserver.h"

using namespace Qt::StringLiterals;

// Starts its own child slots as separate processes on a private X server and judges them from
// outside. programOnAnXServer gives RunChildTest the name of a slot; that slot draws with the
// driver, writes whether it drew as a JSON result and exits, and the parent then compares the
// result, the way the child ended and its messages with the row. Started without a result file,
// the child slots skip themselves.
class TestKeepDrivers : public QObject
{
    Q_OBJECT

private slots:
    void programOnAnXServer_data();
    void programOnAnXServer();
    void childDrawsWithTheDriver();
    void childDrawsAndLeaks();
};

namespace {

// Loads the driver as the web view's GL context does, and closes the display with the application.
bool DrawWithTheDriver()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    // glGetString gives null when no usable context is current, so a renderer name shows that the
    // driver really answered.
    const bool drew = context.functions()->glGetString(GL_RENDERER) != nullptr;
    context.doneCurrent();
    return drew;
}

// Must stay a function of its own: inlined, it could be missing from the stack of the leak report,
// where the second row looks for its name.
[[gnu::noinline]] void LeakOfOurOwn()
{
    [[maybe_unused]] static char *volatile lost;
    // The pointer is volatile, so neither store can be optimised away and the allocation stays.
    // Setting it to null drops the reference; while the static still held the address,
    // LeakSanitizer would count the block as reachable and report nothing.
    lost = new char[48];
    lost = nullptr;
}

} // namespace

void TestKeepDrivers::programOnAnXServer_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QByteArrayList>("reported");
    QTest::newRow("the driver alone") << u"childDrawsWithTheDriver"_s << true << QByteArrayList();
    QTest::newRow("a leak of our own")
            << u"childDrawsAndLeaks"_s << false
            << QByteArrayList{ "Direct leak of 48 byte(s)", "LeakOfOurOwn" };
}

void TestKeepDrivers::programOnAnXServer()
{
    QFETCH(QString, function);
    QFETCH(bool, ends);
    QFETCH(QByteArrayList, reported);
    const XServer server;
    if (!server.Running())
        QSKIP("No X server could be started.");
    WorkDir dir;
    ChildTestOptions options;
    options.environment = server.Environment();
    const ChildRun run = RunChildTest(dir, function, options);
    // Checked first, since a child that never drew would also end without a leak and prove nothing
    // about the driver.
    QCOMPARE(run.result.object().value(u"drew"_s).toBool(), true);
    QCOMPARE(run.ended, ends);
    QCOMPARE(run.messages.contains("LeakSanitizer"), !ends);
    for (const QByteArray &text : std::as_const(reported))
        QVERIFY2(run.messages.contains(text), run.messages.constData());
}

void TestKeepDrivers::childDrawsWithTheDriver()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of programOnAnXServer");
    QVERIFY(WriteChildResult(QJsonDocument(QJsonObject{ { u"drew"_s, DrawWithTheDriver() } })));
}

void TestKeepDrivers::childDrawsAndLeaks()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of programOnAnXServer");
    // Leaks are looked for when the process exits, so the result is still written and the parent
    // can tell a leak from a failed drawing.
    LeakOfOurOwn();
    QVERIFY(WriteChildResult(QJsonDocument(QJsonObject{ { u"drew"_s, DrawWithTheDriver() } })));
}

QTEST_MAIN(TestKeepDrivers)
#include "tst_keepdrivers.moc"

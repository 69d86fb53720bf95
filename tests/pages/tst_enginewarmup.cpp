// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine's start ahead of the first article: nothing of it while the sign-in page just
// sits there, the probe and the engine's library once the person uses the window (a key, a press),
// or once the member page is shown.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "common/childtest.h"
#include "common/fixture.h"
#include "common/waits.h"
#include "pages/enginewarmup.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "shell/form1.h"
#include "webview/engine.h"

using namespace Qt::StringLiterals;

namespace {

bool EngineLibraryMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libzivode-webengine.so");
}

// The programs this process has started and that still run.
QStringList ChildPrograms()
{
    QStringList names;
    for (const RunningProcess &process : RunningProcesses()) {
        if (process.parent == ::getpid())
            names.append(process.name);
    }
    return names;
}

// The nice value of the process (of its first thread), or -100 when it has gone.
int NiceOf(qint64 pid)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(pid));
    return errno == 0 ? nice : -100;
}

// The engine's processes below this one, once there are any, all run below the window's priority.
bool EngineProcessesYield()
{
    const QList<qint64> tree = ProcessTree(::getpid());
    bool engineProcess = false;
    for (qsizetype i = 1; i < tree.size(); ++i) {
        const std::optional<ProcessStat> stat = ReadProcessStat(tree[i]);
        if (!stat || !stat->name.startsWith(u"QtWebEngine"_s))
            continue;
        engineProcess = true;
        if (const int nice = NiceOf(tree[i]); nice != -100 && nice <= NiceOf(::getpid()))
            return false;
    }
    return engineProcess;
}

// The first use the child makes of the window; set only for the child.
constexpr char ChildUseVariable[] = "ZIVODE_WARMUP_CHILD_USE";

} // namespace

class TestEngineWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void startsAtFirstUse_data();
    void startsAtFirstUse();
    void childUsesTheWindow();
};

void TestEngineWarmUp::startsAtFirstUse_data()
{
    // The engine's library stays loaded once it is, so each case runs in a child of this test.
    QTest::addColumn<QString>("use");
    QTest::newRow("a key in the account entry") << u"key"_s;
    QTest::newRow("a press on 注册") << u"press"_s;
    QTest::newRow("the member page, without any input") << u"member page"_s;
    // While the window is held (a sign-in check), the probe runs but nothing of the engine starts
    // in this process; it does once the hold ends.
    QTest::newRow("a key while the window is held") << u"held"_s;
}

void TestEngineWarmUp::startsAtFirstUse()
{
    QFETCH(QString, use);
    WorkDir dir;
    ChildTestOptions options;
    options.environment.insert(QString::fromLatin1(ChildUseVariable), use);
    const ChildRun run = RunChildTest(dir, u"childUsesTheWindow"_s, options);
    QVERIFY(run.ended);
    const QJsonObject result = run.result.object();
    const QByteArray text = QJsonDocument(result).toJson();
    // Two seconds of a sign-in page that nobody touches: no probe, no engine.
    QVERIFY2(!result.value(u"probeWhileIdle"_s).toBool(), text);
    QVERIFY2(!result.value(u"engineWhileIdle"_s).toBool(), text);
    QVERIFY2(result.value(u"engineAfterUse"_s).toBool(), text);
    // The probe and the engine's processes yield to the window.
    QVERIFY2(result.value(u"probeYields"_s).toBool(), text);
    QVERIFY2(result.value(u"engineProcessesYield"_s).toBool(), text);
    QVERIFY2(!result.value(u"engineWhileHeld"_s).toBool(), text);
}

void TestEngineWarmUp::childUsesTheWindow()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of startsAtFirstUse");
    const QString use = qEnvironmentVariable(ChildUseVariable);
    WorkDir dir;
    MainWindow window;
    WarmUpWebEngineAtFirstUse(*window.Get());
    QVERIFY(window.WaitForLoginPage());
    bool probeWhileIdle = false;
    bool engineWhileIdle = false;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 2000) {
        QTest::qWait(100);
        // The kernel keeps the first 15 bytes of a program's name.
        probeWhileIdle = probeWhileIdle || !ChildPrograms().filter(u"zivode-engine"_s).isEmpty();
        engineWhileIdle = engineWhileIdle || EngineLibraryMapped();
    }
    // The probe's nice value, read while it runs.
    bool probeYields = false;
    QTimer probeWatch;
    QObject::connect(&probeWatch, &QTimer::timeout, &probeWatch, [&] {
        for (const RunningProcess &process : RunningProcesses()) {
            if (process.parent == ::getpid() && process.name.startsWith(u"zivode-engine"_s))
                probeYields = probeYields || NiceOf(process.pid) > NiceOf(::getpid());
        }
    });
    probeWatch.start(10);
    bool engineWhileHeld = false;
    if (use == u"held"_s) {
        auto hold = std::make_unique<WebEngine::Hold>();
        QSignalSpy answered(&WebEngine::Instance(), &WebEngine::ProbeAnswered);
        QTest::keyClick(LoginPage->AccountEdit, Qt::Key_A);
        QVERIFY(answered.wait(EngineBudget));
        QVERIFY(WebEngine::Instance().Proven());
        // Nothing may come of the proven engine while the hold lasts.
        engineWhileHeld = QTest::qWaitFor(EngineLibraryMapped, 3000);
        hold.reset();
    } else if (use == u"key"_s) {
        QTest::keyClick(LoginPage->AccountEdit, Qt::Key_A);
    } else if (use == u"press"_s) {
        QTest::mousePress(LoginPage->RegisterButton, Qt::LeftButton);
    } else {
        CloseLoginPage();
        OpenMemberPage();
    }
    const bool engineAfterUse = QTest::qWaitFor(EngineLibraryMapped, EngineBudget);
    probeWatch.stop();
    const bool engineProcessesYield = QTest::qWaitFor(EngineProcessesYield, EngineBudget);
    const QJsonObject result{ { u"probeWhileIdle"_s, probeWhileIdle },
                              { u"engineWhileIdle"_s, engineWhileIdle },
                              { u"engineAfterUse"_s, engineAfterUse },
                              { u"probeYields"_s, probeYields },
                              { u"engineProcessesYield"_s, engineProcessesYield },
                              { u"engineWhileHeld"_s, engineWhileHeld } };
    QVERIFY(WriteChildResult(QJsonDocument(result)));
}

ZIVODE_TEST_MAIN(TestEngineWarmUp)
#include "tst_enginewarmup.moc"

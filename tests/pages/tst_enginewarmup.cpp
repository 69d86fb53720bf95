// The web engine's start ahead of the first article: nothing of it while the sign-in page just
// sits there, the probe and the engine's library once the person uses the window (a key, a press),
// or once the member page is shown.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/enginewarmup.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "shell/form1.h"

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

// The child's results go to this file, and the first use it makes of the window is this; both are
// set only for the child.
constexpr char ChildOutVariable[] = "ZIVODE_WARMUP_CHILD_OUT";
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
}

void TestEngineWarmUp::startsAtFirstUse()
{
    QFETCH(QString, use);
    WorkDir dir;
    const QString outFile = dir.FilePath(u"child.json"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildOutVariable), outFile);
    environment.insert(QString::fromLatin1(ChildUseVariable), use);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { u"childUsesTheWindow"_s });
    QVERIFY(child.waitForFinished(ChildProgramBudget));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QJsonObject result = QJsonDocument::fromJson(ReadBytes(outFile)).object();
    const QByteArray text = QJsonDocument(result).toJson();
    // Two seconds of a sign-in page that nobody touches: no probe, no engine.
    QVERIFY2(!result.value(u"probeWhileIdle"_s).toBool(), text);
    QVERIFY2(!result.value(u"engineWhileIdle"_s).toBool(), text);
    QVERIFY2(result.value(u"engineAfterUse"_s).toBool(), text);
}

void TestEngineWarmUp::childUsesTheWindow()
{
    const QString outFile = qEnvironmentVariable(ChildOutVariable);
    if (outFile.isEmpty())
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
    if (use == u"key"_s) {
        QTest::keyClick(LoginPage->AccountEdit, Qt::Key_A);
    } else if (use == u"press"_s) {
        QTest::mousePress(LoginPage->RegisterButton, Qt::LeftButton);
    } else {
        CloseLoginPage();
        OpenMemberPage();
    }
    const bool engineAfterUse = QTest::qWaitFor(EngineLibraryMapped, EngineBudget);
    const QJsonObject result{ { u"probeWhileIdle"_s, probeWhileIdle },
                              { u"engineWhileIdle"_s, engineWhileIdle },
                              { u"engineAfterUse"_s, engineAfterUse } };
    QFile out(outFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(result).toJson());
}

ZIVODE_TEST_MAIN(TestEngineWarmUp)
#include "tst_enginewarmup.moc"

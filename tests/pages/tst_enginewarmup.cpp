// The web engine's start ahead of the first article: nothing of it while the sign-in page just
// sits there, the probe and the engine's library once the person uses the window.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <unistd.h>

#include "common/fixture.h"
#include "pages/enginewarmup.h"
#include "pages/loginpage.h"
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
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == ::getpid())
            names.append(QString::fromUtf8(line.mid(open + 1, close - open - 1)));
    }
    return names;
}

} // namespace

class TestEngineWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void startsAtTheFirstKey();
};

void TestEngineWarmUp::startsAtTheFirstKey()
{
    WorkDir dir;
    MainWindow window;
    WarmUpWebEngineAtFirstUse(*window.Get());
    QVERIFY(window.WaitForLoginPage());
    // Two seconds of a sign-in page that nobody touches: no probe, no engine.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 2000) {
        QTest::qWait(100);
        // The kernel keeps the first 15 bytes of a program's name.
        QVERIFY2(ChildPrograms().filter(u"zivode-engine"_s).isEmpty(), "the probe started");
        QVERIFY(!EngineLibraryMapped());
    }
    QTest::keyClick(LoginPage->AccountEdit, Qt::Key_A);
    QTRY_VERIFY_WITH_TIMEOUT(EngineLibraryMapped(), 60000);
}

ZIVODE_TEST_MAIN(TestEngineWarmUp)
#include "tst_enginewarmup.moc"

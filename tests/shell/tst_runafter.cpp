// Deferred actions: once each, on their own timers, gone with the window, errors to the error box.
#include <QtTest>

#include "common/fixture.h"
#include "shell/form1.h"
#include "shell/runafter.h"

using namespace Qt::StringLiterals;

class TestRunAfter : public QObject {
    Q_OBJECT
private slots:
    void TwoPendingActionsEachRunOnce();
    void ActionDiesUnrunWithTheWindow();
    void ThrowingActionReachesTheBoxAndLeavesNoTimer();
};

namespace {
int Timers(TForm1* window)
{
    return int(window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size());
}
} // namespace

void TestRunAfter::TwoPendingActionsEachRunOnce()
{
    WorkDir dir;
    MainWindow window(false);
    const int before = Timers(window.Get());
    int first = 0;
    int second = 0;
    RunAfter(30, [&] { ++first; });
    RunAfter(60, [&] { ++second; });
    QCOMPARE(Timers(window.Get()), before + 2);
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 1);
    QTest::qWait(150);
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
    QTRY_COMPARE(Timers(window.Get()), before);
}

void TestRunAfter::ActionDiesUnrunWithTheWindow()
{
    WorkDir dir;
    bool ran = false;
    {
        MainWindow window(false);
        RunAfter(20, [&] { ran = true; });
    }
    QTest::qWait(100);
    QVERIFY(!ran);
}

void TestRunAfter::ThrowingActionReachesTheBoxAndLeavesNoTimer()
{
    WorkDir dir;
    MainWindow window(false);
    BoxWatcher boxes;
    const int before = Timers(window.Get());
    int runs = 0;
    bool after = false;
    RunAfter(10, [&] {
        ++runs;
        throw std::runtime_error("磁盘已满");
        after = true;
    });
    QTRY_COMPARE(boxes.Texts(), QStringList{ u"磁盘已满"_s });
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QTRY_COMPARE(Timers(window.Get()), before);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
    QVERIFY(!after);
}

ZIVODE_TEST_MAIN(TestRunAfter)
#include "tst_runafter.moc"

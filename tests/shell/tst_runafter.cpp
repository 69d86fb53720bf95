// SPDX-License-Identifier: GPL-3.0-or-later
// Deferred actions: once each, on their own timers, gone with the window, errors to the error box.
#include <QtTest>

#include "common/shellfixture.h"
#include "shell/form1.h"
#include "shell/runafter.h"

using namespace Qt::StringLiterals;

class TestRunAfter : public QObject
{
    Q_OBJECT
private slots:
    void twoPendingActionsEachRunOnce();
    void actionDiesUnrunWithTheWindow();
    void throwingActionReachesTheBoxAndLeavesNoTimer();
};

void TestRunAfter::twoPendingActionsEachRunOnce()
{
    WorkDir dir;
    BareWindow window;
    const int before = window.PendingActions();
    int first = 0;
    int second = 0;
    RunAfter(30, [&] { ++first; });
    RunAfter(60, [&] { ++second; });
    QCOMPARE(window.PendingActions(), before + 2);
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 1);
    // Their timers are gone, so nothing is left that could run either of them again.
    QTRY_COMPARE(window.PendingActions(), before);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

void TestRunAfter::actionDiesUnrunWithTheWindow()
{
    WorkDir dir;
    bool ran = false;
    QList<QPointer<QTimer>> timers;
    {
        BareWindow window;
        RunAfter(20, [&] { ran = true; });
        for (QTimer *timer : window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
            timers.append(timer);
        QCOMPARE(timers.size(), 1);
    }
    // Its timer went with the window, so nothing is left that could run it.
    QVERIFY(!timers[0]);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!ran);
}

void TestRunAfter::throwingActionReachesTheBoxAndLeavesNoTimer()
{
    WorkDir dir;
    BareWindow window;
    BoxWatcher boxes;
    const int before = window.PendingActions();
    int runs = 0;
    bool after = false;
    RunAfter(10, [&] {
        ++runs;
        throw std::runtime_error("磁盘已满");
        after = true;
    });
    QTRY_COMPARE(boxes.Texts(), QStringList{ u"磁盘已满"_s });
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    // No timer is left that could run it again.
    QTRY_COMPARE(window.PendingActions(), before);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(runs, 1);
    QVERIFY(!after);
}

ZIVODE_TEST_MAIN(TestRunAfter)
#include "tst_runafter.moc"

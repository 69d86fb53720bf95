// SPDX-License-Identifier: GPL-3.0-or-later
// Events of another thread's event loop (the search's index, the engine's) pass the application's
// dispatch as the window's own do: neither thread sees or disturbs what the other is handling.
#include <QtTest>

#include <QSemaphore>
#include <QThread>

#include "common/shellfixture.h"

using namespace Qt::StringLiterals;

namespace {

// Handles each event it is sent by calling the action, on whatever thread it lives.
class Receiver : public QObject
{
public:
    std::function<void()> Action;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        Action();
        return true;
    }
};

} // namespace

class TestEventThreads : public QObject
{
    Q_OBJECT
private slots:
    // While the other thread is in the middle of an event, the window's thread is told that only
    // its own receivers are being handled.
    void handlingIsTheThreadsOwn()
    {
        WorkDir dir;
        QThread thread;
        thread.start();
        Receiver far;
        far.moveToThread(&thread);
        QSemaphore entered;
        QSemaphore leave;
        bool farHandledThere = false;
        far.Action = [&] {
            farHandledThere = IsHandlingEvent(&far);
            entered.release();
            leave.acquire();
        };
        QCoreApplication::postEvent(&far, new QEvent(QEvent::User));
        QVERIFY(entered.tryAcquire(1, 60000));

        Receiver near;
        bool nearHandled = false;
        bool farSeenHere = true;
        near.Action = [&] {
            nearHandled = IsHandlingEvent(&near);
            farSeenHere = IsHandlingEvent(&far);
        };
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&near, &event);
        QVERIFY(nearHandled);
        QVERIFY(!farSeenHere);
        QVERIFY(!IsHandlingEvent(&near));

        leave.release();
        thread.quit();
        QVERIFY(thread.wait(60000));
        QVERIFY(farHandledThere);
    }

    // Both threads dispatching at once, many times over: every event arrives, nothing is
    // corrupted (the sanitizer build sees any write outside a thread's own dispatch record).
    void bothThreadsDispatchAtOnce()
    {
        WorkDir dir;
        constexpr int Events = 20000;
        QThread thread;
        thread.start();
        Receiver far;
        far.moveToThread(&thread);
        QAtomicInt farCount = 0;
        far.Action = [&] { farCount.fetchAndAddRelaxed(1); };
        Receiver near;
        int nearCount = 0;
        near.Action = [&] { ++nearCount; };
        for (int i = 0; i < Events; ++i) {
            QCoreApplication::postEvent(&far, new QEvent(QEvent::User));
            QCoreApplication::postEvent(&near, new QEvent(QEvent::User));
            if (i % 100 == 0)
                QCoreApplication::sendPostedEvents(&near, QEvent::User);
        }
        QTRY_COMPARE_WITH_TIMEOUT(nearCount, Events, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(farCount.loadRelaxed(), Events, 60000);
        thread.quit();
        QVERIFY(thread.wait(60000));
    }
};

ZIVODE_TEST_MAIN(TestEventThreads)
#include "tst_eventthreads.moc"

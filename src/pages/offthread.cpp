// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/offthread.h"

#include <memory>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/application.h"
#include "webview/engine.h"

namespace {

int AnswersOnTheirWay = 0;

} // namespace

// The watcher is a child of `context`: if that goes first, `then` is never called, though `work`
// still runs to its end.
void RunOffThread(QObject *context, std::function<bool()> work,
                  std::function<void(const OffThreadAnswer &)> then)
{
    auto *watcher = new QFutureWatcher<OffThreadAnswer>(context);
    ++AnswersOnTheirWay;
    // The warm-up waits until the answer has been handed over (or has nobody to go to).
    auto hold = std::make_shared<WebEngine::Hold>();
    // Tied to the watcher's destruction, not to the finish, so an answer dropped with its context
    // is counted off too.
    QObject::connect(watcher, &QObject::destroyed, qApp, [hold]() mutable {
        --AnswersOnTheirWay;
        hold.reset();
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then] {
        const OffThreadAnswer answer = watcher->result();
        // Deferred, since the watcher is still emitting; the answer counts as pending while `then`
        // runs.
        watcher->deleteLater();
        RunGuarded([&] { then(answer); });
    });
    // Set after the connections, so that even quick work is heard finishing.
    watcher->setFuture(QtConcurrent::run([work = std::move(work)] {
        OffThreadAnswer answer;
        try {
            answer.value = work();
        } catch (...) {
            // Carried as a value, so `result()` does not rethrow it outside `RunGuarded`.
            answer.error = std::current_exception();
        }
        return answer;
    }));
}

int OffThreadAnswersPending()
{
    return AnswersOnTheirWay;
}

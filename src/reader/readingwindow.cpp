// SPDX-License-Identifier: GPL-3.0-or-later
// The window of a reading that has begun: it shows where the reading is and takes the user's keys,
// and tells the failures in Chinese.
#include <cerrno>
#include <optional>
#include <utility>

#include <QApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include "reader/player.h"
#include "reader/positionchannel.h"
#include "reader/readerwindow.h"
#include "reader/readinghandover.h"
#include "reader/speedsetting.h"
#include "reader/termination.h"

namespace {
constexpr int FailureShownMs = 8000;
} // namespace

extern "C" __attribute__((visibility("default"))) int ZivodeReaderWindow(ReadingHandover &reading)
{
    const Command &command = reading.command;
    const QList<Sentence> &sentences = reading.sentences;
    Player *const player = reading.player;
    int exitCode = reading.exitCode;

    std::optional<QApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(reading.argc, reading.argv);
    ReaderWindow window(ArticleTitle(command.articlePath), sentences, reading.textLength);
    window.ShowSpeed(reading.speed);
    window.ShowSentence(reading.first);
    // However this is left, the reading ends while the window it tells of is still there.
    const auto stop = qScopeGuard([&reading, &exitCode] { reading.stop(exitCode); });
    QObject::connect(&window, &ReaderWindow::StopRequested, &window,
                     [] { QCoreApplication::quit(); });
    QSocketNotifier terminationNotifier(TerminationFd(), QSocketNotifier::Read);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &window,
                     [] { QCoreApplication::quit(); });
    // zivode starts sp without a terminal, so a failure is told in the window as well, and stays
    // there long enough to be read unless the user closes it first.
    const auto fail = [&window, &exitCode](const QString &message, int code) {
        PrintError(message);
        exitCode = code;
        window.ShowFailure(message);
        window.show();
        QTimer::singleShot(FailureShownMs, &window, [] { QCoreApplication::quit(); });
    };
    const auto run = [] {
        if (!TerminationRequested())
            QCoreApplication::exec();
    };
    if (!player) {
        fail(reading.failure, exitCode);
        run();
        return exitCode;
    }

    QObject::connect(player, &Player::SentenceStarted, &window, &ReaderWindow::ShowSentence);
    // Asked where to read on from, on standard input, by whoever reads the positions.
    std::optional<QSocketNotifier> requests;
    QByteArray requested;
    if (command.positions) {
        requests.emplace(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&*requests, &QSocketNotifier::activated, &window, [&] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 || errno != EINTR)
                    requests->setEnabled(false); // the other end has gone
                return;
            }
            requested.append(buffer, n);
            qsizetype end;
            while ((end = requested.indexOf('\n')) >= 0) {
                const std::optional<qsizetype> place = RequestedPlace(requested.left(end));
                requested.remove(0, end + 1);
                if (!place)
                    continue;
                const int index = FirstSentenceAt(sentences, *place);
                window.ShowSentence(index);
                player->JumpTo(index);
            }
            // A line without end that grows without bound is no request.
            if (requested.size() > 4096)
                requested.clear();
        });
    }
    QObject::connect(&window, &ReaderWindow::PauseRequested, player, &Player::SetPaused);
    QObject::connect(&window, &ReaderWindow::JumpRequested, player, &Player::JumpTo);
    QObject::connect(&window, &ReaderWindow::SpeedChosen, player, [player](int percent) {
        RememberSpeed(percent);
        player->SetRate(WordsPerMinute(percent));
    });
    // The reading began before the window, and may have ended before it listens.
    bool ended = false;
    const auto finished = [&window, &ended] {
        if (std::exchange(ended, true))
            return;
        window.ShowFinished();
        QCoreApplication::quit();
    };
    const auto failed = [&fail, &ended](const QString &message) {
        if (!std::exchange(ended, true))
            fail(message, ExitNoAudio);
    };
    QObject::connect(player, &Player::Finished, &window, finished);
    QObject::connect(player, &Player::Failed, &window, failed);
    window.ShowSentence(player->Current());
    QString failure;
    switch (player->Ended(&failure)) {
    case Player::End::None:
        break;
    case Player::End::Finished:
        QTimer::singleShot(0, &window, finished);
        break;
    case Player::End::Failed:
        QTimer::singleShot(0, &window, [failed, failure] { failed(failure); });
        break;
    }

    window.show();
    run();
    return exitCode;
}

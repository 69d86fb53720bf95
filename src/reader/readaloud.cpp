// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/readaloud.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include "storage/articletext.h"
#include "reader/audiooutput.h"
#include "reader/player.h"
#include "reader/positionchannel.h"
#include "reader/readerwindow.h"
#include "reader/speedsetting.h"
#include "reader/synthesizer.h"
#include "reader/termination.h"
#include "reader/wavwriter.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int FailureShownMs = 8000;

int WordsPerMinute(int speedPercent)
{
    return qBound(80, Synthesizer::DefaultRate * speedPercent / 100, 450);
}
} // namespace

int SaveAsWav(const Command &command)
{
    const ArticleText text = LoadArticleFile(command.articlePath);
    if (!text.Ok()) {
        PrintError(text.message);
        return ExitBadArticle;
    }
    if (const QString refused =
                RefusedWavTarget(command.wavPath, command.articlePath, command.force);
        !refused.isEmpty()) {
        PrintError(refused);
        return ExitOutputFailed;
    }
    QString error;
    const std::unique_ptr<Synthesizer> synthesizer = Synthesizer::Create(&error);
    if (!synthesizer) {
        PrintError(error);
        return ExitSpeechFailed;
    }
    WavWriter wav(command.wavPath, synthesizer->SampleRate());
    if (!wav.Open()) {
        PrintError(wav.Error());
        return ExitOutputFailed;
    }
    bool written = true;
    const SampleSink toFile = [&](std::span<const std::int16_t> samples) {
        if (TerminationRequested())
            return false;
        written = wav.Append(samples);
        return written;
    };
    for (const Sentence &sentence : SplitSentences(text.paragraphs)) {
        if (!synthesizer->Speak(sentence, toFile))
            break;
    }
    // On termination the unfinished file is dropped with the writer: no half-written WAV remains.
    if (TerminationRequested())
        return ExitOk;
    // What lies at the path may have changed while the speech was made; the rename into place
    // replaces it, so it is judged again just before.
    if (const QString refused =
                RefusedWavTarget(command.wavPath, command.articlePath, command.force);
        written && !refused.isEmpty()) {
        PrintError(refused);
        return ExitOutputFailed;
    }
    if (!written || !wav.Finish()) {
        PrintError(wav.Error());
        return ExitOutputFailed;
    }
    return ExitOk;
}

int PrintSpokenText(const Command &command)
{
    const ArticleText text = LoadArticleFile(command.articlePath);
    if (!text.Ok()) {
        PrintError(text.message);
        return ExitBadArticle;
    }
    for (const Sentence &sentence : SplitSentences(text.paragraphs)) {
        const QByteArray line = SpokenText(sentence.text).toUtf8() + '\n';
        if (std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout)
            != std::size_t(line.size()))
            break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError(u"无法输出文字（标准输出已关闭或写满）。"_s);
        return ExitOutputFailed;
    }
    return ExitOk;
}

int ReadAloud(const Command &command)
{
    const ArticleText text = LoadArticleFile(command.articlePath);
    if (!text.Ok()) {
        PrintError(text.message);
        return ExitBadArticle;
    }
    const QList<Sentence> sentences = SplitSentences(text.paragraphs);
    ReaderWindow window(ArticleTitle(command.articlePath), sentences,
                        JoinedLength(text.paragraphs));
    window.ShowSpeed(RememberedSpeed());
    const int first = FirstSentenceAt(sentences, command.from);
    window.ShowSentence(first);
    QObject::connect(&window, &ReaderWindow::StopRequested, &window,
                     [] { QCoreApplication::quit(); });
    QSocketNotifier terminationNotifier(TerminationFd(), QSocketNotifier::Read);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &window,
                     [] { QCoreApplication::quit(); });
    int exitCode = ExitOk;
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

    QString error;
    std::unique_ptr<Synthesizer> synthesizer = Synthesizer::Create(&error);
    if (!synthesizer) {
        fail(error, ExitSpeechFailed);
        run();
        return exitCode;
    }
    std::unique_ptr<AudioOutput> audio = AudioOutput::Open(synthesizer->SampleRate(), &error);
    if (!audio) {
        fail(error, ExitNoAudio);
        run();
        return exitCode;
    }

    Player player(sentences, std::move(synthesizer), std::move(audio));
    player.SetRate(WordsPerMinute(window.Speed()));
    QObject::connect(&player, &Player::SentenceStarted, &window, &ReaderWindow::ShowSentence);
    std::optional<PositionChannel> positions;
    if (command.positions) {
        positions.emplace(STDOUT_FILENO);
        QObject::connect(
                &player, &Player::SentenceStarted, &window,
                [&positions, &sentences](int index) { positions->Tell(sentences[index]); });
    }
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
                player.JumpTo(index);
            }
            // A line without end that grows without bound is no request.
            if (requested.size() > 4096)
                requested.clear();
        });
    }
    QObject::connect(&window, &ReaderWindow::PauseRequested, &player, &Player::SetPaused);
    QObject::connect(&window, &ReaderWindow::JumpRequested, &player, &Player::JumpTo);
    QObject::connect(&window, &ReaderWindow::SpeedChosen, &player, [&player](int percent) {
        RememberSpeed(percent);
        player.SetRate(WordsPerMinute(percent));
    });
    QObject::connect(&player, &Player::Finished, &window, [&window] {
        window.ShowFinished();
        QCoreApplication::quit();
    });
    QObject::connect(&player, &Player::Failed, &window,
                     [&fail](const QString &message) { fail(message, ExitNoAudio); });

    window.show();
    player.Start(first);
    run();
    if (!player.Stop()) {
        // The device would not let go in time; ending the process releases it all the same.
        if (TerminationRequested())
            DieOfTermination();
        std::_Exit(exitCode);
    }
    return exitCode;
}

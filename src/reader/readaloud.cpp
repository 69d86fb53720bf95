#include "reader/readaloud.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "reader/articletext.h"
#include "reader/audiooutput.h"
#include "reader/player.h"
#include "reader/readerwindow.h"
#include "reader/synthesizer.h"
#include "reader/termination.h"
#include "reader/wavwriter.h"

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
        return ExitWavFailed;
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
        return ExitWavFailed;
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
        return ExitWavFailed;
    }
    if (!written || !wav.Finish()) {
        PrintError(wav.Error());
        return ExitWavFailed;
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
    QString error;
    std::unique_ptr<Synthesizer> synthesizer = Synthesizer::Create(&error);
    if (!synthesizer) {
        PrintError(error);
        return ExitSpeechFailed;
    }
    std::unique_ptr<AudioOutput> audio = AudioOutput::Open(synthesizer->SampleRate(), &error);
    if (!audio) {
        PrintError(error);
        return ExitNoAudio;
    }

    const QList<Sentence> sentences = SplitSentences(text.paragraphs);
    ReaderWindow window(ArticleTitle(command.articlePath), sentences,
                        JoinedLength(text.paragraphs));
    Player player(sentences, std::move(synthesizer), std::move(audio));
    int exitCode = ExitOk;

    QObject::connect(&player, &Player::SentenceStarted, &window, &ReaderWindow::ShowSentence);
    QObject::connect(&player, &Player::Finished, &window, [&window] {
        window.ShowFinished();
        QCoreApplication::quit();
    });
    QObject::connect(&player, &Player::Failed, &window, [&exitCode](const QString &message) {
        PrintError(message);
        exitCode = ExitNoAudio;
        QCoreApplication::quit();
    });
    QObject::connect(&window, &ReaderWindow::StopRequested, &window,
                     [] { QCoreApplication::quit(); });
    QSocketNotifier terminationNotifier(TerminationFd(), QSocketNotifier::Read);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &window,
                     [] { QCoreApplication::quit(); });

    window.show();
    player.Start();
    if (!TerminationRequested())
        QCoreApplication::exec();
    if (!player.Stop()) {
        // The device would not let go in time; ending the process releases it all the same.
        if (TerminationRequested())
            DieOfTermination();
        std::_Exit(exitCode);
    }
    return exitCode;
}

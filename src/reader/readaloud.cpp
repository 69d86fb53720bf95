// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/readaloud.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>

#include <QFile>
#include <QObject>

#include <dlfcn.h>
#include <unistd.h>

#include "storage/articletext.h"
#include "reader/articleprefetch.h"
#include "reader/audiooutput.h"
#include "reader/player.h"
#include "reader/positionchannel.h"
#include "reader/readerlibrary.h"
#include "reader/readinghandover.h"
#include "reader/speedsetting.h"
#include "reader/synthesizer.h"
#include "reader/termination.h"
#include "reader/wavwriter.h"

using namespace Qt::StringLiterals;

namespace {
// Beyond this, an article's first paragraphs are read aloud while the rest of its text is found.
// The first bytes looked at are few, as an article's text starts soon; a page whose head is long
// is looked at further, a few times as far each time.
constexpr qsizetype FirstOpeningBytes = 8 * 1024;
constexpr qsizetype LastOpeningBytes = 512 * 1024;
// The rest of the text and the window wait this long at most for the first sound: the window is
// seen a moment later, and the sound comes sooner.
constexpr int FirstSoundWaitMs = 100;
// Whoever asks for the place to start at on the input tells it within this time, or the reading
// starts at the beginning.
constexpr int StartPlaceWaitMs = 5000;

// The window's part of sp, from beside sp's executable.
ReaderWindowMain *LoadReaderWindow(QString *error)
{
    char path[PATH_MAX];
    ReaderLibraryPath(ReaderWindowLibraryName, path);
    void *handle = path[0] ? ::dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto *run = handle ? reinterpret_cast<ReaderWindowMain *>(::dlsym(handle, ReaderWindowMainName))
                       : nullptr;
    if (!run) {
        const char *why = ::dlerror();
        *error = u"sp 的程序文件不完整，无法载入 %1（%2）。请重新安装 zivode。"_s.arg(
                QString::fromLocal8Bit(path), QString::fromLocal8Bit(why ? why : ""));
    }
    return run;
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

int ReadAloud(const Command &command, int &argc, char **argv, ReaderWindowMain *window)
{
    // The sound comes first: the article's first sentences, the synthesizer, the device and the
    // reading begun, all before Qt's widgets are loaded and the window exists.
    // The file was read while sp loaded, unless sp was started otherwise.
    QByteArray bytes;
    const ArticlePrefetch *prefetched =
            AwaitArticlePrefetch(QFile::encodeName(command.articlePath).constData());
    if (prefetched) {
        bytes = QByteArray::fromRawData(prefetched->bytes, qsizetype(prefetched->size));
    } else if (const ArticleText read = ReadArticleFile(command.articlePath, &bytes); !read.Ok()) {
        PrintError(read.message);
        return ExitBadArticle;
    }
    // A large article's first paragraphs are found long before all of its text, while the whole
    // file is checked beside.
    QStringList opening;
    for (qsizetype upTo = FirstOpeningBytes; upTo <= LastOpeningBytes && opening.isEmpty();
         upTo *= 4)
        opening = ExtractOpeningParagraphs(bytes, upTo);
    // The place is needed only now: whoever started sp had the time it took to load to tell it.
    qsizetype from = command.from;
    if (command.fromInput) {
        const std::optional<qsizetype> told = AwaitStartPlace(STDIN_FILENO, StartPlaceWaitMs);
        if (!told)
            return ExitOk;
        from = *told;
    }
    bool fromOpening = from < JoinedLength(opening);
    // Checked only when the reading starts from the opening: otherwise the whole is read at once.
    // A file read while sp loaded was checked then.
    std::future<bool> agrees;
    if (fromOpening && !prefetched)
        agrees = std::async(std::launch::async, [&bytes] { return OpeningAgreesWithWhole(bytes); });
    std::optional<ArticleText> text;
    QList<Sentence> sentences;
    int first = 0;
    const auto extractAll = [&] {
        fromOpening = false;
        text = ExtractArticleFile(command.articlePath, bytes);
        if (!text->Ok()) {
            PrintError(text->message);
            return false;
        }
        sentences = SplitSentences(text->paragraphs);
        first = FirstSentenceAt(sentences, from);
        return true;
    };
    if (!fromOpening && !extractAll())
        return ExitBadArticle;
    if (fromOpening) {
        sentences = SplitSentences(opening);
        first = FirstSentenceAt(sentences, from);
    }
    const int speed = RememberedSpeed();

    ReadingHandover reading{ command, argc, argv };
    std::unique_ptr<Synthesizer> synthesizer = Synthesizer::Create(&reading.failure);
    // Known by now, as espeak-ng's start takes longer.
    const auto agreed = [&] {
        return prefetched ? OpeningAgreesWithWhole(bytes.size(), prefetched->utf8WithoutNul)
                          : agrees.get();
    };
    if (fromOpening && !agreed() && !extractAll())
        return ExitBadArticle;
    std::unique_ptr<Player> player;
    std::optional<PositionChannel> positions;
    if (!synthesizer) {
        reading.exitCode = ExitSpeechFailed;
    } else if (std::unique_ptr<AudioOutput> audio =
                       AudioOutput::Open(synthesizer->SampleRate(), &reading.failure);
               !audio) {
        reading.exitCode = ExitNoAudio;
    } else {
        player = std::make_unique<Player>(sentences, !fromOpening, std::move(synthesizer),
                                          std::move(audio));
        player->SetRate(WordsPerMinute(speed));
        if (command.positions) {
            positions.emplace(STDOUT_FILENO);
            // Told from the reading's own thread, and so also while the window is being made.
            Player *told = player.get();
            QObject::connect(
                    told, &Player::SentenceStarted, told,
                    [&positions, told](int index) { positions->Tell(told->SentenceAt(index)); },
                    Qt::DirectConnection);
        }
        player->Start(first);
    }
    reading.stop = [&player](int exitCode) {
        if (player && !player->Stop()) {
            // The device would not let go in time; ending the process releases it all the same.
            if (TerminationRequested())
                DieOfTermination();
            std::_Exit(exitCode);
        }
    };

    // The rest waits for the first sound: the work of it, done meanwhile, slows the sound's start.
    if (player)
        player->WaitForFirstSound(FirstSoundWaitMs);
    if (!text) {
        text = ExtractArticleFile(command.articlePath, bytes);
        if (!text->Ok()) {
            PrintError(text->message);
            reading.stop(ExitBadArticle);
            return ExitBadArticle;
        }
        sentences = SplitSentences(text->paragraphs);
        if (player)
            player->Complete(sentences);
    }
    reading.sentences = std::move(sentences);
    reading.textLength = JoinedLength(text->paragraphs);
    reading.first = first;
    reading.speed = speed;
    reading.player = player.get();

    QString error;
    if (!window)
        window = LoadReaderWindow(&error);
    if (!window) {
        PrintError(error);
        reading.stop(ExitSpeechFailed);
        return ExitSpeechFailed;
    }
    return window(reading);
}

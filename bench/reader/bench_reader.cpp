// SPDX-License-Identifier: GPL-3.0-or-later
// Times sp on a 5,000-character article: start to first audio samples, and synthesis as a real-time
// factor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/articletext.h"
#include "reader/commandline.h"
#include "reader/speechruns.h"
#include "reader/synthesizer.h"

#include "benchfigures.h"

using namespace Qt::StringLiterals;

using Clock = std::chrono::steady_clock;

namespace {

constexpr int articleCharacters = 5000;
// Must be at least 1: the report dereferences the smallest and largest of these runs.
constexpr int processRuns = 5;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Chinese prose with English names and numbers mixed in, paragraph by paragraph, cut at 5,000
// characters.
QByteArray MakeArticle()
{
    const QStringList sentences{
        u"今天我们来谈谈开源软件在个人电脑上的发展。"_s,
        u"很多人每天都在使用 Linux 和 Firefox，却很少想到它们背后的社区。"_s,
        u"在二零二四年，全世界有数百万名志愿者参与了这些项目。"_s,
        u"The community keeps growing every year."_s,
        u"他们用业余时间修复错误、翻译文档，并且回答新手的问题！"_s,
        u"这种合作方式改变了软件行业，也改变了我们学习技术的方法。"_s,
    };
    QString text;
    QStringList paragraphs;
    // Each paragraph starts one sentence further on: the first takes sentences 0 to 3, the second
    // 1 to 4, the fourth 3, 4, 5 and 0. Neighbouring paragraphs therefore differ.
    for (int i = 0; text.size() < articleCharacters; ++i) {
        QString paragraph;
        for (int j = 0; j < 4 && text.size() + paragraph.size() < articleCharacters; ++j)
            paragraph += sentences[(i + j) % sentences.size()];
        // Cuts only the paragraph that passes the limit: with 4,980 characters so far, 20 of it
        // are kept. Tags and escapes are not counted.
        paragraph.truncate(articleCharacters - text.size());
        text += paragraph;
        paragraphs.append(u"<p>%1</p>"_s.arg(paragraph.toHtmlEscaped()));
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>基准</title></head><body>\n"
            + paragraphs.join(u'\n').toUtf8() + "\n</body></html>\n";
}

// Starts the real sp program on a "device" that is a pipe, and measures until its first bytes.
double ProcessFirstAudioMs(const QString &article, const QTemporaryDir &dir)
{
    const QString fifo = dir.filePath(u"device.fifo"_s);
    // Every run uses the same name, and mkfifo fails on one that exists.
    QFile::remove(fifo);
    mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // Opened before sp starts, since opening a pipe for writing normally blocks until it has a
    // reader. Without O_NONBLOCK this open would itself wait for a writer. Reads then return 0
    // without a writer and -1 while there is no data, so only a positive count means sound.
    const int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QFile config(dir.filePath(u"device.conf"_s));
    config.open(QIODevice::WriteOnly);
    // Makes ALSA's default device write the raw samples into the pipe and pass them on to a null
    // device, so no sound card is needed.
    config.write("pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                 + QFile::encodeName(fifo) + "\"\n format \"raw\"\n}\n");
    config.close();

    QProcess sp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ALSA_CONFIG_PATH"_s, config.fileName());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());
    sp.setProcessEnvironment(env);
    const auto start = Clock::now();
    sp.start(QStringLiteral(SP_PROGRAM), { article });
    char buffer[4096];
    double firstMs = -1;
    while (MsSince(start) < 30000) {
        if (::read(device, buffer, sizeof buffer) > 0) {
            firstMs = MsSince(start);
            break;
        }
        if (sp.state() == QProcess::NotRunning && !sp.waitForStarted(0))
            break;
        // The pause between reads, 0.2 ms, is small beside the times measured and keeps the loop
        // from taking a whole core.
        usleep(200);
    }
    sp.terminate();
    if (!sp.waitForFinished(5000)) {
        std::fprintf(stderr, "sp still running 5 s after SIGTERM\n");
        sp.kill();
        sp.waitForFinished();
    }
    ::close(device);
    // Still -1 if no sound came within 30 s.
    return firstMs;
}

} // namespace

int main(int argc, char **argv)
{
    const auto mainStart = Clock::now();
    QTemporaryDir dir;
    // Both must be set before QGuiApplication is constructed, which picks its platform then. The
    // `--wav` run below inherits them.
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString article = dir.filePath(u"基准文章.html"_s);
    {
        // The block closes the file, which writes out its buffer before the article is loaded.
        QFile file(article);
        file.open(QIODevice::WriteOnly);
        file.write(MakeArticle());
    }

    // In process: the same steps sp takes before its first samples.
    const auto start = Clock::now();
    const ArticleText text = LoadArticleFile(article);
    if (!text.Ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(text.message));
        return 1;
    }
    const QList<Sentence> sentences = SplitSentences(text.paragraphs);
    // Includes splitting the text into sentences as well as loading it.
    const double extractedMs = MsSince(start);
    QString error;
    const auto synthesizer = Synthesizer::Create(&error);
    if (!synthesizer) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    double firstSamplesMs = -1;
    qint64 samples = 0;
    const auto synthStart = Clock::now();
    for (const Sentence &sentence : sentences) {
        synthesizer->Speak(sentence, [&](std::span<const std::int16_t> chunk) {
            // Counted from `start`, so loading the text and creating the synthesizer are part of
            // this figure, whereas synthStart times the synthesis alone.
            if (firstSamplesMs < 0)
                firstSamplesMs = MsSince(start);
            samples += qint64(chunk.size());
            return true;
        });
    }
    const double synthSeconds = MsSince(synthStart) / 1000;
    // At 16,000 samples a second, for example, 320,000 samples are 20 s of audio; made in 2 s of
    // work, that is 10x real time.
    const double audioSeconds = double(samples) / synthesizer->SampleRate();

    qsizetype characters = 0;
    for (const QString &paragraph : text.paragraphs)
        characters += paragraph.size();

    std::vector<double> processFirst;
    // One after another, because the runs share the folder and its pipe.
    for (int i = 0; i < processRuns; ++i)
        processFirst.push_back(ProcessFirstAudioMs(article, dir));

    QElapsedTimer wavTimer;
    wavTimer.start();
    QProcess wav;
    wav.start(QStringLiteral(SP_PROGRAM), { u"--wav"_s, dir.filePath(u"out.wav"_s), article });
    // Waits up to five minutes. The time includes starting the program, unlike the synthesis
    // figure taken in process.
    wav.waitForFinished(300000);
    const double wavSeconds = double(wavTimer.elapsed()) / 1000;

    std::printf("article: %lld characters of text in %lld sentences\n", qlonglong(characters),
                qlonglong(sentences.size()));
    std::printf("in process: first audio samples %.1f ms after opening the article, of which "
                "reading and "
                "extracting its text took %.1f ms (target 200 ms)\n",
                firstSamplesMs, extractedMs);
    std::printf("sp program: first audio on the device %.1f ms after start, median of %d runs "
                "(min %.1f, max %.1f; target 200 ms)\n",
                Median(processFirst), processRuns,
                *std::min_element(processFirst.begin(), processFirst.end()),
                *std::max_element(processFirst.begin(), processFirst.end()));
    std::printf("synthesis: %.1f s of audio in %.2f s of work = %.1fx real time (target 10x)\n",
                audioSeconds, synthSeconds, audioSeconds / synthSeconds);
    std::printf("sp --wav of the whole article: %.2f s wall time, exit code %d\n", wavSeconds,
                wav.exitCode());
    std::printf("bench total: %.1f s\n", MsSince(mainStart) / 1000);
    return 0;
}

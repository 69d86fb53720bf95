// SPDX-License-Identifier: GPL-3.0-or-later
// Time to first sound and peak memory of sp on articles shaped to exhaust it, each beside a plain
// article of the same size in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "benchfigures.h"

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rounds = 5;
// Past this an input counts as failed: the bound that sp must keep.
constexpr double LimitMs = 10000;
// Bytes of sound read before the peak memory is taken: about a second, the window laid out.
constexpr qint64 HeardBytes = 50000;

struct Input
{
    const char *name;
    QByteArray html;
    std::vector<double> firstSoundMs; // the limit for a run that gave no sound in time
    std::vector<double> peakMb;
    int silentRuns = 0;
};

// Chinese and English sentences in paragraphs, to the given size.
QByteArray PlainArticle(qsizetype bytes)
{
    const QByteArray paragraph =
            "<p>这是一段普通的文章，用来比较朗读的速度。This is a plain sentence too.</p>\n"_ba;
    QByteArray html = "<html><body>\n"_ba;
    while (html.size() + paragraph.size() + 15 <= bytes)
        html += paragraph;
    html += QByteArray(bytes - html.size() - 15, ' ') + "</body></html>\n"_ba;
    return html;
}

qint64 PeakMemoryKb(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs sp on the article with a pipe as its sound device: the time until its first sound, and its
// peak memory about a second later (or when the limit ran out).
void Measure(const QString &sp, const QTemporaryDir &dir, Input &input)
{
    const QString article = dir.filePath(u"article.html"_s);
    QFile file(article);
    if (!file.open(QIODevice::WriteOnly) || file.write(input.html) != input.html.size())
        qFatal("cannot write %s", qPrintable(article));
    file.close();

    const QString fifo = dir.filePath(u"device.fifo"_s);
    QFile::remove(fifo);
    mkfifo(QFile::encodeName(fifo).constData(), 0600);
    const int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ALSA_CONFIG_PATH"_s, dir.filePath(u"device.conf"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.path());

    QProcess process;
    process.setProcessEnvironment(env);
    const auto start = Clock::now();
    process.start(sp, { article });
    const auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double firstMs = -1;
    qint64 heard = 0;
    char buffer[65536];
    while (elapsedMs() < LimitMs && heard < HeardBytes) {
        const auto got = ::read(device, buffer, sizeof buffer);
        if (got > 0) {
            if (firstMs < 0)
                firstMs = elapsedMs();
            heard += got;
            continue;
        }
        if (process.state() == QProcess::NotRunning && !process.waitForStarted(0))
            break;
        process.waitForFinished(1);
    }
    const qint64 peakKb = PeakMemoryKb(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    ::close(device);
    if (firstMs < 0)
        ++input.silentRuns;
    input.firstSoundMs.push_back(firstMs < 0 ? LimitMs : firstMs);
    input.peakMb.push_back(double(peakKb) / 1024);
}

void Print(const Input &input, const Input &anchor)
{
    std::printf("%-42s first sound min %8.1f ms, median %8.1f ms (%.2fx plain); peak memory min "
                "%6.1f MB, median %6.1f MB (%.2fx plain)%s\n",
                input.name, *std::min_element(input.firstSoundMs.begin(), input.firstSoundMs.end()),
                Median(input.firstSoundMs),
                Median(input.firstSoundMs) / Median(anchor.firstSoundMs),
                *std::min_element(input.peakMb.begin(), input.peakMb.end()), Median(input.peakMb),
                Median(input.peakMb) / Median(anchor.peakMb),
                input.silentRuns ? qPrintable(
                        u"; %1 of %2 runs gave no sound within 10 s"_s.arg(input.silentRuns)
                                .arg(Rounds))
                                 : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Another build of sp may be measured against the same anchors: bench_readerbounds [sp].
    const QString sp = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SP_PROGRAM);
    QTemporaryDir dir;
    {
        QFile config(dir.filePath(u"device.conf"_s));
        if (!config.open(QIODevice::WriteOnly))
            qFatal("cannot write the device configuration");
        config.write("pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                     + QFile::encodeName(dir.filePath(u"device.fifo"_s))
                     + "\"\n format \"raw\"\n}\n");
    }

    const QByteArray nested = "<html><body>"_ba + QByteArray("<div>").repeated(100000)
            + "深处的一句话。" + QByteArray("</div>").repeated(100000) + "</body></html>\n";
    const QByteArray word =
            "<html><body><p>"_ba + QByteArray(1000000, 'a') + "</p></body></html>\n";
    std::vector<Input> inputs{
        { "100,000 nested div", nested, {}, {} },
        { "plain article of the same size", PlainArticle(nested.size()), {}, {} },
        { "one word of a million letters", word, {}, {} },
        { "plain article of the same size", PlainArticle(word.size()), {}, {} },
    };
    std::printf("sp: %s; %d rounds, inputs interleaved\n", qPrintable(sp), Rounds);
    for (int round = 0; round < Rounds; ++round) {
        for (Input &input : inputs)
            Measure(sp, dir, input);
    }
    for (std::size_t i = 0; i < inputs.size(); i += 2) {
        std::printf("%s (%lld bytes)\n", inputs[i].name, qlonglong(inputs[i].html.size()));
        Print(inputs[i], inputs[i + 1]);
        Print(inputs[i + 1], inputs[i + 1]);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Time from "阅读文字" to the first audio frame on the sound device, against espeak-ng speaking the
// same first sentence to the same device; runs interleaved, for an article of 10 KB and of 1 MB.
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "articlewindow.h"
#include "benchfigures.h"
#include "eventloop.h"
#include "platform/processes.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

using Clock = std::chrono::steady_clock;

namespace {

// Rounds of each, unless --rounds says otherwise: the figures move by a tenth from one run of the
// benchmark to the next with fewer.
constexpr int DefaultRounds = 15;
constexpr int Budget = 30000;
const QString FirstSentence = u"今天我们来谈谈开源软件在个人电脑上的发展。"_s;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QByteArray MakeArticle(qsizetype bytes)
{
    const QStringList sentences{
        FirstSentence,
        u"很多人每天都在使用 Linux 和 Firefox，却很少想到它们背后的社区。"_s,
        u"在 2024 年，全世界有数百万名志愿者参与了这些项目。"_s,
        u"The community keeps growing every year."_s,
        u"他们用业余时间修复错误、翻译文档，并且回答新手的问题！"_s,
    };
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int i = 0; html.size() < bytes; ++i) {
        QString paragraph;
        for (int j = 0; j < 4; ++j)
            paragraph += sentences[(i + j) % sentences.size()];
        html += "<p>" + paragraph.toHtmlEscaped().toUtf8() + "</p>\n";
    }
    return html + "</body></html>\n";
}

// The sound device: ALSA's default, a file plugin writing into a pipe that the benchmark reads,
// with a null device behind it. Every reader of it sees the same.
class PipeDevice
{
public:
    explicit PipeDevice(const QString &folder)
        : m_fifo(folder + u"/device.fifo"_s), m_config(folder + u"/device.conf"_s)
    {
        QFile config(m_config);
        config.open(QIODevice::WriteOnly);
        config.write("pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                     + QFile::encodeName(m_fifo) + "\"\n format \"raw\"\n}\n");
    }
    QString Config() const { return m_config; }
    // A new pipe, opened so that the next writer's first bytes are seen.
    void Open()
    {
        Close();
        QFile::remove(m_fifo);
        ::mkfifo(QFile::encodeName(m_fifo).constData(), 0600);
        m_fd = ::open(QFile::encodeName(m_fifo).constData(), O_RDONLY | O_NONBLOCK);
    }
    bool Heard()
    {
        char buffer[4096];
        return m_fd >= 0 && ::read(m_fd, buffer, sizeof buffer) > 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_fifo;
    QString m_config;
    int m_fd = -1;
};

// Spins the window's event loop (the click's work runs there) until the device has bytes.
double UntilHeard(PipeDevice &device, Clock::time_point start)
{
    while (MsSince(start) < Budget) {
        if (device.Heard())
            return MsSince(start);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ::usleep(200);
    }
    return -1;
}

double ReadAloudClick(PipeDevice &device)
{
    device.Open();
    const auto start = Clock::now();
    ArticlePage->ReadAloudButton->click();
    const double ms = UntilHeard(device, start);
    StopReaderPrograms();
    return ms;
}

double EspeakSpeaks(PipeDevice &device, const QString &espeak)
{
    device.Open();
    QProcess process;
    const auto start = Clock::now();
    process.start(espeak, { u"-v"_s, u"cmn-latn-pinyin"_s, FirstSentence });
    const double ms = UntilHeard(device, start);
    process.kill();
    process.waitForFinished();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
    if (espeak.isEmpty()) {
        std::fprintf(stderr, "espeak-ng (the Debian package espeak-ng) is not installed\n");
        return 1;
    }
    PipeDevice device(dir.path());
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(device.Config()));
    // No sound server: espeak-ng and sp alike go to ALSA's default device.
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // zivode finds sp beside itself or on PATH; here, on PATH, from the build.
    qputenv("PATH",
            QFile::encodeName(QFileInfo(QStringLiteral(SP_PROGRAM)).absolutePath()) + ':'
                    + qgetenv("PATH"));
    QDir::setCurrent(dir.path());
    QDir().mkpath(u"文章"_s);
    const QList<std::pair<QString, qsizetype>> articles{ { u"十千字节.html"_s, 10 * 1024 },
                                                         { u"一兆字节.html"_s, 1024 * 1024 } };
    for (const auto &[name, bytes] : articles) {
        QFile file(u"文章/"_s + name);
        file.open(QIODevice::WriteOnly);
        file.write(MakeArticle(bytes));
    }

    QApplication app(argc, argv);
    int rounds = DefaultRounds;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(u"--rounds"_s); at >= 0 && at + 1 < arguments.size())
        rounds = qMax(1, arguments[at + 1].toInt());
    TForm1 window;
    ShowWindowPastSignIn(window, true, 0);
    for (const auto &[name, bytes] : articles) {
        if (!ShowArticleAndWait(name, Budget)) {
            std::fprintf(stderr, "the article did not open\n");
            return 1;
        }
        std::vector<double> reader, reference;
        // One of each in turn, so that a slower moment of the machine weighs on both alike.
        for (int i = 0; i < rounds; ++i) {
            reader.push_back(ReadAloudClick(device));
            reference.push_back(EspeakSpeaks(device, espeak));
        }
        const double ratio = Median(reader) / Median(reference);
        std::printf("%lld KB article: \"阅读文字\" to first audio %.1f ms (min %.1f), espeak-ng "
                    "alone %.1f ms (min %.1f), median of %d: %.2fx (goal at most 1.3x)\n",
                    qlonglong(bytes / 1024), Median(reader), Min(reader), Median(reference),
                    Min(reference), rounds, ratio);
        CloseArticlePage();
    }
    device.Close();
    return 0;
}

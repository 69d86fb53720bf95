// SPDX-License-Identifier: GPL-3.0-or-later
// An article of 20,000 pictures that are missing beside the same article with spans in their
// place: time to show it, memory while shown, and memory after leaving it; each in a fresh process.
#include <cstdio>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "articlewindow.h"
#include "benchfigures.h"
#include "eventloop.h"
#include "pages/articlepage.h"
#include "platform/application.h"
#include "processmemory.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// How long an article may take to show before the run gives up.
constexpr int ArticleBudget = 120000;

constexpr int Elements = 20000;
constexpr int Rounds = 3;
// How long after leaving the article its memory is measured.
constexpr int AfterLeaving = 5000;

void WriteArticle(bool pictures)
{
    QDir().mkpath(u"文章"_s);
    QDir().mkpath(u"图片"_s);
    QByteArray html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>春眠不觉晓"
            "</p>";
    for (int i = 0; i < Elements; ++i) {
        html += pictures ? "<img src=\"../图片/missing-" + QByteArray::number(i) + ".png\">"
                         : "<span>" + QByteArray::number(i) + "</span>";
    }
    html += "</body></html>";
    QFile file(u"文章/heavy.html"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write(html);
}

// Prints: milliseconds to show the article, then the process tree's memory in bytes before
// opening, while shown, and after leaving.
int RunChild(bool pictures)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    WriteArticle(pictures);
    TForm1 window;
    ShowWindowPastSignIn(window, true, 3000);

    // A first article opened and left: the engine and its view are then as they stay.
    if (!ShowArticleAndWait(u"none.html"_s, ArticleBudget))
        return 1;
    CloseArticlePage();
    Pause(AfterLeaving);
    const double before = TreePss(::getpid());

    QElapsedTimer clock;
    clock.start();
    if (!ShowArticleAndWait(u"heavy.html"_s, ArticleBudget))
        return 1;
    const qint64 shown = clock.elapsed();
    Pause(1000);
    const double during = TreePss(::getpid());
    CloseArticlePage();
    Pause(AfterLeaving);
    const double after = TreePss(::getpid());
    std::printf("%lld %.0f %.0f %.0f\n", static_cast<long long>(shown), before, during, after);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        Application app(argc, argv);
        return RunChild(QString::fromLocal8Bit(argv[1]) == u"pictures"_s);
    }

    QCoreApplication app(argc, argv);
    struct Side
    {
        const char *name;
        QString mode;
        std::vector<double> shown, before, during, after;
    };
    QList<Side> sides{ { "20,000 spans (anchor)", u"spans"_s, {}, {}, {}, {} },
                       { "20,000 missing pictures", u"pictures"_s, {}, {}, {}, {} } };
    for (int round = 0; round < Rounds; ++round) {
        for (Side &side : sides) {
            QProcess child;
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(), { side.mode });
            child.waitForFinished(300000);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || fields.size() != 4) {
                std::printf("%s: the run failed\n", side.name);
                return 1;
            }
            side.shown.push_back(fields[0].toDouble());
            side.before.push_back(fields[1].toDouble());
            side.during.push_back(fields[2].toDouble());
            side.after.push_back(fields[3].toDouble());
        }
    }
    std::printf("Median of %d fresh processes; memory is the proportional set size of zivode and "
                "its engine's processes:\n",
                Rounds);
    for (const Side &side : sides)
        std::printf(
                "  %-26s shown in %7.0f ms   before %6.1f MB   shown %6.1f MB   left %6.1f MB\n",
                side.name, Median(side.shown), Median(side.before) / 1e6, Median(side.during) / 1e6,
                Median(side.after) / 1e6);
    const Side &spans = sides[0];
    const Side &pictures = sides[1];
    std::printf("Pictures against spans: time %.2f (at most 1.5), memory while shown %.2f (at most "
                "1.5); after leaving against before opening: %.2f (at most 1.2)\n",
                Median(pictures.shown) / Median(spans.shown),
                Median(pictures.during) / Median(spans.during),
                Median(pictures.after) / Median(pictures.before));
    return 0;
}

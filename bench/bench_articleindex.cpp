// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the article index: LoadArticleIndex + LoadArticleList against a plain read of the file
// and a bare UTF-8 to UTF-16 decode of it, for 10,000 and 1,000,000 articles with Chinese titles.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest of `runs` timings of `work`, since other load on the machine can only
// lengthen a run. `work` is repeated in full each time, so it must give the same result when run
// again.
template<typename F>
double BestSeconds(int runs, F &&work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void WriteIndex(int articles)
{
    static const QString words[] = { u"春天"_s,     u"游记"_s,       u"读书笔记"_s, u"山水之间"_s,
                                     u"夜雨寄北"_s, u"故乡的月亮"_s, u"城市漫步"_s, u"茶与时光"_s };
    TextLines lines;
    for (int i = 0; i < articles; ++i) {
        // The two words give 64 pairs before they repeat, and the number keeps each title, and so
        // its path, distinct: i = 10 takes words[2] and words[1], giving "读书笔记游记10".
        const QString title = words[i % 8] + words[(i / 8) % 8] + QString::number(i);
        lines.Append({ QString::number(i), u"文章"_s, title, ArticlePathOf(title) });
    }
    SaveTextFile(ArticleIndexFileName(), lines);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::printf("%10s %9s %14s %14s %14s %12s %12s\n", "articles", "MB", "read MB/s", "decode MB/s",
                "parse MB/s", "parse/read", "parse/decode");
    for (const int articles : { 10'000, 1'000'000 }) {
        WriteIndex(articles);
        const double megabytes = double(QFileInfo(ArticleIndexFileName()).size()) / 1e6;
        // The large index gets fewer runs, as each takes far longer.
        const int runs = articles > 100'000 ? 5 : 50;
        // Kept outside the timed work because the decode below starts from these bytes, leaving
        // file reading out of its figure.
        QByteArray bytes;
        const double read = BestSeconds(runs, [&] {
            QFile file(ArticleIndexFileName());
            file.open(QIODevice::ReadOnly);
            bytes = file.readAll();
        });
        QString text;
        const double decode = BestSeconds(runs, [&] { text = QString::fromUtf8(bytes); });
        const double parse = BestSeconds(runs, [&] {
            LoadArticleIndex();
            LoadArticleList().OrRaise();
        });
        // Stops with exit code 1 rather than print a speed for a list of the wrong length or with
        // an untitled last article.
        if (ArticleList.size() != articles || ArticleList.back().Title.isEmpty())
            return 1;
        // The last two columns compare speeds, so the times are divided the other way round: a
        // read of 10 ms against a parse of 40 ms prints 0.25.
        std::printf("%10d %9.1f %14.0f %14.0f %14.0f %12.2f %12.2f\n", articles, megabytes,
                    megabytes / read, megabytes / decode, megabytes / parse, read / parse,
                    decode / parse);
    }
    return 0;
}

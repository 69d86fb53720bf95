// SPDX-License-Identifier: GPL-3.0-or-later
// Finding articles by their text: 100,000 articles of about 2 KB of Chinese and Latin text each.
// Prints the time to build the index from nothing (and the longest the event loop waited
// meanwhile), the index's size against the articles' text, and the time of a one-character Chinese
// query, a two-character one and a Latin word against `grep -rlF` over 文章/ on a warm cache,
// interleaved, median and minimum of 7 rounds. Run by hand:
// bench_articlesearch [articles [folder that keeps them for the next run]].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "articlemaker.h"
#include "search/articlesearch.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

qint64 FileSize(const QString &path)
{
    return QFileInfo(path).size();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs grep as the user would over the articles folder: the files that hold the text.
int GrepCount(const QString &text)
{
    QProcess grep;
    grep.start(u"grep"_s, { u"-rlF"_s, text, ArticlesFolderName() + u'/' });
    grep.waitForFinished(-1);
    return int(grep.readAllStandardOutput().count('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int articles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100'000;
    // A folder named after the count keeps its articles for the next run; the index is made
    // from nothing every time.
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    qputenv("XDG_CACHE_HOME", QDir(folder).filePath(u"cache"_s).toUtf8());
    QDir().mkpath(ArticlesFolderName());
    QFile::remove(ArticleSearch::IndexFilePath(folder));
    QFile::remove(ArticleSearch::IndexFilePath(folder) + u"-wal"_s);
    QFile::remove(ArticleSearch::IndexFilePath(folder) + u"-shm"_s);
    const bool written = QDir(ArticlesFolderName()).count() == uint(articles) + 2;

    std::printf("%s %d articles...\n", written ? "Reading" : "Writing", articles);
    TextMaker maker;
    QList<ArticleRecord> records;
    qint64 fileBytes = 0;
    for (int i = 0; i < articles; ++i) {
        ArticleRecord record;
        record.Number = i;
        record.Kind = u"文章"_s;
        record.Title = u"文章"_s + QString::number(i).rightJustified(6, u'0');
        record.Path = ArticlePathOf(record.Title);
        if (!written) {
            const QByteArray html = maker.Article(2000);
            QFile file(record.Path);
            if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
                return 1;
        }
        fileBytes += QFileInfo(record.Path).size();
        records.append(record);
    }
    qint64 textBytes = 0;
    for (const ArticleRecord &record : records) {
        QFile file(record.Path);
        if (file.open(QIODevice::ReadOnly))
            textBytes += SearchableText(file.readAll()).toUtf8().size();
    }

    // The build from nothing, with a timer on this thread that notes the longest wait between
    // two of its turns: how long a window would have waited for its events meanwhile.
    const auto buildStart = Clock::now();
    ArticleSearch search(folder);
    QElapsedTimer sinceTurn;
    qint64 longestWait = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, &app,
                     [&] { longestWait = std::max(longestWait, sinceTurn.restart()); });
    sinceTurn.start();
    turns.start(5);
    QEventLoop untilReady;
    QObject::connect(&search, &ArticleSearch::TextSearchReadyChanged, &untilReady,
                     &QEventLoop::quit);
    if (!search.TextSearchReady())
        untilReady.exec();
    const double buildMs = Since(buildStart);
    turns.stop();

    // What the index's thread does after the build (merging its segments) is done before it
    // takes up the next request: a refresh, which finds nothing to do.
    const auto compactStart = Clock::now();
    QEventLoop untilCompacted;
    QObject::connect(&search, &ArticleSearch::IndexUpdated, &untilCompacted, &QEventLoop::quit);
    search.Refresh();
    untilCompacted.exec();
    const double compactMs = Since(compactStart);

    // A refresh that finds every file as the index knows it: what each check of the files costs,
    // on the index's thread.
    const auto refreshStart = Clock::now();
    QEventLoop untilRefreshed;
    QObject::connect(&search, &ArticleSearch::IndexUpdated, &untilRefreshed, &QEventLoop::quit);
    search.Refresh();
    untilRefreshed.exec();
    const double refreshMs = Since(refreshStart);

    const QString index = ArticleSearch::IndexFilePath(folder);
    const qint64 indexBytes = FileSize(index) + FileSize(index + u"-wal"_s);
    std::printf("articles: %d, their files %.1f MB, their text %.1f MB (UTF-8)\n", articles,
                double(fileBytes) / 1e6, double(textBytes) / 1e6);
    std::printf("index build: %.1f s to text search ready, then %.1f s to merge its segments; "
                "longest wait of the event loop during the build: %lld ms\n",
                buildMs / 1000, compactMs / 1000, static_cast<long long>(longestWait));
    std::printf("a refresh that finds nothing changed: %.0f ms\n", refreshMs);
    std::printf("index: %.1f MB = %.2f x the text, %.2f x the files\n", double(indexBytes) / 1e6,
                double(indexBytes) / double(textBytes), double(indexBytes) / double(fileBytes));

    const QList<std::pair<const char *, QString>> queries = {
        { "one Chinese character", u"春"_s },
        { "two Chinese characters", u"山水"_s },
        { "a Latin word", u"garden"_s },
    };
    // Warm the cache for grep and the index alike, and fill the title cache.
    for (const auto &query : queries) {
        GrepCount(query.second);
        search.FindArticles(records, query.second);
    }
    constexpr int rounds = 7;
    std::printf("\n%-24s %8s %8s %10s %10s %10s %10s %8s\n", "query", "found", "grep", "index med",
                "index min", "grep med", "grep min", "med/grep");
    for (const auto &query : queries) {
        std::vector<double> indexMs;
        std::vector<double> grepMs;
        qsizetype found = 0;
        int grepFound = 0;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            grepFound = GrepCount(query.second);
            grepMs.push_back(Since(start));
            start = Clock::now();
            found = search.FindArticles(records, query.second).size();
            indexMs.push_back(Since(start));
        }
        std::printf("%-24s %8lld %8d %8.1fms %8.1fms %8.1fms %8.1fms %8.3f\n", query.first,
                    static_cast<long long>(found), grepFound, Median(indexMs),
                    *std::min_element(indexMs.begin(), indexMs.end()), Median(grepMs),
                    *std::min_element(grepMs.begin(), grepMs.end()),
                    Median(indexMs) / Median(grepMs));
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What keeping a version costs an edit in a large collection: edits of one article with the
// versions under the floor of their limit and with them past it, where the limit (the size of the
// articles themselves) is needed, and the one count of the articles that limit takes, for 10,000
// and 100,000 articles of 3 KB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "benchfigures.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/articleversions.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool Edit(const QByteArray &page)
{
    const QString source = u"下载/myPage.html"_s;
    if (!WriteFile(source, page))
        return false;
    Result<ArticleOperation> operation = ArticleOperation::Replace(ArticleList.at(0));
    const Result<ArticleStored> stored =
            operation ? operation->Commit(source) : Result<ArticleStored>(operation.Error());
    if (!stored)
        std::fprintf(stderr, "%s\n", qPrintable(stored.Message()));
    return bool(stored);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Edits = 15;
    std::printf("%10s %22s %22s %16s\n", "articles", "edit, few versions ms", "edit, past floor ms",
                "one count ms");
    for (const int articles : { 10'000, 100'000 }) {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        QDir().mkpath(u"下载"_s);
        QDir().mkpath(ArticlesFolderName());
        if (!WriteBenchIndex(dir.path(), articles))
            return 1;
        const QByteArray page(3000, 'x');
        for (int i = 0; i < articles; ++i)
            WriteFile(ArticlePathOf(u"春天的第%1篇游记"_s.arg(i)), page);
        LoadArticleIndex();
        if (!LoadArticleList())
            return 1;
        const double count = MillisecondsOf([] { (void)VersionsLimit(); });
        std::vector<double> few;
        for (int i = 0; i < Edits; ++i)
            few.push_back(MillisecondsOf([&] { Edit(page + QByteArray::number(i)); }));
        // Versions of a few MB each, past the floor and up to the articles' own size.
        const QByteArray large(4 << 20, 'y');
        const qint64 wanted = std::max<qint64>(qint64(articles) * 3000, qint64(20) << 20);
        for (qint64 kept = 0; kept < wanted; kept += large.size())
            Edit(large + QByteArray::number(kept));
        std::vector<double> past;
        for (int i = 0; i < Edits; ++i)
            past.push_back(MillisecondsOf([&] { Edit(page + QByteArray::number(i)); }));
        std::printf("%10d %22.1f %22.1f %16.1f\n", articles, Median(few), Median(past), count);
        QDir::setCurrent(QDir::tempPath());
    }
    return 0;
}

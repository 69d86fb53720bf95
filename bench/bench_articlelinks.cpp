// SPDX-License-Identifier: GPL-3.0-or-later
// The links between articles at 10,000 small articles: finding those that link to one (the delete's
// question, bounded at two seconds), and rewriting them when it is renamed (in the store's rename,
// on the window's thread). One in a hundred articles links to the renamed one; every article has a
// few links to others, some percent-encoded, and a page of text. Given a folder, it keeps the
// articles there and writes them only when it has none: a second run after dropping the page cache
// (as root: sync; echo 3 > /proc/sys/vm/drop_caches) gives the first look's figure cold.
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "benchfigures.h"
#include "storage/articlelinkrewrite.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

QString TitleOf(int n)
{
    return u"春天的第%1篇游记"_s.arg(n);
}

QByteArray Link(int n, bool encoded)
{
    const QString name = TitleOf(n) + u".html"_s;
    return "<a href=\"" + (encoded ? QUrl::toPercentEncoding(name) : name.toUtf8()) + "#第二节\">"
            + TitleOf(n).toUtf8() + "</a>";
}

void WriteArticles(int articles)
{
    QDir().mkpath(ArticlesFolderName());
    const QByteArray text =
            QByteArray("<p>")
                    .append(QString(u"山水之间，茶与时光。"_s).repeated(60).toUtf8())
                    .append("</p>\n");
    for (int i = 0; i < articles; ++i) {
        QByteArray html = "<html><head></head><body contenteditable=\"true\">\n" + text;
        for (int k = 1; k <= 4; ++k)
            html += "<p>" + Link((i * 7 + k * 13) % articles, k % 2) + "</p>\n";
        if (i % 100 == 1)
            html += "<p>见" + Link(0, i % 200 == 1) + "</p>\n";
        html += "</body></html>\n";
        QFile file(ArticlePathOf(TitleOf(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folderPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folderPath);
    QDir::setCurrent(folderPath);
    constexpr int Articles = 10'000;
    if (QDir(ArticlesFolderName()).isEmpty())
        WriteArticles(Articles);
    const ArticleFolder folder = ArticleFolder::Current();
    std::vector<double> find;
    qsizetype found = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        bool complete = false;
        found = ArticlesLinkingTo(folder, TitleOf(0) + u".html"_s, start + std::chrono::seconds(60),
                                  &complete)
                        .size();
        find.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::vector<double> rename;
    qsizetype rewritten = 0;
    // An even number of renames: the articles link to the first name again after them.
    for (int run = 0; run < 6; ++run) {
        const QString from = TitleOf(0) + (run % 2 ? u"乙"_s : u""_s) + u".html"_s;
        const QString to = TitleOf(0) + (run % 2 ? u""_s : u"乙"_s) + u".html"_s;
        const auto start = Clock::now();
        rewritten = RelinkArticles(folder, from, to, {}).Rewritten.size();
        rename.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%d articles, %lld link to the one found or renamed\n", Articles,
                static_cast<long long>(found));
    std::printf("find the linking ones: first %.1f ms, median %.1f ms, min %.1f ms\n", find.front(),
                Median(find), Min(find));
    std::printf("rewrite %lld on rename: median %.1f ms, min %.1f ms\n",
                static_cast<long long>(rewritten), Median(rename), Min(rename));
    return 0;
}

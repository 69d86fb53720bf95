// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlelinkers.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <QHash>

#include "pages/offthread.h"
#include "storage/articlelinkrewrite.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// The titles named before "等 N 篇": more would make the question hard to read.
constexpr qsizetype NamedLinkers = 3;

struct LinkersFound
{
    QStringList files;
    bool complete = true;
};

} // namespace

void FindArticlesLinkingTo(QObject *context, const ArticleRecord &record,
                           std::function<void(const QString &line)> then)
{
    auto found = std::make_shared<LinkersFound>();
    RunOffThread(
            context,
            [found, folder = ArticleFolder::Current(), name = ArticleFileName(record.Title)] {
                const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::milliseconds(LinkersBoundMilliseconds);
                found->files = ArticlesLinkingTo(folder, name, deadline, &found->complete);
                return true;
            },
            [found, then = std::move(then)](const OffThreadAnswer &answer) {
                // A look that failed names nobody: the question is asked all the same.
                then(answer.error ? QString() : LinkersLine(found->files, found->complete));
            });
}

QString LinkersLine(const QStringList &files, bool complete)
{
    if (files.isEmpty())
        return complete ? QString() : u"文章太多，没有来得及查看别的文章是否链接到它。"_s;
    // A file is named by the title of the first record that opens it, else by its own name, and
    // in the order of the list the user sees; those of no record come last.
    QHash<QString, qsizetype> positions;
    for (qsizetype k = 0; k < ArticleList.size(); ++k) {
        const QString file = ArticleFileName(ArticleList.at(k).Title);
        if (!positions.contains(file))
            positions.insert(file, k);
    }
    QStringList sorted = files;
    const auto position = [&positions](const QString &file) {
        return positions.value(file, ArticleList.size());
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString &a, const QString &b) { return position(a) < position(b); });
    QStringList named;
    for (qsizetype k = 0; k < sorted.size() && k < NamedLinkers; ++k) {
        const qsizetype at = position(sorted.at(k));
        named.append(u"“%1”"_s.arg(at < ArticleList.size() ? ArticleList.at(at).Title
                                                           : sorted.at(k).chopped(5)));
    }
    QString line = u"文章"_s + named.join(u"、"_s);
    if (files.size() > NamedLinkers)
        line += u"等 %1 篇"_s.arg(files.size());
    line += u"链接到它，删除以后这些链接就打不开了"_s;
    if (!complete)
        line += u"（文章太多，没有全部查看）"_s;
    return line + u"。"_s;
}

/*
 * Keeps one ArticleSearch for the folder that was current when it started, lends it out as a plain
 * pointer, and passes file changes on only while it exists.
 */
#include "pages/articlefind.h"

#include <memory>

#include <QDir>

#include "search/articlesearch.h"

namespace {

std::unique_ptr<ArticleSearch> Search;

} // namespace

void StartArticleSearch()
{
    if (!Search)
        Search = std::make_unique<ArticleSearch>(QDir::currentPath());
}

ArticleSearch *ArticleSearchOfFolder()
{
    return Search.get();
}

void StopArticleSearch()
{
    Search.reset();
}

void ArticleFileChanged(const QString &fileName)
{
    if (Search)
        Search->UpdateArticle(fileName);
}

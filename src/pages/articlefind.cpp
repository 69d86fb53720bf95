// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlefind.h"

#include <memory>

#include <QDir>

#include "search/articlesearch.h"
#include "storage/articlestore.h"

namespace {

std::unique_ptr<ArticleSearch> Search;

} // namespace

void StartArticleSearch()
{
    if (Search)
        return;
    Search = std::make_unique<ArticleSearch>(QDir::currentPath());
    // The index reads a stored or changed file again, and forgets one that is gone.
    SetArticleFileListener([](const QString &fileName) {
        if (Search)
            Search->UpdateArticle(fileName);
    });
}

ArticleSearch *ArticleSearchOfFolder()
{
    return Search.get();
}

void StopArticleSearch()
{
    Search.reset();
}

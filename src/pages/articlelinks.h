// SPDX-License-Identifier: GPL-3.0-or-later
// Where the links of an article lead: another article of the collection, a web address in the
// user's browser once the user agrees, nowhere else.
#pragma once

#include <QString>
#include <QUrl>

// The article page's answer to its document asking to go to an address, by a clicked link or by
// itself (a refresh); the article stays unless another article of the collection is opened.
void ArticleNavigationAsked(const QUrl &url, bool linkClicked);

// The file name, inside the articles folder, of the article a file address leads to (links
// followed, still inside that folder); empty when it leads to no article.
QString LinkedArticleFile(const QUrl &url);

// The line shown at the top of the article when its document asked to go somewhere it may not, or
// its link led to an article that is not there.
QString RefusedNavigationText(const QUrl &url, bool linkClicked);

// Back to the article before the one shown, or forward again, through the articles its links led
// to, each at the place it was scrolled to; nothing at either end.
void ArticleGoBack();
void ArticleGoForward();

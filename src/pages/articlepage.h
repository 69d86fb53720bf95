// SPDX-License-Identifier: GPL-3.0-or-later
// The article page: one stored article shown read-only, read aloud on request.
#pragma once

#include <optional>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "webview/webviewpane.h"

struct TArticlePage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> BackButton;
    QPointer<QPushButton> ReadAloudButton;
    QPointer<WebViewPane> WebView;
    // What befell the article's showing, beside the read-aloud button.
    QPointer<QLabel> NoticeLabel;
    // How often the article has been shown again after its render process died, this opening.
    int Reshown = 0;
};

extern std::optional<TArticlePage> ArticlePage;

extern QString CurrentArticleFile;
extern QString CurrentArticlePath;
// What the member page's find had found the article by, when it was opened from there: the page
// marks every place of it in the article and shows the first. Empty for none.
extern QString CurrentArticleFind;

// What the pane is to show for the current article: its file, or a message when there is none.
QUrl ArticleAddress();
void ShowCurrentArticle();
void OpenArticlePage();
void CloseArticlePage();
void ArticleBackClick();
void ArticleReadAloudClick();

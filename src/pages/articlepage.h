// SPDX-License-Identifier: GPL-3.0-or-later
// The article page: one stored article shown read-only, read aloud on request.
#pragma once

#include <memory>
#include <optional>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "pages/articlereading.h"
#include "pages/articletrail.h"
#include "pages/memberpage.h"
#include "webview/webviewpane.h"

struct TArticlePage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> BackButton;
    QPointer<QPushButton> ReadAloudButton;
    QPointer<WebViewPane> WebView;
    // Where the member page was left for this article: "返回文章" goes back there.
    MemberPlace Back;
    // What befell the article's showing, beside the read-aloud button.
    QPointer<QLabel> NoticeLabel;
    // How often the article has been shown again after its render process died, this opening.
    int Reshown = 0;
    // The articles its links led to, for back and forward.
    ArticleTrail Trail;
    // The readers started here and the page's following of the last one.
    std::unique_ptr<ArticleReading> Reading;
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
// The same, coming from the member page at that place.
void ShowCurrentArticleFrom(const MemberPlace &back);
// A kept version of the article of that title, read-only, its file at `path`, the notice line
// saying `told`; "返回文章" goes back to the member page at that place.
void ShowArticleVersionFrom(const QString &title, const QString &path, const QString &told,
                            const MemberPlace &back);
void OpenArticlePage();
// The window's caption names the current article, while the page shows it.
void CaptionCurrentArticle();
void CloseArticlePage();
void ArticleBackClick();
void ArticleReadAloudClick();

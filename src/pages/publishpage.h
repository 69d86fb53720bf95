// SPDX-License-Identifier: GPL-3.0-or-later
// The publish page: a new article written in an editable web view and published under its title.
#pragma once

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "pages/navigation.h"
#include "storage/articleindex.h"
#include "webview/webviewpane.h"

struct TPublishPage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> PublishButton;
    QPointer<QPushButton> BackButton;
    QPointer<QLineEdit> TitleEdit;
    QPointer<WebViewPane> WebView;
    // A line beside the title entry on what became of a draft; it moves none of the controls.
    QPointer<QLabel> NoticeLabel;
    // Where the member page was left for this page: it opens there again, on the new article
    // after a publish.
    MemberPlace Back;
};

extern std::optional<TPublishPage> PublishPage;

// Makes the engine download the document's HTML as "myPage.html".
extern const QString SavePageScript;

void OpenPublishPage();
void ClosePublishPage();
void PublishClick();
void PublishBackClick();
// True when the title was accepted and the engine asked to hand over the document (a new article;
// an edit goes through its own steps from the click).
bool PublishArticle();
// Stores the downloaded document in "文章", then adds the article to the index. When it cannot be
// stored nothing is added, and the page stays open with its title and text.
void MoveDownloadedPage();
void ReturnFromPublishPage();

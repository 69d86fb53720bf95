// The publish page: a new article written in an editable web view and published under its title.
#pragma once

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "webview/webviewpane.h"

struct TPublishPage {
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> PublishButton;
    QPointer<QPushButton> BackButton;
    QPointer<QLineEdit> TitleEdit;
    QPointer<WebViewPane> WebView;
};

extern std::optional<TPublishPage> PublishPage;

// Makes the engine download the document's HTML as "myPage.html".
extern const QString SavePageScript;

void OpenPublishPage();
void ClosePublishPage();
void PublishClick();
void PublishBackClick();
// True when the title was accepted and the article added to the index.
bool PublishArticle();
void MoveDownloadedPage();
void ReturnFromPublishPage();

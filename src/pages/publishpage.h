// SPDX-License-Identifier: GPL-3.0-or-later
// The publish page: a new article written in an editable web view and published under its title.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "pages/navigation.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "webview/webviewpane.h"

class DraftKeeper;

// The stored article that the page edits: its record as the member page showed it, its position
// there, and the title its file is named by.
struct EditedArticle
{
    ArticleRecord Record;
    qsizetype Position = 0;
    QString FileTitle;
    // The file's bytes, read whole when the edit began: what an edit that changed nothing keeps.
    QByteArray Original;
};

// The download that one publish started, followed from the request to its file on disk. Its
// timers and the engine's notice hold it weakly: once the publish has ended, or gone with its page,
// they find nothing to act on.
struct Publication : QObject
{
    std::unique_ptr<PaneDownload> download;
    QString downloadPath;
    bool requested = false;
    std::chrono::steady_clock::time_point deadline;
    // The save script ran in a running engine: only then can a download come at all.
    bool saveScriptRan = false;
    // The move's second is over and it waits for the download (its start, its end) or the bound.
    bool moveWaits = false;
};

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

    // The stored article, when the page edits one rather than a new article.
    std::optional<EditedArticle> Editing;
    // Keeps what is typed as a draft while the page is open.
    QPointer<DraftKeeper> Keeper;
    // The publish in flight, from "发表文章" until it is stored or given up.
    std::unique_ptr<Publication> Pending;
    // What the publish asked for will store, prepared when it was asked for: the index read and its
    // new text written beside it then, so that only the move and a rename are left once the
    // document is there. It goes when the publish ends, whichever way.
    std::optional<ArticleOperation> Prepared;
    // The editor holds the whole article: its load has completed and the load script has noted how
    // the document came.
    bool EditLoaded = false;
    // A publish of the edit asked for before that, carried out once it is.
    bool PublishWhenLoaded = false;
    // The look at the editor's document that decides what a publish of the edit stores, while it
    // is on its way: its answer holds it weakly, so the answer to a look given up is dropped.
    std::unique_ptr<QObject> Inspecting;
    // Lives as long as this opening of the page: the page's deferred actions and the answers it
    // waits for hold it weakly, and find it gone once the page has closed.
    std::unique_ptr<QObject> Guard = std::make_unique<QObject>();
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/publishpage.h"

#include <chrono>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryFile>

#include "pages/editorcommands.h"
#include "pages/navigation.h"
#include "pages/noticeline.h"
#include "pages/publishdraft.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/articleindex.h"
#include "storage/articlepictures.h"
#include "storage/articlestore.h"
#include "storage/articletitle.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TPublishPage> PublishPage;

const QString SavePageScript = u"var html = document.documentElement.outerHTML;"
                               "var file = new Blob([html], {type: \"text/html\"});"
                               "var a = document.createElement('a');"
                               "             a.href = URL.createObjectURL(file);"
                               "              a.download = 'myPage.html';"
                               "                      a.click();"
                               "                                       "_s;

namespace {

constexpr int MoveDelay = 1000;
constexpr int ReturnDelay = 100;
// How long the move waits beyond its second for a download that has not finished.
constexpr auto DownloadBound = std::chrono::seconds(5);

// The load script of an edit. Once per document, before the body is made editable, it notes what
// the stored file must get back: the body's own contenteditable, where the document came from,
// whether its body had anything, and the whole document as the editor first holds it, against which
// a publish tells whether anything was changed. It lives apart from the document's own scripts.
const QString EditLoadScript =
        u"(function () {"
        "  var b = document.body;"
        "  if (!b) return;"
        "  var e = window.zivodeEdit;"
        "  if (!e) {"
        "    e = window.zivodeEdit = { editable: b.getAttribute('contenteditable'),"
        "                              address: location.href, emptyAtStart: zivodeEmpty(b) };"
        "  }"
        "  b.contentEditable = true;"
        "  if (e.baseline === undefined)"
        "    e.baseline = document.documentElement.outerHTML;"
        "  function zivodeEmpty(body) {"
        "    return body.textContent.replace(/[\\s\\u00a0\\u3000]/g, '') === ''"
        "        && !body.querySelector('img, svg, video, audio, canvas, iframe, object, embed,"
        " picture, input, select, textarea, hr, table');"
        "  }"
        "  window.zivodeEmpty = zivodeEmpty;"
        "})();"_s;

// What the editor holds now, against what it first held.
const QString EditStateScript =
        u"(function () {"
        "  var e = window.zivodeEdit;"
        "  if (!e || e.baseline === undefined || !document.body) return null;"
        "  return { unchanged: document.documentElement.outerHTML === e.baseline,"
        "           empty: window.zivodeEmpty(document.body), emptyAtStart: e.emptyAtStart,"
        "           address: e.address };"
        "})()"_s;

// What stands before the document's root element: a byte-order mark, an XML declaration, a
// doctype, comments and the blanks between them. The editor's document keeps none of it in the
// root's HTML, so the stored file gets it back as it was.
QByteArray Prolog(const QByteArray &html)
{
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    qsizetype at = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        qsizetype i = at;
        while (i < html.size() && isSpace(html.at(i)))
            ++i;
        const QByteArrayView rest = QByteArrayView(html).sliced(i);
        qsizetype end = -1;
        if (rest.startsWith("<!--"))
            end = html.indexOf("-->", i + 4) + 3;
        else if (rest.startsWith("<?") || rest.startsWith("<!"))
            end = html.indexOf('>', i) + 1;
        if (end <= 0)
            return html.first(i);
        at = end;
    }
}

// Makes the engine download the edited document as "myPage.html": the file's own prolog, then the
// root's HTML without what the editor and the view put into it (the editable body, the sources of
// the pictures that could not load set aside, each back in its place among its attributes). The
// copy is made in a document of its own, where nothing loads or runs.
QString EditSaveScript(const QByteArray &original)
{
    return u"(function (prolog) {"
           "  var e = window.zivodeEdit;"
           "  var copy = document.implementation.createHTMLDocument('');"
           "  var root = copy.importNode(document.documentElement, true);"
           "  for (var c = root.firstElementChild; c; c = c.nextElementSibling) {"
           "    if (c.localName !== 'body') continue;"
           "    if (e.editable === null) c.removeAttribute('contenteditable');"
           "    else c.setAttribute('contenteditable', e.editable);"
           "  }"
           "  for (var img of root.querySelectorAll('img[data-zivode-missing-src]')) {"
           "    if (img.hasAttribute('src')) {"
           "      img.removeAttribute('data-zivode-missing-src');"
           "      continue;"
           "    }"
           "    var attributes = Array.from(img.attributes, function (at) {"
           "      return [at.name === 'data-zivode-missing-src' ? 'src' : at.name, at.value];"
           "    });"
           "    while (img.attributes.length) img.removeAttribute(img.attributes[0].name);"
           "    for (var at of attributes) img.setAttribute(at[0], at[1]);"
           "  }"
           // The document is stored as UTF-8, whatever it was read in; its declarations say so,
           // or another program would read the letters as garbage.
           "  var utf8 = document.characterSet.toUpperCase() === 'UTF-8';"
           "  if (!utf8) {"
           "    for (var m of root.querySelectorAll('meta[charset]'))"
           "      m.setAttribute('charset', 'UTF-8');"
           "    for (var m of root.querySelectorAll('meta[http-equiv][content]')) {"
           "      if (m.getAttribute('http-equiv').toLowerCase() === 'content-type')"
           "        m.setAttribute('content', m.getAttribute('content')"
           "            .replace(/charset\\s*=\\s*[^;\\s]+/i, 'charset=UTF-8'));"
           "    }"
           "  }"
           "  var head = atob(prolog);"
           "  if (!utf8)"
           "    head = head.replace(/(<\\?xml[^>]*?\\bencoding\\s*=\\s*)([\"'])[^\"']*\\2/,"
           "                        '$1$2UTF-8$2');"
           "  var bytes = Uint8Array.from(head,"
           "                              function (ch) { return ch.charCodeAt(0); });"
           "  var file = new Blob([bytes, root.outerHTML], {type: 'text/html'});"
           "  var a = document.createElement('a');"
           "  a.href = URL.createObjectURL(file);"
           "  a.download = 'myPage.html';"
           "  a.click();"
           "})('%1');"_s.arg(QString::fromLatin1(Prolog(original).toBase64()));
}

// Anything stands under the name, a link included, whether or not it leads anywhere.
bool NameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
}

// "myPage.html", or the first "myPage (n).html" that is free together with the name of its
// partial download: a file the user already keeps there is never replaced nor taken for ours, and
// no link there is written through.
QString FreeDownloadName(const QDir &folder)
{
    QString name = u"myPage.html"_s;
    for (int n = 1;
         NameTaken(folder.filePath(name)) || NameTaken(PartialDownloadName(folder.filePath(name)));
         ++n)
        name = u"myPage (%1).html"_s.arg(n);
    return name;
}

// Removes what the engine left of a download that was not stored: the names were free when the
// download took them, so whatever plain file lies there now is the engine's.
void RemoveDownload(const QString &path)
{
    if (path.isEmpty())
        return;
    for (const QString &name : { path, PartialDownloadName(path) }) {
        if (IsPlainFile(name))
            QFile::remove(name);
    }
}

// The move of this publish, from the event loop, should it wait for the download then.
void MoveIfWaiting(const QPointer<Publication> &publication)
{
    RunAfter(0, [publication] {
        if (publication && publication->moveWaits)
            MoveDownloadedPage();
    });
}

// The move of the publish in flight after the delay; dropped should that publish have ended by
// then.
void MoveAfter(int delay)
{
    RunAfter(delay, [publication = QPointer<Publication>(PublishPage->Pending.get())] {
        if (publication)
            MoveDownloadedPage();
    });
}

// What the save script downloads: the editor's document, made into an object of the page's own.
// The document itself, whose scripts never run, can make no such object; what else it offers (a
// frame's refresh to a file, a link) is none of the publish's.
bool FromSaveScript(const PaneDownload &request)
{
    return request.Address().scheme() == u"blob"_s && request.FileName() == u"myPage.html"_s;
}

// A download of the page's own pane.
void AcceptDownload(std::unique_ptr<PaneDownload> request)
{
    if (!PublishPage || !PublishPage->Pending || PublishPage->Pending->requested
        || !FromSaveScript(*request)) {
        request->Cancel();
        return;
    }
    const QString folder = DownloadsFolder();
    PublishPage->Pending->requested = true;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        request->Cancel();
        return;
    }
    const QString name = FreeDownloadName(QDir(folder));
    // Noted before the engine writes anything, so that what a kill leaves there is known as ours.
    // Unnoted, it is removed all the same when the publish ends; only a kill would leave it.
    (void)NoteOwnDownload(QDir(folder).filePath(name));
    request->Accept(folder, name);
    PublishPage->Pending->downloadPath = QDir(folder).filePath(request->FileName());
    PublishPage->Pending->download = std::move(request);
    // Its start and its end are what a waiting move waits for.
    const QPointer<Publication> publication = PublishPage->Pending.get();
    PublishPage->Pending->download->OnFinished([publication] { MoveIfWaiting(publication); });
    MoveIfWaiting(publication);
}

// The download is there as long as the engine holds it.
bool DownloadPresent()
{
    return PublishPage->Pending && PublishPage->Pending->download
            && PublishPage->Pending->download->Present();
}

void HoldWhilePending()
{
    // While an action of the page is pending its buttons refuse clicks and the title stays as
    // published, so the file is stored under the title the index holds.
    PublishPage->PublishButton->setEnabled(false);
    PublishPage->BackButton->setEnabled(false);
    PublishPage->TitleEdit->setReadOnly(true);
}

// The page usable again, as before the action.
void ReleaseHold()
{
    PublishPage->Prepared.reset();
    PublishPage->PublishButton->setEnabled(true);
    PublishPage->BackButton->setEnabled(true);
    PublishPage->TitleEdit->setReadOnly(false);
}

// A deferred action of the page that is open now; should that page have closed by the time it
// fires, it is dropped, whatever page is open then.
void RunAfterOnThisPage(int delay, void (*action)())
{
    RunAfter(delay, [page = QPointer<QObject>(PublishPage->Guard.get()), action] {
        if (page)
            action();
    });
}

// The member page that follows a publish says so in its notice line, and how many articles had
// their links to a renamed one changed.
void TellPublished(const QString &title, int relinked)
{
    QString &notice = PublishPage->Back.Notice;
    if (!PublishPage->Editing)
        notice = u"文章“%1”已经发表。"_s.arg(title);
    else if (relinked == 0)
        notice = u"文章“%1”的修改已经发表。"_s.arg(title);
    else
        notice = u"文章“%1”的修改已经发表，另有 %2 篇文章里指向它的链接已经改成新的标题。"_s.arg(
                title, QString::number(relinked));
}

void FinishMove(const QString &problem)
{
    ReturnFromPublishPage();
    if (!problem.isEmpty())
        ShowErrorBox(problem);
}

// The article could not be stored: nothing entered the index, and the page is open again as it
// was, with its title and its text, so the user can try once more.
void KeepPage(const QString &problem)
{
    const QString download = PublishPage->Pending ? PublishPage->Pending->downloadPath : QString();
    PublishPage->Pending.reset();
    ReleaseHold();
    ShowErrorBox(u"文章没有发表：%1标题和正文仍在页面上。"_s.arg(problem));
    // The text is still on the page, so nothing of the download is worth keeping in Downloads.
    RemoveDownload(download);
    ForgetOwnDownload();
}

// The article is stored: the store dropped its draft, so the keeper saves no more, and the note
// of its download has done its work.
void StopKeepingDraft()
{
    if (PublishPage->Keeper)
        PublishPage->Keeper->StopSaving();
    ForgetOwnDownload();
}

// What the title is stored by: a new article, the edited one under its title, or under a new one.
Result<ArticleOperation> PrepareStore(const QString &title)
{
    if (!PublishPage->Editing)
        return ArticleOperation::Publish(title);
    if (title == PublishPage->Editing->Record.Title)
        return ArticleOperation::Replace(PublishPage->Editing->Record);
    return ArticleOperation::Rename(PublishPage->Editing->Record, PublishPage->Editing->Position,
                                    title);
}

// The document in `source` stored as the page's article; the member page follows, telling what
// the store could not finish. When it cannot be stored, the page stays as it was.
void Store(const QString &title, const QString &source)
{
    if (!PublishPage->Prepared) {
        Result<ArticleOperation> operation = PrepareStore(title);
        if (!operation) {
            KeepPage(operation.Message());
            return;
        }
        PublishPage->Prepared.emplace(std::move(operation).Value());
    }
    const Result<ArticleStored> stored = PublishPage->Prepared->Commit(source);
    PublishPage->Prepared.reset();
    if (!stored) {
        KeepPage(stored.Message());
        return;
    }
    StopKeepingDraft();
    if (!stored->Warning.isEmpty()) {
        FinishMove(stored->Warning);
        return;
    }
    if (!PublishPage->Editing)
        PublishPage->Back.LastArticle = true;
    TellPublished(title, stored->ArticlesRelinked);
    FinishMove(QString());
}

// A render process that died took the page's document with it: a publish waiting for that
// document (its load, a look at it, its download) gets none, so it ends here, with the page usable
// again. The editor loads the article anew.
void RenderProcessEnded()
{
    if (!PublishPage)
        return;
    PublishPage->EditLoaded = false;
    const bool waitedForLoad = std::exchange(PublishPage->PublishWhenLoaded, false);
    const bool waitedForLook = std::exchange(PublishPage->Inspecting, nullptr) != nullptr;
    if (!PublishPage->Pending && !waitedForLoad && !waitedForLook)
        return;
    const QString download = PublishPage->Pending ? PublishPage->Pending->downloadPath : QString();
    if (PublishPage->Pending && PublishPage->Pending->download)
        PublishPage->Pending->download->Cancel();
    // Its move and its waits go with it.
    PublishPage->Pending.reset();
    ReleaseHold();
    RemoveDownload(download);
    ForgetOwnDownload();
    if (PublishPage->Keeper)
        PublishPage->Keeper->AddNotice(u"文章没有发表，请再点一次“发表文章”。"_s);
}

// Why a title cannot be published, told in a box; true when it can. An index that the append
// after the move could not read, parse or replace stops the publish here, before anything is
// stored; an edit under a new title must find its record.
bool TitleAccepted(const QString &title)
{
    if (const QString problem = TitleProblem(title); !problem.isEmpty()) {
        ShowErrorBox(problem);
        return false;
    }
    Result<ArticleOperation> operation = PrepareStore(title);
    if (!operation) {
        ShowErrorBox(u"文章没有发表：%1标题和正文仍在页面上。"_s.arg(operation.Message()));
        return false;
    }
    PublishPage->Prepared.emplace(std::move(operation).Value());
    return true;
}

// The publish of an edit that changed the document: the engine hands it over as a download, which
// the move stores in place of the old file.
void DownloadEdit()
{
    PublishPage->Pending = std::make_unique<Publication>();
    PublishPage->Pending->deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(MoveDelay) + DownloadBound;
    PublishPage->Pending->saveScriptRan =
            PublishPage->WebView->CurrentState() == WebViewPane::State::Ready;
    PublishPage->WebView->ExecuteScript(EditSaveScript(PublishPage->Editing->Original));
    MoveAfter(MoveDelay);
}

// An edit whose text was not changed under a new title: the file's bytes as they were read go to
// the new name.
void StoreOriginalUnder(const QString &title)
{
    QTemporaryFile copy(QDir(ArticlesFolderName()).filePath(u".zivode-edit-XXXXXX"_s));
    if (!copy.open()
        || copy.write(PublishPage->Editing->Original) != PublishPage->Editing->Original.size()
        || !copy.flush()) {
        KeepPage(u"无法在“%1”里写下文章（%2）。"_s.arg(ArticlesFolderName(), copy.errorString()));
        return;
    }
    copy.close();
    Store(title, copy.fileName());
}

// Whether the editor's document is the article's file: the error page of a file that could not be
// read whole is not.
bool ShowsArticle(const QString &address)
{
    const QUrl url(address);
    return url.isValid()
            && url.fileName()
            == QFileInfo(ArticlePathOf(PublishPage->Editing->FileTitle)).fileName();
}

// What a publish of the edit stores, once the editor has said what it holds.
void EditInspected(const QVariantMap &state)
{
    const QString title = PublishPage->TitleEdit->text();
    if (state.isEmpty() || !ShowsArticle(state.value(u"address"_s).toString())) {
        ReleaseHold();
        ShowErrorBox(
                u"文章没有发表：编辑器里没有载入这篇文章的文件，原来的文章没有改动。请返回会员页面再打开编辑。"_s);
        return;
    }
    if (state.value(u"unchanged"_s).toBool()) {
        // Nothing was changed: the file stays as it is, byte for byte.
        if (title == PublishPage->Editing->Record.Title) {
            PublishPage->Prepared.reset();
            if (PublishPage->Keeper)
                PublishPage->Keeper->Discard();
            ForgetOwnDownload();
            FinishMove(QString());
        } else {
            StoreOriginalUnder(title);
        }
        return;
    }
    if (state.value(u"empty"_s).toBool() && !state.value(u"emptyAtStart"_s).toBool()) {
        const QPointer<QObject> page = PublishPage->Guard.get();
        const bool replace =
                AskInBox(u"发表文章"_s,
                         u"编辑器里的正文是空的。要用空白的正文替换文章“%1”原来的内容吗？"_s.arg(
                                 PublishPage->Editing->Record.Title),
                         u"替换"_s, u"继续编辑"_s);
        if (!page)
            return;
        if (!replace) {
            ReleaseHold();
            return;
        }
    }
    DownloadEdit();
}

// Asks the editor what it holds; the answer decides what is stored.
void InspectEdit()
{
    PublishPage->Inspecting = std::make_unique<QObject>();
    PublishPage->WebView->EvaluateScript(
            EditStateScript, PublishPage->WebView,
            [look = QPointer<QObject>(PublishPage->Inspecting.get())](const QVariant &state) {
                if (!look)
                    return;
                PublishPage->Inspecting.reset();
                RunGuarded([&state] { EditInspected(state.toMap()); });
            });
}

// "发表文章" on an edit. It waits for the whole article to be in the editor: a document still
// loading is only part of it.
void PublishEdit()
{
    if (!TitleAccepted(PublishPage->TitleEdit->text()))
        return;
    if (PublishPage->WebView->CurrentState() == WebViewPane::State::Failed) {
        ShowErrorBox(
                u"文章没有发表：网页视图没有启动，编辑器里没有这篇文章。原来的文章没有改动。"_s);
        return;
    }
    HoldWhilePending();
    if (!PublishPage->EditLoaded) {
        PublishPage->PublishWhenLoaded = true;
        // However long the load takes, the user may still go back instead.
        PublishPage->BackButton->setEnabled(true);
        if (PublishPage->Keeper)
            PublishPage->Keeper->AddNotice(u"文章还在载入编辑器，载入完就发表。"_s);
        return;
    }
    InspectEdit();
}

// The edited article is in the editor, whole. The blank page that every pane starts on may come
// first; whether what came is the article is looked at when publishing.
void EditorLoaded(const QUrl &url)
{
    if (!PublishPage || !PublishPage->Editing || url == QUrl(u"about:blank"_s))
        return;
    PublishPage->EditLoaded = true;
    if (std::exchange(PublishPage->PublishWhenLoaded, false))
        InspectEdit();
}

void OpenPage(std::optional<EditedArticle> edited, const MemberPlace &back)
{
    PublishPage.emplace();
    PublishPage->Back = back;
    PublishPage->Editing = std::move(edited);
    TPublishPage &page = *PublishPage;
    page.TitleLabel = CreateTitleLabel(u"发表页面"_s);
    const int buttonsTop = HeightOf({ page.TitleLabel });
    page.PublishButton = CreateButton(u"发表文章"_s, 0, buttonsTop, PublishClick);
    page.BackButton = CreateButton(u"返回会员页面"_s, page.PublishButton->width() + 10, buttonsTop,
                                   PublishBackClick, StandardButtonWidth + 50);
    page.TitleEdit =
            CreateEdit(HeightOf({ page.TitleLabel, page.PublishButton }), 2 * StandardEditWidth);
    page.WebView = CreateWebViewPane(
            Form1, HeightOf({ page.TitleLabel, page.PublishButton, page.TitleEdit }),
            PublishPage->Editing ? EditLoadScript : EditableScript, DocumentUse::Edit);
    page.TitleEdit->setAccessibleName(u"标题"_s);
    page.WebView->setAccessibleName(u"文章内容"_s);
    new EditorCommands(page.WebView);
    // The keys start in the title, ahead of the text.
    page.TitleEdit->setFocus(Qt::OtherFocusReason);
    // A download is taken or refused while the engine reports it: one not taken then is cancelled.
    page.WebView->OnDownload([](std::unique_ptr<PaneDownload> request) {
        RunGuarded([&request] { AcceptDownload(std::move(request)); });
    });
    page.NoticeLabel = CreateNoticeLabel(page.TitleEdit);
    QUrl base(u"about:blank"_s);
    DraftKey key;
    if (PublishPage->Editing) {
        Form1->SetArticleCaption(PublishPage->Editing->Record.Title);
        page.TitleEdit->setText(PublishPage->Editing->Record.Title);
        base = QUrl::fromLocalFile(ArticlePathOf(PublishPage->Editing->FileTitle));
        page.WebView->Navigate(base);
        key = { true, PublishPage->Editing->FileTitle };
    }
    PublishPage->Keeper =
            new DraftKeeper(page.WebView, page.TitleEdit, page.NoticeLabel, key, base);
    // After the draft's own handler, which puts a draft it keeps into the editor first.
    QObject::connect(page.WebView, &WebViewPane::LoadScriptDone, page.WebView,
                     [](const QUrl &url) { RunGuarded([&] { EditorLoaded(url); }); });
    // After the draft's own handler, which says first what became of the editor.
    QObject::connect(page.WebView, &WebViewPane::RenderProcessEnded, page.WebView,
                     [] { RenderProcessEnded(); });
    const QString left = RemoveOwnDownloadLeft();
    if (!left.isEmpty())
        PublishPage->Keeper->AddNotice(
                u"上次发表被中断，留在“下载”文件夹里的“%1”已经删除（正文在草稿里）。"_s.arg(left));
}

} // namespace

void OpenPublishPage()
{
    OpenPublishPageFrom(MemberPlace{});
}

void OpenPublishPageFrom(const MemberPlace &back)
{
    OpenPage(std::nullopt, back);
}

void OpenPublishPageToEdit(const ArticleRecord &record, qsizetype position,
                           const QByteArray &original, const MemberPlace &back)
{
    OpenPage(EditedArticle{ record, position, ArticleFileTitle(record.Title), original }, back);
}

void ClosePublishPage()
{
    if (!PublishPage)
        return;
    ClosePageControls({ PublishPage->TitleLabel, PublishPage->PublishButton,
                        PublishPage->BackButton, PublishPage->TitleEdit, PublishPage->WebView,
                        PublishPage->NoticeLabel });
    // The publish in flight, the edit and the draft go with the page, and with them every wait
    // of theirs.
    PublishPage.reset();
    if (Form1)
        Form1->SetArticleCaption(QString());
}

void PublishClick()
{
    // The draft is brought up to date first: whatever befalls the publish, the text is kept.
    if (PublishPage->Keeper)
        PublishPage->Keeper->SaveNow();
    if (PublishPage->Editing) {
        PublishEdit();
        return;
    }
    if (!PublishArticle())
        return;
    HoldWhilePending();
    MoveAfter(MoveDelay);
}

void PublishBackClick()
{
    // A publish that waits for the article's load is given up: the user chose to go back.
    PublishPage->PublishWhenLoaded = false;
    // Held while the question is open, the buttons give the keys away: "继续写" gives them back.
    const QPointer<QWidget> focus = Form1->focusWidget();
    HoldWhilePending();
    const auto goBack = [] {
        // Going back without publishing is the user's choice to drop what was typed.
        if (PublishPage->Keeper)
            PublishPage->Keeper->Discard();
        RunAfterOnThisPage(ReturnDelay, ReturnFromPublishPage);
    };
    if (!PublishPage->Keeper) {
        goBack();
        return;
    }
    PublishPage->Keeper->WhenChangeKnown(
            [page = QPointer<QObject>(PublishPage->Guard.get()), goBack, focus](bool changed) {
                if (!page)
                    return;
                if (changed
                    && !AskInBox(u"返回会员页面"_s, u"放弃还没有发表的文字吗？"_s, u"放弃"_s,
                                 u"继续写"_s)) {
                    ReleaseHold();
                    if (focus)
                        focus->setFocus(Qt::OtherFocusReason);
                    return;
                }
                goBack();
            });
}

bool PublishArticle()
{
    if (!TitleAccepted(PublishPage->TitleEdit->text()))
        return false;
    PublishPage->Pending = std::make_unique<Publication>();
    PublishPage->Pending->deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(MoveDelay) + DownloadBound;
    PublishPage->Pending->saveScriptRan =
            PublishPage->WebView->CurrentState() == WebViewPane::State::Ready;
    PublishPage->WebView->ExecuteScript(SavePageScript);
    return true;
}

void MoveDownloadedPage()
{
    // The download's notice and the bound may both come: the first that finds the move waiting
    // settles it.
    if (!PublishPage || !PublishPage->Pending)
        return;
    const QString title = PublishPage->TitleEdit->text();
    const bool finished = DownloadPresent() && PublishPage->Pending->download->IsFinished();
    const bool engineRuns = PublishPage->Pending->saveScriptRan
            && PublishPage->WebView->CurrentState() == WebViewPane::State::Ready;
    const auto now = std::chrono::steady_clock::now();
    if (!finished && engineRuns && now < PublishPage->Pending->deadline
        && (!PublishPage->Pending->requested || DownloadPresent())) {
        // The download is still on its way: wait for its notice, up to the bound, rather than lose
        // the article.
        if (!std::exchange(PublishPage->Pending->moveWaits, true)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    PublishPage->Pending->deadline - now);
            RunAfter(int(left.count()),
                     [publication = QPointer<Publication>(PublishPage->Pending.get())] {
                         MoveIfWaiting(publication);
                     });
        }
        return;
    }
    PublishPage->Pending->moveWaits = false;
    if (!DownloadPresent()) {
        KeepPage(u"网页视图没有交出文章的内容（下载没有开始）。"_s);
        return;
    }
    const QString source = PublishPage->Pending->downloadPath;
    if (!finished) {
        PublishPage->Pending->download->Cancel();
        KeepPage(u"文章的内容没有及时下载完成，下载已经取消。"_s);
        return;
    }
    if (!PublishPage->Pending->download->Completed()) {
        const QString reason = PublishPage->Pending->download->InterruptReason();
        KeepPage(u"文章的内容没有下载完成（%1）。"_s.arg(reason));
        return;
    }
    if (!IsPlainFile(source)) {
        KeepPage(u"下载的“%1”不是一个普通文件，程序不会移动它。"_s.arg(source));
        return;
    }
    // The pictures pasted or dropped into the body (of a new article or an edit) go to the
    // pictures folder, each once, before the article that refers to them is stored.
    if (const Outcome stored = StorePicturesOfFile(source); !stored) {
        KeepPage(stored.Message());
        return;
    }
    Store(title, source);
}

void ReturnFromPublishPage()
{
    const MemberPlace back = PublishPage ? PublishPage->Back : MemberPlace{};
    ClosePublishPage();
    OpenMemberPageAt(back);
}

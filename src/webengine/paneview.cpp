// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/paneview.h"

#include <utility>

#include <QMenu>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "webengine/collectionaccess.h"
#include "webengine/download.h"
#include "webengine/editordocument.h"
#include "webengine/editorkeys.h"
#include "webengine/editorpictures.h"
#include "webengine/localpage.h"
#include "webengine/readonlyinput.h"
#include "webengine/terminationreason.h"
#include "webengine/viewshelf.h"

using namespace Qt::StringLiterals;

namespace {

// Run in every frame of a read-only document, apart from its own scripts, as soon as it is parsed:
// nothing of it stays editable, and no control of a form takes input or submits.
const QString ReadOnlyDocumentScript =
        u"(function () {"
        u"  function lock(root) {"
        u"    for (const e of root.querySelectorAll('*')) {"
        u"      if (e.hasAttribute('contenteditable'))"
        u"        e.contentEditable = 'false';"
        u"      if ('disabled' in e && e.matches("
        u"              'input, textarea, select, button, fieldset'))"
        u"        e.disabled = true;"
        u"      if (e.shadowRoot)"
        u"        lock(e.shadowRoot);"
        u"    }"
        u"  }"
        u"  document.designMode = 'off';"
        u"  lock(document);"
        u"})();"_s;
const QString ReadOnlyScriptName = u"zivode-read-only"_s;

// How long a view waits for the shelved one to drop what it showed before it makes a new one.
constexpr int SpareWait = 1000;

} // namespace

void PaneView::Load(const QUrl &url)
{
    if (m_view)
        m_view->load(ShownAddress(url));
}

void PaneView::RunScript(const QString &script)
{
    if (m_view)
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void PaneView::FindText(const QString &text)
{
    if (!m_view)
        return;
    QPointer<PaneView> self(this);
    m_view->findText(text, {}, [self](const QWebEngineFindTextResult &result) {
        if (self && !self->m_released)
            self->m_host->TextFound(result.numberOfMatches());
    });
}

void PaneView::EvaluateScript(const QString &script, std::function<void(const QVariant &)> done)
{
    if (!m_view)
        return;
    QPointer<PaneView> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                  [self, done = std::move(done)](const QVariant &result) {
                                      if (self && !self->m_released)
                                          done(result);
                                  });
}

PaneView::PaneView(ViewShelf &shelf, QWidget *pane, EngineViewHost *host, const QString &loadScript,
                   DocumentUse use)
    : QObject(pane),
      m_shelf(shelf),
      m_host(host),
      m_loadScript(loadScript),
      m_use(use),
      m_pane(pane)
{
    m_shelf.Make(pane->window());
    QWebEngineView *dropping = m_shelf.Dropping();
    if (!dropping) {
        Attach(m_shelf.Take());
        return;
    }
    // The view on the shelf is still dropping what it showed: it is ready in a moment, far sooner
    // than a new one. Whichever comes first, its readiness or the bound, gives the view.
    const auto attachLater = [this] {
        if (m_view || m_released || !m_pane)
            return;
        Attach(m_shelf.Take());
        m_host->ViewReady();
    };
    connect(dropping, &QWebEngineView::loadFinished, this, attachLater,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(SpareWait, this, attachLater);
}

void PaneView::Attach(QWebEngineView *view)
{
    const bool editable = m_use == DocumentUse::Edit;
    QWidget *pane = m_pane;
    QWebEnginePage *page = view->page();
    // Nothing of a document runs, in any of its frames, whether it is read or edited: an article
    // being edited could otherwise offer downloads of its own in place of the edit, trap the user
    // in its boxes or change what is stored. The pane's own scripts run in a world of their own.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // Nor does the document take the view elsewhere: an editor led to another document would
    // store that one over the article.
    static_cast<LocalPage *>(page)->keepDocument = [this](const QUrl &url, bool clicked) {
        if (!m_released)
            m_host->NavigationKept(url, clicked);
    };
    for (const QWebEngineScript &script : page->scripts().find(ReadOnlyScriptName))
        page->scripts().remove(script);
    if (editable)
        AddEditorDocumentScript(page);
    else
        RemoveEditorDocumentScript(page);
    if (!editable) {
        QWebEngineScript readOnly;
        readOnly.setName(ReadOnlyScriptName);
        readOnly.setSourceCode(ReadOnlyDocumentScript);
        readOnly.setWorldId(QWebEngineScript::ApplicationWorld);
        readOnly.setInjectionPoint(QWebEngineScript::DocumentReady);
        readOnly.setRunsOnSubFrames(true);
        page->scripts().insert(readOnly);
        m_readOnlyInput = new ReadOnlyInput(view);
        // Copying is all a menu offers.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
            if (!m_view)
                return;
            auto *menu = new QMenu(m_view);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(m_view->pageAction(QWebEnginePage::Copy));
            menu->addAction(m_view->pageAction(QWebEnginePage::SelectAll));
            menu->popup(m_view->mapToGlobal(at));
        });
    } else {
        m_pictureDrops = new PictureDrops(view);
        m_editorKeys = new EditorKeys(view, pane);
        // The engine's own menu, and a way to put a picture file into the document.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
            if (!m_view)
                return;
            QMenu *menu = m_view->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            AddInsertPictureAction(menu, m_view);
            m_host->EditMenuShown(menu);
            menu->popup(m_view->mapToGlobal(at));
        });
    }
    view->setParent(pane);
    m_view = view;
    connect(view, &QWebEngineView::loadFinished, this, &PaneView::NavigationCompleted);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A render process that never showed a page means the engine did not start after
                // all.
                if (m_released)
                    return;
                if (m_firstPageDone)
                    m_host->RenderProcessGone(TerminationReason(status, exitCode));
                else
                    m_host->StartFailed(TerminationReason(status, exitCode));
            });
    connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *request) {
                if (!m_released && m_view && request->page() == m_view->page())
                    m_host->DownloadRequested(std::make_unique<Download>(request));
            });
}

void PaneView::Release(bool keepView)
{
    m_released = true;
    delete m_readOnlyInput.data();
    delete m_pictureDrops.data();
    delete m_editorKeys.data();
    if (QWebEngineView *view = m_view) {
        static_cast<LocalPage *>(view->page())->keepDocument = nullptr;
        view->disconnect(this);
        view->page()->disconnect(this);
        if (keepView) {
            m_shelf.Shelve(view);
        } else {
            view->hide();
            view->deleteLater();
        }
    }
    deleteLater();
}

void PaneView::NavigationCompleted()
{
    if (m_released || !m_view)
        return;
    // The blank document a reused view showed before is no page of this pane's to go back to.
    if (!std::exchange(m_firstPageDone, true))
        m_view->page()->history()->clear();
    const QUrl url = FileAddress(m_view->url());
    // A pending callback also runs when the page goes, which may be after the pane has released
    // this view: by then nobody waits for it.
    QPointer<PaneView> self(this);
    m_view->page()->runJavaScript(m_loadScript, QWebEngineScript::ApplicationWorld,
                                  [self, url](const QVariant &) {
                                      if (self && !self->m_released)
                                          self->m_host->LoadScriptRan(url);
                                  });
}

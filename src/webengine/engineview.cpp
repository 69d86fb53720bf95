// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/engineview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <QTimer>

#include "webengine/collectionaccess.h"
#include "webengine/editorpictures.h"
#include "webengine/printlayout.h"
#include "webengine/widgettree.h"

using namespace Qt::StringLiterals;

namespace {

QString TerminationReason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return u"The render process ended before the first page (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return u"The render process crashed (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        return u"The render process was killed (exit code %1)"_s.arg(exitCode);
    case QWebEnginePage::AbnormalTerminationStatus:
        break;
    }
    return u"The render process could not be started (exit code %1)"_s.arg(exitCode);
}

bool IsLocalScheme(const QUrl &url)
{
    static const QStringList localSchemes{ u"file"_s, u"about"_s, u"data"_s, u"blob"_s };
    return localSchemes.contains(url.scheme(), Qt::CaseInsensitive) || IsCollectionAddress(url);
}

QWebEngineProfile *PaneProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    static const bool restricted = [profile] {
        // Every request of every pane, images and scripts of an article included: an article is
        // the user's own document and needs nothing from the network, nor may it tell anyone that
        // it was opened.
        GuardProfile(profile);
        // A document reads no other file: an article could otherwise show or pass on the accounts
        // file or any other file of the user.
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                          false);
        return true;
    }();
    Q_UNUSED(restricted);
    return profile;
}

// The panes show local documents only: the articles, blank pages and the documents a page builds
// itself; nothing is fetched from the network.
class LocalPage : public QWebEnginePage
{
public:
    explicit LocalPage(QObject *parent) : QWebEnginePage(PaneProfile(), parent) { }

    // Where a pane's document's own wishes to go elsewhere are told (a link followed, a refresh, a
    // redirect); the document stays. Unset, such a navigation goes as the engine would take it.
    std::function<void(const QUrl &, bool)> keepDocument;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // A form of what a pane shows goes nowhere: submitting it would only leave the page.
        if (type == NavigationTypeFormSubmitted)
            return false;
        if (keepDocument && LeavesDocument(url, type, isMainFrame)) {
            // Told from the event loop: the engine is in the middle of its navigation now.
            QMetaObject::invokeMethod(
                    this,
                    [this, url = FileAddress(url), clicked = type == NavigationTypeLinkClicked] {
                        if (keepDocument)
                            keepDocument(url, clicked);
                    },
                    Qt::QueuedConnection);
            return false;
        }
        if (!IsLocalScheme(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    bool LeavesDocument(const QUrl &url, NavigationType type, bool isMainFrame) const
    {
        // The pane's own loads, and a frame of the document filling itself.
        if (type == NavigationTypeTyped || (!isMainFrame && type != NavigationTypeLinkClicked))
            return false;
        // A link to a place in the same document.
        return !(type == NavigationTypeLinkClicked
                 && url.adjusted(QUrl::RemoveFragment)
                         == this->url().adjusted(QUrl::RemoveFragment));
    }
};

// The page a link of a pane's document that asks for a window of its own opens in: shown
// nowhere, it only hears where the link leads, tells the document's page as a link followed there,
// and goes.
class WindowRequest final : public QWebEnginePage
{
public:
    explicit WindowRequest(LocalPage *opener)
        : QWebEnginePage(PaneProfile(), opener), m_opener(opener)
    {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (m_opener && m_opener->keepDocument && !std::exchange(m_told, true))
            QMetaObject::invokeMethod(
                    m_opener,
                    [opener = m_opener, url = FileAddress(url)] {
                        if (opener && opener->keepDocument)
                            opener->keepDocument(url, true);
                    },
                    Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    QPointer<LocalPage> m_opener;
    bool m_told = false;
};

QWebEnginePage *LocalPage::createWindow(WebWindowType)
{
    return keepDocument ? new WindowRequest(this) : nullptr;
}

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

bool IsEditingKey(const QKeyEvent *event)
{
    // Moving about, selecting and copying change nothing; every other key may.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return false;
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return (event->modifiers()
                & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier))
                != Qt::NoModifier;
    default:
        return true;
    }
}

// Keeps from a read-only view, and every widget of it, what would change its document: typing and
// composed text, a drop, the paste of the middle button. What an element of the document allows
// does not matter then, one the document script could not reach included.
class ReadOnlyInput final : public WidgetTreeFilter
{
public:
    using WidgetTreeFilter::WidgetTreeFilter;

protected:
    bool Filter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return IsEditingKey(static_cast<QKeyEvent *>(event));
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
        default:
            return false;
        }
    }
};

// Building a view and starting its render process is most of the time an opening takes, so views
// outlive their panes. A view that no pane holds waits hidden on the shelf, a widget of its own
// that is never shown: a pane released together with the window, as the window's children go, can
// still put its view there. The shelf and what it holds go with the window that made it; the
// engine holds the shelf.
class ViewShelf
{
public:
    void Make(QWidget *owner)
    {
        if (m_shelf || !owner)
            return;
        m_shelf = new QWidget;
        QObject::connect(owner, &QObject::destroyed, QCoreApplication::instance(),
                         [shelf = m_shelf] { delete shelf.data(); });
    }

    static QWebEngineView *NewView()
    {
        auto *view = new QWebEngineView;
        view->setPage(new LocalPage(view));
        return view;
    }

    // Puts a view that no pane holds on the shelf, where it drops what it showed: its document goes
    // for a blank one, which ends the document's work, and its history is forgotten. One view is
    // kept.
    void Shelve(QWebEngineView *view)
    {
        if (!m_shelf || (m_spare && m_spare != view)) {
            delete view;
            return;
        }
        view->hide();
        view->setParent(m_shelf);
        m_spare = view;
        m_spareReady = false;
        view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        QObject::connect(
                view, &QWebEngineView::loadFinished, view,
                [this, view] {
                    view->page()->history()->clear();
                    if (m_spare == view)
                        m_spareReady = true;
                },
                Qt::SingleShotConnection);
        view->load(QUrl(u"about:blank"_s));
    }

    void Prepare(QWidget *owner)
    {
        Make(owner);
        if (!m_spare && m_shelf)
            Shelve(NewView());
    }

    // The spare view once its blank document is there (a later completion would reach the pane's
    // handler as a navigation of its own), else a new view.
    QWebEngineView *Take()
    {
        if (!m_spare || !m_spareReady)
            return NewView();
        QWebEngineView *view = std::exchange(m_spare, nullptr);
        m_spareReady = false;
        return view;
    }

    // The view on the shelf while it still drops what it showed; null when there is none or it is
    // ready.
    QWebEngineView *Dropping() const { return m_spare && !m_spareReady ? m_spare.data() : nullptr; }

private:
    QPointer<QWidget> m_shelf;
    // The view on the shelf, showing a blank document once m_spareReady.
    QPointer<QWebEngineView> m_spare;
    bool m_spareReady = false;
};

// A download of a pane's page, followed while the engine holds it.
class Download final : public PaneDownload
{
public:
    explicit Download(QWebEngineDownloadRequest *request) : m_request(request) { }
    ~Download() override { delete m_watch.data(); }
    bool Present() const override { return m_request; }
    void Accept(const QString &folder, const QString &fileName) override
    {
        if (!m_request)
            return;
        m_request->setDownloadDirectory(folder);
        m_request->setDownloadFileName(fileName);
        m_request->accept();
    }
    void Cancel() override
    {
        if (m_request)
            m_request->cancel();
    }
    QString FileName() const override
    {
        return m_request ? m_request->downloadFileName() : QString();
    }
    QUrl Address() const override { return m_request ? m_request->url() : QUrl(); }
    bool IsFinished() const override { return m_request && m_request->isFinished(); }
    bool Completed() const override
    {
        return m_request && m_request->state() == QWebEngineDownloadRequest::DownloadCompleted;
    }
    QString InterruptReason() const override
    {
        return m_request ? m_request->interruptReasonString() : QString();
    }
    void OnFinished(std::function<void()> handler) override
    {
        delete m_watch.data();
        // Watched apart from the request, so that its going is heard too; the handler is called
        // from the event loop, where it may drop this object.
        m_watch = new QObject(QCoreApplication::instance());
        const auto call = [watch = m_watch, handler] {
            QMetaObject::invokeMethod(
                    watch,
                    [watch, handler] {
                        if (watch) {
                            delete watch.data();
                            handler();
                        }
                    },
                    Qt::QueuedConnection);
        };
        if (!m_request || m_request->isFinished()) {
            call();
            return;
        }
        QObject::connect(m_request, &QWebEngineDownloadRequest::isFinishedChanged, m_watch,
                         [request = m_request, call] {
                             if (request && request->isFinished())
                                 call();
                         });
        QObject::connect(m_request, &QObject::destroyed, m_watch, call);
    }

private:
    QPointer<QWebEngineDownloadRequest> m_request;
    QPointer<QObject> m_watch;
};

// A view while a pane holds it: what the view does reaches the pane, until the pane releases it.
// It belongs to the pane, and goes with it at the latest.
class PaneView final : public QObject, public EngineView
{
public:
    PaneView(ViewShelf &shelf, QWidget *pane, EngineViewHost *host, const QString &loadScript,
             DocumentUse use);

    QWidget *Widget() override { return m_view; }
    void Load(const QUrl &url) override
    {
        if (m_view)
            m_view->load(ShownAddress(url));
    }
    void RunScript(const QString &script) override
    {
        if (m_view)
            m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    }
    void FindText(const QString &text) override
    {
        if (!m_view)
            return;
        QPointer<PaneView> self(this);
        m_view->findText(text, {}, [self](const QWebEngineFindTextResult &result) {
            if (self && !self->m_released)
                self->m_host->TextFound(result.numberOfMatches());
        });
    }
    void EvaluateScript(const QString &script, std::function<void(const QVariant &)> done) override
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
    void Release(bool keepView) override;

private:
    void Attach(QWebEngineView *view);
    void NavigationCompleted();

    ViewShelf &m_shelf;
    EngineViewHost *m_host;
    QString m_loadScript;
    DocumentUse m_use;
    QPointer<QWidget> m_pane;
    QPointer<QWebEngineView> m_view;
    // Goes with the view's release: a view kept for the next pane may be editable there.
    QPointer<ReadOnlyInput> m_readOnlyInput;
    // The same for the drops of pictures of an editable view.
    QPointer<PictureDrops> m_pictureDrops;
    bool m_firstPageDone = false;
    bool m_released = false;
};

// How long a view waits for the shelved one to drop what it showed before it makes a new one.
constexpr int SpareWait = 1000;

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
        // The engine's own menu, and a way to put a picture file into the document.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
            if (!m_view)
                return;
            QMenu *menu = m_view->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            AddInsertPictureAction(menu, m_view);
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

class Engine final : public EngineLibrary
{
public:
    void Prepare() override
    {
        // The engine's view is painted into the window like any other widget: an OpenGL view would
        // make Qt destroy and re-create the main window's native window the first time one opens.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        RegisterCollectionScheme();
    }
    void PrintToPdf(const QUrl &url, QObject *context,
                    std::function<void(const QByteArray &)> done) override
    {
        // A page of its own, shown nowhere, read-only as an article's view is: its scripts do not
        // run and it loads what an article may load.
        auto *page = new LocalPage(nullptr);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        QObject::connect(context, &QObject::destroyed, page, &QObject::deleteLater);
        QObject::connect(
                page, &QWebEnginePage::loadFinished, page,
                [page, context = QPointer<QObject>(context), done = std::move(done)](bool loaded) {
                    if (!loaded) {
                        if (context)
                            done(QByteArray());
                        page->deleteLater();
                        return;
                    }
                    // Laid out for the page first; printed whatever the script made of it.
                    page->runJavaScript(PrintLayoutScript, QWebEngineScript::ApplicationWorld,
                                        [page, context, done](const QVariant &) {
                                            page->printToPdf(
                                                    [page, context, done](const QByteArray &pdf) {
                                                        if (context)
                                                            done(pdf);
                                                        page->deleteLater();
                                                    },
                                                    QPageLayout(QPageSize(QPageSize::A4),
                                                                QPageLayout::Portrait,
                                                                QMarginsF(15, 15, 15, 15),
                                                                QPageLayout::Millimeter));
                                        });
                },
                Qt::SingleShotConnection);
        page->load(ShownAddress(url));
    }
    void SetReadableFolders(const QStringList &folders) override { ::SetReadableFolders(folders); }
    EngineView *CreateView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                           DocumentUse use) override
    {
        return new PaneView(m_shelf, pane, host, loadScript, use);
    }
    void WarmUp(QWidget *owner) override { m_shelf.Prepare(owner); }

private:
    ViewShelf m_shelf;
};

} // namespace

int ZivodeWebEngineInterface()
{
    return EngineInterfaceVersion;
}

EngineLibrary *ZivodeWebEngine()
{
    static Engine engine;
    return &engine;
}

#include "webview/webviewpane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "shell/form1.h"
#include "webview/engineprobe.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int PaneMargin = 10;
// How long a pane waits for the shelved view before it makes a new one.
constexpr int SpareWait = 1000;

// Qt resolves the helper and resource paths once, when the engine first starts in this process, and
// keeps them; from then on a change of the environment no longer matters to it, nor to us.
bool EngineCreated = false;

QString FirstExisting(const QStringList &candidates, const QString &fileName)
{
    for (const QString &candidate : candidates) {
        const QString path = fileName.isEmpty() ? candidate : candidate + u'/' + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// Looked up as Qt does: only where the variable points when it is set, else Qt's helper folder,
// then beside our executable. Qt takes the first that exists; one that cannot be run ends the
// process as surely as a missing one, so it counts as missing.
bool HelperPresent()
{
    const QString helperName = u"QtWebEngineProcess"_s;
    const QString fromEnv = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    const QStringList candidates = !fromEnv.isEmpty()
            ? QStringList{ fromEnv }
            : QStringList{ QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/'
                                   + helperName,
                           QCoreApplication::applicationDirPath() + u'/' + helperName };
    const QFileInfo helper(FirstExisting(candidates, QString()));
    return helper.isFile() && helper.isExecutable();
}

bool ResourcesPresent()
{
    const QString fromEnv = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    const QString dataPath = QLibraryInfo::path(QLibraryInfo::DataPath);
    const QStringList candidates = !fromEnv.isEmpty()
            ? QStringList{ fromEnv }
            : QStringList{ dataPath + u"/resources"_s, dataPath,
                           QCoreApplication::applicationDirPath() };
    return !FirstExisting(candidates, u"qtwebengine_resources.pak"_s).isEmpty();
}

// The system's description of a failure, as a status check would give it.
QString StatusDescription(qint32 code, QString reason)
{
    while (!reason.isEmpty()
           && (reason.back().isSpace() || reason.back() == u'.' || reason.back() == u'\r'
               || reason.back() == u'\n'))
        reason.chop(1);
    if (!reason.isEmpty())
        return reason;
    return u"OLE error "_s + QString::number(quint32(code), 16).toUpper().rightJustified(8, u'0');
}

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

bool IsLocalScheme(const QString &scheme)
{
    static const QStringList localSchemes{ u"file"_s, u"about"_s, u"data"_s, u"blob"_s };
    return localSchemes.contains(scheme, Qt::CaseInsensitive);
}

// Every request of every pane, images and scripts of an article included: an article is the user's
// own document and needs nothing from the network, nor may it tell anyone that it was opened.
class LocalRequestsOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!IsLocalScheme(info.requestUrl().scheme()))
            info.block(true);
    }
};

QWebEngineProfile *PaneProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    static const bool restricted = [profile] {
        profile->setUrlRequestInterceptor(new LocalRequestsOnly(profile));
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

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!IsLocalScheme(url.scheme()))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

// Building a view and starting its render process is most of the time an opening takes, so views
// outlive their panes. A view that no pane holds waits hidden on the shelf, a widget of its own
// that is never shown: a pane released together with the window, as the window's children go, can
// still put its view there. The shelf and what it holds go with the window that made it.
QPointer<QWidget> Shelf;
// The view on the shelf, showing a blank document once SpareReady.
QPointer<QWebEngineView> SpareView;
bool SpareReady = false;

void MakeShelf(QWidget *owner)
{
    if (Shelf || !owner)
        return;
    Shelf = new QWidget;
    QObject::connect(owner, &QObject::destroyed, QCoreApplication::instance(),
                     [shelf = Shelf] { delete shelf.data(); });
}

QWebEngineView *NewView()
{
    auto *view = new QWebEngineView;
    view->setPage(new LocalPage(view));
    return view;
}

// Puts a view that no pane holds on the shelf, where it drops what it showed: its document goes for
// a blank one, which ends the document's work, and its history is forgotten. One view is kept.
void ShelveView(QWebEngineView *view)
{
    if (!Shelf || (SpareView && SpareView != view)) {
        delete view;
        return;
    }
    view->hide();
    view->setParent(Shelf);
    SpareView = view;
    SpareReady = false;
    view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    QObject::connect(
            view, &QWebEngineView::loadFinished, view,
            [view] {
                view->page()->history()->clear();
                if (SpareView == view)
                    SpareReady = true;
            },
            Qt::SingleShotConnection);
    view->load(QUrl(u"about:blank"_s));
}

void PrepareSpareView(QWidget *owner)
{
    MakeShelf(owner);
    if (!SpareView && Shelf)
        ShelveView(NewView());
}

// The spare view once its blank document is there (a later completion would reach the pane's
// handler as a navigation of its own), else a new view.
QWebEngineView *TakeView()
{
    if (!SpareView || !SpareReady)
        return NewView();
    QWebEngineView *view = std::exchange(SpareView, nullptr);
    SpareReady = false;
    return view;
}

} // namespace

WebViewPane::WebViewPane(QWidget *parent, const QString &loadScript)
    : QWidget(parent),
      m_loadScript(loadScript)
      // Only the publish page's own document runs scripts of its own; whatever else a pane shows
      // (an article, which may come from anywhere) runs none. The pane's own scripts run apart from
      // the document's, where the document can neither stop nor imitate them.
      ,
      m_documentScripts(loadScript == EditableScript)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebViewPane::~WebViewPane()
{
    if (!m_view)
        return;
    m_view->disconnect(this);
    m_view->page()->disconnect(this);
    ShelveView(m_view);
}

void WebViewPane::Navigate(const QUrl &url)
{
    switch (m_state) {
    case State::Created:
        m_state = State::Starting;
        m_pendingUrl = url;
        // The start is reported from the event loop, like the engine's own start-up event, so a
        // request made right after this one still replaces it.
        QMetaObject::invokeMethod(this, &WebViewPane::StartEngine, Qt::QueuedConnection);
        break;
    case State::Starting:
        m_pendingUrl = url;
        break;
    case State::Ready:
        m_view->load(url);
        break;
    case State::Failed:
        break;
    }
}

void WebViewPane::ExecuteScript(const QString &script)
{
    if (m_state == State::Ready && m_view)
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void WebViewPane::StartEngine()
{
    if (m_state != State::Starting)
        return;
    const qint32 code = CheckWebEngineInstallation();
    if (code < 0) {
        m_state = State::Failed;
        ReportStart(code, QString());
        return;
    }
    EngineProbe &probe = EngineProbe::Instance();
    if (!EngineCreated && probe.Current() != EngineProbe::Result::Works) {
        if (m_probeAsked) {
            m_state = State::Failed;
            ReportStart(EngineProcessAborted, probe.FailureReason());
            return;
        }
        // The probe's answer comes from the event loop; a pane released meanwhile hears nothing.
        m_probeAsked = true;
        connect(&probe, &EngineProbe::Answered, this, &WebViewPane::StartEngine,
                Qt::SingleShotConnection);
        probe.Start();
        return;
    }

    probe.PrepareEngineInProcess();
    EngineCreated = true;
    // The view on the shelf is still dropping what it showed: it is ready in a moment, far sooner
    // than a new one.
    if (SpareView && !SpareReady && !m_waitedForSpare) {
        m_waitedForSpare = true;
        connect(SpareView, &QWebEngineView::loadFinished, this, &WebViewPane::StartEngine,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        QTimer::singleShot(SpareWait, this, &WebViewPane::StartEngine);
        return;
    }
    MakeShelf(window());
    QWebEngineView *view = TakeView();
    QWebEnginePage *page = view->page();
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, m_documentScripts);
    layout()->addWidget(view);
    view->show();
    m_view = view;
    connect(view, &QWebEngineView::loadFinished, this, &WebViewPane::NavigationCompleted);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A render process that never showed a page means the engine did not start after
                // all.
                if (m_state != State::Ready || m_firstPageDone)
                    return;
                m_state = State::Failed;
                QWebEngineView *failed = m_view;
                m_view = nullptr;
                failed->hide();
                failed->deleteLater();
                const QString reason = TerminationReason(status, exitCode);
                QMetaObject::invokeMethod(
                        this, [this, reason] { ReportStart(EngineProcessAborted, reason); },
                        Qt::QueuedConnection);
            });

    m_state = State::Ready;
    ReportStart(0, QString());
    emit Started();
    const QUrl url = std::exchange(m_pendingUrl, QUrl());
    if (!url.isEmpty())
        view->load(url);
}

void WebViewPane::ReportStart(qint32 code, const QString &reason)
{
    ReportWebViewStartError(window(), code, reason);
}

void WebViewPane::NavigationCompleted()
{
    if (m_state != State::Ready || !m_view)
        return;
    // The blank document a reused view showed before is no page of this pane's to go back to.
    if (!std::exchange(m_firstPageDone, true))
        m_view->page()->history()->clear();
    const QUrl url = m_view->url();
    // A pending callback also runs when the page goes, which may be while this pane is being
    // destroyed: by then it is no WebViewPane any more (the cast fails) and nobody waits for it.
    QPointer<QObject> self(this);
    m_view->page()->runJavaScript(m_loadScript, QWebEngineScript::ApplicationWorld,
                                  [self, url](const QVariant &) {
                                      if (auto *pane = qobject_cast<WebViewPane *>(self.data()))
                                          emit pane->LoadScriptDone(url);
                                  });
}

WebViewPane *CreateWebViewPane(TForm1 *host, int paneTop, const QString &loadScript)
{
    auto *pane = new WebViewPane(host, loadScript);
    pane->setGeometry(0, paneTop, host->ClientWidth() - PaneMargin,
                      host->ClientHeight() - paneTop - PaneMargin);
    pane->show();
    pane->Navigate(QUrl(u"about:blank"_s));
    host->AnchorAllSides(pane);
    return pane;
}

void ReportWebViewStartError(QWidget *parent, qint32 code, const QString &reason)
{
    if (code >= 0)
        return;
    QString text;
    if (code == EngineNotFound)
        text = u"Could not find Edge installation. Do you have a version installed that''s "
               u"compatible with this WebView2 SDK version?"_s;
    else if (code == EngineLoaderFailed)
        text = u"Failed to initialise Edge loader"_s;
    else
        text = u"Failed to initialise Edge: "_s + StatusDescription(code, reason);
    QMessageBox box(QMessageBox::Critical, u"Edge initialisation error"_s, text, QMessageBox::Ok,
                    parent);
    box.exec();
}

qint32 CheckWebEngineInstallation()
{
    if (EngineCreated)
        return 0;
    if (!HelperPresent())
        return EngineNotFound;
    if (!ResourcesPresent())
        return EngineLoaderFailed;
    return 0;
}

void ProveWebEngine()
{
    if (CheckWebEngineInstallation() >= 0)
        EngineProbe::Instance().Start();
}

bool WebEngineProven()
{
    return EngineProbe::Instance().Current() == EngineProbe::Result::Works;
}

void WarmUpWebEngine(QWidget *owner)
{
    if (!owner || CheckWebEngineInstallation() < 0 || !WebEngineProven())
        return;
    EngineProbe::Instance().PrepareEngineInProcess();
    EngineCreated = true;
    PrepareSpareView(owner);
}

#include "webview/webviewpane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/application.h"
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

// The engine of this process, readied and loaded on first use; null when its library cannot be
// loaded. Only after the probe has shown that the engine works here.
EngineLibrary *StartedEngine()
{
    EngineProbe::Instance().PrepareEngineInProcess();
    QString reason;
    EngineLibrary *engine = LoadEngineLibrary(&reason);
    if (engine)
        EngineCreated = true;
    else
        std::fprintf(stderr, "zivode: the web engine's library could not be loaded: %s\n",
                     reason.toLocal8Bit().constData());
    return engine;
}

} // namespace

WebViewPane::WebViewPane(QWidget *parent, const QString &loadScript)
    : QWidget(parent),
      m_loadScript(loadScript)
      // Only the publish page's own document runs scripts of its own and takes typing; whatever
      // else a pane shows (an article, which may come from anywhere) runs none and takes none. The
      // pane's own scripts run apart from the document's, where the document can neither stop nor
      // imitate them.
      ,
      m_editable(loadScript == EditableScript)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebViewPane::~WebViewPane()
{
    if (m_engineView)
        m_engineView->Release(true);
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
        if (m_engineView)
            m_engineView->Load(url);
        break;
    case State::Failed:
        break;
    }
}

void WebViewPane::ExecuteScript(const QString &script)
{
    if (m_state == State::Ready && m_engineView)
        m_engineView->RunScript(script);
}

void WebViewPane::EvaluateScript(const QString &script, QObject *context,
                                 std::function<void(const QVariant &)> done)
{
    if (m_state != State::Ready || !m_engineView)
        return;
    m_engineView->EvaluateScript(
            script,
            [context = QPointer<QObject>(context), done = std::move(done)](const QVariant &r) {
                if (context)
                    done(r);
            });
}

void WebViewPane::OnDownload(std::function<void(std::unique_ptr<PaneDownload>)> handler)
{
    m_downloadHandler = std::move(handler);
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

    EngineLibrary *engine = StartedEngine();
    if (!engine) {
        m_state = State::Failed;
        ReportStart(EngineLoaderFailed, QString());
        return;
    }
    if (!m_waitedForSpare && engine->AwaitSpare(this, [this] { StartEngine(); })) {
        m_waitedForSpare = true;
        QTimer::singleShot(SpareWait, this, &WebViewPane::StartEngine);
        return;
    }
    m_engineView = engine->CreateView(this, this, m_loadScript, m_editable);
    QWidget *view = m_engineView->Widget();
    layout()->addWidget(view);
    view->show();
    // The pane's name and keyboard focus are its view's from now on.
    view->setAccessibleName(accessibleName());
    const bool focused = window()->focusWidget() == this;
    setFocusProxy(view);
    if (focused)
        view->setFocus(Qt::OtherFocusReason);

    m_state = State::Ready;
    ReportStart(0, QString());
    emit Started();
    const QUrl url = std::exchange(m_pendingUrl, QUrl());
    if (!url.isEmpty())
        m_engineView->Load(url);
}

void WebViewPane::ReportStart(qint32 code, const QString &reason)
{
    ReportWebViewStartError(window(), code, reason);
}

void WebViewPane::LoadScriptRan(const QUrl &url)
{
    emit LoadScriptDone(url);
}

void WebViewPane::StartFailed(const QString &reason)
{
    // A render process that never showed a page means the engine did not start after all.
    if (m_state != State::Ready)
        return;
    m_state = State::Failed;
    std::exchange(m_engineView, nullptr)->Release(false);
    QMetaObject::invokeMethod(
            this, [this, reason] { ReportStart(EngineProcessAborted, reason); },
            Qt::QueuedConnection);
}

void WebViewPane::DownloadRequested(std::unique_ptr<PaneDownload> download)
{
    if (m_downloadHandler)
        m_downloadHandler(std::move(download));
}

void WebViewPane::RenderProcessGone(const QString &reason)
{
    // Told from the event loop, as the engine's other events are: the handler may load again.
    QMetaObject::invokeMethod(
            this, [this, reason] { emit RenderProcessEnded(reason); }, Qt::QueuedConnection);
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
    ShowMessageBox(QMessageBox::Critical, u"Edge initialisation error"_s, text, parent);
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
    if (EngineLibrary *engine = StartedEngine())
        engine->WarmUp(owner);
}

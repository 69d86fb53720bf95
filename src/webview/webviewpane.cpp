// SPDX-License-Identifier: GPL-3.0-or-later
#include "webview/webviewpane.h"

#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/application.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Left free to the right of the pane and below it; its left edge lies at the host's own.
constexpr int PaneMargin = 10;

// The system's description of a failure, as a status check would give it.
QString StatusDescription(qint32 code, QString reason)
{
    // The caller's sentence goes on a message of its own, so full stops, line breaks and blanks at
    // the end of the reason are cut; a reason of nothing else counts as none.
    while (!reason.isEmpty()
           && (reason.back().isSpace() || reason.back() == u'.' || reason.back() == u'\r'
               || reason.back() == u'\n'))
        reason.chop(1);
    if (!reason.isEmpty())
        return reason;
    // The code is negative, and the unsigned conversion shows its bit pattern: -2147467259 becomes
    // 80004005.
    return u"OLE error "_s + QString::number(quint32(code), 16).toUpper().rightJustified(8, u'0');
}

} // namespace

// Only stores what the engine will need; the first Navigate starts it.
WebViewPane::WebViewPane(QWidget *parent, const QString &loadScript, DocumentUse use)
    : QWidget(parent), m_loadScript(loadScript), m_use(use)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebViewPane::~WebViewPane()
{
    // Null before a view has been handed over and again after StartFailed, so a view is not
    // released twice.
    if (m_engineView)
        m_engineView->Release(true);
}

void WebViewPane::Navigate(const QUrl &url)
{
    // The count belongs to the document that is being left.
    m_markedPlaces = -1;
    // The first call starts the engine and later ones replace the kept address, so a page that
    // navigates right after CreateWebViewPane never loads "about:blank". Once Ready, addresses go
    // straight to the view.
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

void WebViewPane::FindText(const QString &text)
{
    if (m_state == State::Ready && m_engineView)
        m_engineView->FindText(text);
}

void WebViewPane::EvaluateScript(const QString &script, QObject *context,
                                 std::function<void(const QVariant &)> done)
{
    if (m_state != State::Ready || !m_engineView)
        return;
    m_engineView->EvaluateScript(
            script,
            [context = QPointer<QObject>(context), done = std::move(done)](const QVariant &r) {
                // The answer comes later, when the asking object may be gone; its callback, which
                // may point into it, is then not called.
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
    WebEngine::Instance().RequestView(this, this, m_loadScript, m_use,
                                      [this](EngineView *view, qint32 code, const QString &reason) {
                                          ViewAnswered(view, code, reason);
                                      });
}

// Takes over the view, or reports why there is none. A view that comes when the pane no longer
// waits for one is released at once, as nothing else would hold it.
void WebViewPane::ViewAnswered(EngineView *view, qint32 code, const QString &reason)
{
    if (m_state != State::Starting) {
        if (view)
            view->Release(true);
        return;
    }
    if (!view) {
        m_state = State::Failed;
        ReportStart(code, reason);
        return;
    }
    m_engineView = view;
    // The view may arrive before its widget; the pane then stays in Starting until the engine's
    // side calls ViewReady.
    if (view->Widget())
        ViewReady();
}

// Reached from ViewAnswered and from the view itself. The state check lets only the first call
// with a widget through, so the widget is not added twice and Started is emitted once.
void WebViewPane::ViewReady()
{
    if (m_state != State::Starting || !m_engineView || !m_engineView->Widget())
        return;
    QWidget *view = m_engineView->Widget();
    layout()->addWidget(view);
    view->show();
    // The pane's name and keyboard focus are its view's from now on.
    view->setAccessibleName(accessibleName());
    // Read before the proxy is set, which can itself move the focus, so that a user who was
    // already in the pane stays there.
    const bool focused = window()->focusWidget() == this;
    setFocusProxy(view);
    if (focused)
        view->setFocus(Qt::OtherFocusReason);

    // Set before Started goes out, so that its receivers can already run scripts in the view.
    m_state = State::Ready;
    ReportStart(0, QString());
    emit Started();
    // Taken out as it is read, so the kept address is loaded once.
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
    // With the state at Failed, later calls of Navigate load nothing, and the cleared pointer
    // makes View() null before the view is released.
    m_state = State::Failed;
    std::exchange(m_engineView, nullptr)->Release(false);
    // The report opens a modal box, so it waits for the event loop and does not hold up the
    // engine's call into this method.
    QMetaObject::invokeMethod(
            this, [this, reason] { ReportStart(EngineProcessAborted, reason); },
            Qt::QueuedConnection);
}

void WebViewPane::DownloadRequested(std::unique_ptr<PaneDownload> download)
{
    // Ownership passes to the handler; without one the download is destroyed when this method
    // returns.
    if (m_downloadHandler)
        m_downloadHandler(std::move(download));
}

void WebViewPane::TextFound(int matches)
{
    m_markedPlaces = matches;
}

void WebViewPane::NavigationKept(const QUrl &url, bool linkClicked)
{
    emit NavigationAsked(url, linkClicked);
}

void WebViewPane::RenderProcessGone(const QString &reason)
{
    // Told from the event loop, as the engine's other events are: the handler may load again.
    QMetaObject::invokeMethod(
            this, [this, reason] { emit RenderProcessEnded(reason); }, Qt::QueuedConnection);
}

// The two side buttons end here: returning without the base class leaves the event accepted, so
// the parent widget does not see it as well.
void WebViewPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        emit BackAsked();
        return;
    }
    if (event->button() == Qt::ForwardButton) {
        emit ForwardAsked();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WebViewPane::EditMenuShown(QMenu *menu)
{
    emit EditMenuOpening(menu);
}

WebViewPane *CreateWebViewPane(TForm1 *host, int paneTop, const QString &loadScript,
                               DocumentUse use)
{
    auto *pane = new WebViewPane(host, loadScript, use);
    // On a host of 800 by 600 with paneTop 40 the pane is 790 wide and 550 high.
    pane->setGeometry(0, paneTop, host->ClientWidth() - PaneMargin,
                      host->ClientHeight() - paneTop - PaneMargin);
    pane->show();
    pane->Navigate(QUrl(u"about:blank"_s));
    host->AnchorAllSides(pane);
    return pane;
}

void ReportWebViewStartError(QWidget *parent, qint32 code, const QString &reason)
{
    // Negative codes are failures; zero and above count as success, so every start can be reported
    // through here.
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

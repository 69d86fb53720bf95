// The web view pane that the article and publish pages embed: its placement, the start of its
// engine with the report of a failed start, navigation, and the page's load script after every
// navigation.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "webview/enginelibrary.h"

class TForm1;

inline const QString ReadOnlyScript = QStringLiteral("document.body.contentEditable=false;");
inline const QString EditableScript = QStringLiteral("document.body.contentEditable=true;");

// Start-up result codes, as status codes: negative means failure.
inline constexpr qint32 EngineNotFound = qint32(0x80070002);
inline constexpr qint32 EngineLoaderFailed = qint32(0x80004005);
inline constexpr qint32 EngineProcessAborted = qint32(0x8007042B);

class WebViewPane : public QWidget, private EngineViewHost
{
    Q_OBJECT
public:
    enum class State { Created, Starting, Ready, Failed };

    WebViewPane(QWidget *parent, const QString &loadScript);
    ~WebViewPane() override;

    // Loads the address; while the engine starts only the latest request is kept, after a failed
    // start nothing is loaded.
    void Navigate(const QUrl &url);
    // Runs the script in the current document; does nothing unless the engine is running.
    void ExecuteScript(const QString &script);
    // The same, handing its result to `done` while the context lives; nothing is called when the
    // engine is not running or the view goes first.
    void EvaluateScript(const QString &script, QObject *context,
                        std::function<void(const QVariant &)> done);

    State CurrentState() const { return m_state; }
    // The engine's view widget, once the engine runs; null while starting and after a failed
    // start.
    QWidget *View() const { return m_engineView ? m_engineView->Widget() : nullptr; }
    // Where the downloads of this pane's document go from the start on; a download nobody takes
    // is cancelled.
    void OnDownload(std::function<void(std::unique_ptr<PaneDownload>)> handler);

signals:
    // The engine runs: View() is there from now on.
    void Started();
    // The load script has run for a completed navigation to this address.
    void LoadScriptDone(const QUrl &url);
    // The render process of the shown page ended (it crashed or was killed) and the page with it;
    // the pane stays ready, and its next navigation starts a new one.
    void RenderProcessEnded(const QString &reason);

private:
    void StartEngine();
    void ReportStart(qint32 code, const QString &reason);
    void LoadScriptRan(const QUrl &url) override;
    void StartFailed(const QString &reason) override;
    void DownloadRequested(std::unique_ptr<PaneDownload> download) override;
    void RenderProcessGone(const QString &reason) override;

    QString m_loadScript;
    State m_state = State::Created;
    QUrl m_pendingUrl;
    bool m_editable = false;
    bool m_probeAsked = false;
    bool m_waitedForSpare = false;
    // The library's side of the view, from the start on; it goes with the pane, or when the start
    // fails after all.
    EngineView *m_engineView = nullptr;
    std::function<void(std::unique_ptr<PaneDownload>)> m_downloadHandler;
};

// Creates the pane on the host window below the page's controls, anchored on all sides, and starts
// its engine with a first navigation to "about:blank".
WebViewPane *CreateWebViewPane(TForm1 *host, int paneTop, const QString &loadScript);

// The start-up-completed handler of every pane: nothing for success, one modal box for a failure.
// The reason describes a failure other than the two known ones; the box is modal to the parent.
void ReportWebViewStartError(QWidget *parent, qint32 code, const QString &reason = QString());

// What the engine needs before Qt may create it (Qt ends the process when they are missing):
// 0 when all is there, else the start-up failure code.
qint32 CheckWebEngineInstallation();

// Finds out in a child process whether the engine can run here, without waiting for the answer;
// nothing in this process touches the engine before it has said yes.
void ProveWebEngine();
bool WebEngineProven();

// Starts the engine in the background on a hidden page, so that the first pane opens quickly; does
// nothing unless the engine has been proven to work (a pane then reports what failed). The page
// belongs to the owner, the main window.
void WarmUpWebEngine(QWidget *owner);

// SPDX-License-Identifier: GPL-3.0-or-later
// The web view pane that the article and publish pages embed: its placement, the start of its
// engine with the report of a failed start, navigation, and the page's load script after every
// navigation.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "webview/engine.h"
#include "webview/enginelibrary.h"

class QMenu;
class TForm1;

inline const QString ReadOnlyScript = QStringLiteral("document.body.contentEditable=false;");
inline const QString EditableScript = QStringLiteral("document.body.contentEditable=true;");

class WebViewPane : public QWidget, private EngineViewHost
{
    Q_OBJECT
public:
    enum class State { Created, Starting, Ready, Failed };

    // Whether the document takes typing is the caller's word, never read from the script: only
    // the publish page's editor does. No document runs anything of its own, in either kind of
    // pane: an article may come from anywhere, and one being edited is no less an article.
    WebViewPane(QWidget *parent, const QString &loadScript, DocumentUse use);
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
    // Marks every place of the text in the current document and scrolls to the first; MarkedPlaces
    // tells how many once the engine has answered. Does nothing unless the engine is running.
    void FindText(const QString &text);
    // How many places the last FindText marked; -1 before any was marked.
    int MarkedPlaces() const { return m_markedPlaces; }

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
    // The document asked to go to this address, by a clicked link or by itself (a refresh, a
    // redirect); it stays shown, and whoever hears this decides where to go.
    void NavigationAsked(const QUrl &url, bool linkClicked);
    // The render process of the shown page ended (it crashed or was killed) and the page with it;
    // the pane stays ready, and its next navigation starts a new one.
    void RenderProcessEnded(const QString &reason);
    // The mouse's back or forward button was pressed over the pane: where that leads is the page's
    // to say; a read-only document's own history is never gone through.
    void BackAsked();
    void ForwardAsked();
    // The editor's menu is about to open: whoever hears this may add items to it.
    void EditMenuOpening(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void StartEngine();
    void ViewAnswered(EngineView *view, qint32 code, const QString &reason);
    void ReportStart(qint32 code, const QString &reason);
    void LoadScriptRan(const QUrl &url) override;
    void StartFailed(const QString &reason) override;
    void DownloadRequested(std::unique_ptr<PaneDownload> download) override;
    void TextFound(int matches) override;
    void ViewReady() override;
    void NavigationKept(const QUrl &url, bool linkClicked) override;
    void RenderProcessGone(const QString &reason) override;
    void EditMenuShown(QMenu *menu) override;

    int m_markedPlaces = -1;
    QString m_loadScript;
    DocumentUse m_use;
    State m_state = State::Created;
    QUrl m_pendingUrl;
    // The library's side of the view, from the start on; it goes with the pane, or when the start
    // fails after all.
    EngineView *m_engineView = nullptr;
    std::function<void(std::unique_ptr<PaneDownload>)> m_downloadHandler;
};

// Creates the pane on the host window below the page's controls, anchored on all sides, and starts
// its engine with a first navigation to "about:blank". Its document is only read unless the caller
// says otherwise.
WebViewPane *CreateWebViewPane(TForm1 *host, int paneTop, const QString &loadScript,
                               DocumentUse use = DocumentUse::Read);

// The start-up-completed handler of every pane: nothing for success, one modal box for a failure.
// The reason describes a failure other than the two known ones; the box is modal to the parent.
void ReportWebViewStartError(QWidget *parent, qint32 code, const QString &reason = QString());

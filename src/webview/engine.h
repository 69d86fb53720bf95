// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine of this process, from the first check that it can run here to the views the panes
// show: one owner, so that how and when the engine starts is read in one place.
//
// Its steps, each once per run: the installation check (what Qt needs before it may create the
// engine, as Qt ends the process when that is missing); the probe, a short-lived child process
// that shows whether the engine starts here at all (Chromium ends its whole process on some start
// failures, so nothing in this process touches the engine before the child has said yes); the
// shared OpenGL context and the engine's library; the warm-up's spare view. A pane asks for a view
// and gets one, or the start-up failure code with its reason.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "webview/enginelibrary.h"

class QProcess;
class QWidget;

// Start-up result codes, as status codes: negative means failure.
inline constexpr qint32 EngineNotFound = qint32(0x80070002);
inline constexpr qint32 EngineLoaderFailed = qint32(0x80004005);
inline constexpr qint32 EngineProcessAborted = qint32(0x8007042B);

class WebEngine : public QObject
{
    Q_OBJECT
public:
    // The one engine of this run, owned by the application object.
    static WebEngine &Instance();

    // What a pane hears once its view is there (code 0), or why there is none (a negative code
    // and, for a failure other than the two known ones, its reason).
    using ViewAnswer = std::function<void(EngineView *view, qint32 code, const QString &reason)>;

    // Starts a view for the pane, through every step the engine has not yet taken; the answer
    // comes from the event loop, and not at all once the pane has gone.
    void RequestView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                     DocumentUse use, ViewAnswer answer);

    // Prints the document at the address to a PDF as a read-only pane shows it, without a pane,
    // through every step the engine has not yet taken: its lines wrapped to the page, its pages
    // numbered, the title given as the PDF's. The answer (the PDF's bytes, or none and why, in
    // the user's language) comes while the context lives.
    using PdfAnswer = std::function<void(const QByteArray &pdf, const QString &problem)>;
    void PrintToPdf(const QUrl &url, const QString &title, QObject *context, PdfAnswer answer);

    // 0 when what the engine needs is installed (or it already runs), else the failure code.
    qint32 CheckInstallation() const;

    // Begins the warm-up: the probe, then the library and a spare view, so that the first pane
    // opens quickly. Each step on this thread waits while the window is busy (see Hold); the spare
    // view belongs to the owner, the main window. Does nothing after a failed check.
    void WarmUp(QWidget *owner);
    // True once the probe has shown that the engine works here.
    bool Proven() const;

    // While one lives, no step of the warm-up runs on this thread: the person waits for something
    // (a sign-in check, a page change). When the last goes, the warm-up picks up where it was once
    // the window has drawn what changed.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
    bool Held() const { return m_holds > 0; }

    // Lowers the CPU priority of the engine's child processes below the window's; done after each
    // step that may have started new ones.
    void LowerChildPriority() const;

signals:
    // The probe has answered (either way).
    void ProbeAnswered();
    // A warm-up step has run (a test and a benchmark follow the warm-up by it).
    void WarmUpStep();

private:
    explicit WebEngine(QObject *parent);
    enum class Proof { Unknown, Works, Failed };

    void StartProbe();
    bool AwaitProof(QObject *context, const std::function<void()> &proven,
                    const std::function<void()> &failed);
    void ProbeFinished();
    void PrepareEnvironment();
    EngineLibrary *Library();
    void ContinueWarmUp();
    void Released();

    QProcess *m_probe = nullptr;
    Proof m_proof = Proof::Unknown;
    QString m_probeFailure;
    QString m_sandboxOff;
    bool m_environmentPrepared = false;
    EngineLibrary *m_library = nullptr;
    bool m_libraryFailed = false;
    QPointer<QWidget> m_warmUpOwner;
    bool m_warmUpDone = false;
    bool m_warmUpQueued = false;
    int m_holds = 0;
};

// The engine options of every engine of zivode, in this process and in the probe: the user's own
// options (QTWEBENGINE_CHROMIUM_FLAGS) followed by ours.
QByteArray EngineOptions(const QByteArray &userOptions);

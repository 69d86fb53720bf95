// The web engine's own library, loaded the first time the engine is needed, and what it hands this
// layer: only abstract types cross between the two, so neither needs the other's symbols.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>
#include <QVariant>

class QObject;
class QWidget;

// A download that a pane's document started, handed to whoever the pane reports downloads to.
class PaneDownload
{
public:
    virtual ~PaneDownload() = default;
    // False once the engine has dropped the request (its page or profile went).
    virtual bool Present() const = 0;
    virtual void Accept(const QString &folder, const QString &fileName) = 0;
    virtual void Cancel() = 0;
    virtual QString FileName() const = 0;
    virtual bool IsFinished() const = 0;
    virtual bool Completed() const = 0;
    virtual QString InterruptReason() const = 0;
};

// What a pane hears from its view.
class EngineViewHost
{
public:
    // The load script has run for a completed navigation to this address.
    virtual void LoadScriptRan(const QUrl &url) = 0;
    // The render process ended before the view showed its first page: the engine did not start.
    virtual void StartFailed(const QString &reason) = 0;
    // A download of the view's page; one that nobody accepts is cancelled by the engine.
    virtual void DownloadRequested(std::unique_ptr<PaneDownload> download) = 0;
    // The render process of a view that had shown its page ended; the next load starts another.
    virtual void RenderProcessGone(const QString &reason) { Q_UNUSED(reason); }

protected:
    ~EngineViewHost() = default;
};

// A view while a pane holds it. Views outlive their panes: a released one waits hidden for the
// next pane, dropping what it showed.
class EngineView
{
public:
    // The view's widget, a child of the pane; null once it has gone.
    virtual QWidget *Widget() = 0;
    virtual void Load(const QUrl &url) = 0;
    // Runs the script apart from the document's own scripts.
    virtual void RunScript(const QString &script) = 0;
    // The same, handing the script's result to `done` (an invalid value when there is none); not
    // called once the view has been released.
    virtual void EvaluateScript(const QString &script,
                                std::function<void(const QVariant &)> done) = 0;
    // The pane lets go of the view, which is kept for the next pane, or (after a failed start)
    // goes; the pane hears nothing more of it, and this object goes.
    virtual void Release(bool keepView) = 0;

protected:
    ~EngineView() = default;
};

class EngineLibrary
{
public:
    // Once, before the first engine object of this process, after the environment is set.
    virtual void Prepare() = 0;
    // A view for the pane, made or taken from those kept, and made the pane's child. Only an
    // editable view runs its document's own scripts; any other shows its document read-only: no
    // element of it takes typing, a drop or a paste, and no form of it is submitted.
    virtual EngineView *CreateView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                                   bool editable) = 0;
    // When the view kept for the next pane is still dropping what it showed: calls back (through
    // the event loop, while the context lives) once it is ready, and says true.
    virtual bool AwaitSpare(QObject *context, std::function<void()> then) = 0;
    // Makes a view ahead, kept as long as the owner lives, for the next pane to take.
    virtual void WarmUp(QWidget *owner) = 0;

protected:
    ~EngineLibrary() = default;
};

// The file of the library; it is found where the programs that come with zivode are.
inline constexpr char16_t EngineLibraryName[] = u"libzivode-webengine.so";

// The library's one entry point, looked up by this name.
inline constexpr char EngineLibraryEntry[] = "ZivodeWebEngine";
using EngineLibraryEntryFunction = EngineLibrary *(*)();

// Loads the library once per process; null, with the reason, when it cannot be loaded.
EngineLibrary *LoadEngineLibrary(QString *reason = nullptr);

// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine's own library, loaded the first time the engine is needed, and what it hands this
// layer: only abstract types cross between the two, so neither needs the other's symbols.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QMenu;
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
    // What is downloaded.
    virtual QUrl Address() const = 0;
    virtual bool IsFinished() const = 0;
    virtual bool Completed() const = 0;
    virtual QString InterruptReason() const = 0;
    // Called once, from the event loop, when the download has finished (completed or not) or the
    // engine has dropped it; at once if that is so already. The handler replaces an earlier one.
    virtual void OnFinished(std::function<void()> handler) = 0;
};

// Whether a view's document is only read or also edited. Either way nothing of the document runs
// (its scripts, event attributes and javascript: addresses, in every frame) and it never takes the
// view to another document; a read one also takes no typing, drop or paste, and no form of it is
// submitted. The pane's own scripts run either way, apart from the document, which can neither stop
// nor imitate them.
enum class DocumentUse { Read, Edit };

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
    // A find of the view's document is done: it found this many places.
    virtual void TextFound(int matches) = 0;
    // The view that CreateView handed over without a widget has its widget now.
    virtual void ViewReady() = 0;
    // The document asked to go to this address (a file address for a file of the working folder):
    // a link the user clicked, or a refresh or redirect of its own. It stays shown.
    virtual void NavigationKept(const QUrl &url, bool linkClicked) = 0;
    // The render process of a view that had shown its page ended; the next load starts another.
    virtual void RenderProcessGone(const QString &reason) { Q_UNUSED(reason); }
    // The menu of an editable view is about to open: the host may add its own items.
    virtual void EditMenuShown(QMenu *menu) { Q_UNUSED(menu); }

protected:
    ~EngineViewHost() = default;
};

// A view while a pane holds it. Views outlive their panes: a released one waits hidden for the
// next pane, dropping what it showed.
class EngineView
{
public:
    // The view's widget, a child of the pane; null until the view is ready and once it has gone.
    virtual QWidget *Widget() = 0;
    virtual void Load(const QUrl &url) = 0;
    // Runs the script apart from the document's own scripts.
    virtual void RunScript(const QString &script) = 0;
    // Marks every place of the text in the document (letters of either case alike), scrolls to the
    // first and tells the host how many there are.
    virtual void FindText(const QString &text) = 0;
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
    // A view for the pane, made or taken from those kept, and made the pane's child. Its widget
    // is there at once, or (while a kept view still drops what it showed, which is far sooner
    // than a new one) the host hears ViewReady when it is. The load script runs after every
    // completed navigation.
    virtual EngineView *CreateView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                                   DocumentUse use) = 0;
    // Makes a view ahead, kept as long as the owner lives, for the next pane to take.
    virtual void WarmUp(QWidget *owner) = 0;
    // The folders of the working folder, by name, whose files a shown document may read (its
    // pictures, style sheets, fonts, frames); it reads no other file.
    virtual void SetReadableFolders(const QStringList &folders) = 0;
    // Prints the document at the address, as a read-only pane shows it, to a PDF; calls back (while
    // the context lives) with its bytes, empty when it could not be loaded or printed.
    virtual void PrintToPdf(const QUrl &url, QObject *context,
                            std::function<void(const QByteArray &)> done) = 0;

protected:
    ~EngineLibrary() = default;
};

// The file of the library; it is found where the programs that come with zivode are.
inline constexpr char16_t EngineLibraryName[] = u"libzivode-webengine.so";

// The layout of the types above. Any change of them (a function added, removed, reordered or
// changed) takes a new number: a library built for another one is refused, never called.
inline constexpr int EngineInterfaceVersion = 7;

// The library's entry points, looked up by these names: the first says the interface version the
// library was built for, the second (only called when that matches) hands over the engine.
inline constexpr char EngineLibraryVersionEntry[] = "ZivodeWebEngineInterface";
inline constexpr char EngineLibraryEntry[] = "ZivodeWebEngine";
using EngineLibraryVersionFunction = int (*)();
using EngineLibraryEntryFunction = EngineLibrary *(*)();

// Loads the library at the path and hands over its engine (not yet prepared); null, with the
// reason, when it cannot be loaded or was built for another interface version.
EngineLibrary *OpenEngineLibrary(const QString &path, QString *reason);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "webview/engine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <sys/resource.h>

#include "platform/processes.h"
#include "storage/articleversions.h"
#include "storage/storednames.h"
#include "webview/pdfpages.h"

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

using namespace Qt::StringLiterals;

namespace {

// The probe answers within its own bound; this one is for a child that hangs before it can.
constexpr int ProbeBound = 30000;
constexpr qint64 ProbeOutputBound = 64 * 1024;
// The nice value of what the engine runs beside the window: the probe and the engine's child
// processes yield the two cores to the window whenever it has work.
constexpr int EngineNice = 10;
// A warm-up step waits for the window's next frame after a hold; one that never comes (a hidden
// window) holds it no longer than this.
constexpr int FrameWait = 500;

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

QOpenGLContext *ShareContext = nullptr;

void DropShareContext()
{
    if (qt_gl_global_share_context() == ShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete std::exchange(ShareContext, nullptr);
}

// Qt WebEngine wants the OpenGL context that every other shares to be there before its library is
// loaded: its start reads that context's format and asks it for the system's OpenGL interface, and
// ends the process without one. Linked, it has Qt make that context with the application object,
// before the window's first frame; here it is made as Qt WebEngine would make it, once the engine
// is first needed. (Its views are drawn by Qt Quick's software renderer all the same.)
void MakeShareContext()
{
    if (qt_gl_global_share_context())
        return;
    ShareContext = new QOpenGLContext;
    ShareContext->setFormat(QSurfaceFormat::defaultFormat());
    ShareContext->create();
    qAddPostRoutine(DropShareContext);
    qt_gl_set_global_share_context(ShareContext);
}

QPointer<WebEngine> TheEngine;

} // namespace

QByteArray EngineOptions(const QByteArray &userOptions)
{
    // WebRTC opens its own sockets, which no request interceptor sees: it may use UDP only through
    // a proxy, and the only proxy is one that refuses every connection (port 0), loopback included.
    const QByteArray ours = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"
                            " --proxy-server=127.0.0.1:0 --proxy-bypass-list=<-loopback>";
    return userOptions.trimmed().isEmpty() ? ours : userOptions.trimmed() + ' ' + ours;
}

EngineLibrary *OpenEngineLibrary(const QString &path, QString *reason)
{
    QLibrary library(path);
    if (!library.load()) {
        *reason = library.errorString();
        return nullptr;
    }
    const auto version = reinterpret_cast<EngineLibraryVersionFunction>(
            library.resolve(EngineLibraryVersionEntry));
    const auto entry =
            reinterpret_cast<EngineLibraryEntryFunction>(library.resolve(EngineLibraryEntry));
    // A library that does not say which interface it was built for, or says another, lays its
    // types out otherwise: calling into it would call the wrong functions.
    const int built = version ? version() : 0;
    if (built != EngineInterfaceVersion || !entry) {
        *reason = !version ? u"%1 does not say its interface version"_s.arg(path)
                : built != EngineInterfaceVersion
                ? u"%1 was built for interface version %2, zivode needs %3"_s.arg(path)
                          .arg(built)
                          .arg(EngineInterfaceVersion)
                : library.errorString();
        library.unload();
        return nullptr;
    }
    EngineLibrary *engine = entry();
    if (!engine)
        *reason = u"%1 handed over no engine"_s.arg(path);
    return engine;
}

WebEngine::WebEngine(QObject *parent) : QObject(parent) { }

WebEngine &WebEngine::Instance()
{
    if (!TheEngine)
        TheEngine = new WebEngine(QCoreApplication::instance());
    return *TheEngine;
}

qint32 WebEngine::CheckInstallation() const
{
    // Qt resolves the helper and resource paths once, when the engine first starts in this process,
    // and keeps them; from then on a change of the environment no longer matters to it, nor to us.
    if (m_library)
        return 0;
    if (!HelperPresent())
        return EngineNotFound;
    if (!ResourcesPresent())
        return EngineLoaderFailed;
    return 0;
}

bool WebEngine::Proven() const
{
    return m_proof == Proof::Works;
}

void WebEngine::RequestView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                            DocumentUse use, ViewAnswer answer)
{
    // Each step answers from the event loop, like the engine's own start-up event, so a pane
    // released meanwhile hears nothing.
    QPointer<QWidget> guard(pane);
    const auto fail = [guard, answer](qint32 code, const QString &reason) {
        QMetaObject::invokeMethod(
                guard,
                [guard, answer, code, reason] {
                    if (guard)
                        answer(nullptr, code, reason);
                },
                Qt::QueuedConnection);
    };
    if (const qint32 code = CheckInstallation(); code < 0) {
        fail(code, QString());
        return;
    }
    if (AwaitProof(
                pane, [=, this] { RequestView(pane, host, loadScript, use, answer); },
                [this, fail] { fail(EngineProcessAborted, m_probeFailure); }))
        return;
    EngineLibrary *library = Library();
    if (!library) {
        fail(EngineLoaderFailed, QString());
        return;
    }
    EngineView *view = library->CreateView(pane, host, loadScript, use);
    LowerChildPriority();
    answer(view, 0, QString());
}

void WebEngine::PrintToPdf(const QUrl &url, const QString &title, QObject *context,
                           PdfAnswer answer)
{
    if (CheckInstallation() < 0) {
        answer(QByteArray(), u"网页引擎没有安装完整。"_s);
        return;
    }
    if (AwaitProof(
                context, [=, this] { PrintToPdf(url, title, context, answer); },
                [this, answer] {
                    answer(QByteArray(), u"网页引擎无法启动（%1）。"_s.arg(m_probeFailure));
                }))
        return;
    EngineLibrary *library = Library();
    if (!library) {
        answer(QByteArray(), u"网页引擎的库无法载入。"_s);
        return;
    }
    library->PrintToPdf(url, context, [answer, title](const QByteArray &pdf) {
        if (pdf.isEmpty()) {
            answer(pdf, u"网页引擎没能打开或打印这篇文章。"_s);
            return;
        }
        // A printout whose pages cannot be read to number them is still the whole article.
        const QByteArray numbered = NumberPdfPages(pdf, title);
        if (numbered.isEmpty())
            std::fprintf(stderr, "zivode: the PDF's pages could not be numbered\n");
        answer(numbered.isEmpty() ? pdf : numbered, QString());
    });
    LowerChildPriority();
}

// Until the probe has shown that the engine works here (or the library is loaded already), starts
// it and calls proven or failed with its answer, while the context lives; whether it waits so. One
// probe per request: after a failure, a later request tries again.
bool WebEngine::AwaitProof(QObject *context, const std::function<void()> &proven,
                           const std::function<void()> &failed)
{
    if (m_library || m_proof == Proof::Works)
        return false;
    connect(
            this, &WebEngine::ProbeAnswered, context,
            [this, proven, failed] {
                if (m_proof != Proof::Works)
                    failed();
                else
                    proven();
            },
            Qt::SingleShotConnection);
    StartProbe();
    return true;
}

void WebEngine::StartProbe()
{
    if (m_proof == Proof::Works || m_probe)
        return;
    m_proof = Proof::Unknown;
    m_probe = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s,
                       QString::fromLocal8Bit(EngineOptions(
                               environment.value(u"QTWEBENGINE_CHROMIUM_FLAGS"_s).toLocal8Bit())));
    m_probe->setProcessEnvironment(environment);
    // The probe starts a whole engine: it yields to the window, which may be busy meanwhile.
    m_probe->setChildProcessModifier([] { ::setpriority(PRIO_PROCESS, 0, EngineNice); });
    // The engine's own messages go where this process's go.
    m_probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_probe, &QProcess::finished, this, &WebEngine::ProbeFinished);
    connect(m_probe, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ProbeFinished();
    });
    QTimer::singleShot(ProbeBound, m_probe, [probe = m_probe] { probe->kill(); });
    m_probe->start(EngineProbePath(), {});
}

void WebEngine::ProbeFinished()
{
    QProcess *process = std::exchange(m_probe, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    const QList<QByteArray> lines = process->read(ProbeOutputBound).split('\n');
    QString answer;
    m_sandboxOff.clear();
    for (const QByteArray &line : lines) {
        if (line.startsWith("sandbox-off "))
            m_sandboxOff = QString::fromUtf8(line.mid(12));
        else if (line == "works" || line.startsWith("failed "))
            answer = QString::fromUtf8(line);
    }
    if (process->error() == QProcess::FailedToStart) {
        m_probeFailure = u"The web engine check (%1) could not be started"_s.arg(EngineProbePath());
    } else if (answer == u"works"_s && process->exitStatus() == QProcess::NormalExit
               && process->exitCode() == 0) {
        m_probeFailure.clear();
    } else if (answer.startsWith(u"failed "_s)) {
        m_probeFailure = answer.mid(7);
    } else if (process->exitStatus() == QProcess::CrashExit) {
        m_probeFailure = u"The web engine ended while starting (it crashed or was killed)"_s;
    } else {
        m_probeFailure =
                u"The web engine ended while starting (exit code %1)"_s.arg(process->exitCode());
    }
    m_proof = m_probeFailure.isEmpty() ? Proof::Works : Proof::Failed;
    process->deleteLater();
    emit ProbeAnswered();
}

// Readies this process's environment for the engine as the probe ran it (sandbox, options); once,
// before the engine's library is loaded, and only after the probe has shown that it works.
void WebEngine::PrepareEnvironment()
{
    if (std::exchange(m_environmentPrepared, true))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", EngineOptions(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // Left to itself, the engine never hands a screen reader what its pages hold on Linux: asked
    // so, it does whenever Qt's accessibility is active, from the start or from when it becomes so,
    // and costs nothing while no assistive technology is there.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    if (!m_sandboxOff.isEmpty() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "zivode: the web engine runs without its sandbox: %s\n",
                     m_sandboxOff.toLocal8Bit().constData());
    }
}

// The engine of this process, readied and loaded on first use; null when its library cannot be
// loaded. Only after the probe has shown that the engine works here.
EngineLibrary *WebEngine::Library()
{
    if (m_library || m_libraryFailed)
        return m_library;
    PrepareEnvironment();
    MakeShareContext();
    QString reason;
    m_library =
            OpenEngineLibrary(CompanionLibraryPath(QString::fromUtf16(EngineLibraryName)), &reason);
    if (m_library) {
        m_library->Prepare();
        m_library->SetReadableFolders({ PicturesFolderName(), FilesFolderName(),
                                        ArticlesFolderName(), VersionsFolderName() });
    } else {
        m_libraryFailed = true;
        std::fprintf(stderr, "zivode: the web engine's library could not be loaded: %s\n",
                     reason.toLocal8Bit().constData());
    }
    return m_library;
}

void WebEngine::LowerChildPriority() const
{
    if (m_library)
        LowerDescendantsPriority(EngineNice);
}

void WebEngine::WarmUp(QWidget *owner)
{
    if (!owner || m_warmUpOwner || CheckInstallation() < 0)
        return;
    m_warmUpOwner = owner;
    ContinueWarmUp();
}

// One step of the warm-up at a time, each from the event loop: the probe (a child process, so
// nothing here), the library, the spare view. A step that would run on this thread waits while
// the window is held.
void WebEngine::ContinueWarmUp()
{
    if (m_warmUpDone || !m_warmUpOwner || m_warmUpQueued)
        return;
    if (m_proof != Proof::Works && !m_library) {
        if (m_proof == Proof::Failed && !m_probe) {
            // A pane then reports what failed.
            m_warmUpDone = true;
            return;
        }
        connect(this, &WebEngine::ProbeAnswered, this, &WebEngine::ContinueWarmUp,
                Qt::UniqueConnection);
        StartProbe();
        return;
    }
    disconnect(this, &WebEngine::ProbeAnswered, this, &WebEngine::ContinueWarmUp);
    if (Held())
        return;
    m_warmUpQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_warmUpQueued = false;
        if (Held() || m_warmUpDone || !m_warmUpOwner)
            return;
        if (!m_library) {
            if (!Library())
                m_warmUpDone = true;
            emit WarmUpStep();
            ContinueWarmUp();
            return;
        }
        m_library->WarmUp(m_warmUpOwner);
        m_warmUpDone = true;
        // The engine's processes start with the spare view's page.
        QTimer::singleShot(0, this, [this] { LowerChildPriority(); });
        emit WarmUpStep();
    });
}

WebEngine::Hold::Hold()
{
    ++Instance().m_holds;
}

WebEngine::Hold::~Hold()
{
    if (TheEngine && --TheEngine->m_holds == 0)
        TheEngine->Released();
}

// The window has its answer: the warm-up goes on once the window has drawn it, so that the page the
// person asked for comes first.
void WebEngine::Released()
{
    if (m_warmUpDone || !m_warmUpOwner)
        return;
    QWidget *window = m_warmUpOwner->window();
    struct FrameWatch : QObject
    {
        using QObject::QObject;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
                Done();
            return false;
        }
        void Done()
        {
            if (std::exchange(done, true))
                return;
            // After the frame's own work, from the event loop.
            QTimer::singleShot(0, TheEngine, [] {
                if (TheEngine)
                    TheEngine->ContinueWarmUp();
            });
            deleteLater();
        }
        bool done = false;
    };
    auto *watch = new FrameWatch(window);
    window->installEventFilter(watch);
    QTimer::singleShot(FrameWait, watch, [watch] { watch->Done(); });
}

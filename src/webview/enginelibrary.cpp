#include "webview/enginelibrary.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/processes.h"

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

using namespace Qt::StringLiterals;

namespace {

EngineLibrary *Loaded = nullptr;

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

} // namespace

EngineLibrary *LoadEngineLibrary(QString *reason)
{
    if (Loaded)
        return Loaded;
    QLibrary library(CompanionLibraryPath(QString::fromUtf16(EngineLibraryName)));
    MakeShareContext();
    const bool loaded = library.load();
    const auto entry = loaded
            ? reinterpret_cast<EngineLibraryEntryFunction>(library.resolve(EngineLibraryEntry))
            : nullptr;
    if (!entry) {
        if (reason)
            *reason = library.errorString();
        if (loaded)
            library.unload();
        return nullptr;
    }
    Loaded = entry();
    if (Loaded)
        Loaded->Prepare();
    return Loaded;
}

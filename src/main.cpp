// The entry point: the application object, the main window with its pages wired to it, and the
// message loop. The one place where the layers meet.
#include <memory>

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <QWindow>

#include "pages/loginpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// The web engine is kept off the way of the window's first frame and of the sign-in page: once the
// window is on screen and the loop idle, a child process finds out whether the engine works here;
// once it has said yes and the sign-in page is up, the loop idle again, the engine starts in this
// process on a hidden page, so that the first article opens quickly.
void WarmUpWhenIdle(TForm1 &window)
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window,
            [&window, connection, proving = false, signInSeen = false]() mutable {
                if (!proving && window.windowHandle() && window.windowHandle()->isExposed()) {
                    proving = true;
                    ProveWebEngine();
                }
                signInSeen = signInSeen || (LoginPage && LoginPage->TitleLabel);
                if (!proving || !signInSeen || !WebEngineProven())
                    return;
                QObject::disconnect(*connection);
                QTimer::singleShot(0, &window, [&window] { WarmUpWebEngine(&window); });
            });
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    // Desktops tie the window to the installed menu entry, and so to its name and icon, by this id.
    QGuiApplication::setDesktopFileName(u"org.zivode.Zivode"_s);
    try {
        TForm1 window;
        AttachPages(window);
        window.show();
        // Another copy runs in this folder: the user has been told, and this one ends untouched.
        if (window.Refused())
            return 1;
        WarmUpWhenIdle(window);
        app.exec();
    } catch (const AppError &e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return 0;
}

// The entry point: the application object, the main window with its pages wired to it, and the
// message loop. The one place where the layers meet.
#include <QTimer>

#include "pages/loginpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    Application app(argc, argv);
    // Desktops tie the window to the installed menu entry, and so to its name and icon, by this id.
    QGuiApplication::setDesktopFileName(u"org.zivode.Zivode"_s);
    try {
        TForm1 window;
        Form1 = &window;
        window.SetFirstPage(OpenLoginPage);
        window.SetResizeHook(LayoutOpenPage);
        window.SetTeardownHook(EmptyPageSlots);
        window.show();
        // Another copy runs in this folder: the user has been told, and this one ends untouched.
        if (window.Refused())
            return 1;
        // The web engine starts in the background while the sign-in page is shown, so the first
        // article opens at once.
        QTimer::singleShot(0, &window, [&window] { WarmUpWebEngine(&window); });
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

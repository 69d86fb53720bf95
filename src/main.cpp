// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point: the application object, the main window with its pages wired to it, and the
// message loop. The one place where the layers meet.
#include "pages/enginewarmup.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/home.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    TakeHomeFromPasswordDatabase();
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
        WarmUpWebEngineAtFirstUse(window);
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

// The entry point: the application object, the main window and the message loop.
#include <QTimer>

#include "platform/application.h"
#include "platform/errors.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    Application app(argc, argv);
    try {
        TForm1 window;
        Form1 = &window;
        window.show();
        // The web engine starts in the background while the sign-in page is shown, so the first
        // article opens at once.
        QTimer::singleShot(0, &window, WarmUpWebEngine);
        app.exec();
    } catch (const AppError& e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString());
    }
    return 0;
}

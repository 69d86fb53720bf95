// What every test stands on: the application object with its error box, a fresh working directory
// and HOME for each case, the real main window, and a watcher that reads the boxes a user would
// see.
#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>

#include "common/workdir.h"
#include "platform/application.h"

class QWebEngineView;
class TForm1;

// Runs the test object with our application object, so errors reach the real error box.
#define ZIVODE_TEST_MAIN(TestObject) \
  int main(int argc, char **argv) \
  { \
    Application app(argc, argv); \
    TestObject test; \
    QTEST_SET_MAIN_SOURCE_PATH \
    const int failures = QTest::qExec(&test, argc, argv); \
    KeepGraphicsDriversLoaded(); \
    return failures; \
  }

// On a real X display the web view's GL context loads Mesa's driver (swrast_dri.so), which keeps
// blocks of its own reachable only from its globals and is unloaded with the display when the
// application object goes. LeakSanitizer, checking after that, no longer sees those globals and
// reports the blocks as a leak in an unloaded library. Called before the application object goes,
// this keeps every loaded GL driver mapped until the process ends.
void KeepGraphicsDriversLoaded();

// Reads and dismisses every message box as it appears, keeping what it showed.
class BoxWatcher : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        int buttons;
    };
    BoxWatcher();
    QList<Box> boxes;
    QStringList Texts() const;

private:
    QTimer m_timer;
};

// The main window, shown as at start; its start-up work runs when it is shown.
class MainWindow
{
public:
    explicit MainWindow(bool show = true);
    ~MainWindow();
    TForm1 *operator->() const;
    TForm1 *Get() const;
    // Waits for the sign-in page that start-up schedules one second after the window is shown.
    bool WaitForLoginPage();

private:
    std::unique_ptr<TForm1> m_window;
};

// Turns the mouse wheel over a control as the system would: what the control ignores goes to its
// parent.
void TurnWheel(QWidget *control, int delta);

// Types into a control: keys for ASCII, other text as an input method's commit, as Chinese arrives.
void TypeText(QWidget *control, const QString &text);

// Runs a script in the view's page and waits for its result (invalid after ten seconds without
// one).
QVariant EvaluateScript(QWebEngineView *view, const QString &script);

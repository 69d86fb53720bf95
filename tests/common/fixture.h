// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests that drive the application stand on: the application object with its error box,
// the real main window wired as the entry point wires it, and a watcher that reads the boxes a user
// would see; with the files and folders of common/workdir.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>

#include "common/shellfixture.h"
#include "common/workdir.h"
#include "platform/application.h"

class QWebEngineView;
class QWidget;
class TForm1;
class WebViewPane;
struct TLoginPage;
struct TRegisterPage;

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
    // The deferred actions still waiting to run: each has a timer of its own on the window.
    int PendingActions() const;

private:
    std::unique_ptr<TForm1> m_window;
};

// A fresh working directory filled by `fill` (start-up reads the index), the window started on it,
// and Open() to the member page as after signing in.
class MemberPageOn
{
public:
    explicit MemberPageOn(const std::function<void()> &fill);
    // With only the index ("内容.txt") of these bytes.
    explicit MemberPageOn(const QByteArray &index);
    // Through the sign-in page, which it waits for (false when it did not come).
    bool Open();
    TForm1 *Window() const { return m_window->Get(); }

private:
    WorkDir m_dir;
    std::optional<MainWindow> m_window;
};

// Turns the mouse wheel over a control as the system would: what the control ignores goes to its
// parent.
void TurnWheel(QWidget *control, int delta);

// Clicks at a place of the window (its own coordinates) as the window system would, stamped with a
// time in milliseconds: the application pairs two presses close in time and place into a
// double-click, wherever they land.
void ClickWindowAt(QWidget *window, QPoint at, int time);
// Two clicks 80 ms apart at one place of the window, as an impatient person double-clicks.
void QuickClicksAt(QWidget *window, QPoint at);

// Types into a control: keys for ASCII, other text as an input method's commit, as Chinese arrives.
void TypeText(QWidget *control, const QString &text);

// The engine's view of a pane, once its engine runs (the engine's library made it); else null.
QWebEngineView *EngineViewOf(const WebViewPane *pane);

// Runs a script in the view's page, apart from the document's own scripts as the pane runs its own,
// and waits for its result (invalid after ten seconds without one). The view is a pane's View().
QVariant EvaluateScript(QWidget *view, const QString &script);
// The same, for a script whose result is a text.
QString RunScript(QWidget *view, const QString &script);

// A page's controls in the order of its record.
QList<QPointer<QWidget>> ControlsOf(const TLoginPage &page);
QList<QPointer<QWidget>> ControlsOf(const TRegisterPage &page);
// Opens the panel's menu with the menu key, as the keyboard does, and chooses the item.
void ChooseInPanelMenu(QWidget *panel, const QString &item);
// The member page is up and shown, as after a sign-in.
bool MemberPageOpen();

// Through the sign-in page that start-up shows, to the member page, shown.
void ToMemberPage(MainWindow &window);
// "发表" on the member page, then the publish page's editor ready for typing.
void ToPublishPage();
// The publish page's editor, once its engine runs; else null.
QWebEngineView *EditorView();
// Types at the end of the publish page's body as the keyboard would.
void TypeAtEndOfBody(const QString &text);

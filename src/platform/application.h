// SPDX-License-Identifier: GPL-3.0-or-later
// The application object with the error box around every event: what a handler throws is shown in a
// modal box, the rest of that handler is skipped and the message loop goes on.
#pragma once

#include <functional>
#include <thread>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

class Application : public QApplication
{
public:
    // Also gives every window zivode's icon (once the first window has drawn) and Qt's own texts
    // (the boxes' buttons, the web engine's menus) in Chinese, whatever the user's locale: the
    // whole interface is Chinese.
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::jthread m_sessionBus;
};

// zivode's icon, which every window carries: from the icon theme, where the package installs it, so
// that a theme can restyle it; the one built into the program otherwise.
QIcon ZivodeIcon();

// The window that the application's boxes belong to: the first one made that is still there. Boxes
// open centred on it, on top of it, whichever window is active.
void SetMainForm(QWidget *window);

// Shows a modal box with the message and a "确定" button on the given window, or on the main form
// when none is given: centred on that window, wide enough for its whole title wherever the title
// bar is drawn (by the window manager or, on Wayland, by Qt beside its buttons).
void ShowMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                    QWidget *parent = nullptr);
// Asks in a modal box, on the main form, with a question icon and two buttons: true when the user
// chose `confirm`; closing the box or `cancel` (the default) says false.
bool AskInBox(const QString &title, const QString &text, const QString &confirm,
              const QString &cancel);
// The application's error box: a modal box with the message and a "确定" button.
void ShowErrorBox(const QString &message);
// Runs an action as one event handler: an error it throws goes to the error box.
void RunGuarded(const std::function<void()> &action);
// True while an event of this object, or of one of its children, is being handled.
bool IsHandlingEvent(const QObject *object);

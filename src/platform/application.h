// The application object with the error box around every event: what a handler throws is shown in a
// modal box, the rest of that handler is skipped and the message loop goes on.
#pragma once

#include <functional>

#include <QApplication>

class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The application's error box: a modal box with the message and an OK button.
void ShowErrorBox(const QString &message);
// Runs an action as one event handler: an error it throws goes to the error box.
void RunGuarded(const std::function<void()> &action);
// True while an event of this object, or of one of its children, is being handled.
bool IsHandlingEvent(const QObject *object);

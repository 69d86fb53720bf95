// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the window without its pages stand on: the application object with its error
// box, a watcher that reads the boxes a user would see, and the window as the shell makes it; with
// the files and folders of common/workdir. Nothing here knows a page or the web engine.
#pragma once

#include <memory>

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "common/faultydisk.h"
#include "common/workdir.h"
#include "platform/application.h"

class TForm1;

// Runs the test object with our application object, so errors reach the real error box.
#define ZIVODE_TEST_MAIN(TestObject) \
  int main(int argc, char **argv) \
  { \
    Application app(argc, argv); \
    TestObject test; \
    QTEST_SET_MAIN_SOURCE_PATH \
    return QTest::qExec(&test, argc, argv); \
  }

// The same in a mount namespace of the test's own, entered before any thread starts, so that every
// thread and process of the program, the web engine's included, sees the faulty disks and
// read-only folders that the tests mount (common/faultydisk.h).
#define ZIVODE_TEST_MAIN_OWN_MOUNTS(TestObject) \
  int main(int argc, char **argv) \
  { \
    OwnMountNamespace(); \
    Application app(argc, argv); \
    TestObject test; \
    QTEST_SET_MAIN_SOURCE_PATH \
    return QTest::qExec(&test, argc, argv); \
  }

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

// Answers every box as it appears with the button of that text, or with a key pressed in the box,
// or closes it when it has no such button; keeping what it showed.
class BoxAnswer : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QStringList buttons;
        QString defaultButton;
        QString escapeButton;
    };
    explicit BoxAnswer(const QString &answer);
    explicit BoxAnswer(Qt::Key key);
    QList<Box> boxes;
    QStringList Texts() const;

private:
    void Answer();

    QString m_answer;
    Qt::Key m_key = Qt::Key_unknown;
    QTimer m_timer;
};

// The window as the shell makes it, wired to no page, not shown.
class BareWindow
{
public:
    BareWindow();
    ~BareWindow();
    TForm1 *operator->() const;
    TForm1 *Get() const;
    // The deferred actions still waiting to run: each has a timer of its own on the window.
    int PendingActions() const;

private:
    std::unique_ptr<TForm1> m_window;
};

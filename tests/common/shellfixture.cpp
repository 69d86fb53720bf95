// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shellfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include "shell/form1.h"

using namespace Qt::StringLiterals;

// Deals with message boxes while a test is blocked in them, and holds the shell's window without
// pages. A box's own event loop still runs timers, so BoxWatcher and BoxAnswer look through the
// top-level windows every 20 ms, record each visible QMessageBox and then answer or close it,
// which lets the blocked call return. Either must therefore exist before the call that opens the
// box.
BoxWatcher::BoxWatcher()
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible())
                continue;
            boxes.append(
                    { box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()) });
            // This hides the box, so the next tick skips it and it is recorded once.
            box->done(QMessageBox::Ok);
        }
    });
    m_timer.start();
}

QStringList BoxWatcher::Texts() const
{
    QStringList texts;
    for (const Box &box : boxes)
        texts.append(box.text);
    return texts;
}

BoxAnswer::BoxAnswer(const QString &answer) : m_answer(answer)
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, &BoxAnswer::Answer);
    m_timer.start();
}

BoxAnswer::BoxAnswer(Qt::Key key) : BoxAnswer(QString())
{
    // The timer is already started by the other constructor, but it fires only from an event loop,
    // so the key is set before the first Answer().
    m_key = key;
}

QStringList BoxAnswer::Texts() const
{
    QStringList texts;
    for (const Box &box : boxes)
        texts.append(box.text);
    return texts;
}

void BoxAnswer::Answer()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (!box || !box->isVisible())
            continue;
        Box seen{ box->windowTitle(), box->text(), {}, {}, {} };
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen.buttons.append(button->text());
            if (button->text() == m_answer)
                chosen = button;
        }
        // A box may have no default or escape button; its text then stays empty.
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            seen.escapeButton = box->escapeButton()->text();
        // Recorded before the answer, so whatever the answer sets off finds this box already in
        // the list.
        boxes.append(seen);
        // The key is tested first, as m_answer is empty when one was given.
        if (m_key != Qt::Key_unknown)
            QTest::keyClick(box, m_key);
        else if (chosen)
            chosen->click();
        else
            box->done(0);
    }
}

BareWindow::BareWindow() : m_window(std::make_unique<TForm1>()) { }

BareWindow::~BareWindow()
{
    m_window.reset();
}

TForm1 *BareWindow::operator->() const
{
    return m_window.get();
}

TForm1 *BareWindow::Get() const
{
    return m_window.get();
}

int BareWindow::PendingActions() const
{
    return int(m_window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size());
}

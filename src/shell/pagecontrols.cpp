// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pagecontrols.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/application.h"
#include "shell/form1.h"

namespace {

// A push button that Enter presses as Space does, wherever it stands: Qt's own does so only in a
// dialog.
class PageButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Auto-repeat is excluded so that a held Enter clicks once. The keypad's Enter carries
        // KeypadModifier, hence the mask; with Ctrl or Shift the key goes on to QPushButton.
        if (enter && !event->isAutoRepeat()
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            // The handler runs inside click() and may close this page, so nothing of the button is
            // touched afterwards.
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

QLabel *CreateTitleLabel(const QString &text)
{
    auto *label = new QLabel(Form1);
    label->move(0, 0);
    label->setText(text);
    label->adjustSize();
    label->show();
    return label;
}

QPushButton *CreateButton(const QString &text, int left, int top, std::function<void()> onClick,
                          int width)
{
    auto *button = new PageButton(Form1);
    button->move(left, top);
    button->resize(width, StandardButtonHeight);
    button->setText(text);
    QObject::connect(button, &QPushButton::clicked, button,
                     [onClick = std::move(onClick)] { RunGuarded(onClick); });
    button->show();
    return button;
}

QLineEdit *CreateEdit(int top, int width)
{
    auto *edit = new QLineEdit(Form1);
    edit->move(0, top);
    edit->resize(width, edit->sizeHint().height());
    edit->show();
    return edit;
}

int HeightOf(std::initializer_list<const QWidget *> controls)
{
    // No pointer may be null. A button of 25 and an edit of 30 give 55, the top for the next
    // control; an empty list gives 0.
    int height = 0;
    for (const QWidget *control : controls)
        height += control->height();
    return height;
}

void ReleaseControl(QWidget *control)
{
    if (!control)
        return;
    // Deleting a control inside its own event would return into a destroyed object.
    if (IsHandlingEvent(control))
        control->deleteLater();
    else
        delete control;
}

void ClosePageControls(const QList<QWidget *> &controls, const QWidget *kept)
{
    // Hidden first, because a control released through deleteLater stays a child of the window
    // until the event loop runs.
    for (QWidget *control : controls) {
        if (control)
            control->hide();
    }
    // The caller's pointers are not cleared, so released ones must not be used again.
    for (QWidget *control : controls) {
        if (control != kept)
            ReleaseControl(control);
    }
    if (Form1)
        Form1->ResetScrollIfEmpty();
}

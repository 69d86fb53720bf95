// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/readonlyinput.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool IsEditingKey(const QKeyEvent *event)
{
    // Moving about, selecting and copying change nothing; every other key may.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return false;
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return (event->modifiers()
                & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier))
                != Qt::NoModifier;
    default:
        return true;
    }
}

} // namespace

bool ReadOnlyInput::Filter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return IsEditingKey(static_cast<QKeyEvent *>(event));
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
    default:
        return false;
    }
}

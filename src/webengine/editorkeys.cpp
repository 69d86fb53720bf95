// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/editorkeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

EditorKeys::EditorKeys(QObject *view, QWidget *pane) : WidgetTreeFilter(view), m_pane(pane) { }

bool EditorKeys::Filter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_pane)
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (const QAction *action : m_pane->actions()) {
        // Left unaccepted, the key is looked up among the shortcuts, where the action has it.
        if (action->isEnabled() && action->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The keys that an editable view's pane gives to commands of its own, kept from the engine.
#pragma once

#include <QPointer>

#include "webengine/widgettree.h"

class QWidget;

// The engine claims some keys for its editing before any shortcut is looked at (Ctrl+K deletes to
// the end of the line): a key held by an action of the pane goes to that action instead. It
// belongs to the view.
class EditorKeys final : public WidgetTreeFilter
{
public:
    EditorKeys(QObject *view, QWidget *pane);

protected:
    bool Filter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_pane;
};

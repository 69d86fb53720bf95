// SPDX-License-Identifier: GPL-3.0-or-later
// The input a read-only view keeps from its document.
#pragma once

#include <QPointer>

#include "webengine/widgettree.h"

class QMouseEvent;
class QWebEngineView;

// Keeps from a read-only view, and every widget of it, what would change its document: typing and
// composed text, a drop, the paste of the middle button. What an element of the document allows
// does not matter then, one the document script could not reach included. Enter follows a focused
// link, as a click on it would; the mouse's back and forward buttons go to the widget the view is
// in, never to the engine's own history.
class ReadOnlyInput final : public WidgetTreeFilter
{
public:
    explicit ReadOnlyInput(QWebEngineView *view);

protected:
    bool Filter(QObject *, QEvent *event) override;

private:
    void FollowFocusedLink();
    void HandToPane(const QMouseEvent *event);

    QPointer<QWebEngineView> m_view;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/readonlyinput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Clicks the link that has the keyboard's focus, in the document, a frame of it or a shadow tree,
// as a click of the mouse would; nothing when the focus is elsewhere. Only a link: Enter on any
// other element could submit a form or break a line of an element left editable.
const QString FollowFocusedLinkScript =
        u"(function () {"
        u"  let focused = document.activeElement;"
        u"  for (;;) {"
        u"    if (focused && focused.shadowRoot && focused.shadowRoot.activeElement) {"
        u"      focused = focused.shadowRoot.activeElement;"
        u"      continue;"
        u"    }"
        u"    let inner = null;"
        u"    try {"
        u"      if (focused && focused.contentDocument)"
        u"        inner = focused.contentDocument.activeElement;"
        u"    } catch (e) {}"
        u"    if (!inner || inner === focused)"
        u"      break;"
        u"    focused = inner;"
        u"  }"
        u"  const link = focused && focused.closest && focused.closest('a[href], area[href]');"
        u"  if (link)"
        u"    link.click();"
        u"})();"_s;

bool IsEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsHistoryButton(Qt::MouseButton button)
{
    return button == Qt::BackButton || button == Qt::ForwardButton;
}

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

ReadOnlyInput::ReadOnlyInput(QWebEngineView *view) : WidgetTreeFilter(view), m_view(view) { }

bool ReadOnlyInput::Filter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (IsEnter(key) && !key->isAutoRepeat())
            FollowFocusedLink();
        return IsEditingKey(key);
    }
    case QEvent::ShortcutOverride:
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
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (IsHistoryButton(mouse->button())) {
            if (event->type() == QEvent::MouseButtonPress)
                HandToPane(mouse);
            return true;
        }
        return mouse->button() == Qt::MiddleButton;
    }
    default:
        return false;
    }
}

void ReadOnlyInput::FollowFocusedLink()
{
    if (m_view)
        m_view->page()->runJavaScript(FollowFocusedLinkScript, QWebEngineScript::ApplicationWorld);
}

void ReadOnlyInput::HandToPane(const QMouseEvent *event)
{
    QWidget *pane = m_view ? m_view->parentWidget() : nullptr;
    if (!pane)
        return;
    // Posted: the pane may load another document, which is no work for the middle of the engine's
    // own event.
    const QPointF global = event->globalPosition();
    QCoreApplication::postEvent(
            pane,
            new QMouseEvent(QEvent::MouseButtonPress, pane->mapFromGlobal(global), global,
                            event->button(), event->buttons(), event->modifiers()));
}

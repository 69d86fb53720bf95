// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/panel.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

namespace {
constexpr int BevelWidth = 1;
// The keyboard focus is marked by a dotted frame this far inside the edge, apart from the caption's
// colour, which tells where the pointer is.
constexpr int FocusFrameInset = 3;
const QColor BevelLight(255, 255, 255);
const QColor BevelShadow(160, 160, 160);
} // namespace

TPanel::TPanel(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted here, so nothing of the parent needs to be drawn beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void TPanel::SetColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TPanel::SetFontColor(const QColor &color)
{
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    update();
}

bool TPanel::event(QEvent *event)
{
    if (OnContextMenu) {
        if (event->type() == QEvent::ContextMenu) {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            // From the keyboard the menu opens on the panel, not where the pointer happens to be.
            const QPoint at = menu->reason() == QContextMenuEvent::Mouse
                    ? menu->globalPos()
                    : mapToGlobal(QPoint(width() / 4, height() / 2));
            OnContextMenu(this, at);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                OnContextMenu(this, mapToGlobal(QPoint(width() / 4, height() / 2)));
                return true;
            }
        }
    }
    // Showing a panel asks for it to be painted later. One that lies wholly outside its parent
    // would still be kept on the window's list of widgets to paint, and each of those is checked
    // against all its siblings; it is painted anyway once it is moved or scrolled into view.
    if (event->type() == QEvent::UpdateLater) {
        const QWidget *parent = parentWidget();
        if (parent && !parent->rect().intersects(geometry()))
            return true;
    }
    return QWidget::event(event);
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, m_color);
    // The raised bevel of a standard panel: light along the top and left, shadow along the others.
    painter.fillRect(QRect(0, 0, all.width(), BevelWidth), BevelLight);
    painter.fillRect(QRect(0, 0, BevelWidth, all.height()), BevelLight);
    painter.fillRect(QRect(0, all.height() - BevelWidth, all.width(), BevelWidth), BevelShadow);
    painter.fillRect(QRect(all.width() - BevelWidth, 0, BevelWidth, all.height()), BevelShadow);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(all.adjusted(FocusFrameInset, FocusFrameInset, -FocusFrameInset - 1,
                                      -FocusFrameInset - 1));
    }
    if (m_caption.isEmpty())
        return;
    painter.setPen(m_fontColor);
    const QRect inner = all.adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

void TPanel::mousePressEvent(QMouseEvent *event)
{
    m_lastPress = { true, event->timestamp(), m_caption };
    QWidget::mousePressEvent(event);
}

void TPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The application pairs two presses close in time and place into a double-click wherever they
    // landed, and reports it before the second press: the first may have gone to a control of a
    // page that has since closed, or to this panel while it showed another row. Only a first press
    // that this panel took, showing this caption, makes it a double-click of this panel.
    const bool firstHere = m_lastPress.taken && m_lastPress.caption == m_caption
            && event->timestamp() - m_lastPress.time
                    <= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    m_lastPress = {};
    if (!OnDblClick || !firstHere) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    OnDblClick(this);
}

void TPanel::enterEvent(QEnterEvent *)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TPanel::leaveEvent(QEvent *)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TPanel::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown && OnKeyDown(this, event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPanel::focusInEvent(QFocusEvent *event)
{
    // Repaints the panel for its focus frame, as leaving does.
    QWidget::focusInEvent(event);
    if (OnEnter)
        OnEnter(this, event->reason());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A panel: a plain rectangle with its own background, a one-line caption that it paints itself, a
// tag, and handlers for double-click, mouse enter and mouse leave, keys and the keyboard focus.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class TPanel;

// A handler is given the panel that raised the event.
using TPanelEvent = void (*)(TPanel *);
// The panel's menu is asked for (a right-click, the menu key or Shift+F10), to be shown at this
// point of the screen.
using TPanelMenuEvent = void (*)(TPanel *, QPoint);
// A key pressed while the panel has the keyboard focus: true when the handler used it.
using TPanelKeyEvent = bool (*)(TPanel *, int key);
// The panel has got the keyboard focus, for the reason given.
using TPanelFocusEvent = void (*)(TPanel *, Qt::FocusReason);

// Kept light, since a page may hold thousands: no layout, no child widgets, the parent's font and
// palette shared rather than copied, and its colours plain members.
class TPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent);

    QString Caption() const { return m_caption; }
    // The caption is also the panel's accessible name, so a screen reader reads what is shown.
    void SetCaption(const QString &caption);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor &color);

    TPanelMenuEvent OnContextMenu = nullptr;
    int Tag = 0;
    TPanelEvent OnDblClick = nullptr;
    TPanelEvent OnMouseEnter = nullptr;
    TPanelEvent OnMouseLeave = nullptr;
    TPanelKeyEvent OnKeyDown = nullptr;
    TPanelFocusEvent OnEnter = nullptr;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // A press on this panel: when, and the caption shown then.
    struct Press
    {
        bool taken = false;
        quint64 time = 0;
        QString caption;
    };

    QString m_caption;
    Press m_lastPress;
    QColor m_color = Qt::white;
    QColor m_fontColor = Qt::black;
};

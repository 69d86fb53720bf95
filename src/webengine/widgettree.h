// SPDX-License-Identifier: GPL-3.0-or-later
// An event filter over a view and every widget under it, those the view adds later included.
#pragma once

#include <QChildEvent>
#include <QObject>

// Belongs to the widget it watches from; a widget added under a watched one is watched as it comes.
class WidgetTreeFilter : public QObject
{
public:
    explicit WidgetTreeFilter(QObject *root) : QObject(root) { Watch(root); }

protected:
    // What the filter makes of an event of a watched widget; true keeps it from the widget.
    virtual bool Filter(QObject *watched, QEvent *event) = 0;

private:
    bool eventFilter(QObject *watched, QEvent *event) final
    {
        if (event->type() != QEvent::ChildAdded)
            return Filter(watched, event);
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            Watch(child);
        return false;
    }

    void Watch(QObject *widget)
    {
        widget->installEventFilter(this);
        for (QObject *child : widget->children()) {
            if (child->isWidgetType())
                Watch(child);
        }
    }
};

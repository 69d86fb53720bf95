// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures put into an editable view's document: dropped there, or chosen through its menu. Each
// goes in as a data address, which the publish stores as a file of the pictures folder.
#pragma once

#include <QObject>
#include <QPointer>

#include "webengine/widgettree.h"

class QMenu;
class QMimeData;
class QWebEngineView;

// Takes the drops of pictures and picture files on the view and its widgets; any other drop goes
// to the document as before. It belongs to the view.
class PictureDrops final : public WidgetTreeFilter
{
public:
    explicit PictureDrops(QWebEngineView *view);

protected:
    bool Filter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWebEngineView> m_view;
};

// Adds "插入图片…" to the editable view's menu: a file dialog, then the chosen pictures at the
// caret.
void AddInsertPictureAction(QMenu *menu, QWebEngineView *view);

// SPDX-License-Identifier: GPL-3.0-or-later
// The menu of an article's panel on the member page.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

struct ArticleRecord;
class TPanel;

// One item of the menu: its text and what it does with the panel's article.
struct ArticlePanelMenuItem
{
    QString Text;
    void (*Action)(const ArticleRecord &);
};

// The items, in their order: the one place where the menu's items are listed.
const QList<ArticlePanelMenuItem> &ArticlePanelMenuItems();

// Pops the menu up for the panel's article at a point of the screen; it closes with the page.
void PopUpArticlePanelMenu(TPanel *panel, QPoint at);

// Gives the panel its menu on a right-click.
void GiveArticlePanelMenu(TPanel *panel);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlemenu.h"

#include <QMenu>

#include "pages/articleexport.h"
#include "pages/memberpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/articleindex.h"

using namespace Qt::StringLiterals;

const QList<ArticlePanelMenuItem> &ArticlePanelMenuItems()
{
    static const QList<ArticlePanelMenuItem> items{
        { u"导出为 PDF…"_s, ExportArticleToPdf },
    };
    return items;
}

void PopUpArticlePanelMenu(TPanel *panel, QPoint at)
{
    if (!MemberPage || !panel)
        return;
    // The article as a double-click on the panel finds it: by the title of its caption.
    ArticleRecord article;
    // Only these two fields are filled in; ExportArticleToPdf reads just the title.
    article.Number = panel->Tag;
    article.Title = TitleOfArticlePanelCaption(panel->Caption());
    auto *menu = new QMenu(Form1);
    // Each right-click makes a new menu, which deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu goes with the page.
    QObject::connect(panel, &QObject::destroyed, menu, &QMenu::close);
    for (const ArticlePanelMenuItem &item : ArticlePanelMenuItems()) {
        // The lambda keeps a copy of the record, since popup() returns at once and the local one
        // is gone by the time an item is chosen.
        QObject::connect(menu->addAction(item.Text), &QAction::triggered, menu,
                         [action = item.Action, article] {
                             // Looked at again, as the page may have closed since the menu opened.
                             if (MemberPage)
                                 RunGuarded([&] { action(article); });
                         });
    }
    menu->popup(at);
}

void GiveArticlePanelMenu(TPanel *panel)
{
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the panel's own coordinates, while popup() takes a point of
    // the screen.
    QObject::connect(panel, &QWidget::customContextMenuRequested, panel,
                     [panel](QPoint at) { PopUpArticlePanelMenu(panel, panel->mapToGlobal(at)); });
}

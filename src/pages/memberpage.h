// SPDX-License-Identifier: GPL-3.0-or-later
// The member page: the stored articles as a column of panels.
#pragma once

#include <memory>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPushButton>

#include "pages/navigation.h"

class TPanel;

struct TMemberPage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> PublishButton;
    // The find, on the row of "发表" to its right, shown by Ctrl+F: the entry, and the line beside
    // it that says what the find cannot do yet or found nothing.
    QPointer<QLineEdit> FindEdit;
    QPointer<QLabel> FindNote;
    // A line beside the title label on what the user did last (a publish, an export); it moves
    // none of the controls.
    QPointer<QLabel> NoticeLabel;
    // Beside the notice line after a delete or a rename, until the next change: takes it back,
    // as Ctrl+Z does.
    QPointer<QPushButton> UndoButton;
    // The line at the bottom that offers to list what lies in "文章" unlisted, and the progress
    // box of the import under way; each goes with the page.
    QPointer<QWidget> UnlistedLine;
    QPointer<QWidget> ImportProgress;

    // The rows of the open page: every article of ArticleList, or while a find is shown those it
    // found; and the row that the first panel of ArticlePanels shows (each further panel the next
    // row).
    qsizetype ArticleRows = 0;
    qsizetype FirstPanelRow = 0;
    // The row that has the keyboard focus while the list has it, and gets it when the list is
    // entered.
    qsizetype FocusRow = 0;
    // While the find lists what it found (the entry holds the text it was found by): the positions
    // in ArticleList of the rows, in list order.
    std::optional<QList<qsizetype>> FoundArticles;
    // Panels that the rows of a shorter list do not need, hidden, for a longer one to take again.
    QList<TPanel *> SparePanels;
    // The one panel whose caption is red: the one under the pointer, if any.
    QPointer<TPanel> RedPanel;
    // While the articles are read for links to one about to be deleted: what their answer goes
    // to, gone with the page.
    std::unique_ptr<QObject> DeleteLook;
};

extern std::optional<TMemberPage> MemberPage;
extern bool MemberPageShown;
// The page's article panels, top to bottom, while the page is open: one per article for a short
// list; for a long one, those of the rows in view and around them, re-captioned as the rows scroll
// past. The page alone releases them, and the main window empties this list before its children go.
extern QList<TPanel *> ArticlePanels;

inline constexpr int ArticlePanelHeight = 60;

void OpenMemberPage();
void CloseMemberPage();
void LayoutArticlePanels();

void MemberPublishClick();
// Ctrl+F: shows the find entry, or selects what it holds, with the keyboard in it.
// "已删除的文章…": what was deleted from this folder, to bring back.
void MemberDeletedShortcut();
void MemberFindShortcut();
// Lists the articles whose title or text holds the text, or every article for an empty text.
void MemberFindChanged(const QString &text);
// Escape in the entry, or the entry left empty: hides it and lists every article again.
void HideMemberFind();
// The key of "已删除的文章…" on the member page.
inline constexpr QKeyCombination DeletedArticlesKey(Qt::ControlModifier | Qt::ShiftModifier,
                                                    Qt::Key_D);
// "撤销" and Ctrl+Z: the last delete or rename taken back, while the store can.
void MemberUndoClick();
void ArticlePanelDblClick(TPanel *panel);
// The panel's menu, at a point of the screen: "打开", "编辑", "删除", "导出为 PDF…", "历史版本…",
// "已删除的文章…", each with its mnemonic.
void ArticlePanelContextMenu(TPanel *panel, QPoint at);
// Up, Down, Page Up, Page Down, Home and End move the keyboard focus along the rows, scrolling
// the window to keep it in view; Enter opens the article as a double-click does.
bool ArticlePanelKeyDown(TPanel *panel, int key);
void ArticlePanelEnter(TPanel *panel, Qt::FocusReason reason);
void ArticlePanelMouseEnter(TPanel *panel);
void ArticlePanelMouseLeave(TPanel *panel);

// The text the user is told while the search knows the titles alone (%1: why its index cannot be
// made), and when nothing is found.
inline constexpr char16_t FindPreparingNote[] = u"正在准备全文查找，现在只查找标题。";
inline constexpr char16_t FindUnavailableNote[] = u"无法准备全文查找（%1），现在只查找标题。";
inline constexpr char16_t FindNothingNote[] = u"没有找到文章。";

// The caption of the panel at a position counted from 1; it is only shown, never read back.
QString ArticlePanelCaption(int position, const QString &title);

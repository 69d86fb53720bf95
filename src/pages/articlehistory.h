// SPDX-License-Identifier: GPL-3.0-or-later
// The lists of kept versions that the member page opens: an article's history, and what was
// deleted from the folder; a version chosen there is shown read-only or made current again.
#pragma once

#include "pages/navigation.h"
#include "storage/articleindex.h"

class QDialog;

// "历史版本…" of the article at that position: its versions, newest first, with their time, title,
// size and the first words that changed; "查看" shows one read-only in the article view, "恢复此
// 版本" makes it the article's page. The dialog is the window's, open until closed.
QDialog *ShowArticleHistory(const ArticleRecord &record, qsizetype position,
                            const MemberPlace &back);
// "已删除的文章…": what was deleted from the folder, newest first; "恢复" brings one back as the
// last article.
QDialog *ShowDeletedArticles(const MemberPlace &back);

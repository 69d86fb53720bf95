// SPDX-License-Identifier: GPL-3.0-or-later
// How the member page and the publish page hand over to each other, so that neither includes the
// other: the place the member page was left at, and the openings each offers the other.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "storage/articleindex.h"

// Where the member page was when the user left it for an article, an edit or the publish page, and
// what it says when it opens there again: the page that was opened in its place keeps it.
struct MemberPlace
{
    // The article that was opened or had the keyboard, by its position in the whole list; -1 for
    // none.
    qsizetype Article = -1;
    // After a publish: the new article instead, which the index holds last.
    bool LastArticle = false;
    int ScrollPosition = 0;
    // The text of the find that was shown, if one was.
    std::optional<QString> Find;
    QString Notice;
};

// Opens the member page as it was left: the find as it was, the article shown where it was (or
// scrolled into view) with the keyboard on it, the notice in the notice line.
void OpenMemberPageAt(const MemberPlace &place);
// The publish page for a new article, coming from the member page at that place.
void OpenPublishPageFrom(const MemberPlace &back);
// The publish page for a stored article: its title in the entry, its document in the editor.
// Publishing stores it in place of the old one; `original` is the article's file as it was read,
// whole, and stays byte for byte when the edit changes nothing.
void OpenPublishPageToEdit(const ArticleRecord &record, qsizetype position,
                           const QByteArray &original, const MemberPlace &back = {});

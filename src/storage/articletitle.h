// SPDX-License-Identifier: GPL-3.0-or-later
// What an article's title may hold: one line of the index and, with ".html", one file name in
// "文章".
#pragma once

#include <QSet>
#include <QString>

// Why the title cannot name an article, or nothing when it can.
QString TitleProblem(const QString &title);
// A '/' or a backslash in the title, which no file name in "文章" may hold.
bool HoldsSeparator(const QString &title);

// A title made of a text found in a page (its <title>, a heading, a file name): what a title
// cannot hold is replaced where it can be seen ("/" by "／", "\" by "＼", line breaks, no-break and
// other odd blanks by a blank, a run of blanks by one) or dropped where it cannot (control,
// zero-width and direction characters), blanks at either end go, and a title too long for a file
// name is cut. Empty when nothing is left.
QString FittedTitle(const QString &text);

// The title itself when its file title is not among the taken ones, else the first free of
// "title（2）", "title（3）"…
QString FreeTitle(const QString &title, const QSet<QString> &takenFileTitles);

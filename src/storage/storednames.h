// SPDX-License-Identifier: GPL-3.0-or-later
// The names of what the application keeps in its working directory, spelled in this one place, and
// where an article's file lies.
#pragma once

#include <QString>

// Bare names, resolved against the working directory whenever a file operation uses them.
QString ArticlesFolderName();
QString PicturesFolderName();
QString FilesFolderName();
// The activity log's name without its ".txt".
QString LogFileBaseName();
QString ArticleIndexFileName();
QString AccountFileName();

// The title an article's file is named by, the one rule for every page and the article page's
// start: the record's title less its trailing blanks (U+0000 to U+0020), at most 1000 code units.
// Any title zivode accepts is its own file title; only a hand-made record's can differ.
QString ArticleFileTitle(const QString &title);
// An article's file name in the articles folder: its file title and ".html".
QString ArticleFileName(const QString &title);
// The full path of a file in the articles folder: the working directory, "/文章/" and the name.
QString ArticleFilePath(const QString &fileName);
// The full path of the article of this title.
QString ArticlePathOf(const QString &title);

// SPDX-License-Identifier: GPL-3.0-or-later
// The links between the articles of the collection, kept leading where they led: to an article
// under its new title once it is renamed, and relative to the articles folder, so that the folder
// can move or be synced elsewhere. Only the value of a link's href is ever changed, and of it only
// what must change; every other byte of an article stays as it was.
#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/result.h"

// Where a document of the articles folder lies, for telling where its links lead: the folder as
// the working directory names it and as its links are followed (the two differ when the working
// directory is reached through a link). Made on the thread that looks, once for many documents.
struct ArticleFolder
{
    QString Path;
    QString CanonicalPath;
    // The articles folder "文章" of the current working directory.
    static ArticleFolder Current();
};

// The article's HTML with every link (the href of an a or area element) that leads to the article
// file `oldName` of the folder leading to `newName` instead: the name in the link is replaced, in
// the form it had (percent-encoded or plain), and what stands before it ("../文章/", an absolute
// address) and after it (a "?query" or "#section") stays byte for byte; only a value that names a
// character by reference ("&amp;") is written anew, in double quotes, with the same characters.
// `changed` tells how many links were. The HTML as it was when none leads there.
QByteArray RelinkedArticle(const QByteArray &html, const ArticleFolder &folder,
                           const QString &oldName, const QString &newName, int *changed = nullptr);

// The article's HTML with every link that leads to an article of the folder by an absolute address
// (a file address of the folder, or the address the web view shows the collection's files at) made
// relative to the folder: the article's name as the address spelled it, and its "?query" or
// "#section" as they were.
QByteArray WithRelativeArticleLinks(const QByteArray &html, const ArticleFolder &folder);

// Whether a link of the HTML leads to the article file `name` of the folder.
bool LinksToArticle(const QByteArray &html, const ArticleFolder &folder, const QString &name);

// The same for an article's file, rewritten whole when a link was changed. A File failure when it
// cannot be read, a Write failure when it cannot be written; the file is then as it was.
Outcome StoreRelativeLinksOfFile(const QString &path, const ArticleFolder &folder);

// What the renaming of an article did to the other articles' links: the files (names in the
// folder) whose links now lead to the new name, and those that could not be read (one over 64 MB
// is not) or rewritten, each with why.
struct ArticleRelinks
{
    QStringList Rewritten;
    QStringList Failed;
    QStringList Reasons;
};

// Rewrites every article file of the folder (a plain file, not a link) whose links lead to
// `oldName` so that they lead to `newName`, each replaced whole; `changed` is told the name of each
// file rewritten.
ArticleRelinks RelinkArticles(const ArticleFolder &folder, const QString &oldName,
                              const QString &newName,
                              const std::function<void(const QString &)> &changed);

// The article files of the folder, other than `name` itself, whose links lead to it, in the order
// of their names; `complete` false when the deadline came before every file was read. Reads files
// only, so it may run on any thread.
QStringList ArticlesLinkingTo(const ArticleFolder &folder, const QString &name,
                              std::chrono::steady_clock::time_point deadline, bool *complete);

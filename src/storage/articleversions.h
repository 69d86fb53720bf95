// SPDX-License-Identifier: GPL-3.0-or-later
// The versions of the articles: every page that an edit, a rename or a delete replaced, kept whole
// in the folder "版本" beside the collection, with an index "版本/版本.txt" of five lines a
// version.
#pragma once

#include <functional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "platform/result.h"

// One kept page: its file in "版本", when it was replaced, why, the title it had, the title the
// article had after (empty after a delete), and the file's size in bytes.
struct ArticleVersion
{
    QString File;
    QDateTime Time;
    QString Reason;
    QString Title;
    QString NextTitle;
    qint64 Size = 0;
};

// The reasons a version was kept, as they are written and shown.
inline constexpr char16_t VersionEdited[] = u"修改";
inline constexpr char16_t VersionRenamed[] = u"改名";
inline constexpr char16_t VersionDeleted[] = u"删除";
inline constexpr char16_t VersionRestored[] = u"恢复";
// A delete whose article was brought back since (by an undo or from "已删除的文章"): its page is
// part of that article's history, and it is no longer listed as deleted.
inline constexpr char16_t VersionDeleteTakenBack[] = u"删除后恢复";

QString VersionsFolderName();
QString VersionIndexPath();
// The path of a version's file.
QString VersionFilePath(const ArticleVersion &version);

// Every version, oldest first. A damaged index is named with its line and is left as it is.
Result<QList<ArticleVersion>> LoadVersions();

// Keeps the article's file at `path` as a version: its bytes written and synced in "版本", then
// the index rewritten and synced with it, so that the file may be replaced or removed after. Then
// the versions are pruned. Returns the version kept; none (an empty File) when there was no plain
// file to keep. A failure says why; the article is then untouched by it.
Result<ArticleVersion> KeepVersion(const QString &path, const QString &title, QStringView reason,
                                   const QString &nextTitle);

// Takes back a version just kept for a change that was then not made, so that a refused change
// leaves nothing behind: its line, its file, and the folder when nothing else is in it.
void DropVersion(const ArticleVersion &version);

// Notes that the article whose delete kept `deleted` is back in the collection. Nothing to do
// when that version is gone; a failure says why, and the article is back all the same.
Outcome MarkDeleteTakenBack(const ArticleVersion &deleted);

// The versions that were this article's, newest first: those under its title, followed back
// through its renames, up to the delete of an earlier article of the same title (a delete that was
// taken back belongs to this article's history and goes on to what came before it).
QList<ArticleVersion> HistoryOf(const QList<ArticleVersion> &versions, const QString &title);
// What is deleted now, newest first: the page each delete kept, but for the deletes that were taken
// back. An article published anew under a deleted one's title leaves the deleted one listed: its
// words are not in the collection.
QList<ArticleVersion> DeletedArticles(const QList<ArticleVersion> &versions);

// The first words of the older page's text where it differs from the newer one's, for a list of
// versions; a fixed text when the texts are the same.
QString ChangedWords(const QByteArray &older, const QByteArray &newer);

// The bytes of a version written to a new file in "版本", ready to be moved into "文章"; its path.
Result<QString> CopyOfVersion(const ArticleVersion &version);

// How many bytes the versions may take together: as many as the articles themselves, and never
// less than a floor, so that a small collection keeps its history too.
qint64 VersionsLimit();
// Told by the store of each article file (a name in "文章") that it stored, changed or removed, so
// that the limit follows the articles without counting them all again.
void NoteArticleFileChanged(const QString &fileName);
qint64 VersionsSize(const QList<ArticleVersion> &versions);

// What the versions take the time from; tests set another clock, an empty one the system's.
void SetVersionClock(std::function<QDateTime()> clock);

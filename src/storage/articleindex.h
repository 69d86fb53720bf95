// SPDX-License-Identifier: GPL-3.0-or-later
// The article index "内容.txt" (four lines an article), its lines held in memory for the whole run,
// and the article list parsed from them.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/result.h"
#include "platform/textlines.h"

struct ArticleRecord
{
    qint32 Number = 0;
    QString Kind;
    QString Title;
    QString Path;
};

// The lines in memory; while the index file's bytes are held they may be dropped, and the bytes
// give them again.
extern std::unique_ptr<TextLines> ArticleIndex;
extern QList<ArticleRecord> ArticleList;

void LoadArticleIndex();
// Refills the list from the lines in memory (when the only changes since the last refill were
// this run's own changes of single records, by making those in the list); stops at the first group
// it cannot read, keeping the records before it (a Conversion failure for a line that is no number,
// an Index failure for a cut-off group; both name the line and tell how to mend it).
Outcome LoadArticleList();
// Appends the article's four lines to the index as the file holds it at this moment and rewrites
// the file whole. When the file cannot be read or does not parse nothing is appended; when it
// cannot be written the lines stay in memory and the next append writes them too.
Outcome AppendArticle(const QString &title);
// The same for several articles at once, in this order: one rewrite of the file for all of them.
Outcome AppendArticles(const QStringList &titles);

// A change of one record made on the index file's bytes in place of its lines.
struct IndexSplice;

// An append made ready ahead: the index file read and parsed (or, when it still holds the bytes
// this run last read or wrote, only compared with them), and its new text with the article's
// four lines written in full and synced beside it, so that once the article's file is stored only
// a rename is left to do. That write is also what tells that the folder takes a new index (no room,
// no permission, a folder in its place, a file marked read-only are all met here). Dropped without
// Commit, it leaves the index as it was.
class ArticleAppend
{
public:
    // Fails as AppendArticle would, writing included; nothing is appended then.
    static Result<ArticleAppend> Prepare(const QString &title);
    // Several articles appended together, in this order, by one rewrite of the file.
    static Result<ArticleAppend> Prepare(const QStringList &titles);
    ~ArticleAppend();
    ArticleAppend(ArticleAppend &&) noexcept;
    ArticleAppend &operator=(ArticleAppend &&) noexcept;
    // The append itself, as AppendArticle makes it. Should the file have changed since it was
    // read, the append is made anew on what it holds now.
    Outcome Commit();

private:
    ArticleAppend() = default;

    QStringList m_titles;
    QStringList m_group;
    std::array<qint64, 5> m_stamp{};
    std::unique_ptr<PreparedTextFile> m_file;
    std::unique_ptr<TextLines> m_lines;
    QByteArray m_encoded;
    std::unique_ptr<IndexSplice> m_splice;
};

// A change of one article's record made ready ahead, as an append is: the index file read and
// parsed, the record found in it by its four lines (the group at its position when that one
// matches, else the first that does, so a hand-made copy of a record is never taken for it), and
// the index's new text written in full beside the file. With a new title the record keeps its
// place and number and takes the title and its path; without one its four lines go. Every other
// line stays as it was. Dropped without Commit, it leaves the index as it was.
class ArticleRecordChange
{
public:
    // Fails as an append would, and with an Index failure when no group holds the record's lines.
    static Result<ArticleRecordChange> Prepare(const ArticleRecord &record, qsizetype position,
                                               std::optional<QString> newTitle);
    // Lines given back as they were: with a record, its four lines become `group`; without one,
    // `group` goes in before the article at `position` (at the end when there are fewer).
    static Result<ArticleRecordChange> PrepareRestore(const std::optional<ArticleRecord> &record,
                                                      qsizetype position, const QStringList &group);
    ~ArticleRecordChange();
    ArticleRecordChange(ArticleRecordChange &&) noexcept;
    ArticleRecordChange &operator=(ArticleRecordChange &&) noexcept;
    // Replaces the index file and the lines in memory; a Write failure leaves the file as it was.
    // Should the file have changed since it was read, the change is made anew on what it holds.
    Outcome Commit();
    // The record's four lines as the file held them before the change, and the place (counted in
    // articles from 0) where they were.
    const QStringList &FoundGroup() const { return m_found; }
    qsizetype FoundPosition() const { return m_foundAt; }

private:
    ArticleRecordChange() = default;
    static Result<ArticleRecordChange> Build(const std::optional<ArticleRecord> &record,
                                             qsizetype position, std::optional<QString> newTitle,
                                             const std::optional<QStringList> &group);

    std::optional<ArticleRecord> m_record;
    qsizetype m_position = 0;
    std::optional<QString> m_newTitle;
    std::optional<QStringList> m_group;
    QStringList m_found;
    qsizetype m_foundAt = 0;
    std::array<qint64, 5> m_stamp{};
    std::unique_ptr<PreparedTextFile> m_file;
    std::unique_ptr<TextLines> m_lines;
    QByteArray m_encoded;
    std::unique_ptr<IndexSplice> m_splice;
};

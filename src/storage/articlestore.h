// SPDX-License-Identifier: GPL-3.0-or-later
// The one owner of the collection's operations: publishing, replacing, renaming and deleting an
// article. Each is prepared once (内容.txt read once, and its new text written and synced beside it
// once, which also proves that the folder takes it) and committed once, in the order that never
// loses an article: the article's file is stored first, the index follows, an old file goes last.
// The store tells the listener (the search) of every file it stores, changes or removes, and drops
// the drafts that an operation has made pointless. A new operation is one more factory here.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "platform/result.h"
#include "storage/articleimport.h"
#include "storage/articleindex.h"
#include "storage/articleversions.h"

// What an operation that was carried out leaves to tell: empty, or a warning for the user about a
// part after the article was stored that could not be done (the article itself is safe).
struct ArticleStored
{
    QString Warning;
    // After a rename: how many other articles had their links to it changed to the new title.
    int ArticlesRelinked = 0;
};

// Told the file name (in "文章") of each article file that was stored, changed or removed.
using ArticleFileListener = std::function<void(const QString &fileName)>;
// Set once by whoever follows the files (the search); an empty listener stops the telling.
void SetArticleFileListener(ArticleFileListener listener);

// Whether another record of the list than the one at `position` names the same file: deleting
// that article then leaves the file for the other one.
bool ArticleFileShared(const ArticleRecord &record, qsizetype position);

// The last delete or rename while it can be taken back (until the next change): a sentence that
// says what it was; empty when there is none.
QString UndoableChange();
// What is told once that change was taken back; empty when there is none.
QString UndoneChange();

// One operation on the collection, prepared: what can be refused before anything is stored has
// been. Dropped without Commit, it leaves the collection as it was. A failure's message says what
// became of the collection, as a whole sentence (a page adds what became of its own text).
class ArticleOperation
{
public:
    // A new article under the title, appended to the index after its file is stored.
    static Result<ArticleOperation> Publish(const QString &title);
    // The stored article's file in place of the old one, under the same title: the index stays.
    static Result<ArticleOperation> Replace(const ArticleRecord &record);
    // The stored article under a new title: its file stored under the new name (never over
    // another file), then its record takes the title, then the old file goes; last, every link
    // to it in the articles (its own included) is changed to lead to the new name.
    static Result<ArticleOperation> Rename(const ArticleRecord &record, qsizetype position,
                                           const QString &title);
    // The article out of the collection: its file to the trash (kept when another record names
    // it too), its record out of the index; when either cannot be done, neither is.
    static Result<ArticleOperation> Delete(const ArticleRecord &record, qsizetype position);
    // The last delete or rename taken back: the page it kept back under its title, and the
    // record's four lines back at their place, as they were. Refused when there is none.
    static Result<ArticleOperation> Undo();
    // A version made the stored article's page; the page it replaces is kept as a version first.
    static Result<ArticleOperation> RestoreVersion(const ArticleRecord &record,
                                                   const ArticleVersion &version);
    // A deleted article back, last in the collection, from the page its delete kept; refused
    // while another article has its file.
    static Result<ArticleOperation> RestoreDeleted(const ArticleVersion &version);
    // The articles an import converted, appended to the index together: their pictures and files
    // are moved into "图片" and "文件" first, then the articles into "文章", then the index is
    // written once. When any of it fails, the articles moved in go again and nothing is listed.
    static Result<ArticleOperation> Import(std::shared_ptr<ImportBatch> batch);
    // Files that lie in "文章" unlisted, appended to the index under their names (less ".html"),
    // in this order. A name that cannot be a title is refused, and then none is listed.
    static Result<ArticleOperation> ListFiles(const QStringList &fileNames);

    ~ArticleOperation();
    ArticleOperation(ArticleOperation &&) noexcept;
    ArticleOperation &operator=(ArticleOperation &&) noexcept;

    // Carries the operation out with `source`, the file to store (moved into place; none for a
    // delete, an undo or a restore, which take theirs from the version), whose links to articles by
    // an absolute address are made relative first. A failure leaves the collection as it was,
    // except where its message says otherwise.
    Result<ArticleStored> Commit(const QString &source = QString());

private:
    enum class Kind { Publish, Replace, Rename, Delete, Restore, Import, List };
    ArticleOperation() = default;

    Result<ArticleStored> CommitPublish(const QString &source);
    Result<ArticleStored> CommitReplace(const QString &source);
    Result<ArticleStored> CommitRename(const QString &source);
    Result<ArticleStored> CommitDelete();
    void RelinkTo(ArticleStored &stored) const;
    Result<ArticleStored> CommitRestore(const QString &source);
    ArticleStored DeleteTakenBack() const;
    Result<ArticleStored> CommitWithVersion();
    Result<ArticleStored> CommitKind(const QString &source);
    Result<ArticleStored> CommitImport();
    Result<ArticleStored> CommitList();

    Kind m_kind = Kind::Publish;
    QString m_title;
    ArticleRecord m_record;
    bool m_shared = false;
    std::optional<ArticleAppend> m_append;
    std::optional<ArticleRecordChange> m_change;
    // The version whose page is stored, for an undo or a restore.
    std::optional<ArticleVersion> m_version;
    bool m_undo = false;
    bool m_fromVersion = false;
    std::shared_ptr<ImportBatch> m_import;
    QStringList m_titles;
};

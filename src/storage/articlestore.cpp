// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlestore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/files.h"
#include "storage/articlelinkrewrite.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

ArticleFileListener Listener;

void TellFileChanged(const QString &fileName)
{
    if (Listener)
        Listener(fileName);
}

// What was typed while editing the article: it goes once the article is stored or gone.
DraftKey EditDraftOf(const ArticleRecord &record)
{
    return { true, ArticleFileTitle(record.Title) };
}

bool HoldsSeparator(const QString &title)
{
    return title.contains(u'/') || title.contains(u'\\');
}

} // namespace

void SetArticleFileListener(ArticleFileListener listener)
{
    Listener = std::move(listener);
}

bool ArticleFileShared(const ArticleRecord &record, qsizetype position)
{
    const QString fileTitle = ArticleFileTitle(record.Title);
    for (qsizetype k = 0; k < ArticleList.size(); ++k) {
        // A title names the same file only if it starts with the file title: the rest are passed
        // over without a copy, which counts in a long list.
        const QString &title = ArticleList.at(k).Title;
        if (k != position && title.startsWith(fileTitle) && ArticleFileTitle(title) == fileTitle)
            return true;
    }
    return false;
}

Result<ArticleOperation> ArticleOperation::Publish(const QString &title)
{
    Result<ArticleAppend> append = ArticleAppend::Prepare(title);
    if (!append)
        return append.Error();
    ArticleOperation operation;
    operation.m_kind = Kind::Publish;
    operation.m_title = title;
    operation.m_append.emplace(std::move(append).Value());
    return operation;
}

Result<ArticleOperation> ArticleOperation::Replace(const ArticleRecord &record)
{
    ArticleOperation operation;
    operation.m_kind = Kind::Replace;
    operation.m_title = record.Title;
    operation.m_record = record;
    return operation;
}

Result<ArticleOperation> ArticleOperation::Rename(const ArticleRecord &record, qsizetype position,
                                                  const QString &title)
{
    Result<ArticleRecordChange> change = ArticleRecordChange::Prepare(record, position, title);
    if (!change)
        return change.Error();
    ArticleOperation operation;
    operation.m_kind = Kind::Rename;
    operation.m_title = title;
    operation.m_record = record;
    operation.m_change.emplace(std::move(change).Value());
    return operation;
}

Result<ArticleOperation> ArticleOperation::Delete(const ArticleRecord &record, qsizetype position)
{
    Result<ArticleRecordChange> change =
            ArticleRecordChange::Prepare(record, position, std::nullopt);
    if (!change)
        return Failure(u"文章“%1”没有删除：%2"_s.arg(record.Title, change.Message()),
                       change.Error().Kind());
    ArticleOperation operation;
    operation.m_kind = Kind::Delete;
    operation.m_title = record.Title;
    operation.m_record = record;
    operation.m_shared = ArticleFileShared(record, position);
    operation.m_change.emplace(std::move(change).Value());
    return operation;
}

ArticleOperation::~ArticleOperation() = default;
ArticleOperation::ArticleOperation(ArticleOperation &&) noexcept = default;
ArticleOperation &ArticleOperation::operator=(ArticleOperation &&) noexcept = default;

Result<ArticleStored> ArticleOperation::Commit(const QString &source)
{
    // A link that the editor or a paste left absolute would lead nowhere once the folder is moved
    // or synced elsewhere. Should the file not take the change, it is stored as it is: its links
    // still lead where they did.
    if (m_kind != Kind::Delete)
        (void)StoreRelativeLinksOfFile(source, ArticleFolder::Current());
    switch (m_kind) {
    case Kind::Publish:
        return CommitPublish(source);
    case Kind::Replace:
        return CommitReplace(source);
    case Kind::Rename:
        return CommitRename(source);
    case Kind::Delete:
        break;
    }
    return CommitDelete();
}

// Stored first, indexed after: an article enters the index only once its file is in place, and
// the index's new text was written beside it before, so that only a rename is left after the move.
Result<ArticleStored> ArticleOperation::CommitPublish(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    if (HoldsSeparator(m_title))
        return Failure(u"无法存为“%1”（%2）。"_s.arg(target, QString()), FailureKind::Write);
    if (const Outcome moved = MoveFileNoReplace(source, target); !moved)
        return Failure(u"无法存为“%1”（%2）。"_s.arg(target, moved.Message()),
                       moved.Error().Kind());
    TellFileChanged(ArticleFileName(m_title));
    RemoveDraft({});
    if (const Outcome indexed = m_append->Commit(); !indexed)
        return ArticleStored{ u"文章“%1”已经存为“%2”，但没有写进文章索引：%3"_s.arg(
                m_title, target, indexed.Message()) };
    return ArticleStored{};
}

// The new file takes the old one's name at once, the old content whole until then.
Result<ArticleStored> ArticleOperation::CommitReplace(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    if (const Outcome replaced = ReplaceFile(source, target); !replaced)
        return Failure(
                u"无法替换“%1”（%2），原来的文章没有改动。"_s.arg(target, replaced.Message()),
                replaced.Error().Kind());
    TellFileChanged(ArticleFileName(m_title));
    RemoveDraft(EditDraftOf(m_record));
    return ArticleStored{};
}

Result<ArticleStored> ArticleOperation::CommitRename(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    const QString old = ArticlePathOf(m_record.Title);
    if (const Outcome moved = MoveFileNoReplace(source, target); !moved)
        return Failure(u"无法存为“%1”（%2）。"_s.arg(target, moved.Message()),
                       moved.Error().Kind());
    TellFileChanged(ArticleFileName(m_title));
    RemoveDraft(EditDraftOf(m_record));
    if (const Outcome indexed = m_change->Commit(); !indexed)
        return ArticleStored{
            u"文章“%1”已经存为“%2”，原来的“%3”也还在，但文章索引没有改成新的标题：%4"_s.arg(
                    m_title, target, old, indexed.Message())
        };
    ArticleStored stored;
    if (IsPlainFile(old) && !QFile::remove(old)) {
        stored.Warning =
                u"文章已经存为“%1”，但原来的文件“%2”无法删除，请自己删去它。"_s.arg(target, old);
    } else {
        SyncFolder(QFileInfo(old).absolutePath());
        TellFileChanged(ArticleFileName(m_record.Title));
    }
    RelinkTo(stored);
    return stored;
}

// The links to the renamed article lead to its new name: each article that has one is replaced
// whole and the search told. The article itself is safe by now, so a file that cannot be rewritten
// is only named, for the user to mend.
void ArticleOperation::RelinkTo(ArticleStored &stored) const
{
    const QString oldName = ArticleFileName(m_record.Title);
    const QString newName = ArticleFileName(m_title);
    if (oldName == newName)
        return;
    const ArticleRelinks relinks =
            RelinkArticles(ArticleFolder::Current(), oldName, newName, TellFileChanged);
    stored.ArticlesRelinked = int(relinks.Rewritten.size() - relinks.Rewritten.count(newName));
    if (relinks.Failed.isEmpty())
        return;
    QString warning =
            u"文章已经存为“%1”，但下面这些文件里指向“%2”的链接没有改成新的标题，需要时请自己改正："_s
                    .arg(newName, oldName);
    // A box of a few lines: the rest are counted.
    constexpr qsizetype NamedFiles = 10;
    for (qsizetype k = 0; k < relinks.Failed.size() && k < NamedFiles; ++k)
        warning += u"\n“%1”：%2"_s.arg(relinks.Failed[k], relinks.Reasons[k]);
    if (relinks.Failed.size() > NamedFiles)
        warning += u"\n……共 %1 个文件。"_s.arg(relinks.Failed.size());
    stored.Warning = stored.Warning.isEmpty() ? warning : stored.Warning + u'\n' + warning;
}

// The file goes to the trash before the record goes, so that no record is left without its file
// by the store; a file that another record names stays for that one.
Result<ArticleStored> ArticleOperation::CommitDelete()
{
    const QString path = ArticlePathOf(m_record.Title);
    const QFileInfo file(path);
    if (!m_shared && (file.exists() || file.isSymLink())) {
        if (const Outcome trashed = MoveFileToTrash(path); !trashed)
            return Failure(u"文章“%1”没有删除：%2。文章的文件和文章索引都没有改动。"_s.arg(
                                   m_title, trashed.Message()),
                           trashed.Error().Kind());
    }
    const Outcome indexed = m_change->Commit();
    if (!m_shared)
        TellFileChanged(ArticleFileName(m_record.Title));
    if (!indexed)
        return Failure(
                u"文章“%1”的文件已经移到回收站，但文章索引没有改写，文章仍然列在会员页面上：%2 需要时可以从回收站恢复这个文件。"_s
                        .arg(m_title, indexed.Message()),
                indexed.Error().Kind());
    if (!m_shared)
        RemoveDraft(EditDraftOf(m_record));
    return ArticleStored{};
}

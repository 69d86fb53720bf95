// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlestore.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "platform/files.h"
#include "platform/trash.h"
#include "storage/articlelinkrewrite.h"
#include "storage/articletitle.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

ArticleFileListener Listener;

void TellFileChanged(const QString &fileName)
{
    NoteArticleFileChanged(fileName);
    if (Listener)
        Listener(fileName);
}

// What was typed while editing the article: it goes once the article is stored or gone.
DraftKey EditDraftOf(const ArticleRecord &record)
{
    return { true, ArticleFileTitle(record.Title) };
}

// The last delete or rename, until the next change: the page it kept, the record's lines as they
// were and their place; for a rename, the record as it became.
struct UndoableStep
{
    bool Renamed = false;
    ArticleVersion Version;
    QStringList Group;
    qsizetype Position = 0;
    ArticleRecord Current;
};

std::optional<UndoableStep> LastStep;

Failure KeepFailure(const Failure &kept)
{
    return Failure(u"这次改动没有进行：%1"_s.arg(kept.Message()), kept.Kind());
}

} // namespace

QString UndoableChange()
{
    if (!LastStep)
        return {};
    const QString title = LastStep->Group.value(2);
    return LastStep->Renamed ? u"文章“%1”已经改名为“%2”。"_s.arg(title, LastStep->Current.Title)
                             : u"文章“%1”已经删除。"_s.arg(title);
}

QString UndoneChange()
{
    if (!LastStep)
        return {};
    const QString title = LastStep->Group.value(2);
    return LastStep->Renamed ? u"文章“%1”已经改回“%2”。"_s.arg(LastStep->Current.Title, title)
                             : u"文章“%1”已经恢复。"_s.arg(title);
}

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

Result<ArticleOperation> ArticleOperation::Undo()
{
    if (!LastStep)
        return Failure(u"没有可以撤销的删除或改名。"_s, FailureKind::Refused);
    const UndoableStep step = *LastStep;
    if (step.Group.size() != 4)
        return Failure(u"没有可以撤销的删除或改名。"_s, FailureKind::Refused);
    ArticleOperation operation;
    operation.m_undo = true;
    operation.m_title = step.Group.at(2);
    if (!step.Version.File.isEmpty())
        operation.m_version = step.Version;
    std::optional<ArticleRecord> current;
    if (step.Renamed) {
        if (!operation.m_version)
            return Failure(u"改名无法撤销：原来的文件没有留下旧版本。"_s, FailureKind::Refused);
        operation.m_kind = Kind::Rename;
        operation.m_record = step.Current;
        current = step.Current;
    } else {
        operation.m_kind = Kind::Restore;
    }
    Result<ArticleRecordChange> change =
            ArticleRecordChange::PrepareRestore(current, step.Position, step.Group);
    if (!change)
        return Failure(u"没有撤销：%1"_s.arg(change.Message()), change.Error().Kind());
    operation.m_change.emplace(std::move(change).Value());
    return operation;
}

Result<ArticleOperation> ArticleOperation::RestoreVersion(const ArticleRecord &record,
                                                          const ArticleVersion &version)
{
    ArticleOperation operation;
    operation.m_kind = Kind::Replace;
    operation.m_title = record.Title;
    operation.m_record = record;
    operation.m_version = version;
    return operation;
}

Result<ArticleOperation> ArticleOperation::RestoreDeleted(const ArticleVersion &version)
{
    const QString target = ArticlePathOf(version.Title);
    if (HoldsSeparator(version.Title) || version.Title.isEmpty())
        return Failure(u"文章“%1”无法恢复：这个标题不能作为文件名。"_s.arg(version.Title),
                       FailureKind::Refused);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return Failure(
                u"文章“%1”无法恢复：文件“%2”已经存在，可能已有同名的文章。请先把那篇文章改名。"_s
                        .arg(version.Title, target),
                FailureKind::Refused);
    Result<ArticleAppend> append = ArticleAppend::Prepare(version.Title);
    if (!append)
        return append.Error();
    ArticleOperation operation;
    operation.m_kind = Kind::Publish;
    operation.m_title = version.Title;
    operation.m_version = version;
    operation.m_append.emplace(std::move(append).Value());
    return operation;
}

ArticleOperation::~ArticleOperation() = default;
ArticleOperation::ArticleOperation(ArticleOperation &&) noexcept = default;
ArticleOperation &ArticleOperation::operator=(ArticleOperation &&) noexcept = default;

Result<ArticleStored> ArticleOperation::Commit(const QString &source)
{
    if (m_version && !m_fromVersion)
        return CommitWithVersion();
    // Every change ends what an undo could take back; a delete or a rename notes itself anew. A
    // change that was not made ends nothing.
    std::optional<UndoableStep> before = std::exchange(LastStep, std::nullopt);
    Result<ArticleStored> stored = CommitKind(source);
    if (!stored)
        LastStep = std::move(before);
    else if (m_undo)
        LastStep.reset();
    return stored;
}

Result<ArticleStored> ArticleOperation::CommitKind(const QString &source)
{
    // A link that the editor or a paste left absolute would lead nowhere once the folder is moved
    // or synced elsewhere. Should the file not take the change, it is stored as it is: its links
    // still lead where they did. A page taken back from its version comes back byte for byte.
    if (m_kind != Kind::Delete && !m_fromVersion && !source.isEmpty())
        (void)StoreRelativeLinksOfFile(source, ArticleFolder::Current());
    switch (m_kind) {
    case Kind::Publish:
        return CommitPublish(source);
    case Kind::Replace:
        return CommitReplace(source);
    case Kind::Rename:
        return CommitRename(source);
    case Kind::Restore:
        return CommitRestore(source);
    case Kind::Import:
        return CommitImport();
    case Kind::List:
        return CommitList();
    case Kind::Delete:
        break;
    }
    return CommitDelete();
}

// The version's page is copied out first: keeping the page it replaces may prune the version.
Result<ArticleStored> ArticleOperation::CommitWithVersion()
{
    const Result<QString> copy = CopyOfVersion(*m_version);
    if (!copy)
        return copy.Error();
    m_fromVersion = true;
    Result<ArticleStored> stored = Commit(*copy);
    m_fromVersion = false;
    // Moved into place, or left after a failure: it goes either way.
    if (QFileInfo(*copy).isFile())
        QFile::remove(*copy);
    return stored;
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
    // A deleted article restored leaves the draft of a new one.
    if (!m_version)
        RemoveDraft({});
    if (const Outcome indexed = m_append->Commit(); !indexed)
        return ArticleStored{ u"文章“%1”已经存为“%2”，但没有写进文章索引：%3"_s.arg(
                m_title, target, indexed.Message()) };
    return m_version ? DeleteTakenBack() : ArticleStored{};
}

// The new file takes the old one's name at once, the old content whole until then.
Result<ArticleStored> ArticleOperation::CommitReplace(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    const bool restoring = m_version.has_value();
    const Result<ArticleVersion> kept =
            KeepVersion(target, m_title, restoring ? VersionRestored : VersionEdited, m_title);
    if (!kept)
        return KeepFailure(kept.Error());
    if (const Outcome replaced = ReplaceFile(source, target); !replaced) {
        DropVersion(*kept);
        return Failure(
                u"无法替换“%1”（%2），原来的文章没有改动。"_s.arg(target, replaced.Message()),
                replaced.Error().Kind());
    }
    TellFileChanged(ArticleFileName(m_title));
    // A version restored leaves the draft of an edit that was going on.
    if (!restoring)
        RemoveDraft(EditDraftOf(m_record));
    return ArticleStored{};
}

Result<ArticleStored> ArticleOperation::CommitRename(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    const QString old = ArticlePathOf(m_record.Title);
    // The old page is kept before anything is stored: it goes last.
    const Result<ArticleVersion> kept = KeepVersion(old, m_record.Title, VersionRenamed, m_title);
    if (!kept)
        return KeepFailure(kept.Error());
    if (const Outcome moved = MoveFileNoReplace(source, target); !moved) {
        DropVersion(*kept);
        return Failure(u"无法存为“%1”（%2）。"_s.arg(target, moved.Message()),
                       moved.Error().Kind());
    }
    TellFileChanged(ArticleFileName(m_title));
    RemoveDraft(EditDraftOf(m_record));
    if (const Outcome indexed = m_change->Commit(); !indexed)
        return ArticleStored{
            u"文章“%1”已经存为“%2”，原来的“%3”也还在，但文章索引没有改成新的标题：%4"_s.arg(
                    m_title, target, old, indexed.Message())
        };
    if (!kept->File.isEmpty())
        LastStep = UndoableStep{ true, *kept, m_change->FoundGroup(), m_change->FoundPosition(),
                                 ArticleRecord{ m_record.Number, m_record.Kind, m_title,
                                                ArticlePathOf(m_title) } };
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

// The record goes before the file, so that a kill between the two leaves no record without its
// file, only a file that is not listed (which the member page offers to list again); the page was
// kept as a version before either. When the file cannot go, the record comes back at its place, as
// it was. A file that another record names stays for that one.
Result<ArticleStored> ArticleOperation::CommitDelete()
{
    const QString path = ArticlePathOf(m_record.Title);
    const QFileInfo file(path);
    // Kept before it goes, so that it comes back whether or not the trash still holds it.
    ArticleVersion kept;
    if (!m_shared) {
        Result<ArticleVersion> version = KeepVersion(path, m_record.Title, VersionDeleted, {});
        if (!version)
            return Failure(u"文章“%1”没有删除：%2"_s.arg(m_title, version.Message()),
                           version.Error().Kind());
        kept = std::move(version).Value();
    }
    if (const Outcome indexed = m_change->Commit(); !indexed) {
        DropVersion(kept);
        return Failure(u"文章“%1”没有删除：%2"_s.arg(m_title, indexed.Message()),
                       indexed.Error().Kind());
    }
    if (!m_shared && (file.exists() || file.isSymLink())) {
        if (const Outcome trashed = MoveFileToTrash(path); !trashed) {
            Result<ArticleRecordChange> back = ArticleRecordChange::PrepareRestore(
                    std::nullopt, m_change->FoundPosition(), m_change->FoundGroup());
            const Outcome restored = back ? back->Commit() : Outcome(back.Error());
            if (!restored)
                return Failure(
                        u"文章“%1”没有删除：%2。它的文件还在“%3”，但已经不在文章索引里：%4 会员页面会提示把它重新列出。"_s
                                .arg(m_title, trashed.Message(), path, restored.Message()),
                        trashed.Error().Kind());
            DropVersion(kept);
            return Failure(u"文章“%1”没有删除：%2。文章的文件和文章索引都没有改动。"_s.arg(
                                   m_title, trashed.Message()),
                           trashed.Error().Kind());
        }
    }
    if (!m_shared) {
        TellFileChanged(ArticleFileName(m_record.Title));
        RemoveDraft(EditDraftOf(m_record));
    }
    LastStep = UndoableStep{ false, kept, m_change->FoundGroup(), m_change->FoundPosition(), {} };
    return ArticleStored{};
}

// A delete taken back: the page it kept under its name again, then its record at its place.
Result<ArticleStored> ArticleOperation::CommitRestore(const QString &source)
{
    const QString target = ArticlePathOf(m_title);
    if (!source.isEmpty()) {
        if (const Outcome moved = MoveFileNoReplace(source, target); !moved)
            return Failure(u"文章“%1”没有恢复：无法存为“%2”（%3）。"_s.arg(m_title, target,
                                                                           moved.Message()),
                           moved.Error().Kind());
        TellFileChanged(ArticleFileName(m_title));
    }
    if (const Outcome indexed = m_change->Commit(); !indexed)
        return ArticleStored{ u"文章“%1”的文件已经恢复为“%2”，但没有写回文章索引：%3"_s.arg(
                m_title, target, indexed.Message()) };
    return m_version ? DeleteTakenBack() : ArticleStored{};
}

// A deleted article that is back: its delete no longer stands, and the copy its delete left in the
// desktop's trash goes, so that the trash offers no second way back to what is listed already.
ArticleStored ArticleOperation::DeleteTakenBack() const
{
    TakeOutOfTrash(ArticlePathOf(m_title));
    if (const Outcome marked = MarkDeleteTakenBack(*m_version); !marked)
        return ArticleStored{ u"文章“%1”已经恢复，但%2 它仍会列在“已删除的文章”里。"_s.arg(
                m_title, marked.Message()) };
    return ArticleStored{};
}

Result<ArticleOperation> ArticleOperation::Import(std::shared_ptr<ImportBatch> batch)
{
    QStringList titles;
    QSet<QString> listed;
    for (const ArticleRecord &record : ArticleList)
        listed.insert(ArticleFileTitle(record.Title));
    for (const ImportedArticle &article : batch->Articles) {
        // Taken since the conversion chose the titles: the import is made again rather than
        // listing one file twice.
        if (listed.contains(ArticleFileTitle(article.Title)))
            return Failure(u"文章“%1”在导入期间已经发表，没有导入任何文章。请再导入一次。"_s.arg(
                                   article.Title),
                           FailureKind::Refused);
        titles.append(article.Title);
    }
    ArticleOperation operation;
    operation.m_kind = Kind::Import;
    if (!titles.isEmpty()) {
        Result<ArticleAppend> append = ArticleAppend::Prepare(titles);
        if (!append)
            return Failure(u"没有导入任何文章：%1"_s.arg(append.Message()), append.Error().Kind());
        operation.m_append.emplace(std::move(append).Value());
    }
    operation.m_import = std::move(batch);
    return operation;
}

namespace {

int MovedNoReplace(const QString &source, const QString &target)
{
    return RenameNoReplace(QFile::encodeName(source), QFile::encodeName(target));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Pictures and files first, which nothing lists, so that an article never shows before what it
// uses is in place; the articles right before the one write of the index, so that only a kill
// between the two leaves an article unlisted (which the member page then offers to list). A
// failure takes back whatever this import moved in.
Result<ArticleStored> ArticleOperation::CommitImport()
{
    const ImportBatch &batch = *m_import;
    const QString waiting = batch.Waiting->path();
    const QDir here = QDir::current();
    QStringList moved;
    QString movedFiles;
    const auto failed = [&](const QString &message, FailureKind kind) {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it)
            QFile::remove(*it);
        if (!movedFiles.isEmpty())
            QDir(movedFiles).removeRecursively();
        for (const QString &folder :
             { ArticlesFolderName(), PicturesFolderName(), FilesFolderName() })
            SyncFolder(here.filePath(folder));
        return Failure(message, kind);
    };

    if (!batch.Pictures.isEmpty() && !here.mkpath(PicturesFolderName()))
        return failed(u"无法建立图片文件夹，没有导入任何文章。"_s, FailureKind::Write);
    for (const QString &name : batch.Pictures) {
        const QString target = here.filePath(PicturesFolderName() + u'/' + name);
        const int error =
                MovedNoReplace(waiting + u'/' + PicturesFolderName() + u'/' + name, target);
        if (error == 0)
            moved.append(target);
        // Named by its content: a picture under its name is this picture already.
        else if (error != EEXIST)
            return failed(
                    u"图片“%1”无法存入（%2），没有导入任何文章。"_s.arg(target, ErrorText(error)),
                    FailureKind::Write);
    }
    if (!batch.FilesFolder.isEmpty()) {
        const QString target = here.filePath(FilesFolderName() + u'/' + batch.FilesFolder);
        const int error = here.mkpath(FilesFolderName())
                ? MovedNoReplace(waiting + u'/' + FilesFolderName() + u'/' + batch.FilesFolder,
                                 target)
                : errno;
        if (error != 0)
            return failed(
                    u"无法建立文件夹“%1”（%2），没有导入任何文章。"_s.arg(target, ErrorText(error)),
                    FailureKind::Write);
        movedFiles = target;
        SyncFolder(here.filePath(FilesFolderName()));
    }
    SyncFolder(here.filePath(PicturesFolderName()));

    if (!batch.Articles.isEmpty() && !here.mkpath(ArticlesFolderName()))
        return failed(u"无法建立文章文件夹，没有导入任何文章。"_s, FailureKind::Write);
    for (const ImportedArticle &article : batch.Articles) {
        const QString target = ArticlePathOf(article.Title);
        if (const int error = MovedNoReplace(article.Converted, target); error != 0)
            return failed(u"无法存为“%1”（%2），没有导入任何文章。"_s.arg(target, ErrorText(error)),
                          FailureKind::Write);
        moved.append(target);
    }
    SyncFolder(here.filePath(ArticlesFolderName()));
    if (m_append) {
        if (const Outcome indexed = m_append->Commit(); !indexed)
            return failed(u"文章索引无法写入，没有导入任何文章：%1"_s.arg(indexed.Message()),
                          indexed.Error().Kind());
    }
    for (const ImportedArticle &article : batch.Articles)
        TellFileChanged(ArticleFileName(article.Title));
    return ArticleStored{};
}

Result<ArticleOperation> ArticleOperation::ListFiles(const QStringList &fileNames)
{
    QStringList titles;
    for (const QString &name : fileNames) {
        const QString title = name.endsWith(u".html"_s) ? name.chopped(5) : name;
        // The record must open this very file again.
        if (const QString problem = TitleProblem(title); !problem.isEmpty())
            return Failure(u"文件“%1”无法列出：%2"_s.arg(name, problem), FailureKind::Refused);
        if (ArticleFileName(title) != name)
            return Failure(u"文件“%1”无法列出：它的名字不能用作标题。"_s.arg(name),
                           FailureKind::Refused);
        titles.append(title);
    }
    Result<ArticleAppend> append = ArticleAppend::Prepare(titles);
    if (!append)
        return Failure(u"没有列出任何文章：%1"_s.arg(append.Message()), append.Error().Kind());
    ArticleOperation operation;
    operation.m_kind = Kind::List;
    operation.m_titles = titles;
    operation.m_append.emplace(std::move(append).Value());
    return operation;
}

Result<ArticleStored> ArticleOperation::CommitList()
{
    for (const QString &title : std::as_const(m_titles)) {
        if (!IsPlainFile(ArticlePathOf(title)))
            return Failure(u"文件“%1”已经不在文章文件夹里，没有列出任何文章。"_s.arg(
                                   ArticleFileName(title)),
                           FailureKind::File);
    }
    if (const Outcome indexed = m_append->Commit(); !indexed)
        return Failure(u"没有列出任何文章：%1"_s.arg(indexed.Message()), indexed.Error().Kind());
    for (const QString &title : std::as_const(m_titles))
        TellFileChanged(ArticleFileName(title));
    return ArticleStored{};
}

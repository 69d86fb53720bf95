// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlestore.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <stdio.h>

#include "platform/files.h"
#include "storage/articletitle.h"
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
    switch (m_kind) {
    case Kind::Publish:
        return CommitPublish(source);
    case Kind::Replace:
        return CommitReplace(source);
    case Kind::Rename:
        return CommitRename(source);
    case Kind::Import:
        return CommitImport();
    case Kind::List:
        return CommitList();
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
    if (IsPlainFile(old) && !QFile::remove(old))
        return ArticleStored{ u"文章已经存为“%1”，但原来的文件“%2”无法删除，请自己删去它。"_s.arg(
                target, old) };
    SyncFolder(QFileInfo(old).absolutePath());
    TellFileChanged(ArticleFileName(m_record.Title));
    return ArticleStored{};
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

// A rename that never replaces what is under the target's name.
bool MovedNoReplace(const QString &source, const QString &target)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                       QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0;
}

QString ErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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
        if (MovedNoReplace(waiting + u'/' + PicturesFolderName() + u'/' + name, target))
            moved.append(target);
        // Named by its content: a picture under its name is this picture already.
        else if (errno != EEXIST)
            return failed(u"图片“%1”无法存入（%2），没有导入任何文章。"_s.arg(target, ErrorText()),
                          FailureKind::Write);
    }
    if (!batch.FilesFolder.isEmpty()) {
        const QString target = here.filePath(FilesFolderName() + u'/' + batch.FilesFolder);
        if (!here.mkpath(FilesFolderName())
            || !MovedNoReplace(waiting + u'/' + FilesFolderName() + u'/' + batch.FilesFolder,
                               target))
            return failed(
                    u"无法建立文件夹“%1”（%2），没有导入任何文章。"_s.arg(target, ErrorText()),
                    FailureKind::Write);
        movedFiles = target;
        SyncFolder(here.filePath(FilesFolderName()));
    }
    SyncFolder(here.filePath(PicturesFolderName()));

    if (!batch.Articles.isEmpty() && !here.mkpath(ArticlesFolderName()))
        return failed(u"无法建立文章文件夹，没有导入任何文章。"_s, FailureKind::Write);
    for (const ImportedArticle &article : batch.Articles) {
        const QString target = ArticlePathOf(article.Title);
        if (!MovedNoReplace(article.Converted, target))
            return failed(u"无法存为“%1”（%2），没有导入任何文章。"_s.arg(target, ErrorText()),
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

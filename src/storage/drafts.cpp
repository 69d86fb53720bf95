// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/drafts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/files.h"
#include "platform/wholefile.h"

using namespace Qt::StringLiterals;

namespace {

// A draft is the text of one article: a file far larger than any is no draft of ours.
constexpr qint64 MaxDraftBytes = qint64(256) << 20;

QString WorkingFolder()
{
    const QString canonical = QDir::current().canonicalPath();
    return canonical.isEmpty() ? QDir::currentPath() : canonical;
}

QString ArticleOf(const DraftKey &key)
{
    return key.Editing ? key.Article : QString();
}

} // namespace

QString DraftFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME counts as unset: the state folder is then in HOME.
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        state = home + u"/.local/state"_s;
    }
    return QDir::cleanPath(state + u"/zivode"_s);
}

namespace {

// A file of the state folder named by a digest of the working folder and `detail`, so that every
// working folder has its own.
QString StateFilePath(const QString &prefix, QByteArrayView detail = {})
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(WorkingFolder().toUtf8());
    hash.addData(detail);
    return DraftFolder() + u'/' + prefix + u'-'
            + QString::fromLatin1(hash.result().toHex().left(32)) + u".json"_s;
}

QString DownloadNotePath()
{
    return StateFilePath(u"download"_s);
}

void RemoveStateFile(const QString &path)
{
    if (QFile::remove(path))
        SyncFolder(DraftFolder());
}

// Writes a small JSON file of ours whole into the state folder.
Outcome WriteStateFile(const QString &path, const QJsonObject &object)
{
    const QString folder = DraftFolder();
    if (folder.isEmpty())
        return Failure(u"无法保存草稿：系统没有给出用户的主文件夹。"_s, FailureKind::Write);
    if (!QDir().mkpath(folder))
        return Failure(u"无法保存草稿：无法建立文件夹“%1”。"_s.arg(folder), FailureKind::Write);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The draft is the user's own text: nobody else reads it.
    Outcome written = WriteWholeFile(path, QJsonDocument(object).toJson(QJsonDocument::Compact),
                                     QFile::ReadOwner | QFile::WriteOwner);
    if (!written)
        return Failure(u"无法保存草稿：%1"_s.arg(written.Message()), FailureKind::Write);
    return written;
}

// The object in a state file of this working folder, or an empty one.
QJsonObject ReadStateFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() > MaxDraftBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.read(MaxDraftBytes)).object();
    // The name is a digest: the file itself says which folder it belongs to.
    if (object.value(u"folder"_s).toString() != WorkingFolder())
        return {};
    return object;
}

} // namespace

QString DraftFilePath(const DraftKey &key)
{
    QByteArray detail("\0", 1);
    detail += key.Editing ? "edit" : "new";
    detail += '\0';
    detail += ArticleOf(key).toUtf8();
    return StateFilePath(u"draft"_s, detail);
}

std::optional<Draft> LoadDraft(const DraftKey &key)
{
    const QJsonObject object = ReadStateFile(DraftFilePath(key));
    if (object.isEmpty() || object.value(u"editing"_s).toBool() != key.Editing
        || object.value(u"article"_s).toString() != ArticleOf(key))
        return std::nullopt;
    Draft draft;
    draft.Title = object.value(u"title"_s).toString();
    draft.Body = object.value(u"body"_s).toString();
    draft.Saved = QDateTime::fromString(object.value(u"saved"_s).toString(), Qt::ISODateWithMs);
    return draft;
}

Outcome SaveDraft(const DraftKey &key, const Draft &draft)
{
    QJsonObject object;
    object.insert(u"folder"_s, WorkingFolder());
    object.insert(u"editing"_s, key.Editing);
    object.insert(u"article"_s, ArticleOf(key));
    object.insert(u"title"_s, draft.Title);
    object.insert(u"body"_s, draft.Body);
    object.insert(u"saved"_s, draft.Saved.toString(Qt::ISODateWithMs));
    return WriteStateFile(DraftFilePath(key), object);
}

void RemoveDraft(const DraftKey &key)
{
    RemoveStateFile(DraftFilePath(key));
}

Outcome NoteOwnDownload(const QString &path)
{
    QJsonObject object;
    object.insert(u"folder"_s, WorkingFolder());
    object.insert(u"download"_s, path);
    return WriteStateFile(DownloadNotePath(), object);
}

QString OwnDownloadLeft()
{
    return ReadStateFile(DownloadNotePath()).value(u"download"_s).toString();
}

void ForgetOwnDownload()
{
    RemoveStateFile(DownloadNotePath());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/unlistedfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "platform/wholefile.h"
#include "storage/articleindex.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be one of ours is left alone and read as no choice.
constexpr qint64 MaxStateBytes = qint64(16) << 20;

// One file for each working folder, named by a digest of its path.
QString LeftFilesPath()
{
    // The canonical path gives one digest however the folder is reached, through a symbolic link
    // or directly; the plain path stands in when there is none.
    const QString canonical = QDir::current().canonicalPath();
    const QString folder = canonical.isEmpty() ? QDir::currentPath() : canonical;
    return DraftFolder() + u"/unlisted-"_s
            + QString::fromLatin1(
                    QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256)
                            .toHex()
                            .left(32))
            + u".json"_s;
}

// A missing, oversized, unreadable or malformed file gives an empty set, so the files are simply
// offered again.
QSet<QString> LeftFiles()
{
    QFile file(LeftFilesPath());
    if (file.size() > MaxStateBytes || !file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> left;
    for (const QJsonValue &name : QJsonDocument::fromJson(file.readAll())[u"left"_s].toArray())
        left.insert(name.toString());
    return left;
}

} // namespace

QStringList UnlistedArticleFiles()
{
    QSet<QString> listed;
    // Records are compared by the file name their title leads to, not by the title, so one with
    // trailing blanks still matches its file.
    for (const ArticleRecord &record : ArticleList)
        listed.insert(ArticleFileName(record.Title));
    const QDir articles(ArticlesFolderName());
    QStringList unlisted;
    for (const QString &name :
         articles.entryList({ u"*.html"_s }, QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        if (!listed.contains(name))
            unlisted.append(name);
    }
    return unlisted;
}

// Both lists are read afresh at every call, so a file that gained a record or was removed drops
// out by itself.
QStringList OfferedUnlistedFiles()
{
    const QSet<QString> left = LeftFiles();
    QStringList offered;
    for (const QString &name : UnlistedArticleFiles()) {
        if (!left.contains(name))
            offered.append(name);
    }
    return offered;
}

Outcome LeaveUnlistedFiles(const QStringList &fileNames)
{
    const QString folder = DraftFolder();
    // Checked before LeftFilesPath is used: with an empty folder its path would start at the root
    // of the file system.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return Failure(u"无法记下这个选择：没有可用的用户状态文件夹。"_s, FailureKind::Write);
    // Only names that still lie unlisted are kept, so the file never grows past the folder's.
    const QStringList files = UnlistedArticleFiles();
    const QSet<QString> unlisted(files.cbegin(), files.cend());
    // Earlier choices are kept beside the new ones. If a.html and b.html were left, b.html has
    // since gained a record and c.html is passed in, a.html and c.html are written.
    QSet<QString> left = LeftFiles() & unlisted;
    for (const QString &name : fileNames)
        left.insert(name);
    QStringList names(left.cbegin(), left.cend());
    // A set has no fixed order; sorted, the same choice gives the same file.
    names.sort();
    QJsonObject object;
    // LeftFiles reads only "left"; the folder is written because the digest in the file's name
    // cannot be turned back into a path.
    object[u"folder"_s] = QDir::currentPath();
    object[u"left"_s] = QJsonArray::fromStringList(names);
    return WriteWholeFile(LeftFilesPath(), QJsonDocument(object).toJson(),
                          QFile::ReadOwner | QFile::WriteOwner);
}

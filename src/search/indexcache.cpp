// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/indexcache.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Less room than this on the cache's disk, and an index that could not be written, is a full disk.
constexpr qint64 MinFreeCacheBytes = 1024 * 1024;

// The index's file and the side files SQLite keeps beside it.
QStringList IndexFiles(const QString &path)
{
    return { path, path + u"-wal"_s, path + u"-shm"_s, path + u"-journal"_s };
}

} // namespace

QString IndexCacheFile(const QString &workingFolder)
{
    QString folder = QFileInfo(workingFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir(workingFolder).absolutePath();
    const QByteArray hash =
            QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
                    .toHex()
                    .left(32);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + u"/zivode/articles-"_s + QString::fromLatin1(hash) + u".sqlite"_s;
}

void RemoveIndexFiles(const QString &path)
{
    for (const QString &file : IndexFiles(path))
        QFile::remove(file);
}

QString ResolvedIndexPath(const QString &indexPath)
{
    const QFileInfo info(indexPath);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? indexPath : folder + u'/' + info.fileName();
}

bool RemoveIndexLinks(const QString &path)
{
    bool removed = true;
    for (const QString &file : IndexFiles(path)) {
        const QByteArray name = QFile::encodeName(file);
        struct stat info;
        if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode)
            && ::unlink(name.constData()) != 0)
            removed = false;
    }
    return removed;
}

QString CacheProblem(const QString &folder)
{
    QString existing = folder;
    struct stat info;
    bool found = false;
    while (!(found = ::stat(QFile::encodeName(existing).constData(), &info) == 0)) {
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        existing = up;
    }
    if (!found || !S_ISDIR(info.st_mode))
        return u"缓存文件夹无法建立"_s;
    const QByteArray path = QFile::encodeName(existing);
    if (::access(path.constData(), W_OK) != 0)
        return u"缓存文件夹不能写入"_s;
    struct statvfs space;
    if (::statvfs(path.constData(), &space) == 0
        && qint64(space.f_bavail) * qint64(space.f_frsize) < MinFreeCacheBytes)
        return u"磁盘已满"_s;
    return existing == folder ? u"缓存文件出错"_s : u"缓存文件夹无法建立"_s;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString Reason(int error)
{
    switch (error) {
    case EEXIST:
        return u"同名的文件已经存在"_s;
    case ENOENT:
        return u"文件或目标文件夹不存在"_s;
    case ENAMETOOLONG:
        return u"文件名太长"_s;
    case EACCES:
    case EPERM:
    case EROFS:
        return u"没有写入权限"_s;
    case ENOSPC:
        return u"磁盘空间不足"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

int SyncFolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? "."_ba : slash == 0 ? "/"_ba : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot sync a folder and say so with EINVAL; there is nothing more to do.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Brings a file's data to disk before its name is given to it.
int SyncFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

int CopyFileData(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return ::fsync(out) == 0 ? 0 : errno;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(out, buffer + done, size_t(n - done));
            if (written < 0 && errno != EINTR)
                return errno;
            done += std::max<ssize_t>(written, 0);
        }
    }
}

// Across file systems: a copy under a temporary name in the target's folder, synced, then renamed
// into place; only then does the source go. A kill at any moment leaves the source whole and at
// most a temporary file, never a cut-off file under the target's name.
int CopyIntoPlace(const QByteArray &from, const QByteArray &to, bool replace)
{
    // A taken name fails at once rather than after a copy.
    if (!replace && ::access(to.constData(), F_OK) == 0)
        return EEXIST;
    const int in = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const qsizetype slash = to.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : to.left(slash + 1);
    QByteArray temporary;
    const int out = CreateTemporaryFile(folder + ".zivode-"_ba, 0644, temporary);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = CopyFileData(in, out);
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = replace ? (::rename(temporary.constData(), to.constData()) == 0 ? 0 : errno)
                        : RenameNoReplace(temporary, to);
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    SyncFolderOf(to);
    ::unlink(from.constData());
    SyncFolderOf(from);
    return 0;
}

// A move within one file system is a rename; across file systems, a copy put into place whole. With
// `replace`, a file already under the target's name gives way; without it, the move fails.
Outcome MoveFile(const QString &source, const QString &target, bool replace)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // The system would read a name only up to its first NUL, which is another file than the one
    // meant.
    if (from.contains('\0') || to.contains('\0'))
        return Failure(u"文件名含有文件系统不接受的字符"_s, FailureKind::Write);
    int error = SyncFile(from);
    if (error == 0) {
        error = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                        : RenameNoReplace(from, to);
        if (error == 0) {
            SyncFolderOf(to);
            SyncFolderOf(from);
        } else if (error == EXDEV) {
            error = CopyIntoPlace(from, to, replace);
        }
    }
    if (error == 0)
        return {};
    return Failure(Reason(error), FailureKind::Write);
}

} // namespace

// A rename that never replaces the target; where the file system has no such rename, a hard link
// fails just as surely on a taken name.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

Outcome MoveFileNoReplace(const QString &source, const QString &target)
{
    return MoveFile(source, target, false);
}

Outcome ReplaceFile(const QString &source, const QString &target)
{
    return MoveFile(source, target, true);
}

Outcome MoveFileToTrash(const QString &path)
{
    // Qt looks for a trash on the file's own disk first and takes the one in the user's data
    // folder last; should that one be unusable too, it would take the working directory for the
    // trash. It is made here first, so that never happens.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = dataHome + u"/Trash"_s;
    if (dataHome.isEmpty() || !QDir().mkpath(trash) || !QFileInfo(trash).isDir())
        return Failure(u"回收站“%1”不是一个可以使用的文件夹"_s.arg(trash), FailureKind::Write);
    QFile file(path);
    if (file.moveToTrash())
        return {};
    // A file leaves its folder only when the folder can be written; the system's own words for that
    // speak of the trash's disk or of links.
    const QString folder = QFileInfo(path).absolutePath();
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReadOnly())
        return Failure(u"文件所在的文件夹“%1”在只读的磁盘上，文件无法移到回收站"_s.arg(folder),
                       FailureKind::Write);
    if (!QFileInfo(folder).isWritable())
        return Failure(u"文件所在的文件夹“%1”是只读的，文件无法移到回收站"_s.arg(folder),
                       FailureKind::Write);
    return Failure(u"回收站无法接收这个文件：%1"_s.arg(file.errorString()), FailureKind::Write);
}

QString DownloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

long MaxFileNameBytes(const QString &folder)
{
    errno = 0;
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // No answer (a folder that is not there yet, or no limit told): the usual limit of Linux.
    return max > 0 ? max : NAME_MAX;
}

bool IsPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

void SyncFolder(const QString &folder)
{
    SyncFolderOf(QFile::encodeName(folder) + "/."_ba);
}

QByteArray TemporaryName(const QByteArray &stem)
{
    return stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp"_ba;
}

int CreateTemporaryFile(const QByteArray &stem, mode_t mode, QByteArray &name)
{
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = TemporaryName(stem);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

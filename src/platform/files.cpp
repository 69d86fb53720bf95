#include "platform/files.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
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

// Across file systems: a copy into a new file that must not exist, then the source goes.
bool CopyThenRemove(const QByteArray& from, const QByteArray& to, int* error)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return *error = errno, false;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        *error = errno;
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t written = ::write(out, buffer + done, size_t(n - done));
            ok = written >= 0 || errno == EINTR;
            done += std::max<ssize_t>(written, 0);
        }
    }
    ok = ok && ::fsync(out) == 0;
    *error = ok ? 0 : errno;
    ::close(out);
    ::close(in);
    if (!ok) {
        ::unlink(to.constData());
        return false;
    }
    ::unlink(from.constData());
    return true;
}

} // namespace

bool MoveFileNoReplace(const QString& source, const QString& target, QString* reason)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // The system would read a name only up to its first NUL, which is another file than the one
    // meant.
    if (from.contains('\0') || to.contains('\0')) {
        if (reason)
            *reason = u"文件名含有文件系统不接受的字符"_s;
        return false;
    }
    int error = 0;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without that kind of rename: a hard link fails just as surely on a taken
        // name.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        error = errno;
    }
    if (error == EXDEV && CopyThenRemove(from, to, &error))
        return true;
    if (reason)
        *reason = Reason(error);
    return false;
}

QString DownloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

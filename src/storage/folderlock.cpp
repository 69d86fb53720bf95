// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/folderlock.h"

#include <cerrno>
#include <cstring>

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int LockedFolder = -1;

Failure CannotLock(const QString &reason)
{
    return Failure(
            u"无法锁定工作文件夹“%1”：%2。zivode 要锁定它所在的文件夹，才能保证同一个文件夹只运行一个 zivode，不会有两个同时改写文章索引和账号。这一个将会退出，没有改动任何文件。"_s
                    .arg(QDir::currentPath(), reason));
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Outcome LockWorkingFolder()
{
    ReleaseWorkingFolder();
    // The lock is on the folder itself, not on a file in it: it adds nothing to the folder and
    // holds on a read-only disk too. Not inherited by the programs zivode starts, which may outlive
    // it. Every copy takes this same lock or does not run, so none runs beside another unseen.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return CannotLock(
                error == EACCES
                        ? u"没有读取这个文件夹的权限，请给它加上读取权限（例如 chmod u+r）后再启动 zivode"_s
                        : SystemReason(error));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        LockedFolder = fd;
        return {};
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Failure(
                u"zivode 已经在这个文件夹（“%1”）中运行。同一个文件夹只能运行一个 zivode，这一个将会退出，没有改动任何文件。"_s
                        .arg(QDir::currentPath()));
    return CannotLock(SystemReason(error));
}

void ReleaseWorkingFolder()
{
    if (LockedFolder < 0)
        return;
    ::close(LockedFolder);
    LockedFolder = -1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wholefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Why a file could not be written, in words the user can act on; the system's own text only when
// the cause is none of the usual ones.
QString WriteFailureReason(const QString &path, qsizetype size, const QString &systemReason)
{
    const QFileInfo file(path);
    if (file.isDir())
        return u"同名的文件夹占据了这个位置"_s;
    const QFileInfo folder(file.absolutePath());
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return u"文件所在的磁盘是只读的"_s;
    if (storage.isValid() && storage.bytesAvailable() < size + 64 * 1024)
        return u"磁盘空间不足"_s;
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return u"文件或其所在的文件夹是只读的，没有写入权限"_s;
    return systemReason;
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Failure WriteFailure(const QString &path, qsizetype size, bool existed, const QString &reason)
{
    return Failure(
            u"无法写入文件“%1”：%2。%3"_s.arg(path, WriteFailureReason(path, size, reason),
                                              existed ? u"文件原有的内容保持不变。"_s : QString()),
            FailureKind::Write);
}

// The temporary files lie in the target's own folder, so that the rename never crosses a disk.
QByteArray StemBeside(const QByteArray &name, const QByteArray &prefix)
{
    return name.left(name.lastIndexOf('/') + 1) + prefix;
}

mode_t ModeOf(QFileDevice::Permissions permissions)
{
    const std::pair<QFileDevice::Permissions, mode_t> bits[] = {
        { QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR },
        { QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR },
        { QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR },
        { QFileDevice::ReadGroup, S_IRGRP },
        { QFileDevice::WriteGroup, S_IWGRP },
        { QFileDevice::ExeGroup, S_IXGRP },
        { QFileDevice::ReadOther, S_IROTH },
        { QFileDevice::WriteOther, S_IWOTH },
        { QFileDevice::ExeOther, S_IXOTH },
    };
    mode_t mode = 0;
    for (const auto &[flags, bit] : bits) {
        if (permissions & flags)
            mode |= bit;
    }
    return mode;
}

int WriteAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

} // namespace

Result<PreparedWholeFile> PreparedWholeFile::Prepare(const QString &path, QByteArrayView bytes,
                                                     std::optional<QFileDevice::Permissions> mode)
{
    return Prepare(path, std::span<const QByteArrayView>(&bytes, 1), mode);
}

Result<PreparedWholeFile> PreparedWholeFile::Prepare(const QString &path,
                                                     std::span<const QByteArrayView> pieces,
                                                     std::optional<QFileDevice::Permissions> mode)
{
    PreparedWholeFile file;
    file.m_path = path;
    for (QByteArrayView piece : pieces)
        file.m_size += piece.size();
    const QByteArray name = QFile::encodeName(path);
    // Permissions and "it was there" go by what the name leads to, as a reader of the file sees it.
    struct stat old
    {
    };
    const bool found = ::stat(name.constData(), &old) == 0;
    file.m_existed = found && !S_ISDIR(old.st_mode);
    const auto fail = [&](const QString &reason) {
        return WriteFailure(path, file.m_size, file.m_existed, reason);
    };
    if (found && S_ISDIR(old.st_mode))
        return fail(QString());
    // The system would read the name only up to its first NUL, which is another file than the one
    // meant.
    if (name.isEmpty() || name.contains('\0'))
        return fail(u"文件名含有文件系统不接受的字符"_s);

    const std::optional<mode_t> finalMode = mode ? ModeOf(*mode)
            : found && S_ISREG(old.st_mode)      ? std::optional<mode_t>(old.st_mode & 0777)
                                                 : std::nullopt;
    // Owner-only until the final mode is set, so nobody else can open it in between; without a mode
    // to set, the usual permissions of a new file (the umask applied).
    const int fd = CreateTemporaryFile(StemBeside(name, ".zivode-"_ba), finalMode ? 0600 : 0666,
                                       file.m_temporary);
    if (fd < 0) {
        const int error = errno;
        file.m_temporary.clear();
        return fail(SystemReason(error));
    }
    int error = finalMode && ::fchmod(fd, *finalMode) != 0 ? errno : 0;
    for (QByteArrayView piece : pieces) {
        if (error == 0)
            error = WriteAll(fd, piece);
    }
    // The data reaches the disk before the new file takes the old one's place: a power cut leaves
    // the old file or the new one, never an empty one.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return fail(SystemReason(error));
    return file;
}

PreparedWholeFile::PreparedWholeFile(PreparedWholeFile &&other) noexcept
    : m_path(std::move(other.m_path)),
      m_temporary(std::exchange(other.m_temporary, QByteArray())),
      m_size(other.m_size),
      m_existed(other.m_existed)
{
}

PreparedWholeFile &PreparedWholeFile::operator=(PreparedWholeFile &&other) noexcept
{
    if (this != &other) {
        Discard();
        m_path = std::move(other.m_path);
        m_temporary = std::exchange(other.m_temporary, QByteArray());
        m_size = other.m_size;
        m_existed = other.m_existed;
    }
    return *this;
}

PreparedWholeFile::~PreparedWholeFile()
{
    Discard();
}

void PreparedWholeFile::Discard()
{
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

Outcome PreparedWholeFile::Commit()
{
    if (m_temporary.isEmpty())
        return WriteFailure(m_path, m_size, m_existed, SystemReason(ENOENT));
    // A rename replaces whatever the name held, a link included, at once.
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        Discard();
        return WriteFailure(m_path, m_size, m_existed, SystemReason(error));
    }
    m_temporary.clear();
    SyncFolder(QFileInfo(m_path).absolutePath());
    return {};
}

Outcome WriteWholeFile(const QString &path, QByteArrayView bytes,
                       std::optional<QFileDevice::Permissions> mode)
{
    Result<PreparedWholeFile> file = PreparedWholeFile::Prepare(path, bytes, mode);
    if (!file)
        return file.Error();
    return file->Commit();
}

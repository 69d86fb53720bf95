// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/errortext.h"

#include <cerrno>
#include <cstring>

#include <QFileDevice>

#include <locale.h>
#include <string.h>

using namespace Qt::StringLiterals;

namespace {

// Finds Chinese wording for error codes, whichever form they arrive in. ErrorText looks an errno
// value up in Known, AlsaErrorText first turns the negative code positive, and FileErrorText
// recovers the code by comparing the file's error string with the system's text for each number up
// to this bound. An empty string from Known means there is no wording, and the callers then fall
// back to the bare number.
constexpr int HighestErrno = 200;

QString Known(int code)
{
    // On Linux some names share a value, such as EWOULDBLOCK with EAGAIN and EOPNOTSUPP with
    // ENOTSUP; adding the second name as a case would not compile.
    switch (code) {
    case EPERM:
    case EACCES:
        return u"没有权限"_s;
    case ENOENT:
        return u"没有这个文件或文件夹"_s;
    case EIO:
        return u"输入输出错误"_s;
    case ENXIO:
    case ENODEV:
        return u"没有这个设备"_s;
    case EBADF:
    case EBADFD:
        return u"文件已不可用"_s;
    case EAGAIN:
        return u"资源暂时不可用"_s;
    case ENOMEM:
        return u"内存不足"_s;
    case EBUSY:
        return u"设备正被别的程序占用"_s;
    case EEXIST:
        return u"文件已经存在"_s;
    case ENOTDIR:
        return u"路径中有一部分不是文件夹"_s;
    case EISDIR:
        return u"这是一个文件夹"_s;
    case EINVAL:
        return u"参数无效"_s;
    case ENFILE:
    case EMFILE:
        return u"打开的文件太多"_s;
    case EFBIG:
        return u"文件太大"_s;
    case ENOSPC:
        return u"磁盘已满"_s;
    case EROFS:
        return u"文件系统是只读的"_s;
    case EPIPE:
        return u"对方已关闭连接"_s;
    case ENAMETOOLONG:
        return u"文件名太长"_s;
    case ENOSYS:
    case ENOTSUP:
        return u"系统不支持这项操作"_s;
    case ELOOP:
        return u"符号链接层数太多"_s;
    case ESTRPIPE:
        return u"设备已挂起"_s;
    case ETIMEDOUT:
        return u"等待超时"_s;
    case EDQUOT:
        return u"超出磁盘配额"_s;
    case ENOMEDIUM:
        return u"设备中没有介质"_s;
    default:
        return QString();
    }
}

// glibc's texts in the C locale (as Qt reports them) and in the user's, both for one code.
bool IsTextOf(int code, const QString &text)
{
    // Created once and kept for the life of the process. If newlocale fails, only the comparison
    // in the current locale is left.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (cLocale && text == QString::fromLocal8Bit(strerror_l(code, cLocale)))
        return true;
    return text == QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString ErrorText(int code)
{
    const QString known = Known(code);
    return known.isEmpty() ? u"系统错误，错误码 %1"_s.arg(code) : known;
}

QString AlsaErrorText(long code)
{
    const int positive = int(-code);
    // snd_pcm_open's ENOENT is a device name that the configuration does not define.
    if (positive == ENOENT)
        return u"没有这个设备"_s;
    // A code of -16 becomes 16, EBUSY on Linux, and gets its wording; -500 lies above the bound
    // and is shown as the number ALSA gave, sign included.
    if (positive > 0 && positive <= HighestErrno && !Known(positive).isEmpty())
        return Known(positive);
    return u"音频系统错误，错误码 %1"_s.arg(code);
}

QString FileErrorText(const QFileDevice &file)
{
    const QString text = file.errorString();
    // Code 0 means success, so the search starts at 1. The lowest code whose text matches is
    // taken, even if Known has no wording for it.
    for (int code = 1; code <= HighestErrno; ++code) {
        if (IsTextOf(code, text))
            return ErrorText(code);
    }
    // Reached when the text belongs to no system code, as with messages Qt words itself; then only
    // the kind of failure can be told.
    switch (file.error()) {
    case QFileDevice::ReadError:
        return u"读取出错"_s;
    case QFileDevice::WriteError:
        return u"写入出错"_s;
    case QFileDevice::OpenError:
        return u"无法打开"_s;
    case QFileDevice::RenameError:
        return u"无法放到位"_s;
    case QFileDevice::ResizeError:
    case QFileDevice::PositionError:
        return u"无法定位或改变大小"_s;
    case QFileDevice::PermissionsError:
        return u"没有权限"_s;
    default:
        return u"文件操作失败"_s;
    }
}

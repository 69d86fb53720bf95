// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/wavwriter.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reader/errortext.h"

using namespace Qt::StringLiterals;

namespace {

// Decides whether a path may take a WAV, and writes one through a QSaveFile, whose temporary file
// replaces the target only on commit. Open writes a header with a data size of zero, Append adds
// little-endian samples and counts their bytes, and Finish goes back to write the header again
// with the final count. The calls must come in that order; when one fails, Error tells why.
void PutU32(QByteArray &out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutU16(QByteArray &out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

constexpr std::uint32_t HeaderBytes = 44;

// "RIFF", a size, "WAVE": what every WAV file begins with, whoever wrote it. Opened without
// waiting, so a FIFO put in the file's place since it was looked at cannot hold sp up.
bool HoldsWav(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat file = {};
    char start[12];
    // A file shorter than 12 bytes ends the test at the read, so start is compared only once it is
    // filled. The size in bytes 4 to 7 is not looked at.
    const bool wav = fstat(fd, &file) == 0 && S_ISREG(file.st_mode)
            && ::read(fd, start, sizeof start) == ssize_t(sizeof start)
            && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WAVE", 4) == 0;
    ::close(fd);
    return wav;
}

} // namespace

QString RefusedWavTarget(const QString &wavPath, const QString &articlePath, bool force)
{
    const QByteArray target = QFile::encodeName(wavPath);
    struct stat link = {};
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // existing and fails the stat below with ENOENT.
    if (lstat(target.constData(), &link) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return QString(); // a new file, or a path the writer will report as unwritable
    struct stat output = {};
    if (stat(target.constData(), &output) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return u"输出路径 %1 是一个指向不存在位置的符号链接，sp 不往那里写。"_s.arg(wavPath);
        if (error == EACCES)
            return u"没有权限查看输出路径 %1。"_s.arg(wavPath);
        return u"无法查看输出路径 %1（%2）。"_s.arg(wavPath, ErrorText(error));
    }
    struct stat article = {};
    // Device and inode together identify a file, so hard and symbolic links to the article are
    // recognised too; force does not lift this.
    if (stat(QFile::encodeName(articlePath).constData(), &article) == 0
        && article.st_dev == output.st_dev && article.st_ino == output.st_ino)
        return u"输出文件 %1 就是要朗读的文章本身，写入会毁掉文章。请换一个输出文件名。"_s.arg(
                wavPath);
    if (!S_ISREG(output.st_mode))
        return u"输出路径 %1 不是普通文件（而是文件夹、管道、设备等），sp 不往那里写。"_s.arg(
                wavPath);
    // An empty file holds nothing to lose and passes without force.
    if (!force && output.st_size > 0 && !HoldsWav(target))
        return u"%1 已经存在，而且不是 WAV 声音文件；为免丢掉它，sp 不覆盖。"
               "确实要用声音替换它，请加上 --force。"_s.arg(wavPath);
    return QString();
}

WavWriter::WavWriter(const QString &path, int sampleRate) : m_file(path), m_sampleRate(sampleRate)
{
}

bool WavWriter::Fail(const QString &what)
{
    m_error = u"无法写入声音文件 %1：%2"_s.arg(m_file.fileName(), what);
    // After this a later commit cannot replace the target, even if the caller goes on to Finish.
    m_file.cancelWriting();
    return false;
}

bool WavWriter::Open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return Fail(FileErrorText(m_file));
    return WriteHeader();
}

bool WavWriter::WriteHeader()
{
    QByteArray header;
    header.append("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 1000 samples are 2000 data bytes, giving 36 +
    // 2000 = 2036.
    PutU32(header, HeaderBytes - 8 + m_dataBytes);
    header.append("WAVEfmt ", 8);
    PutU32(header, 16); // size of the fmt chunk
    PutU16(header, 1); // PCM
    PutU16(header, 1); // mono
    PutU32(header, std::uint32_t(m_sampleRate));
    PutU32(header, std::uint32_t(m_sampleRate) * 2); // bytes per second
    PutU16(header, 2); // bytes per frame
    PutU16(header, 16); // bits per sample
    header.append("data", 4);
    PutU32(header, m_dataBytes);
    if (m_file.write(header) != header.size())
        return Fail(FileErrorText(m_file));
    return true;
}

bool WavWriter::Append(std::span<const std::int16_t> samples)
{
    const auto bytes = qint64(samples.size_bytes());
    // Summed in 64 bits, as a 32-bit sum could wrap; the limit also keeps the header's 32-bit
    // sizes from overflowing.
    if (std::uint64_t(m_dataBytes) + std::uint64_t(bytes) + HeaderBytes
        > std::numeric_limits<std::uint32_t>::max())
        return Fail(u"声音太长，超出 WAV 文件的大小上限"_s);
    QByteArray little(bytes, Qt::Uninitialized);
    qToLittleEndian<std::int16_t>(samples.data(), qsizetype(samples.size()), little.data());
    if (m_file.write(little) != bytes)
        return Fail(FileErrorText(m_file));
    m_dataBytes += std::uint32_t(bytes);
    return true;
}

bool WavWriter::Finish()
{
    // Each header is 44 bytes long, so the second covers the first exactly and leaves the samples
    // alone.
    if (!m_file.seek(0) || !WriteHeader())
        return Fail(FileErrorText(m_file));
    if (!m_file.commit()) {
        m_error = u"无法写入声音文件 %1：%2"_s.arg(m_file.fileName(), FileErrorText(m_file));
        return false;
    }
    return true;
}

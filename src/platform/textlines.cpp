// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/textlines.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "platform/errors.h"
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#  include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";

// Decodes strict UTF-8 into the text and notes where each line lies, in one pass: the text holds no
// more UTF-16 units than the input has bytes, so it is sized once. False on invalid UTF-8 (overlong
// forms, surrogates, beyond U+10FFFF, a cut-off sequence), which is refused, never replaced.
bool DecodeLines(QByteArrayView bytes, QString &text, std::vector<QStringView> &lines)
{
    text.resize(bytes.size());
    char16_t *const out = reinterpret_cast<char16_t *>(text.data());
    char16_t *o = out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    const char16_t *lineStart = o;
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
#ifdef __SSE2__
            if (end - p >= 16) {
                // Sixteen bytes widened at once, of which those before the first control character
                // or non-ASCII byte count; the output never runs ahead of the input, so there is
                // room.
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const auto stop =
                        unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(chunk, _mm_set1_epi8(14))));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(chunk, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8),
                                 _mm_unpackhi_epi8(chunk, zero));
                const int ascii = stop ? std::countr_zero(stop) : 16;
                if (ascii > 0) {
                    p += ascii;
                    o += ascii;
                    continue;
                }
            }
#endif
            if (c == '\n' || c == '\r') {
                lines.emplace_back(lineStart, o - lineStart);
                p += (c == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
                lineStart = o;
                continue;
            }
            *o++ = char16_t(c);
            ++p;
        } else if (c < 0xE0) {
            if (c < 0xC2 || end - p < 2 || !continuation(p[1]))
                return false;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2])
                || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
                return false;
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            if (c > 0xF4 || end - p < 4 || !continuation(p[1]) || !continuation(p[2])
                || !continuation(p[3]) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
                return false;
            const char32_t code = (((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6)
                                   | (p[3] & 0x3F))
                    - 0x10000;
            *o++ = char16_t(0xD800 + (code >> 10));
            *o++ = char16_t(0xDC00 + (code & 0x3FF));
            p += 4;
        }
    }
    if (lineStart < o)
        lines.emplace_back(lineStart, o - lineStart);
    // Shrinking keeps the text where it is, so the lines noted stay valid.
    text.truncate(o - out);
    return true;
}

size_t CountLineFeeds(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    size_t count = 0;
#ifdef __SSE2__
    // Byte counters of 16 lanes, summed before any of them can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + size_t(std::count(p, end, '\n'));
}

} // namespace

QStringView TextLines::At(qsizetype i) const
{
    if (i < 0 || i >= Count())
        throw IndexError(u"列表索引越界（%1）。"_s.arg(i));
    return m_lines[size_t(i)];
}

void TextLines::Append(const QString &line)
{
    m_blocks.push_back(line);
    m_lines.emplace_back(m_blocks.back());
}

void TextLines::Append(const QStringList &lines)
{
    // One block for them all: a string for each of a large index's lines would cost more than the
    // text it holds.
    qsizetype units = 0;
    for (const QString &line : lines)
        units += line.size();
    QString block;
    block.reserve(units);
    for (const QString &line : lines)
        block.append(line);
    const QString &kept = m_blocks.emplace_back(std::move(block));
    qsizetype at = 0;
    for (const QString &line : lines) {
        m_lines.emplace_back(kept.constData() + at, line.size());
        at += line.size();
    }
}

QStringList TextLines::ToStringList() const
{
    QStringList list;
    list.reserve(Count());
    for (QStringView line : m_lines)
        list.append(line.toString());
    return list;
}

Result<TextLines> TextLines::Decoded(const QByteArray &bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith(QByteArrayView(Bom, 3)))
        body = body.sliced(3);

    TextLines result;
    if (body.isEmpty())
        return result;
    // Only the file's first mark is the file's: a second one is the first line's text.
    result.m_blocks.emplace_back();
    // Sized once: growing a list of millions of lines step by step costs as much as the decode.
    result.m_lines.reserve(CountLineFeeds(body) + 1);
    if (!DecodeLines(body, result.m_blocks.back(), result.m_lines)) {
        // The lines noted before the failure are those above it.
        const qsizetype line = qsizetype(result.m_lines.size()) + 1;
        return Failure(
                u"文件内容的第 %1 行不是有效的 UTF-8 编码文本。"_s.arg(QString::number(line)),
                FailureKind::Encoding, line);
    }
    return result;
}

TextLines TextLines::Decode(const QByteArray &bytes)
{
    return Decoded(bytes).ValueOrRaise();
}

QByteArray TextLines::Encode() const
{
    qsizetype units = 0;
    for (QStringView line : m_lines)
        units += line.size() + 2;

    QByteArray bytes;
    bytes.resize(3 + units * 3);
    char *out = bytes.data();
    out = std::copy_n(Bom, 3, out);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (QStringView line : m_lines) {
        out = encoder.appendToBuffer(out, line);
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

bool IsRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

namespace {

// What stands under a name that should be a text file, for the message that refuses it.
QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return u"一个文件夹"_s;
    if (S_ISFIFO(mode))
        return u"一个命名管道"_s;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return u"一个设备"_s;
    if (S_ISSOCK(mode))
        return u"一个套接字"_s;
    return u"一个特殊文件"_s;
}

Failure NonRegular(const QString &path, mode_t mode)
{
    return Failure(
            u"无法读取文件“%1”：它是%2，不是普通文件。程序不会读取或改写它；请把它移走。"_s.arg(
                    path, KindOf(mode)),
            FailureKind::File);
}

// Opens the text file for reading, and only a regular file: a pipe would stop the read for good
// and a device never ends. The name is looked at before it is opened (opening a device may already
// act on it) and the open file again after, in case the name changed in between. Gives the
// descriptor, and the open file's status in `opened`.
Result<int> OpenRegularFile(const QString &path, struct stat &opened)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before
    {
    };
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode))
        return NonRegular(path, before.st_mode);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return NonRegular(path, opened.st_mode);
    }
    if (fd < 0)
        return Failure(
                u"无法打开文件“%1”：%2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                FailureKind::File);
    return fd;
}

// One read, taken again when a signal broke it off.
ssize_t ReadPiece(int fd, char *into, size_t size)
{
    ssize_t got = 0;
    do
        got = ::read(fd, into, size);
    while (got < 0 && errno == EINTR);
    return got;
}

Failure ReadFailure(const QString &path)
{
    return Failure(
            u"无法读取文件“%1”：%2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))),
            FailureKind::File);
}

} // namespace

Result<QByteArray> ReadTextBytes(const QString &path, qsizetype spare)
{
    struct stat opened
    {
    };
    const Result<int> file = OpenRegularFile(path, opened);
    if (!file)
        return file.Error();
    const int fd = *file;
    // Read straight into one buffer sized by the file: a copy of a large index costs as much as
    // the read; a file that grows meanwhile is read to its end all the same.
    QByteArray bytes;
    bytes.reserve(qsizetype(opened.st_size) + spare);
    bytes.resize(qsizetype(opened.st_size));
    qsizetype filled = 0;
    char more[65536];
    for (;;) {
        const bool inPlace = filled < bytes.size();
        const ssize_t got = inPlace
                ? ReadPiece(fd, bytes.data() + filled, size_t(bytes.size() - filled))
                : ReadPiece(fd, more, sizeof more);
        if (got < 0) {
            const Failure failure = ReadFailure(path);
            ::close(fd);
            return failure;
        }
        if (got == 0)
            break;
        if (inPlace) {
            filled += got;
        } else {
            bytes.append(more, got);
            filled = bytes.size();
        }
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

Result<QByteArray> ReadTextBytesUpTo(const QString &path, qsizetype limit)
{
    struct stat opened
    {
    };
    const Result<int> file = OpenRegularFile(path, opened);
    if (!file)
        return file.Error();
    const int fd = *file;
    QByteArray bytes(qMin(qsizetype(opened.st_size), limit), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ReadPiece(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            const Failure failure = ReadFailure(path);
            ::close(fd);
            return failure;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

Result<bool> TextFileHolds(const QString &path, QByteArrayView bytes)
{
    struct stat opened
    {
    };
    const Result<int> file = OpenRegularFile(path, opened);
    if (!file)
        return file.Error();
    const int fd = *file;
    if (qsizetype(opened.st_size) != bytes.size()) {
        ::close(fd);
        return false;
    }
    // Pieces small enough to stay in the cache and to need no fresh memory of the system.
    constexpr size_t Piece = 1 << 20;
    const std::unique_ptr<char[]> piece(new char[Piece]);
    qsizetype compared = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = ReadPiece(fd, piece.get(), Piece);
        if (got < 0) {
            const Failure failure = ReadFailure(path);
            ::close(fd);
            return failure;
        }
        if (got == 0)
            break;
        if (got > bytes.size() - compared
            || std::memcmp(piece.get(), bytes.data() + compared, size_t(got)) != 0) {
            same = false;
            break;
        }
        compared += got;
    }
    ::close(fd);
    return same && compared == bytes.size();
}

void ForgetCachedText(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

Result<TextLines> DecodeTextFile(const QString &path, const QByteArray &bytes)
{
    Result<TextLines> lines = TextLines::Decoded(bytes);
    if (!lines) {
        const qsizetype line = lines.Error().Line();
        return Failure(u"文件“%1”第 %2 行不是有效的 UTF-8 编码文本，已保持原样。"_s.arg(
                               path, QString::number(line)),
                       FailureKind::Encoding, line);
    }
    return lines;
}

Result<TextLines> ReadTextFile(const QString &path)
{
    Result<QByteArray> bytes = ReadTextBytes(path);
    if (!bytes)
        return bytes.Error();
    return DecodeTextFile(path, *bytes);
}

bool IsEncodedForm(QByteArrayView bytes, qsizetype lineCount)
{
    // Each line break of the decode is CR LF, CR or LF, and the last line may lack one: with as
    // many CRs and LFs as lines and CR LF at the end, every break is a CR LF and every line has
    // one.
    if (!bytes.startsWith(QByteArrayView(Bom, 3)))
        return false;
    const QByteArrayView body = bytes.sliced(3);
    if (body.isEmpty())
        return lineCount == 0;
    return body.endsWith("\r\n") && CountLineFeeds(body) == size_t(lineCount)
            && size_t(std::count(body.begin(), body.end(), '\r')) == size_t(lineCount);
}

Outcome WriteTextFile(const QString &path, const TextLines &lines,
                      std::optional<QFileDevice::Permissions> permissions)
{
    return WriteWholeFile(path, lines.Encode(), permissions);
}

TextLines LoadTextFile(const QString &path)
{
    return ReadTextFile(path).ValueOrRaise();
}

void SaveTextFile(const QString &path, const TextLines &lines,
                  std::optional<QFileDevice::Permissions> permissions)
{
    WriteTextFile(path, lines, permissions).OrRaise();
}

PreparedTextFile::PreparedTextFile(const QString &path, std::span<const QByteArrayView> pieces)
    : m_file(PreparedWholeFile::Prepare(path, pieces).ValueOrRaise())
{
}

// Dropping the unsaved copy removes the temporary file: the file itself was never touched.
PreparedTextFile::~PreparedTextFile() = default;

void PreparedTextFile::Commit()
{
    m_file->Commit().OrRaise();
}

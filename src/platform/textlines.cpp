#include "platform/textlines.h"

#include <algorithm>
#include <bit>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/errors.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";

// fromUtf8 is the fast decoder but turns bad bytes into U+FFFD silently; only text that holds U+FFFD
// (rare, and legal when encoded properly) is checked again by the strict decoder.
bool IsStrictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

// The first CR or LF at or after p, or end; notes a U+FFFD passed on the way. Eight code units a
// step: most lines are long runs of text without either.
const char16_t* NextBreak(const char16_t* p, const char16_t* end, bool& sawReplacement)
{
    const auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    const __m128i replacement = _mm_set1_epi16(short(0xFFFD));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf));
        const int mask = _mm_movemask_epi8(_mm_or_si128(breaks, _mm_cmpeq_epi16(units, replacement)));
        if (mask == 0)
            continue;
        for (const char16_t* q = p + std::countr_zero(unsigned(mask)) / 2; q < p + 8; ++q) {
            if (isBreak(*q))
                return q;
            sawReplacement |= (*q == u'\uFFFD');
        }
    }
#endif
    for (; p < end; ++p) {
        if (isBreak(*p))
            return p;
        sawReplacement |= (*p == u'\uFFFD');
    }
    return end;
}

size_t CountLineFeeds(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    size_t count = 0;
#ifdef __SSE2__
    // Byte counters of 16 lanes, summed before any of them can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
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

QString TextLines::Shared(qsizetype i) const
{
    const QStringView line = At(i);
    return QString::fromRawData(line.data(), line.size());
}

void TextLines::Append(const QString& line)
{
    m_blocks.push_back(line);
    m_lines.emplace_back(m_blocks.back());
}

void TextLines::Append(const QStringList& lines)
{
    for (const QString& line : lines)
        Append(line);
}

QStringList TextLines::ToStringList() const
{
    QStringList list;
    list.reserve(Count());
    for (QStringView line : m_lines)
        list.append(line.toString());
    return list;
}

TextLines TextLines::Decode(const QByteArray& bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith(QByteArrayView(Bom, 3)))
        body = body.sliced(3);

    TextLines result;
    if (body.isEmpty())
        return result;
    result.m_blocks.push_back(QString::fromUtf8(body));
    // fromUtf8 drops a mark at the start too, but only the file's first mark is the file's: a second
    // one is the first line's text and must survive a read and a write.
    if (body.startsWith(QByteArrayView(Bom, 3)))
        result.m_blocks.back().prepend(QChar(0xFEFF));
    const QString& text = result.m_blocks.back();

    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    const char16_t* lineStart = begin;
    // Sized once: growing a list of millions of lines step by step costs as much as the decode.
    result.m_lines.reserve(CountLineFeeds(body) + 1);
    bool sawReplacement = false;
    for (const char16_t* p = NextBreak(begin, end, sawReplacement); p < end;
         p = NextBreak(p, end, sawReplacement)) {
        result.m_lines.emplace_back(lineStart, p - lineStart);
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        lineStart = ++p;
    }
    if (lineStart < end)
        result.m_lines.emplace_back(lineStart, end - lineStart);

    if (sawReplacement && !IsStrictUtf8(body))
        throw EncodingError(u"文件内容不是有效的 UTF-8 编码文本。"_s);
    return result;
}

QByteArray TextLines::Encode() const
{
    qsizetype units = 0;
    for (QStringView line : m_lines)
        units += line.size() + 2;

    QByteArray bytes;
    bytes.resize(3 + units * 3);
    char* out = bytes.data();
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

bool IsRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

TextLines LoadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"无法打开文件“%1”：%2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(u"无法读取文件“%1”：%2"_s.arg(path, file.errorString()));
    try {
        return TextLines::Decode(bytes);
    } catch (const EncodingError&) {
        throw EncodingError(u"文件“%1”不是有效的 UTF-8 编码文本，已保持原样。"_s.arg(path));
    }
}

namespace {

// Why a file could not be written, in words the user can act on; the system's own text only when
// the cause is none of the usual ones.
QString WriteFailureReason(const QString& path, qsizetype size, const QString& systemReason)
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

} // namespace

void SaveTextFile(const QString& path, const TextLines& lines,
    std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    const QByteArray bytes = lines.Encode();
    const bool existed = IsRegularFile(path);
    const auto fail = [&](const QString& systemReason) {
        // Leaving the function drops the temporary copy: the file itself was never touched.
        throw FileError(u"无法写入文件“%1”：%2。%3"_s.arg(path,
            WriteFailureReason(path, bytes.size(), systemReason),
            existed ? u"文件原有的内容保持不变。"_s : QString()));
    };
    if (QFileInfo(path).isDir())
        fail(QString());
    // Unbuffered, so a failed write shows here: a buffered write that fails when commit() flushes it
    // is not reported, and the empty copy would take the file's place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    if (permissions && !file.setPermissions(*permissions))
        fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

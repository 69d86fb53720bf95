#include "platform/textlines.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/errors.h"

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
    const QString& text = result.m_blocks.back();

    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    const char16_t* lineStart = begin;
    bool sawReplacement = false;
    for (const char16_t* p = begin; p < end; ++p) {
        const char16_t c = *p;
        if (c > u'\r') {
            sawReplacement |= (c == u'\uFFFD');
            continue;
        }
        if (c != u'\n' && c != u'\r')
            continue;
        result.m_lines.emplace_back(lineStart, p - lineStart);
        if (c == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        lineStart = p + 1;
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

void SaveTextFile(const QString& path, const TextLines& lines,
    std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    const auto fail = [&](const QString& reason) {
        throw FileError(u"无法写入文件“%1”：%2"_s.arg(path, reason));
    };
    if (QFileInfo(path).isDir())
        fail(u"同名的文件夹占据了这个位置"_s);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (permissions && !file.setPermissions(*permissions))
        fail(file.errorString());
    const QByteArray bytes = lines.Encode();
    if (file.write(bytes) != bytes.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlepictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/errors.h"
#include "platform/files.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// The suffix a picture of this type is stored with; empty for a type that is not kept as a file.
QString SuffixOf(QByteArrayView mimeType)
{
    static const QList<std::pair<QByteArray, QString>> suffixes{
        { "image/png", u"png"_s },   { "image/jpeg", u"jpg"_s },    { "image/jpg", u"jpg"_s },
        { "image/gif", u"gif"_s },   { "image/webp", u"webp"_s },   { "image/bmp", u"bmp"_s },
        { "image/avif", u"avif"_s }, { "image/svg+xml", u"svg"_s }, { "image/x-icon", u"ico"_s },
    };
    const QByteArray type = mimeType.toByteArray().toLower();
    for (const auto &[name, suffix] : suffixes) {
        if (type == name)
            return suffix;
    }
    return QString();
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The picture a data address holds, with its suffix; empty when it holds none to keep as a file.
std::pair<QByteArray, QString> InlinePicture(QByteArrayView value)
{
    const QByteArrayView trimmed = value.trimmed();
    if (!trimmed.startsWith("data:") && !trimmed.startsWith("DATA:"))
        return {};
    const qsizetype comma = trimmed.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArrayView header = trimmed.sliced(5, comma - 5);
    if (!header.endsWith(";base64") && !header.endsWith(";BASE64"))
        return {};
    const qsizetype semicolon = header.indexOf(';');
    const QString suffix = SuffixOf(header.first(semicolon));
    if (suffix.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.sliced(comma + 1).toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    return { decoded.decoded, suffix };
}

} // namespace

QString StorePicture(const QByteArray &bytes, const QString &suffix)
{
    const QString folder = QDir::currentPath() + u'/' + PicturesFolderName();
    const QString name =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            + u'.' + suffix;
    const QString path = folder + u'/' + name;
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        throw WriteError(u"图片文件夹里的“%1”不是普通文件，图片无法存入。"_s.arg(name));
    if (existing.exists()) {
        QFile file(path);
        if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly)
            && file.readAll() == bytes)
            return name;
    }
    if (!QDir().mkpath(folder))
        throw WriteError(u"无法建立图片文件夹“%1”。"_s.arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw WriteError(u"无法把图片存为“%1”（%2）。"_s.arg(path, file.errorString()));
    SyncFolder(folder);
    return name;
}

QByteArray StoreInlinePictures(const QByteArray &html)
{
    QByteArray result;
    qsizetype copied = 0;
    qsizetype at = 0;
    const qsizetype size = html.size();
    while ((at = html.indexOf('<', at)) >= 0) {
        ++at;
        if (at + 3 > size
            || QByteArrayView(html).sliced(at, 3).compare("img", Qt::CaseInsensitive) != 0
            || (at + 3 < size && !IsSpace(html.at(at + 3)) && html.at(at + 3) != '/'
                && html.at(at + 3) != '>'))
            continue;
        // The attributes of the tag, as the HTML parser reads them.
        qsizetype i = at + 3;
        while (i < size && html.at(i) != '>') {
            if (IsSpace(html.at(i)) || html.at(i) == '/') {
                ++i;
                continue;
            }
            const qsizetype nameStart = i;
            while (i < size && !IsSpace(html.at(i)) && html.at(i) != '=' && html.at(i) != '>'
                   && html.at(i) != '/')
                ++i;
            const QByteArrayView name = QByteArrayView(html).sliced(nameStart, i - nameStart);
            while (i < size && IsSpace(html.at(i)))
                ++i;
            if (i >= size || html.at(i) != '=')
                continue;
            ++i;
            while (i < size && IsSpace(html.at(i)))
                ++i;
            if (i >= size)
                break;
            qsizetype valueStart = i;
            qsizetype valueEnd = i;
            if (html.at(i) == '"' || html.at(i) == '\'') {
                const char quote = html.at(i);
                valueStart = i + 1;
                valueEnd = html.indexOf(quote, valueStart);
                if (valueEnd < 0)
                    valueEnd = size;
                i = qMin(size, valueEnd + 1);
            } else {
                while (i < size && !IsSpace(html.at(i)) && html.at(i) != '>')
                    ++i;
                valueEnd = i;
            }
            if (name.compare("src", Qt::CaseInsensitive) != 0)
                continue;
            const auto [picture, suffix] =
                    InlinePicture(QByteArrayView(html).sliced(valueStart, valueEnd - valueStart));
            if (picture.isEmpty())
                continue;
            const QString stored = StorePicture(picture, suffix);
            result += QByteArrayView(html).sliced(copied, valueStart - copied);
            result += (u"../"_s + PicturesFolderName() + u'/' + stored).toUtf8();
            copied = valueEnd;
        }
        at = i;
    }
    if (copied == 0)
        return html;
    result += QByteArrayView(html).sliced(copied);
    return result;
}

void StorePicturesOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"无法读取“%1”（%2）。"_s.arg(path, file.errorString()));
    const QByteArray html = file.readAll();
    file.close();
    const QByteArray stored = StoreInlinePictures(html);
    if (stored == html)
        return;
    QSaveFile rewritten(path);
    if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(stored) != stored.size()
        || !rewritten.commit())
        throw WriteError(u"无法改写“%1”（%2）。"_s.arg(path, rewritten.errorString()));
}

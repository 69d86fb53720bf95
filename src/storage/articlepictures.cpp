// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlepictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/picturesources.h"
#include "platform/picturetypes.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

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
    const QString suffix = PictureSuffix(header.first(semicolon));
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
    ForEachPictureSource(html, [&](const PictureSource &source) {
        const auto [picture, suffix] = InlinePicture(QByteArrayView(html).sliced(
                source.valueStart, source.valueEnd - source.valueStart));
        if (picture.isEmpty())
            return;
        const QString stored = StorePicture(picture, suffix);
        result += QByteArrayView(html).sliced(copied, source.valueStart - copied);
        result += (u"../"_s + PicturesFolderName() + u'/' + stored).toUtf8();
        copied = source.valueEnd;
    });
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

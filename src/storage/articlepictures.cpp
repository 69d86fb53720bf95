// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlepictures.h"

#include <optional>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/wholefile.h"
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
    // The search for the comma cannot stop before index 5, since the text starts with the five
    // characters of "data:". For "data:image/png;base64,iVBO" the comma is at 21, so the header is
    // the 16 characters "image/png;base64".
    const QByteArrayView header = trimmed.sliced(5, comma - 5);
    if (!header.endsWith(";base64") && !header.endsWith(";BASE64"))
        return {};
    // The header ends with ";base64", so a semicolon is always found; cutting at the first one
    // also drops parameters between the type and the encoding.
    const qsizetype semicolon = header.indexOf(';');
    const QString suffix = PictureSuffix(header.first(semicolon));
    if (suffix.isEmpty())
        return {};
    // A payload with a character outside base64 is refused rather than decoded in part, so the
    // address stays inline as it was.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.sliced(comma + 1).toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    return { decoded.decoded, suffix };
}

} // namespace

Result<QString> StorePicture(const QByteArray &bytes, const QString &suffix)
{
    const QString folder = QDir::currentPath() + u'/' + PicturesFolderName();
    const QString name =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            + u'.' + suffix;
    const QString path = folder + u'/' + name;
    const QFileInfo existing(path);
    // The link test comes first because exists() follows links: one whose target is gone would
    // count as no file at all.
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        return Failure(u"图片文件夹里的“%1”不是普通文件，图片无法存入。"_s.arg(name),
                       FailureKind::Write);
    // The size is compared first, to spare reading a file that cannot match. One that differs or
    // cannot be opened falls through and is written anew.
    if (existing.exists()) {
        QFile file(path);
        if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly)
            && file.readAll() == bytes)
            return name;
    }
    if (!QDir().mkpath(folder))
        return Failure(u"无法建立图片文件夹“%1”。"_s.arg(folder), FailureKind::Write);
    if (Outcome written = WriteWholeFile(path, bytes); !written)
        return written.Error();
    return name;
}

Result<QByteArray> StoreInlinePictures(const QByteArray &html)
{
    QByteArray result;
    qsizetype copied = 0;
    std::optional<Failure> failure;
    // `copied` is where the untouched HTML goes on after the last replaced value. With a value at
    // 10 to 50, bytes 0 to 9 are copied, the new path is added, and copying resumes at 50.
    ForEachPictureSource(html, [&](const PictureSource &source) {
        // The callback has no way to end the walk, so after a failure the remaining sources are
        // passed over.
        if (failure)
            return;
        const auto [picture, suffix] = InlinePicture(QByteArrayView(html).sliced(
                source.valueStart, source.valueEnd - source.valueStart));
        if (picture.isEmpty())
            return;
        const Result<QString> stored = StorePicture(picture, suffix);
        if (!stored) {
            failure = stored.Error();
            return;
        }
        result += QByteArrayView(html).sliced(copied, source.valueStart - copied);
        result += (u"../"_s + PicturesFolderName() + u'/' + *stored).toUtf8();
        copied = source.valueEnd;
    });
    // Pictures stored before the failure stay in the folder; a later try finds them by their
    // content.
    if (failure)
        return *failure;
    // A replaced value ends past 0, so 0 means that nothing was replaced.
    if (copied == 0)
        return html;
    result += QByteArrayView(html).sliced(copied);
    return result;
}

Outcome StorePicturesOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(u"无法读取“%1”（%2）。"_s.arg(path, file.errorString()), FailureKind::File);
    const QByteArray html = file.readAll();
    file.close();
    const Result<QByteArray> stored = StoreInlinePictures(html);
    if (!stored)
        return stored.Error();
    if (*stored == html)
        return {};
    return WriteWholeFile(path, *stored);
}

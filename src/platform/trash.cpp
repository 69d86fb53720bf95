// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <unistd.h>

#include "platform/files.h"
#include "platform/textlines.h"

using namespace Qt::StringLiterals;

namespace {

// Information files are a few lines; anything much larger is no information file.
constexpr qint64 MaxInfoBytes = 64 * 1024;

// The trashes a file of this folder may have gone to: the one in the user's data folder, and those
// at the top of the folder's own disk.
QStringList TrashesFor(const QString &folder)
{
    QStringList trashes;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        trashes.append(dataHome + u"/Trash"_s);
    const QStorageInfo storage(folder);
    if (storage.isValid()) {
        QString top = storage.rootPath();
        if (!top.endsWith(u'/'))
            top += u'/';
        const QString user = QString::number(::getuid());
        trashes.append(top + u".Trash/"_s + user);
        trashes.append(top + u".Trash-"_s + user);
    }
    trashes.removeDuplicates();
    return trashes;
}

// The original path an information file names, made absolute against the top of the trash's disk
// when it is relative.
std::optional<QString> OriginalPath(const QString &infoPath, const QString &trash)
{
    QFile info(infoPath);
    if (!IsPlainFile(infoPath) || info.size() > MaxInfoBytes || !info.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = info.readAll().split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return std::nullopt;
    for (const QByteArray &line : lines) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("Path="))
            continue;
        const QString path = QUrl::fromPercentEncoding(text.mid(5));
        if (path.startsWith(u'/'))
            return QDir::cleanPath(path);
        const QString top = QStorageInfo(trash).rootPath();
        return QDir::cleanPath(top + u'/' + path);
    }
    return std::nullopt;
}

} // namespace

void TakeOutOfTrash(const QString &path)
{
    const QFileInfo article(path);
    if (!IsPlainFile(path))
        return;
    const QString original = QDir::cleanPath(article.absoluteFilePath());
    const QString stem = article.completeBaseName();
    std::optional<Result<QByteArray>> bytes;
    for (const QString &trash : TrashesFor(article.absolutePath())) {
        const QDir info(trash + u"/info"_s);
        for (const QString &name : info.entryList({ u"*.trashinfo"_s }, QDir::Files | QDir::Hidden,
                                                  QDir::Name | QDir::Reversed)) {
            // Every trash names its entry after the file, with at most a mark to set it apart:
            // the others are passed over without reading them.
            if (!name.startsWith(stem) || OriginalPath(info.filePath(name), trash) != original)
                continue;
            const QString kept = trash + u"/files/"_s + name.chopped(10);
            if (!IsPlainFile(kept))
                continue;
            // The article is read once, and only when an entry may be it.
            if (!bytes)
                bytes = ReadTextBytes(path);
            if (!*bytes)
                return;
            const Result<bool> same = TextFileHolds(kept, **bytes);
            if (!same.Ok() || !*same)
                continue;
            // The file first: an information file left alone names nothing, a file left alone
            // would lie in the trash with no way back.
            if (!QFile::remove(kept))
                return;
            SyncFolder(trash + u"/files"_s);
            QFile::remove(info.filePath(name));
            SyncFolder(info.path());
            return;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/activitylog.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "storage/storednames.h"

using namespace Qt::StringLiterals;

QString ArticlesFolder;
QString PicturesFolder;
QString FilesFolder;
QString LogBaseName;
std::unique_ptr<TextLines> ActivityLog;

void SetWorkingNames()
{
    ArticlesFolder = ArticlesFolderName();
    PicturesFolder = PicturesFolderName();
    FilesFolder = FilesFolderName();
    LogBaseName = LogFileBaseName();
}

QString LogFileName()
{
    // Needs SetWorkingNames first: with LogBaseName still empty the name would be just ".txt".
    return LogBaseName + u".txt"_s;
}

Outcome LoadActivityLog()
{
    ActivityLog = std::make_unique<TextLines>();
    if (!IsRegularFile(LogFileName()))
        return WriteTextFile(LogFileName(), *ActivityLog);
    Result<TextLines> lines = ReadTextFile(LogFileName());
    if (!lines)
        return lines.Error();
    *ActivityLog = std::move(lines).Value();
    return {};
}

Outcome EnsureFolder(const QString &name, const QString &lineWhenExists,
                     const QString &lineWhenMissing)
{
    if (::access(QFile::encodeName(name).constData(), F_OK) == 0) {
        ActivityLog->Append(lineWhenExists);
        return {};
    }
    if (!QDir().mkdir(name))
        return Failure(u"无法创建文件夹“%1”，请检查工作目录“%2”的权限和剩余空间。"_s.arg(
                               name, QDir::currentPath()),
                       FailureKind::Write);
    ActivityLog->Append(lineWhenMissing);
    return {};
}

Outcome SaveActivityLog()
{
    return WriteTextFile(LogFileName(), *ActivityLog);
}

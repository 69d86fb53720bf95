// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/storednames.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString ArticlesFolderName()
{
    return u"文章"_s;
}

QString PicturesFolderName()
{
    return u"图片"_s;
}

QString FilesFolderName()
{
    return u"文件"_s;
}

QString LogFileBaseName()
{
    return u"日志"_s;
}

QString ArticleIndexFileName()
{
    return u"内容.txt"_s;
}

QString AccountFileName()
{
    return u"账号.txt"_s;
}

QString ArticleFileTitle(const QString &title)
{
    constexpr qsizetype MaxFileTitleLength = 1000;
    // Works on views of the title; only the final result is copied into a string.
    const auto chopBlanks = [](QStringView text) {
        while (!text.isEmpty() && text.back().unicode() <= 0x20)
            text.chop(1);
        return text;
    };
    // Blanks again after the cut, so that the file title of a file title is itself.
    return chopBlanks(chopBlanks(title).left(MaxFileTitleLength)).toString();
}

// An empty title, or one of blanks alone, gives ".html".
QString ArticleFileName(const QString &title)
{
    return ArticleFileTitle(title) + u".html"_s;
}

QString ArticleFilePath(const QString &fileName)
{
    return QDir::currentPath() + u'/' + ArticlesFolderName() + u'/' + fileName;
}

// Titles that differ only in trailing blanks lead to the same path.
QString ArticlePathOf(const QString &title)
{
    return ArticleFilePath(ArticleFileName(title));
}

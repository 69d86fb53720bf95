// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articletitle.h"

#include <QFile>
#include <QFileInfo>

#include "platform/files.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

bool HoldsSeparator(const QString &title)
{
    return title.contains(u'/') || title.contains(u'\\');
}

namespace {

// Characters that are not seen but change how a title reads: two different titles would look the
// same in the list, or one would show its letters in another order.
bool IsDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E
            || c == 0x200F || c == 0x061C;
}

bool IsZeroWidth(char16_t c)
{
    return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

QString CodeOf(QChar c)
{
    return QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
}

// The most bytes of a file name in "文章", less room for a "（99）" that a taken title gets.
qsizetype FittingBytes()
{
    return qsizetype(MaxFileNameBytes(QFileInfo(ArticlePathOf(u"x"_s)).absolutePath()))
            - qsizetype(sizeof(".html") - 1) - 16;
}

} // namespace

QString TitleProblem(const QString &title)
{
    // Its file would be the hidden ".html", and its panel would name no article.
    if (title.isEmpty())
        return u"标题不能是空的：请写上标题再发表。"_s;
    if (HoldsSeparator(title))
        return u"标题不能含有“/”或“\\”：它们会让文章存到文章文件夹以外。"_s;
    for (QChar c : title) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return u"标题不能含有换行：标题只占文章索引的一行，请把它改成一行。"_s;
        if (c.category() == QChar::Other_Control)
            return u"标题含有看不见的控制字符（U+%1），请删去它再发表。"_s.arg(CodeOf(c));
        if (IsDirectionControl(c.unicode()))
            return u"标题含有看不见的文字方向控制字符（U+%1）：它会打乱标题的显示顺序，让不同的标题看起来一样。请删去它再发表。"_s
                    .arg(CodeOf(c));
        if (IsZeroWidth(c.unicode()))
            return u"标题含有看不见的零宽字符（U+%1）：它会让不同的标题看起来一样。请删去它再发表。"_s
                    .arg(CodeOf(c));
    }
    if (!title.isValidUtf16())
        return u"标题含有无效的字符，请删去它再发表。"_s;
    // An article's file is named by its title less the trailing blanks: such a title would open
    // another article's file, or none.
    if (title.trimmed().isEmpty())
        return u"标题不能只有空格：这样的文章在列表里看不出是哪一篇。请写上标题。"_s;
    if (title.back().unicode() <= 0x20)
        return u"标题的末尾不能是空格：文章列表读回标题时会去掉末尾的空格，这篇文章就再也打不开了。请删去末尾的空格。"_s;
    // A full-width blank or another blank of its kind is kept, but not seen: "春" and "春　" would
    // be two articles that look the same.
    if (title.back().isSpace())
        return u"标题的末尾不能是全角空格或其他空白（U+%1）：看不见的空白会让不同的标题看起来一样。请删去末尾的空白。"_s
                .arg(CodeOf(title.back()));
    const QString path = ArticlePathOf(title);
    const qsizetype bytes = QFile::encodeName(QFileInfo(path).fileName()).size();
    const long most = MaxFileNameBytes(QFileInfo(path).absolutePath());
    if (bytes > most)
        return u"标题太长：文件名“标题.html”共 %1 字节，文件系统最多允许 %2 字节（一个汉字占 3 字节）。请缩短标题。"_s
                .arg(bytes)
                .arg(most);
    return QString();
}

QString FittedTitle(const QString &text)
{
    QString title;
    title.reserve(text.size());
    bool blank = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            title += c;
            title += text.at(++i);
            blank = false;
            continue;
        }
        if (c.isSurrogate() || IsDirectionControl(c.unicode()) || IsZeroWidth(c.unicode())
            || (c.category() == QChar::Other_Control && !c.isSpace()))
            continue;
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = !title.isEmpty();
            continue;
        }
        if (blank)
            title += u' ';
        blank = false;
        title += c == u'/' ? u'／' : c == u'\\' ? u'＼' : c;
    }
    // Cut at a whole character, so that the name with ".html" and a "（n）" still fits.
    const qsizetype most = FittingBytes();
    while (!title.isEmpty() && QFile::encodeName(title).size() > most) {
        title.chop(title.size() >= 2 && title.back().isLowSurrogate() ? 2 : 1);
        while (!title.isEmpty() && title.back() == u' ')
            title.chop(1);
    }
    return title;
}

QString FreeTitle(const QString &title, const QSet<QString> &takenFileTitles)
{
    if (!takenFileTitles.contains(ArticleFileTitle(title)))
        return title;
    for (int n = 2;; ++n) {
        const QString numbered = u"%1（%2）"_s.arg(title).arg(n);
        if (!takenFileTitles.contains(ArticleFileTitle(numbered)))
            return numbered;
    }
}

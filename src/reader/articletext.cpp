// Turns the bytes of an article's HTML file into the text a reader sees, or says why it cannot.
#include "articletext.h"

#include <array>

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>

namespace reader {
namespace {

    // Qt's parser would otherwise fetch images and style sheets the article names, which can be
    // any path on disk (a device file would never end); the spoken text needs none of them.
    class TextOnlyDocument : public QTextDocument {
    public:
        QVariant loadResource(int, const QUrl&) override { return {}; }
    };

    // Element names whose tags mark a file as HTML; plain text with a stray '<' has none of them.
    constexpr std::array knownElements { "a", "abbr", "address", "article", "aside", "b",
        "blockquote", "body", "br", "caption", "cite", "code", "dd", "del", "details", "div", "dl",
        "dt", "em", "figcaption", "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
        "head", "header", "hr", "html", "i", "img", "ins", "li", "link", "main", "mark", "meta",
        "nav", "noscript", "ol", "p", "pre", "q", "s", "script", "section", "small", "span",
        "strong", "style", "sub", "summary", "sup", "table", "tbody", "td", "template", "tfoot",
        "th", "thead", "time", "title", "tr", "u", "ul" };

    bool IsAsciiAlnum(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    }

    bool IsKnownElement(QStringView name)
    {
        for (const char* element : knownElements) {
            if (name.compare(QLatin1StringView(element), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    bool HasSpeakableCharacter(QStringView text)
    {
        for (QChar c : text) {
            if (c.isLetterOrNumber())
                return true;
        }
        return false;
    }

    // One line as a reader sees it: no embedded-object marks, no invisible characters, and runs of
    // blanks (including no-break spaces) as one space.
    QString CleanLine(QStringView line)
    {
        QString cleaned;
        cleaned.reserve(line.size());
        for (QChar c : line) {
            if (c == QChar::ObjectReplacementCharacter || c == QChar::SoftHyphen)
                continue;
            const auto category = c.category();
            if (category == QChar::Other_Control || category == QChar::Other_Format) {
                cleaned.append(QLatin1Char(' '));
                continue;
            }
            cleaned.append(c);
        }
        return cleaned.simplified();
    }

    ArticleText Failure(ArticleError error, QString message)
    {
        ArticleText result;
        result.error = error;
        result.message = std::move(message);
        return result;
    }

} // namespace

bool LooksLikeHtml(QStringView text)
{
    const qsizetype lastTagEnd = text.lastIndexOf(QLatin1Char('>'));
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0;
         i = text.indexOf(QLatin1Char('<'), i + 1)) {
        qsizetype start = i + 1;
        if (start < text.size() && text[start] == QLatin1Char('!')) {
            if (text.mid(start + 1, 7).compare(QLatin1StringView("doctype"), Qt::CaseInsensitive)
                == 0)
                return true;
            continue;
        }
        if (start < text.size() && text[start] == QLatin1Char('/'))
            ++start;
        qsizetype end = start;
        while (end < text.size() && IsAsciiAlnum(text[end]))
            ++end;
        if (end == start)
            continue;
        if (end == text.size())
            return false;
        const bool endsTagName
            = text[end] == QLatin1Char('>') || text[end] == QLatin1Char('/') || text[end].isSpace();
        const bool closed = lastTagEnd > end;
        if (endsTagName && closed && IsKnownElement(text.mid(start, end - start)))
            return true;
    }
    return false;
}

ArticleText ExtractArticleText(const QByteArray& html)
{
    if (html.contains('\0'))
        return Failure(
            ArticleError::NotHtml, QStringLiteral("这个文件不是 HTML 网页（含有二进制数据）。"));

    QStringDecoder decoder(QStringConverter::Utf8);
    const QString source = decoder.decode(html);
    if (decoder.hasError())
        return Failure(
            ArticleError::InvalidUtf8, QStringLiteral("这个文件不是有效的 UTF-8 文字，无法朗读。"));

    if (!LooksLikeHtml(source))
        return Failure(ArticleError::NotHtml, QStringLiteral("这个文件不是 HTML 网页。"));

    TextOnlyDocument document;
    document.setHtml(source);

    ArticleText result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QStringList lines;
        // Qt keeps <br> inside a block as a line separator.
        const QString blockText = block.text();
        for (QStringView line : QStringView(blockText).split(QChar::LineSeparator)) {
            QString cleaned = CleanLine(line);
            if (HasSpeakableCharacter(cleaned))
                lines.append(std::move(cleaned));
        }
        if (!lines.isEmpty())
            result.paragraphs.append(lines.join(QLatin1Char('\n')));
    }
    if (result.paragraphs.isEmpty())
        return Failure(ArticleError::Empty, QStringLiteral("这篇文章没有可朗读的文字。"));
    return result;
}

} // namespace reader

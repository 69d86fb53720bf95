// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articletext.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <QStringDecoder>

#include "storage/htmlentities.h"

using namespace Qt::StringLiterals;

namespace {

// Element names whose tags mark a file as HTML, sorted; plain text with a stray '<' has none of
// them.
constexpr std::array<std::string_view, 69> KnownElements{
    "a",      "abbr",    "address",  "article",    "aside",    "b",     "blockquote", "body",
    "br",     "caption", "cite",     "code",       "dd",       "del",   "details",    "div",
    "dl",     "dt",      "em",       "figcaption", "figure",   "font",  "footer",     "h1",
    "h2",     "h3",      "h4",       "h5",         "h6",       "head",  "header",     "hr",
    "html",   "i",       "img",      "ins",        "li",       "link",  "main",       "mark",
    "meta",   "nav",     "noscript", "ol",         "p",        "pre",   "q",          "s",
    "script", "section", "small",    "span",       "strong",   "style", "sub",        "summary",
    "sup",    "table",   "tbody",    "td",         "template", "tfoot", "th",         "thead",
    "time",   "title",   "tr",       "u",          "ul"
};

bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// ExtractArticleText drops lines that fail this test, so a divider such as "***" or a row of
// dashes never becomes a paragraph.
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
        // These vanish without a gap, so a word split by a soft hyphen stays one word. The test
        // must precede the category test, because a soft hyphen is itself Other_Format and would
        // become a blank there.
        if (c == QChar::ObjectReplacementCharacter || c == QChar::SoftHyphen)
            continue;
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            cleaned.append(u' ');
            continue;
        }
        cleaned.append(c);
    }
    // Also trims both ends, so a line made only of blanks and controls comes out empty.
    return cleaned.simplified();
}

ArticleText Failure(ArticleError error, QString message)
{
    ArticleText result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

// What an element does to the text a reader sees.
enum class ElementKind { Inline, Block, LineBreak, Hidden, RawHidden };

// Blocks as a browser shows them, sorted; every other element flows inline with its neighbours.
constexpr std::array<std::string_view, 46> BlockElements{
    "address", "article", "aside",  "blockquote", "body",    "caption", "center",   "dd",
    "details", "dialog",  "dir",    "div",        "dl",      "dt",      "fieldset", "figcaption",
    "figure",  "footer",  "form",   "h1",         "h2",      "h3",      "h4",       "h5",
    "h6",      "header",  "hgroup", "hr",         "legend",  "li",      "main",     "menu",
    "nav",     "ol",      "p",      "pre",        "section", "summary", "table",    "tbody",
    "td",      "tfoot",   "th",     "thead",      "tr",      "ul"
};

// The element's name in lower case, when it is short enough to be one that matters here.
std::optional<std::string_view> LowerName(QStringView name, std::array<char, 12> &buffer)
{
    // At most 11 characters pass. The longest names in the tables, such as "blockquote" and
    // "figcaption", have 10, so a longer name can match none of them.
    if (name.size() >= qsizetype(buffer.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c > 0x7F)
            return std::nullopt;
        buffer[std::size_t(i)] = char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    return std::string_view(buffer.data(), std::size_t(name.size()));
}

bool IsKnownElement(QStringView name)
{
    std::array<char, 12> buffer;
    // The view points into buffer, which must therefore live as long as lower is used.
    const std::optional<std::string_view> lower = LowerName(name, buffer);
    return lower && std::binary_search(KnownElements.begin(), KnownElements.end(), *lower);
}

ElementKind KindOf(QStringView name)
{
    static constexpr std::array<std::string_view, 3> rawHidden{ "script", "style", "title" };
    static constexpr std::array<std::string_view, 2> hidden{ "head", "template" };
    std::array<char, 12> buffer;
    const std::optional<std::string_view> lower = LowerName(name, buffer);
    // A name that is too long or not ASCII is treated like an unknown element: its tag goes, but
    // the text around it is kept.
    if (!lower)
        return ElementKind::Inline;
    const auto isOneOf = [&lower](const auto &names) {
        return std::find(names.begin(), names.end(), *lower) != names.end();
    };
    if (isOneOf(rawHidden))
        return ElementKind::RawHidden;
    if (isOneOf(hidden))
        return ElementKind::Hidden;
    if (*lower == "br")
        return ElementKind::LineBreak;
    if (std::binary_search(BlockElements.begin(), BlockElements.end(), *lower))
        return ElementKind::Block;
    return ElementKind::Inline;
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsTagBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Where the tag that starts at html[at] (its '<') ends: just past its '>', or the text's end.
// Attribute values in quotes may hold '>'.
qsizetype TagEnd(QStringView html, qsizetype at)
{
    qsizetype i = at + 1;
    while (i < html.size() && html[i] != u'>') {
        // A quote counts only as the start of a value after '='; a stray apostrophe elsewhere in
        // the tag hides nothing. In <a title="x>y"> the value's quotes are at 9 and 13, so the '>'
        // at 11 is passed over, the one at 14 ends the tag, and 15 is returned.
        if (html[i] == u'=') {
            ++i;
            while (i < html.size() && IsTagBlank(html[i]))
                ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const qsizetype close = html.indexOf(html[i], i + 1);
                // A quote that is never closed takes the rest of the text into the tag.
                i = close < 0 ? html.size() : close + 1;
            }
            // The character now at i has not been examined yet: it may be the closing '>', as in
            // <a href=>, so the loop must test it before moving on.
            continue;
        }
        ++i;
    }
    return i < html.size() ? i + 1 : html.size();
}

// Blanking these keeps the markers in the flattened text unambiguous: a line feed there comes only
// from a block boundary and a line separator only from a <br> or a line feed in <pre>.
// ExtractArticleText splits on both, so one let through from the source would cut a paragraph.
bool IsBlankForText(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\f' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}

// Reads the article in one pass, however deeply it nests and however long its words: its text
// with the entities decoded, a line feed where a block ends, a line separator for each line
// break, and a blank for every other line feed or tab of the source.
QString FlattenHtml(QStringView html)
{
    QString flat;
    flat.reserve(html.size());
    // Called at both the start and the end of a block, so loose text before a <p> is closed off
    // too. It adds nothing at the very beginning or after another line feed, so nested blocks
    // leave one break, not several.
    auto endBlock = [&flat] {
        if (!flat.isEmpty() && !flat.endsWith(u'\n'))
            flat.append(u'\n');
    };
    int hiddenDepth = 0; // open <head> and <template> elements: nothing in them is seen
    int preDepth = 0; // open <pre> elements: their line feeds are line breaks
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c != u'<') {
            ++i;
            if (hiddenDepth > 0)
                continue;
            if (c == u'\n' && preDepth > 0) {
                flat.append(QChar::LineSeparator);
            } else if (IsBlankForText(c.unicode())) {
                flat.append(u' ');
            } else if (c == u'&') {
                // A reference ends at ';' within nine characters and holds no blank.
                qsizetype end = i;
                // i is already past the '&'. For "&amp;" end stops three characters on, at the
                // ';', and "amp" is looked up. The limit keeps a text full of '&' from being
                // scanned again and again.
                while (end < html.size() && end - i < 9 && html[end] != u';'
                       && !html[end].isSpace())
                    ++end;
                const char32_t resolved = end < html.size() && html[end] == u';'
                        ? ResolveHtmlEntity(html.mid(i, end - i))
                        : 0;
                // Only the '&' is written and i stays just behind it, so the characters after it
                // are read as ordinary text and "AT&T" comes out whole.
                if (resolved == 0) {
                    flat.append(u'&');
                } else {
                    // A reference can name a line feed or separator too, so the decoded character
                    // goes through the same filter. It is written straight to the output and never
                    // parsed: "&lt;b&gt;" is shown as "<b>" and is no tag.
                    if (IsBlankForText(resolved))
                        flat.append(u' ');
                    else
                        flat.append(QStringView(QChar::fromUcs4(resolved)));
                    i = end + 1;
                }
            } else {
                flat.append(c);
            }
            continue;
        }
        const QStringView rest = html.mid(i);
        // Must be tested before the plain "<!" case, which ends at the first '>', because a
        // comment may hold whole tags. An unclosed comment hides the rest of the article.
        if (rest.startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", i + 4);
            i = close < 0 ? html.size() : close + 3;
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            const qsizetype close = html.indexOf(u'>', i);
            i = close < 0 ? html.size() : close + 1;
            continue;
        }
        const bool closing = rest.startsWith(u"</");
        const qsizetype nameStart = i + (closing ? 2 : 1);
        // A '<' with no letter behind it is text, so "3 < 5" keeps its sign.
        if (nameStart >= html.size() || !IsAsciiLetter(html[nameStart])) {
            if (closing) { // "</3" and the like: a bogus comment up to the next '>'
                const qsizetype close = html.indexOf(u'>', i);
                i = close < 0 ? html.size() : close + 1;
                continue;
            }
            if (hiddenDepth == 0)
                flat.append(u'<');
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        // Stopping at '/' as well makes "<br/>" yield "br".
        while (nameEnd < html.size() && !IsTagBlank(html[nameEnd]) && html[nameEnd] != u'>'
               && html[nameEnd] != u'/')
            ++nameEnd;
        const QStringView name = html.mid(nameStart, nameEnd - nameStart);
        // i moves past the whole tag before its kind is acted on, so every path below continues
        // behind it and the loop always advances.
        i = TagEnd(html, i);
        const ElementKind kind = KindOf(name);
        if (closing) {
            // Held at zero, since a stray </head> would otherwise make the depth negative and the
            // next <head> would no longer hide its content.
            if (kind == ElementKind::Hidden)
                hiddenDepth = qMax(0, hiddenDepth - 1);
            else if (kind == ElementKind::Block && hiddenDepth == 0) {
                if (name.compare(u"pre"_s, Qt::CaseInsensitive) == 0)
                    preDepth = qMax(0, preDepth - 1);
                endBlock();
            }
            continue;
        }
        switch (kind) {
        // Handled even inside hidden content: a script's text may contain "<template>" or
        // "</head>", and reading those as tags would upset hiddenDepth.
        case ElementKind::RawHidden: {
            // Its text runs to its own end tag, whatever it holds.
            const QString endTag = u"</"_s + name.toString();
            const qsizetype close = html.indexOf(endTag, i, Qt::CaseInsensitive);
            // Going through TagEnd also skips blanks in the end tag, as in "</script >". Without
            // an end tag the rest of the text is hidden.
            i = close < 0 ? html.size() : TagEnd(html, close);
            break;
        }
        case ElementKind::Hidden:
            ++hiddenDepth;
            break;
        case ElementKind::LineBreak:
            if (hiddenDepth == 0)
                flat.append(QChar::LineSeparator);
            break;
        case ElementKind::Block:
            // The body never lies in the head, even where the head's end tag is missing.
            if (name.compare(u"body"_s, Qt::CaseInsensitive) == 0)
                hiddenDepth = 0;
            if (hiddenDepth == 0) {
                if (name.compare(u"pre"_s, Qt::CaseInsensitive) == 0)
                    ++preDepth;
                endBlock();
            }
            break;
        case ElementKind::Inline:
            break;
        }
    }
    return flat;
}

// The paragraphs of the flattened text: its blocks, each of the lines that have something to say.
QStringList Paragraphs(QStringView flat)
{
    QStringList paragraphs;
    for (QStringView block : flat.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList lines;
        for (QStringView line : block.split(QChar::LineSeparator)) {
            QString cleaned = CleanLine(line);
            if (HasSpeakableCharacter(cleaned))
                lines.append(std::move(cleaned));
        }
        if (!lines.isEmpty())
            paragraphs.append(lines.join(u'\n'));
    }
    return paragraphs;
}

} // namespace

bool LooksLikeHtml(QStringView text)
{
    // Searched once, outside the loop, so that a text with many '<' is not scanned to its end for
    // each of them.
    const qsizetype lastTagEnd = text.lastIndexOf(u'>');
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        qsizetype start = i + 1;
        if (start < text.size() && text[start] == u'!') {
            if (text.mid(start + 1, 7).compare(u"doctype"_s, Qt::CaseInsensitive) == 0)
                return true;
            // Comments and other declarations prove nothing by themselves; the search goes on with
            // the next '<', which may lie inside the comment.
            continue;
        }
        if (start < text.size() && text[start] == u'/')
            ++start;
        qsizetype end = start;
        while (end < text.size() && IsAsciiAlnum(text[end]))
            ++end;
        // No name follows, as in "a < b", so this '<' is plain text.
        if (end == start)
            continue;
        // The name runs to the end of the text, so no further '<' can follow and the search is
        // over.
        if (end == text.size())
            return false;
        const bool endsTagName = text[end] == u'>' || text[end] == u'/' || text[end].isSpace();
        const bool closed = lastTagEnd > end;
        if (endsTagName && closed && IsKnownElement(text.mid(start, end - start)))
            return true;
    }
    return false;
}

ArticleText ExtractArticleText(const QByteArray &html)
{
    if (html.contains('\0'))
        return Failure(ArticleError::NotHtml, u"这个文件不是 HTML 网页（含有二进制数据）。"_s);

    QStringDecoder decoder(QStringConverter::Utf8);
    const QString source = decoder.decode(html);
    if (decoder.hasError())
        return Failure(ArticleError::InvalidUtf8, u"这个文件不是有效的 UTF-8 文字，无法朗读。"_s);

    if (!LooksLikeHtml(source))
        return Failure(ArticleError::NotHtml, u"这个文件不是 HTML 网页。"_s);

    const QString flat = FlattenHtml(source);
    if (flat.size() > MaxArticleTextLength)
        return Failure(ArticleError::TooLong, u"这篇文章的文字太长（超过 200 万字），无法朗读。"_s);
    ArticleText result;
    result.paragraphs = Paragraphs(flat);
    if (result.paragraphs.isEmpty())
        return Failure(ArticleError::Empty, u"这篇文章没有可朗读的文字。"_s);
    return result;
}

bool OpeningAgreesWithWhole(const QByteArray &html)
{
    return html.size() <= MaxArticleTextLength
            && OpeningAgreesWithWhole(html.size(),
                                      !html.contains('\0') && QUtf8StringView(html).isValidUtf8());
}

bool OpeningAgreesWithWhole(qsizetype bytes, bool utf8WithoutNul)
{
    // Whatever would refuse the whole file: a NUL, bytes that are not UTF-8. A file of no more
    // bytes than the longest text allowed cannot flatten to more.
    return bytes <= MaxArticleTextLength && utf8WithoutNul;
}

QStringList ExtractOpeningParagraphs(const QByteArray &html, qsizetype openingBytes)
{
    if (html.size() <= openingBytes)
        return {};
    // Cut just after a '>': a tag's name ends there at the latest, no character is split, and
    // every construct that looks further ahead (a reference, a comment, a script, a tag's quoted
    // value) reads the same up to the cut as in the whole, or runs past it in both.
    const qsizetype end = html.indexOf('>', openingBytes);
    if (end < 0)
        return {};
    const qsizetype cut = end + 1;
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString source = decoder.decode(QByteArrayView(html).first(cut));
    if (decoder.hasError() || !LooksLikeHtml(source))
        return {};
    QString flat = FlattenHtml(source);
    // The block that the cut ends in may go on past it; the ones before are whole.
    flat.truncate(flat.lastIndexOf(u'\n') + 1);
    return Paragraphs(flat);
}

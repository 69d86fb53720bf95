/*
 * Turns the bytes of an HTML article into paragraphs of text fit for reading aloud, or into an
 * error with a message for the user. ExtractArticleText drives it: it refuses bytes that hold a
 * null, are not UTF-8 or show no HTML tag, then has FlattenHtml reduce the markup to a single
 * string. In that string a line feed parts blocks and U+2028 parts lines within a block, so the
 * same characters coming from the source have to be turned into blanks first. The string is then
 * split at those two marks, each line is cleaned, and lines without a letter or number are
 * dropped. The functions share no mutable state; the element and entity tables they search by
 * halving must stay sorted.
 */
#include "reader/articletext.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Element names whose tags mark a file as HTML; plain text with a stray '<' has none of them.
constexpr std::array KnownElements { "a", "abbr", "address", "article", "aside", "b", "blockquote",
    "body", "br", "caption", "cite", "code", "dd", "del", "details", "div", "dl", "dt", "em",
    "figcaption", "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header",
    "hr", "html", "i", "img", "ins", "li", "link", "main", "mark", "meta", "nav", "noscript", "ol",
    "p", "pre", "q", "s", "script", "section", "small", "span", "strong", "style", "sub", "summary",
    "sup", "table", "tbody", "td", "template", "tfoot", "th", "thead", "time", "title", "tr", "u",
    "ul" };

// Digits count because LooksLikeHtml reads names such as "h1" with this; a tag's first character
// is tested with IsAsciiLetter in FlattenHtml instead.
bool IsAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool IsKnownElement(QStringView name)
{
    // The whole name has to match, ignoring case: "IMG" is known, "image" is not. The list is
    // walked from front to back, so its order does not matter here, unlike that of BlockElements.
    for (const char* element : KnownElements) {
        if (name.compare(QLatin1StringView(element), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Decides whether a cleaned line is worth keeping: "* * *" or a row of dashes has nothing to say
// and is dropped by ExtractArticleText.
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
        // These two go without leaving a blank. The soft hyphen has to be caught before the
        // category test below: it is a format character itself, and would otherwise split the word
        // it sits in into two.
        if (c == QChar::ObjectReplacementCharacter || c == QChar::SoftHyphen)
            continue;
        const auto category = c.category();
        // Replaced by a blank and not dropped, so that words parted by nothing but a tab or a
        // zero-width space do not run together.
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            cleaned.append(u' ');
            continue;
        }
        cleaned.append(c);
    }
    // Trims both ends and folds the blanks added above along with those of the source; a line of
    // nothing but blanks comes out empty.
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
constexpr std::array<std::string_view, 46> BlockElements { "address", "article", "aside",
    "blockquote", "body", "caption", "center", "dd", "details", "dialog", "dir", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hgroup", "hr", "legend", "li", "main", "menu", "nav", "ol", "p", "pre", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul" };

// The element's name in lower case, when it is short enough to be one that matters here.
std::optional<std::string_view> LowerName(QStringView name, std::array<char, 12>& buffer)
{
    // The buffer of 12 admits names of up to 11 characters, and the longest in the tables,
    // "blockquote" and "figcaption", have 10. A longer name added to a table would not be found
    // until the buffer grows.
    if (name.size() >= qsizetype(buffer.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c > 0x7F)
            return std::nullopt;
        buffer[std::size_t(i)] = char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    // The view points into the caller's buffer, so it is valid while that buffer lives and is not
    // written again.
    return std::string_view(buffer.data(), std::size_t(name.size()));
}

// Sorts an element by its name into the kind FlattenHtml acts on. A name that is unknown, too long
// or not ASCII counts as inline, so the text within a custom element is still read.
ElementKind KindOf(QStringView name)
{
    // The content of these is not markup: a script may hold "<template>" in a string, which must
    // not count as a tag. The content of the hidden ones below is parsed, so that nested openings
    // and closings can be counted.
    static constexpr std::array<std::string_view, 3> rawHidden { "script", "style", "title" };
    static constexpr std::array<std::string_view, 2> hidden { "head", "template" };
    std::array<char, 12> buffer;
    const std::optional<std::string_view> lower = LowerName(name, buffer);
    if (!lower)
        return ElementKind::Inline;
    const auto isOneOf = [&lower](const auto& names) {
        return std::find(names.begin(), names.end(), *lower) != names.end();
    };
    if (isOneOf(rawHidden))
        return ElementKind::RawHidden;
    if (isOneOf(hidden))
        return ElementKind::Hidden;
    if (*lower == "br")
        return ElementKind::LineBreak;
    // Halving works because BlockElements is in byte order, digits before letters ("h6" before
    // "header"). A new name must go in its place and the array's size of 46 must grow with it: a
    // size too large would leave empty names at the end and break the order.
    if (std::binary_search(BlockElements.begin(), BlockElements.end(), *lower))
        return ElementKind::Block;
    return ElementKind::Inline;
}

// A '<' or "</" starts a tag when one of these follows; this is what keeps "1 < 2" as text.
bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Narrower than QChar::isSpace, which also takes the no-break space; here that character stays
// part of a name or value.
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
        // A quote opens a value just after '=' (blanks between them allowed), so a stray
        // apostrophe elsewhere in the tag hides nothing. In <a title="x>y"> the first '>' is
        // jumped over and the tag ends at the second.
        if (html[i] == u'=') {
            ++i;
            while (i < html.size() && IsTagBlank(html[i]))
                ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const qsizetype close = html.indexOf(html[i], i + 1);
                // A quote that is not closed takes the rest of the text into the tag.
                i = close < 0 ? html.size() : close + 1;
            }
            // Goes on without a step, since i already stands on a character not yet looked at: in
            // <a href=> that is the '>' that ends the tag.
            continue;
        }
        ++i;
    }
    return i < html.size() ? i + 1 : html.size();
}

// An entry of the entity table. The name lacks the '&' and ';' and its case counts: "Dagger" and
// "dagger" are different characters. Lookup is by halving in byte order, so capitals come before
// small letters.
struct NamedEntity {
    std::string_view name;
    char32_t codePoint;
};

// The entities of HTML 4 and &apos;, sorted by name.
constexpr NamedEntity NamedEntities[] = {
    { "AElig", 0x00C6 },
    { "AMP", 0x0026 },
    { "Aacute", 0x00C1 },
    { "Acirc", 0x00C2 },
    { "Agrave", 0x00C0 },
    { "Alpha", 0x0391 },
    { "Aring", 0x00C5 },
    { "Atilde", 0x00C3 },
    { "Auml", 0x00C4 },
    { "Beta", 0x0392 },
    { "Ccedil", 0x00C7 },
    { "Chi", 0x03A7 },
    { "Dagger", 0x2021 },
    { "Delta", 0x0394 },
    { "ETH", 0x00D0 },
    { "Eacute", 0x00C9 },
    { "Ecirc", 0x00CA },
    { "Egrave", 0x00C8 },
    { "Epsilon", 0x0395 },
    { "Eta", 0x0397 },
    { "Euml", 0x00CB },
    { "GT", 0x003E },
    { "Gamma", 0x0393 },
    { "Iacute", 0x00CD },
    { "Icirc", 0x00CE },
    { "Igrave", 0x00CC },
    { "Iota", 0x0399 },
    { "Iuml", 0x00CF },
    { "Kappa", 0x039A },
    { "LT", 0x003C },
    { "Lambda", 0x039B },
    { "Mu", 0x039C },
    { "Ntilde", 0x00D1 },
    { "Nu", 0x039D },
    { "OElig", 0x0152 },
    { "Oacute", 0x00D3 },
    { "Ocirc", 0x00D4 },
    { "Ograve", 0x00D2 },
    { "Omega", 0x03A9 },
    { "Omicron", 0x039F },
    { "Oslash", 0x00D8 },
    { "Otilde", 0x00D5 },
    { "Ouml", 0x00D6 },
    { "Phi", 0x03A6 },
    { "Pi", 0x03A0 },
    { "Prime", 0x2033 },
    { "Psi", 0x03A8 },
    { "QUOT", 0x0022 },
    { "Rho", 0x03A1 },
    { "Scaron", 0x0160 },
    { "Sigma", 0x03A3 },
    { "THORN", 0x00DE },
    { "Tau", 0x03A4 },
    { "Theta", 0x0398 },
    { "Uacute", 0x00DA },
    { "Ucirc", 0x00DB },
    { "Ugrave", 0x00D9 },
    { "Upsilon", 0x03A5 },
    { "Uuml", 0x00DC },
    { "Xi", 0x039E },
    { "Yacute", 0x00DD },
    { "Yuml", 0x0178 },
    { "Zeta", 0x0396 },
    { "aacute", 0x00E1 },
    { "acirc", 0x00E2 },
    { "acute", 0x00B4 },
    { "aelig", 0x00E6 },
    { "agrave", 0x00E0 },
    { "alefsym", 0x2135 },
    { "alpha", 0x03B1 },
    { "amp", 0x0026 },
    { "and", 0x2227 },
    { "ang", 0x2220 },
    { "apos", 0x0027 },
    { "aring", 0x00E5 },
    { "asymp", 0x2248 },
    { "atilde", 0x00E3 },
    { "auml", 0x00E4 },
    { "bdquo", 0x201E },
    { "beta", 0x03B2 },
    { "brvbar", 0x00A6 },
    { "bull", 0x2022 },
    { "cap", 0x2229 },
    { "ccedil", 0x00E7 },
    { "cedil", 0x00B8 },
    { "cent", 0x00A2 },
    { "chi", 0x03C7 },
    { "circ", 0x02C6 },
    { "clubs", 0x2663 },
    { "cong", 0x2245 },
    { "copy", 0x00A9 },
    { "crarr", 0x21B5 },
    { "cup", 0x222A },
    { "curren", 0x00A4 },
    { "dArr", 0x21D3 },
    { "dagger", 0x2020 },
    { "darr", 0x2193 },
    { "deg", 0x00B0 },
    { "delta", 0x03B4 },
    { "diams", 0x2666 },
    { "divide", 0x00F7 },
    { "eacute", 0x00E9 },
    { "ecirc", 0x00EA },
    { "egrave", 0x00E8 },
    { "empty", 0x2205 },
    { "emsp", 0x2003 },
    { "ensp", 0x2002 },
    { "epsilon", 0x03B5 },
    { "equiv", 0x2261 },
    { "eta", 0x03B7 },
    { "eth", 0x00F0 },
    { "euml", 0x00EB },
    { "euro", 0x20AC },
    { "exist", 0x2203 },
    { "fnof", 0x0192 },
    { "forall", 0x2200 },
    { "frac12", 0x00BD },
    { "frac14", 0x00BC },
    { "frac34", 0x00BE },
    { "frasl", 0x2044 },
    { "gamma", 0x03B3 },
    { "ge", 0x2265 },
    { "gt", 0x003E },
    { "hArr", 0x21D4 },
    { "harr", 0x2194 },
    { "hearts", 0x2665 },
    { "hellip", 0x2026 },
    { "iacute", 0x00ED },
    { "icirc", 0x00EE },
    { "iexcl", 0x00A1 },
    { "igrave", 0x00EC },
    { "image", 0x2111 },
    { "infin", 0x221E },
    { "int", 0x222B },
    { "iota", 0x03B9 },
    { "iquest", 0x00BF },
    { "isin", 0x2208 },
    { "iuml", 0x00EF },
    { "kappa", 0x03BA },
    { "lArr", 0x21D0 },
    { "lambda", 0x03BB },
    { "lang", 0x2329 },
    { "laquo", 0x00AB },
    { "larr", 0x2190 },
    { "lceil", 0x2308 },
    { "ldquo", 0x201C },
    { "le", 0x2264 },
    { "lfloor", 0x230A },
    { "lowast", 0x2217 },
    { "loz", 0x25CA },
    { "lrm", 0x200E },
    { "lsaquo", 0x2039 },
    { "lsquo", 0x2018 },
    { "lt", 0x003C },
    { "macr", 0x00AF },
    { "mdash", 0x2014 },
    { "micro", 0x00B5 },
    { "middot", 0x00B7 },
    { "minus", 0x2212 },
    { "mu", 0x03BC },
    { "nabla", 0x2207 },
    { "nbsp", 0x00A0 },
    { "ndash", 0x2013 },
    { "ne", 0x2260 },
    { "ni", 0x220B },
    { "not", 0x00AC },
    { "notin", 0x2209 },
    { "nsub", 0x2284 },
    { "ntilde", 0x00F1 },
    { "nu", 0x03BD },
    { "oacute", 0x00F3 },
    { "ocirc", 0x00F4 },
    { "oelig", 0x0153 },
    { "ograve", 0x00F2 },
    { "oline", 0x203E },
    { "omega", 0x03C9 },
    { "omicron", 0x03BF },
    { "oplus", 0x2295 },
    { "or", 0x2228 },
    { "ordf", 0x00AA },
    { "ordm", 0x00BA },
    { "oslash", 0x00F8 },
    { "otilde", 0x00F5 },
    { "otimes", 0x2297 },
    { "ouml", 0x00F6 },
    { "para", 0x00B6 },
    { "part", 0x2202 },
    { "permil", 0x2030 },
    { "perp", 0x22A5 },
    { "phi", 0x03C6 },
    { "pi", 0x03C0 },
    { "piv", 0x03D6 },
    { "plusmn", 0x00B1 },
    { "pound", 0x00A3 },
    { "prime", 0x2032 },
    { "prod", 0x220F },
    { "prop", 0x221D },
    { "psi", 0x03C8 },
    { "quot", 0x0022 },
    { "rArr", 0x21D2 },
    { "radic", 0x221A },
    { "rang", 0x232A },
    { "raquo", 0x00BB },
    { "rarr", 0x2192 },
    { "rceil", 0x2309 },
    { "rdquo", 0x201D },
    { "real", 0x211C },
    { "reg", 0x00AE },
    { "rfloor", 0x230B },
    { "rho", 0x03C1 },
    { "rlm", 0x200F },
    { "rsaquo", 0x203A },
    { "rsquo", 0x2019 },
    { "sbquo", 0x201A },
    { "scaron", 0x0161 },
    { "sdot", 0x22C5 },
    { "sect", 0x00A7 },
    { "shy", 0x00AD },
    { "sigma", 0x03C3 },
    { "sigmaf", 0x03C2 },
    { "sim", 0x223C },
    { "spades", 0x2660 },
    { "sub", 0x2282 },
    { "sube", 0x2286 },
    { "sum", 0x2211 },
    { "sup", 0x2283 },
    { "sup1", 0x00B9 },
    { "sup2", 0x00B2 },
    { "sup3", 0x00B3 },
    { "supe", 0x2287 },
    { "szlig", 0x00DF },
    { "tau", 0x03C4 },
    { "there4", 0x2234 },
    { "theta", 0x03B8 },
    { "thetasym", 0x03D1 },
    { "thinsp", 0x2009 },
    { "thorn", 0x00FE },
    { "tilde", 0x02DC },
    { "times", 0x00D7 },
    { "trade", 0x2122 },
    { "uArr", 0x21D1 },
    { "uacute", 0x00FA },
    { "uarr", 0x2191 },
    { "ucirc", 0x00FB },
    { "ugrave", 0x00F9 },
    { "uml", 0x00A8 },
    { "upsih", 0x03D2 },
    { "upsilon", 0x03C5 },
    { "uuml", 0x00FC },
    { "weierp", 0x2118 },
    { "xi", 0x03BE },
    { "yacute", 0x00FD },
    { "yen", 0x00A5 },
    { "yuml", 0x00FF },
    { "zeta", 0x03B6 },
    { "zwj", 0x200D },
    { "zwnj", 0x200C },
};

// What windows-1252 puts at 0x80 to 0x9F, where numeric references to those codes mean it.
constexpr char16_t Windows1252[32] = { 0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178 };

// The character a reference names ("amp", "#20320", "#x597D"), or 0 when it names none.
char32_t ResolveEntity(QStringView name)
{
    // A lone "#" falls through to the name lookup, which does not find it.
    if (name.size() > 1 && name[0] == u'#') {
        const bool hex = name[1] == u'x' || name[1] == u'X';
        const QStringView digits = name.mid(hex ? 2 : 1);
        const auto isDigit = [hex](QChar c) {
            return (c >= u'0' && c <= u'9')
                || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        };
        // Checked before converting, so that a failed conversion cannot be taken for the number
        // zero; "#x" without digits ends here too.
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
            return 0;
        // FlattenHtml passes at most nine characters, thus up to eight decimal or seven
        // hexadecimal digits; both fit in 32 bits, so the number cannot overflow.
        const uint value = digits.toUInt(nullptr, hex ? 16 : 10); // at most seven digits
        // For example "#150" is 0x96, entry 22 of the table, which is the en dash U+2013. The
        // codes that windows-1252 leaves unassigned stand for themselves in the table.
        if (value >= 0x80 && value < 0xA0)
            return Windows1252[value - 0x80];
        // A number that is no character becomes U+FFFD and not 0, because 0 tells the caller that
        // there is no reference and makes it print the '&' as text.
        if (value == 0 || value > 0x10FFFF || QChar::isSurrogate(value))
            return QChar::ReplacementCharacter;
        return value;
    }
    QByteArray ascii;
    for (QChar c : name) {
        if (c.unicode() > 0x7F)
            return 0;
        ascii.append(char(c.unicode()));
    }
    const std::string_view key(ascii.constData(), std::size_t(ascii.size()));
    // This finds the first entry not less than the key, which need not be the key: "amq" lands on
    // "and". Hence the comparison of names below, and 0 when they differ.
    const auto found = std::lower_bound(std::begin(NamedEntities), std::end(NamedEntities), key,
        [](const NamedEntity& entity, std::string_view k) { return entity.name < k; });
    return found != std::end(NamedEntities) && found->name == key ? found->codePoint : 0;
}

// Holds the two marks that FlattenHtml writes itself, the line feed and U+2028. Turning them into
// blanks when they come from the source, directly or as "&#10;", keeps them from making false
// paragraphs or lines.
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
    // Enough for the whole run: each character, reference and tag adds no more units than it takes
    // up in the source.
    flat.reserve(html.size());
    // Called at a block's opening and at its closing, so nested blocks such as <div><p> would give
    // several line feeds in a row; this writes one, and none at the very start.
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
            // Hidden text is skipped a character at a time, while the tags in it still go through
            // the code below, which keeps hiddenDepth right.
            if (hiddenDepth > 0)
                continue;
            // Of a CR LF pair in a <pre>, the CR becomes a blank that CleanLine later trims, and
            // the LF becomes the line break.
            if (c == u'\n' && preDepth > 0) {
                flat.append(QChar::LineSeparator);
            } else if (IsBlankForText(c.unicode())) {
                flat.append(u' ');
            } else if (c == u'&') {
                // A reference ends at ';' within nine characters and holds no blank.
                qsizetype end = i;
                // i stands just past the '&'. Nine characters suffice for the longest name in the
                // table, "thetasym" with eight, and the limit keeps text full of '&' from being
                // scanned over and over.
                while (
                    end < html.size() && end - i < 9 && html[end] != u';' && !html[end].isSpace())
                    ++end;
                const char32_t resolved = end < html.size() && html[end] == u';'
                    ? ResolveEntity(html.mid(i, end - i))
                    : 0;
                // With i left where it is, what follows the '&' is read as plain text: "AT&T" and
                // "&foo;" come out as written.
                if (resolved == 0) {
                    flat.append(u'&');
                } else {
                    if (IsBlankForText(resolved))
                        flat.append(u' ');
                    else
                        flat.append(QStringView(QChar::fromUcs4(resolved)));
                    // Moves past the ';', so the result is not decoded again: "&amp;lt;" gives the
                    // text "&lt;" and not '<'.
                    i = end + 1;
                }
            } else {
                flat.append(c);
            }
            continue;
        }
        const QStringView rest = html.mid(i);
        // Tested before the shorter "<!", because a comment may hold '>' and ends at "-->"
        // instead. An unclosed one swallows the rest of the text.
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
        if (nameStart >= html.size() || !IsAsciiLetter(html[nameStart])) {
            if (closing) { // "</3" and the like: a bogus comment up to the next '>'
                const qsizetype close = html.indexOf(u'>', i);
                i = close < 0 ? html.size() : close + 1;
                continue;
            }
            // No name follows, so the '<' is text, as in "1 < 2"; one character is consumed and
            // reading goes on right behind it.
            if (hiddenDepth == 0)
                flat.append(u'<');
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        // Stopping at '/' makes "<br/>" give the name "br".
        while (nameEnd < html.size() && !IsTagBlank(html[nameEnd]) && html[nameEnd] != u'>'
            && html[nameEnd] != u'/')
            ++nameEnd;
        const QStringView name = html.mid(nameStart, nameEnd - nameStart);
        // From here on i is past the whole tag, so the cases below start at its content, and
        // attribute values never reach the text.
        i = TagEnd(html, i);
        const ElementKind kind = KindOf(name);
        if (closing) {
            // Held at zero, so that a stray </head> cannot push the count below it and leave a
            // later <head> visible.
            if (kind == ElementKind::Hidden)
                hiddenDepth = qMax(0, hiddenDepth - 1);
            else if (kind == ElementKind::Block && hiddenDepth == 0) {
                // Counted outside hidden parts alone, just as the opening tag is, so the two stay
                // in balance.
                if (name.compare(u"pre"_s, Qt::CaseInsensitive) == 0)
                    preDepth = qMax(0, preDepth - 1);
                endBlock();
            }
            continue;
        }
        switch (kind) {
        case ElementKind::RawHidden: {
            // Its text runs to its own end tag, whatever it holds.
            const QString endTag = u"</"_s + name.toString();
            // Looks for the end tag and nothing else, so a '<' in a script is not taken for a tag.
            // Without an end tag the rest of the text is skipped.
            const qsizetype close = html.indexOf(endTag, i, Qt::CaseInsensitive);
            i = close < 0 ? html.size() : TagEnd(html, close);
            break;
        }
        case ElementKind::Hidden:
            // A count and not a flag, since templates can nest: the inner </template> must not
            // reveal what remains of the outer one.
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
            // Comes after the reset above, so a <body> tag that ends an unclosed head already acts
            // as a visible block.
            if (hiddenDepth == 0) {
                if (name.compare(u"pre"_s, Qt::CaseInsensitive) == 0)
                    ++preDepth;
                endBlock();
            }
            break;
        // Adds not even a blank: "<b>a</b>b" gives "ab", so a word that is partly in bold stays
        // whole.
        case ElementKind::Inline:
            break;
        }
    }
    return flat;
}
} // namespace

// Tells HTML from plain text that merely contains '<': a doctype settles it, otherwise the name of
// a known element is needed. It looks inside comments too, as the search goes on right after each
// '<'.
bool LooksLikeHtml(QStringView text)
{
    // Found once for the whole text and compared with each tag, where a search for '>' from every
    // '<' could take time quadratic in the length. It is -1 when there is none.
    const qsizetype lastTagEnd = text.lastIndexOf(u'>');
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        qsizetype start = i + 1;
        if (start < text.size() && text[start] == u'!') {
            if (text.mid(start + 1, 7).compare(u"doctype"_s, Qt::CaseInsensitive) == 0)
                return true;
            continue;
        }
        if (start < text.size() && text[start] == u'/')
            ++start;
        qsizetype end = start;
        while (end < text.size() && IsAsciiAlnum(text[end]))
            ++end;
        if (end == start)
            continue;
        // The name runs to the end of the text, so no further '<' can follow and the search may
        // stop.
        if (end == text.size())
            return false;
        // The name must end as a tag's does: "<p-value" stops at '-' and does not count as a p.
        const bool endsTagName = text[end] == u'>' || text[end] == u'/' || text[end].isSpace();
        const bool closed = lastTagEnd > end;
        if (endsTagName && closed && IsKnownElement(text.mid(start, end - start)))
            return true;
    }
    return false;
}

// The checks run from cheap to costly, and the first to fail decides the error. On success there
// is at least one paragraph, and each has a letter or number in it.
ArticleText ExtractArticleText(const QByteArray& html)
{
    // Looked for in the raw bytes, since a null is valid UTF-8 and would pass the decoder. UTF-16
    // files with ASCII markup are turned away here as well.
    if (html.contains('\0'))
        return Failure(ArticleError::NotHtml, u"这个文件不是 HTML 网页（含有二进制数据）。"_s);

    QStringDecoder decoder(QStringConverter::Utf8);
    // The type must be written out: decode() returns a proxy that does the work when it is
    // converted to a QString, and hasError() tells nothing of these bytes before that.
    const QString source = decoder.decode(html);
    if (decoder.hasError())
        return Failure(ArticleError::InvalidUtf8, u"这个文件不是有效的 UTF-8 文字，无法朗读。"_s);

    if (!LooksLikeHtml(source))
        return Failure(ArticleError::NotHtml, u"这个文件不是 HTML 网页。"_s);

    const QString flat = FlattenHtml(source);
    // Measured in UTF-16 units after flattening, so tags and scripts do not count towards the
    // limit, while blanks that the cleaning would still fold do.
    if (flat.size() > MaxArticleTextLength)
        return Failure(ArticleError::TooLong, u"这篇文章的文字太长（超过 200 万字），无法朗读。"_s);
    ArticleText result;
    // The blocks and lines are views into flat, which therefore has to outlive both loops. For
    // <p>Hi<br>you</p> flat is "Hi", U+2028, "you" and a line feed: one block of two lines, stored
    // as the paragraph "Hi\nyou".
    for (QStringView block : QStringView(flat).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList lines;
        for (QStringView line : block.split(QChar::LineSeparator)) {
            QString cleaned = CleanLine(line);
            if (HasSpeakableCharacter(cleaned))
                lines.append(std::move(cleaned));
        }
        // The blanks between two tags form blocks of their own, which lose their one line above
        // and so add no paragraph.
        if (!lines.isEmpty())
            result.paragraphs.append(lines.join(u'\n'));
    }
    // Reached by a page that is valid HTML but holds, for example, nothing but pictures.
    if (result.paragraphs.isEmpty())
        return Failure(ArticleError::Empty, u"这篇文章没有可朗读的文字。"_s);
    return result;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articleimport.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "platform/textlines.h"
#include "storage/articletitle.h"
#include "storage/cmarklibrary.h"
#include "storage/htmlentities.h"
#include "storage/htmltags.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// A page larger than this is no page someone wrote: it is skipped rather than held in memory.
constexpr qint64 LargestPage = 64 * 1024 * 1024;

// None marks a file that is no page. Read sets such a file aside in m_others, and SkipUnused later
// reports it unless a page turned out to use it.
enum class PageKind { None, Html, Markdown, Text };

// Judged by the last suffix alone, in any case, and never by the content: "Notes.v2.HTM" has the
// suffix "htm" and is Html.
PageKind KindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"html"_s || suffix == u"htm"_s || suffix == u"xhtml"_s)
        return PageKind::Html;
    if (suffix == u"md"_s || suffix == u"markdown"_s)
        return PageKind::Markdown;
    if (suffix == u"txt"_s)
        return PageKind::Text;
    return PageKind::None;
}

// The suffix a picture is stored under, with "jpeg" folded into "jpg". Empty for any other suffix,
// which sends the file through StageFile instead of StagePicture.
QString PictureSuffixOfFile(const QString &path)
{
    static const QHash<QString, QString> suffixes{
        { u"png"_s, u"png"_s },   { u"jpg"_s, u"jpg"_s },   { u"jpeg"_s, u"jpg"_s },
        { u"gif"_s, u"gif"_s },   { u"webp"_s, u"webp"_s }, { u"bmp"_s, u"bmp"_s },
        { u"avif"_s, u"avif"_s }, { u"svg"_s, u"svg"_s },   { u"ico"_s, u"ico"_s },
    };
    return suffixes.value(QFileInfo(path).suffix().toLower());
}

// For text that goes between tags: &, <, > and the double quote become entities, then the whole
// becomes UTF-8.
QByteArray Escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The whitespace of HTML. Unlike isspace it does not depend on the locale and leaves out the
// vertical tab.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The text of an element that starts where the tag ends: up to its end tag, tags left out.
QString ElementText(QByteArrayView html, qsizetype from, const QByteArray &name)
{
    // Kept without its ">", so that "</h1 >" ends the element too. With no end tag at all the text
    // runs to the end of the page.
    const QByteArray close = "</" + name;
    QByteArray text;
    bool inTag = false;
    for (qsizetype i = from; i < html.size(); ++i) {
        // The shorter length near the end of the page keeps the slice within bounds; a slice cut
        // short cannot equal the end tag, so the loop simply goes on.
        if (html.sliced(i).startsWith('<')
            && html.sliced(i, qMin(close.size(), html.size() - i))
                            .compare(close, Qt::CaseInsensitive)
                    == 0)
            break;
        // A ">" outside a tag is text: "A <b>B</b> > C</h1>" gives "A B > C".
        const char c = html.at(i);
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            text += c;
    }
    // Entities are resolved after the tags are gone; the other way round an "&lt;" in the heading
    // would be taken for the start of a tag.
    return QString::fromUtf8(WithHtmlEntitiesResolved(text));
}

// The page's own title: its <title>, else its first heading; empty when it has neither.
QString TitleOf(QByteArrayView html, const QList<HtmlStartTag> &tags)
{
    // A page in another encoding than UTF-8 is named by its file rather than by garbage.
    const auto usable = [](const QString &title) {
        // QString::fromUtf8 puts the replacement character where bytes are not valid UTF-8, so
        // finding one shows that the title was not readable as UTF-8.
        return !title.isEmpty() && !title.contains(QChar::ReplacementCharacter);
    };
    // An empty or unreadable title does not end the search: the next title element is tried, then
    // the headings.
    for (const HtmlStartTag &tag : tags) {
        if (tag.Name == "title") {
            const QString title = FittedTitle(QString::fromUtf8(WithHtmlEntitiesResolved(
                    html.sliced(tag.TextStart, tag.TextEnd - tag.TextStart))));
            if (usable(title))
                return title;
        }
    }
    // The first usable heading in the order of the tags wins, whatever its level: an h2 before an
    // h1 gives the title.
    for (const HtmlStartTag &tag : tags) {
        if (tag.Name.size() == 2 && tag.Name.at(0) == 'h' && tag.Name.at(1) >= '1'
            && tag.Name.at(1) <= '6') {
            const QString title = FittedTitle(ElementText(html, tag.End, tag.Name));
            if (usable(title))
                return title;
        }
    }
    return QString();
}

// Escapes the title but not the body, which must be finished HTML in UTF-8 already, as the meta
// tag declares.
QByteArray Document(const QString &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escaped(title)
            + "</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// Nothing when cmark-gfm cannot be opened.
std::optional<QByteArray> MarkdownBody(const QByteArray &markdown)
{
    // Registering the extensions changes state shared by the whole process, so it happens once,
    // even when several threads get here together.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    // CMARK_OPT_UNSAFE keeps HTML written inside the Markdown. Without it cmark-gfm leaves that
    // HTML out, and an img tag written by hand would never reach Rewritten.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_UNSAFE;
    cmark_parser *parser = cmark_parser_new(options);
    if (!parser)
        return std::nullopt;
    // An extension that is not found is passed over: its syntax then stays plain text and the page
    // is still converted.
    for (const char *name : { "table", "tasklist", "strikethrough", "autolink" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    cmark_node *document = cmark_parser_finish(parser);
    // The list of extensions belongs to the parser, so the parser must live until the rendering is
    // done.
    char *html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    // Copies the rendered text, which cmark allocated and which therefore goes back to cmark's own
    // allocator on the next line.
    QByteArray body(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return body;
}

// Paragraphs at the blank lines, a line break kept within one.
QByteArray TextBody(const QString &text)
{
    QString normal = text;
    // "\r\n" goes first: replacing the single "\r" before it would turn each Windows line end into
    // two newlines, and every line into a paragraph.
    normal.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    // A byte order mark still in front would become an invisible first character of the first
    // paragraph.
    if (normal.startsWith(QChar(0xFEFF)))
        normal.remove(0, 1);
    // Takes any run of blank lines as one separator, together with the indent of the next
    // paragraph: "a\n \n\n  b" splits into "a" and "b".
    static const QRegularExpression blankLines(u"\\n[ \\t]*\\n\\s*"_s);
    QByteArray body;
    for (const QString &paragraph : normal.split(blankLines, Qt::SkipEmptyParts)) {
        const QString trimmed = paragraph.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Escaped before the breaks are put in, or the br tags would be escaped as well. "a\nb <
        // c" becomes "<p>a<br>\nb &lt; c</p>\n".
        body += "<p>" + Escaped(trimmed).replace("\n", "<br>\n") + "</p>\n";
    }
    return body;
}

// An address as it can stand in an attribute: what would end or change it percent-encoded, the
// rest (Chinese included) as it is, so that it stays readable.
QByteArray AddressOf(const QString &path)
{
    QByteArray address;
    for (const char c : path.toUtf8()) {
        // Where char is signed, the bytes of Chinese text are negative and would pass the "<=
        // 0x20" test; as uchar they are 0x80 and above and stay as they are.
        const auto byte = uchar(c);
        // The percent sign is encoded too, so that a name holding "%20" is not decoded into a
        // space. "a b#1.html" becomes "a%20b%231.html"; the slash stays, as it separates folders.
        if (byte <= 0x20 || byte == 0x7F || QByteArrayView("\"#%'()<>?&\\`").contains(c))
            address += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else
            address += c;
    }
    return address;
}

// A file that an address of a page names, with the #section it ends with (empty when none).
struct LocalAddress
{
    QString path;
    QString fragment;
};

// Finds the file behind an address as the page spells it. From the folder "/site/pages",
// "../img/a%20b.png?v=2#x" gives the path "/site/img/a b.png" and the fragment "#x". Nothing comes
// back for an address within the page, on a host or with a scheme other than file, and callers
// then leave it untouched. Whether the file exists is for the caller to check.
std::optional<LocalAddress> LocalTarget(const QString &raw, const QString &folder)
{
    const QString address = QString::fromUtf8(WithHtmlEntitiesResolved(raw.toUtf8())).trimmed();
    if (address.isEmpty() || address.startsWith(u'#') || address.startsWith(u"//"_s))
        return std::nullopt;
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*:"_s);
    QString rest = address;
    LocalAddress target;
    // The fragment is cut before the query, so that a "?" after the "#" stays part of the
    // fragment.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        target.fragment = rest.sliced(hash);
        rest.truncate(hash);
    }
    if (const qsizetype query = rest.indexOf(u'?'); query >= 0)
        rest.truncate(query);
    // Addresses such as "https:" and "mailto:" end here with nothing; a "file:" address is turned
    // into a path by QUrl, which decodes it.
    if (scheme.match(rest).hasMatch()) {
        const QUrl url(rest);
        if (!url.isLocalFile())
            return std::nullopt;
        target.path = QDir::cleanPath(url.toLocalFile());
    } else {
        // Decoded only now that "#" and "?" have been cut off: an encoded "%23" is part of the
        // file's name and must not start a fragment.
        const QString path = QUrl::fromPercentEncoding(rest.toUtf8());
        // Nothing is left of an address that is only a query, such as "?page=2".
        if (path.isEmpty())
            return std::nullopt;
        target.path = QDir::cleanPath(path.startsWith(u'/') ? path : folder + u'/' + path);
    }
    return target;
}

// The page a path names, the same for every name it has: a manual installed with a link
// "index.html" to its one page links to itself through that name.
QString SamePage(const QString &path)
{
    // Resolves symbolic links; empty for a file that does not exist, and the path itself then has
    // to serve.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Bytes from start up to but not including end, counted in the page as it was before any
// replacement.
struct Replacement
{
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArray text;
};

// Puts all replacements in with one pass over the old bytes, so that no offset shifts while others
// still wait: "abcdef" with 1 to 3 replaced by "X" gives "aXdef". The list may come in any order.
QByteArray Replaced(const QByteArray &bytes, QList<Replacement> replacements)
{
    if (replacements.isEmpty())
        return bytes;
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.start < b.start; });
    QByteArray result;
    // The 64 bytes for each replacement are a rough allowance to save reallocations, not a limit.
    result.reserve(bytes.size() + 64 * replacements.size());
    qsizetype copied = 0;
    for (const Replacement &r : replacements) {
        // A replacement that begins inside one already made is dropped; taking it would make the
        // length of the next slice negative.
        if (r.start < copied)
            continue;
        result += QByteArrayView(bytes).sliced(copied, r.start - copied);
        result += r.text;
        copied = r.end;
    }
    result += QByteArrayView(bytes).sliced(copied);
    return result;
}

// A Picture is stored under a name made from its content, a File keeps its place relative to the
// chosen folder, and a Link leads to another imported article or stays as it is.
enum class Use { Picture, File, Link };

// The addresses of a srcset's candidates, each a picture, between start and end.
template<typename Found>
void ForEachSrcsetAddress(QByteArrayView html, qsizetype start, qsizetype end, Found &&found)
{
    // Offsets are those of the whole page, as the replacements need them. For "a.png 1x, b.png 2x"
    // starting at 0, found gets 0 to 5 and then 10 to 15.
    qsizetype i = start;
    while (i < end) {
        while (i < end && (IsSpace(html.at(i)) || html.at(i) == ','))
            ++i;
        const qsizetype addressStart = i;
        while (i < end && !IsSpace(html.at(i)) && html.at(i) != ',')
            ++i;
        if (i > addressStart)
            found(addressStart, i);
        // The descriptor ("2x", "480w") up to the next candidate.
        while (i < end && html.at(i) != ',')
            ++i;
    }
}

// The addresses of the url()s of style text between start and end.
template<typename Found>
void ForEachStyleAddress(QByteArrayView html, qsizetype start, qsizetype end, Found &&found)
{
    qsizetype i = start;
    // Four bytes must remain for the comparison with "url(".
    while (i + 4 <= end) {
        if (html.sliced(i, 4).compare("url(", Qt::CaseInsensitive) != 0) {
            ++i;
            continue;
        }
        i += 4;
        while (i < end && IsSpace(html.at(i)))
            ++i;
        // In "url( a.png )" at 0 the space is skipped to 5, the bracket stands at 11 and the space
        // before it is taken off, so found gets 5 to 10.
        qsizetype addressEnd = -1;
        qsizetype addressStart = i;
        if (i < end && (html.at(i) == '"' || html.at(i) == '\'')) {
            addressStart = i + 1;
            // Searching the slice from 0 to end keeps the result an offset in the page while still
            // stopping at the end of the style text.
            addressEnd = html.sliced(0, end).indexOf(html.at(i), addressStart);
        } else {
            addressEnd = html.sliced(0, end).indexOf(')', i);
            while (addressEnd > addressStart && IsSpace(html.at(addressEnd - 1)))
                --addressEnd;
        }
        // No closing quote or bracket before the end: the rest cannot be split into addresses.
        if (addressEnd < 0)
            return;
        // Empty addresses and data: addresses, which carry their content in themselves, name no
        // file to copy.
        if (addressEnd > addressStart
            && !html.sliced(addressStart, addressEnd - addressStart).trimmed().startsWith("data:"))
            found(addressStart, addressEnd);
        i = addressEnd + 1;
    }
}

// The tags hold offsets into html, so whoever changes html must read the tags again. The root is
// the folder that StageFile measures paths against.
struct Page
{
    QString path;
    QString root;
    QByteArray html;
    QList<HtmlStartTag> tags;
    QString title;
};

// Used in a fixed order: Read for each file, then Rewritten for each page once all the article
// names are known, then SkipUnused. The results and the problems met on the way go into the batch.
class Conversion
{
public:
    // Takes the path of the waiting folder, so batch.Waiting must exist before this is
    // constructed.
    explicit Conversion(ImportBatch &batch) : m_batch(batch), m_waiting(batch.Waiting->path()) { }

    // The first write that failed. It stays set and turns later writes into nothing;
    // ConvertForImport looks at it after each page.
    std::optional<Failure> failure;

    // Reads one page, makes it HTML and finds its title; false when it is skipped.
    std::optional<Page> Read(const QString &path, const QString &root)
    {
        const QFileInfo info(path);
        const QString name = info.fileName();
        const PageKind kind = KindOf(path);
        if (kind == PageKind::None) {
            // Made absolute and cleaned, the form LocalTarget gives for a relative address from a
            // page, so that SkipUnused can compare the two as strings.
            m_others.append(QDir::cleanPath(info.absoluteFilePath()));
            return std::nullopt;
        }
        // A pipe or a device chosen by its name would stop the import in its read for good.
        if (!info.isFile()) {
            m_batch.Skipped.append(u"%1（不是普通文件）"_s.arg(name));
            return std::nullopt;
        }
        if (info.size() > LargestPage) {
            m_batch.Skipped.append(u"%1（文件太大）"_s.arg(name));
            return std::nullopt;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_batch.Skipped.append(u"%1（无法读取：%2）"_s.arg(name, file.errorString()));
            return std::nullopt;
        }
        Page page;
        page.path = QDir::cleanPath(info.absoluteFilePath());
        page.root = root;
        const QByteArray bytes = file.readAll();
        // HTML keeps its bytes undecoded, since it may declare another encoding; Markdown and text
        // end up in a document declared as UTF-8 and so must be valid UTF-8.
        if (kind == PageKind::Html) {
            page.html = bytes;
        } else {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(bytes);
            if (decoder.hasError()) {
                m_batch.Skipped.append(u"%1（不是 UTF-8 编码的文本）"_s.arg(name));
                return std::nullopt;
            }
            if (kind == PageKind::Markdown) {
                // The parser gets the original bytes; for Markdown the decoding above serves only
                // as the check.
                const std::optional<QByteArray> body = MarkdownBody(bytes);
                if (!body) {
                    m_batch.Skipped.append(u"%1（%2）"_s.arg(name, MarkdownLibraryProblem()));
                    return std::nullopt;
                }
                page.html = *body;
            } else {
                page.html = TextBody(text);
            }
        }
        page.tags = HtmlStartTags(page.html);
        // TextBody makes nothing but paragraphs and line breaks, so there is no title or heading
        // to look for and a text file is named by its file.
        if (kind != PageKind::Text)
            page.title = TitleOf(page.html, page.tags);
        // Drops the last suffix only: "notes.v2.txt" gives "notes.v2".
        if (page.title.isEmpty())
            page.title = FittedTitle(info.completeBaseName());
        if (page.title.isEmpty())
            page.title = u"无标题"_s;
        if (kind != PageKind::Html) {
            // The title had to be found in the bare body first. The head put in front then shifts
            // every offset, so the tags are read a second time.
            page.html = Document(page.title, page.html);
            page.tags = HtmlStartTags(page.html);
        }
        return page;
    }

    // The page with its pictures, style sheets and links to the other pages rewritten, and what
    // they use waiting beside it.
    QByteArray Rewritten(const Page &page, const QHash<QString, QString> &articleFiles)
    {
        const QString folder = QFileInfo(page.path).absolutePath();
        const QString pageName = QFileInfo(page.path).fileName();
        const QByteArrayView html(page.html);
        QList<Replacement> replacements;
        // The address between start and end, used as a picture, a file or a link: replaced by
        // where it leads in the collection; left as it is when it leads nowhere there.
        const auto rewrite = [&](qsizetype start, qsizetype end, Use use, bool quote) {
            const QString raw = QString::fromUtf8(html.sliced(start, end - start));
            const std::optional<LocalAddress> target = LocalTarget(raw, folder);
            if (!target)
                return;
            std::optional<QByteArray> address;
            if (use == Use::Link) {
                // articleFiles is keyed by SamePage, so a link through a symbolic link still finds
                // its article. The fragment is put back after the new name.
                if (const auto article = articleFiles.constFind(SamePage(target->path));
                    article != articleFiles.cend())
                    address = AddressOf(*article) + target->fragment.toUtf8();
                // A link to a page outside this import is left alone and not counted as missing.
                if (!address)
                    return;
            } else if (QFileInfo(target->path).isFile()) {
                // A picture with a suffix that PictureSuffixOfFile does not know is copied like
                // any other file.
                if (use == Use::Picture && !PictureSuffixOfFile(target->path).isEmpty()) {
                    if (const std::optional<QString> name = StagePicture(target->path))
                        address = AddressOf(u"../"_s + PicturesFolderName() + u'/' + *name);
                } else if (const std::optional<QString> copied =
                                   StageFile(target->path, page.root)) {
                    address = AddressOf(*copied) + target->fragment.toUtf8();
                }
            }
            // Reached by pictures and files that do not exist, cannot be read or, for copied
            // files, lie outside the chosen folder. The page keeps its old address.
            if (!address) {
                m_batch.Missing.append(u"%1 的 %2"_s.arg(pageName, raw));
                return;
            }
            // A value written without quotes gets them here, so that the new address is sure to
            // stay one value.
            replacements.append({ start, end, quote ? '"' + *address + '"' : *address });
        };
        for (const HtmlStartTag &tag : page.tags) {
            if (tag.Name == "style")
                ForEachStyleAddress(html, tag.TextStart, tag.TextEnd,
                                    [&](qsizetype start, qsizetype end) {
                                        rewrite(start, end, Use::File, false);
                                    });
            // Other link elements, icons for example, keep their href.
            const bool stylesheet = tag.Name == "link" && IsStylesheet(page.html, tag);
            for (const HtmlAttribute &attribute : tag.Attributes) {
                const auto whole = [&](Use use) {
                    rewrite(attribute.ValueStart, attribute.ValueEnd, use, attribute.Quote == 0);
                };
                if (tag.Name == "img" && attribute.Name == "src")
                    whole(Use::Picture);
                else if (tag.Name == "a" && attribute.Name == "href")
                    whole(Use::Link);
                else if (stylesheet && attribute.Name == "href")
                    whole(Use::File);
                else if (attribute.Name == "srcset" && (tag.Name == "img" || tag.Name == "source"))
                    ForEachSrcsetAddress(html, attribute.ValueStart, attribute.ValueEnd,
                                         [&](qsizetype start, qsizetype end) {
                                             // Each address is just a part of the attribute's
                                             // value, so no quotes may be added around it.
                                             rewrite(start, end, Use::Picture, false);
                                         });
                else if (attribute.Name == "style" && attribute.Quote != 0)
                    ForEachStyleAddress(html, attribute.ValueStart, attribute.ValueEnd,
                                        [&](qsizetype start, qsizetype end) {
                                            rewrite(start, end, Use::File, false);
                                        });
            }
        }
        return Replaced(page.html, replacements);
    }

    // The files that are no page and that no page uses: a picture or style sheet beside the
    // pages comes in with them and is not counted as skipped.
    void SkipUnused()
    {
        // Must run after the last page is rewritten, because m_pictures and m_files fill up only
        // while that happens.
        for (const QString &path : std::as_const(m_others)) {
            if (!m_pictures.contains(path) && !m_files.contains(path))
                m_batch.Skipped.append(
                        u"%1（不是网页、Markdown 或文本文件）"_s.arg(QFileInfo(path).fileName()));
        }
    }

    void Write(const QString &path, const QByteArray &bytes)
    {
        if (failure)
            return;
        QFile file(path);
        // Creates the parent folders on the way. The flush brings out an error such as a full disk
        // here, where it can still be reported, rather than at the closing of the file.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
            || file.write(bytes) != bytes.size() || !file.flush())
            failure = Failure(u"无法写入导入用的临时文件“%1”（%2），没有导入任何文章。"_s.arg(
                                      path, file.errorString()),
                              FailureKind::Write);
    }

private:
    // The first rel attribute decides. It may hold several words in any case, so "Alternate
    // Stylesheet" counts as well.
    static bool IsStylesheet(QByteArrayView html, const HtmlStartTag &tag)
    {
        for (const HtmlAttribute &attribute : tag.Attributes) {
            if (attribute.Name == "rel")
                return html.sliced(attribute.ValueStart, attribute.ValueEnd - attribute.ValueStart)
                        .toByteArray()
                        .toLower()
                        .contains("stylesheet");
        }
        return false;
    }

    // Names the picture by the SHA-256 of its bytes, so the same picture from two places is stored
    // once: "a/logo.jpeg" and "b/logo.jpg" with equal bytes share one name ending in ".jpg".
    // Nothing when it cannot be read.
    std::optional<QString> StagePicture(const QString &path)
    {
        // A picture used on many pages is read and hashed once.
        if (const auto known = m_pictures.constFind(path); known != m_pictures.cend())
            return *known;
        const Result<QByteArray> read = ReadTextBytes(path);
        if (!read)
            return std::nullopt;
        const QByteArray &bytes = *read;
        const QString name =
                QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                + u'.' + PictureSuffixOfFile(path);
        if (!m_batch.Pictures.contains(name)) {
            Write(m_waiting + u'/' + PicturesFolderName() + u'/' + name, bytes);
            m_batch.Pictures.append(name);
        }
        m_pictures.insert(path, name);
        return name;
    }

    // The file copied into this import's folder of "文件" at its place under the folder it was
    // chosen from, so that the addresses between the copied files still hold; a style sheet's own
    // fonts and pictures with it. The address from a page in "文章", or nothing when it lies
    // outside that folder or cannot be read.
    std::optional<QString> StageFile(const QString &path, const QString &root)
    {
        // With the root "/site", "/site/css/a.css" gives "css/a.css" and is copied, while
        // "/other/a.css" gives "../other/a.css" and is refused: it would be written outside this
        // import's folder.
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative.startsWith(u"../"_s) || relative == u".."_s || QDir::isAbsolutePath(relative))
            return std::nullopt;
        // Chosen at the first file that needs it, so that the name stays empty for an import whose
        // pages use no such files.
        if (m_batch.FilesFolder.isEmpty())
            m_batch.FilesFolder = FreeFilesFolder();
        const QString address =
                u"../"_s + FilesFolderName() + u'/' + m_batch.FilesFolder + u'/' + relative;
        if (m_files.contains(path))
            return address;
        const Result<QByteArray> read = ReadTextBytes(path);
        if (!read)
            return std::nullopt;
        const QByteArray &bytes = *read;
        // Known before its own uses are staged: a style sheet that imports itself is copied once.
        m_files.insert(path);
        Write(m_waiting + u'/' + FilesFolderName() + u'/' + m_batch.FilesFolder + u'/' + relative,
              bytes);
        // The style sheet itself is copied unchanged. Its relative addresses go on working because
        // the files it names are copied to the same relative places.
        if (QFileInfo(path).suffix().compare(u"css"_s, Qt::CaseInsensitive) == 0)
            StageStyleUses(path, root, bytes);
        return address;
    }

    // Copies what a style sheet uses, and through StageFile what the sheets it imports use in
    // turn. Problems are listed under the style sheet's name, not the page's.
    void StageStyleUses(const QString &path, const QString &root, const QByteArray &css)
    {
        // Group 2 is the address in url(), group 4 the one in an @import with a bare string; an
        // @import with url() is caught by the first half. The back references ask for the same
        // quote at both ends.
        static const QRegularExpression uses(
                uR"((?:url\(\s*(['"]?)([^'")]+)\1\s*\))|(?:@import\s+(['"])([^'"]+)\3))"_s);
        // Addresses in a style sheet are relative to the sheet, not to the page that uses it.
        const QString folder = QFileInfo(path).absolutePath();
        const QString name = QFileInfo(path).fileName();
        for (const QRegularExpressionMatch &match : uses.globalMatch(QString::fromUtf8(css))) {
            const QString raw = match.captured(2).isEmpty() ? match.captured(4) : match.captured(2);
            if (raw.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive))
                continue;
            const std::optional<LocalAddress> target = LocalTarget(raw, folder);
            if (!target)
                continue;
            if (!QFileInfo(target->path).isFile() || !StageFile(target->path, root))
                m_batch.Missing.append(u"%1 的 %2"_s.arg(name, raw));
        }
    }

    static QString FreeFilesFolder()
    {
        const QString base =
                u"导入 "_s + QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh-mm-ss"_s);
        const QDir files(QDir::current().filePath(FilesFolderName()));
        QString name = base;
        for (int n = 2;
             QFileInfo::exists(files.filePath(name)) || QFileInfo(files.filePath(name)).isSymLink();
             ++n)
            name = u"%1（%2）"_s.arg(base).arg(n);
        return name;
    }

    // Held by reference: the batch must outlive the conversion.
    ImportBatch &m_batch;
    QString m_waiting;
    // From a picture's original path to its name in the pictures folder.
    QHash<QString, QString> m_pictures;
    // Original paths of the files already copied; it also ends the recursion between style sheets
    // that import each other.
    QSet<QString> m_files;
    QStringList m_others;
};

// The files to import, each with the folder its addresses are read against: a chosen folder for
// what lies in it, a chosen file's own folder for it. Hidden files and folders are left out.
QList<std::pair<QString, QString>> FilesToImport(const QStringList &paths)
{
    QList<std::pair<QString, QString>> files;
    for (const QString &chosen : paths) {
        const QFileInfo info(chosen);
        if (info.isDir()) {
            const QString root = QDir::cleanPath(info.absoluteFilePath());
            QStringList found;
            // Does not descend into folders that are symbolic links, so a link back to a parent
            // cannot make it run in circles.
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
            // The iterator promises no order. Sorting makes it predictable which of two pages with
            // the same title keeps it and which is renamed.
            std::sort(found.begin(), found.end());
            for (const QString &file : found)
                files.append({ QDir::cleanPath(file), root });
        } else {
            // A path that does not exist comes here too and is left for Read or SkipUnused to
            // report.
            files.append({ QDir::cleanPath(info.absoluteFilePath()),
                           QDir::cleanPath(info.absolutePath()) });
        }
    }
    return files;
}

// Waiting folders that an import killed midway left behind: nobody moves them in any more.
void RemoveLeftWaitingFolders()
{
    // The pattern must match the template ConvertForImport gives to QTemporaryDir. Hidden is
    // needed because the names begin with a dot.
    const QDir here = QDir::current();
    for (const QString &name :
         here.entryList({ u".zivode-import-*"_s }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(here.filePath(name)).removeRecursively();
}

} // namespace

Result<std::shared_ptr<ImportBatch>> ConvertForImport(const QStringList &paths,
                                                      const QSet<QString> &takenFileTitles,
                                                      const ImportStep &step,
                                                      const std::atomic<bool> &cancel)
{
    // Must come before this import makes its own folder, which has a name of the same pattern. For
    // the same reason no other conversion may be running in this working directory.
    RemoveLeftWaitingFolders();
    auto batch = std::make_shared<ImportBatch>();
    // Placed in the working directory rather than the system's temporary one, so that the finished
    // files need not be copied from another file system.
    batch->Waiting =
            std::make_unique<QTemporaryDir>(QDir::current().filePath(u".zivode-import-XXXXXX"_s));
    if (!batch->Waiting->isValid())
        return Failure(u"无法在工作文件夹里建立导入用的临时文件夹（%1），没有导入任何文章。"_s.arg(
                               batch->Waiting->errorString()),
                       FailureKind::Write);
    Conversion conversion(*batch);

    const QList<std::pair<QString, QString>> files = FilesToImport(paths);
    // Grows with each page read, so that two pages of one import cannot get the same title either.
    QSet<QString> taken = takenFileTitles;
    for (const QString &name :
         QDir(ArticlesFolderName()).entryList({ u"*.html"_s }, QDir::Files | QDir::Hidden))
        taken.insert(name.chopped(5));

    QList<Page> pages;
    // From the SamePage path of each page read to the file name of its article; the second round
    // resolves links through it.
    QHash<QString, QString> articleFiles;
    for (qsizetype k = 0; k < files.size(); ++k) {
        if (cancel.load()) {
            batch->Cancelled = true;
            return batch;
        }
        if (step)
            step(int(k), int(files.size()), QFileInfo(files.at(k).first).fileName());
        // A page chosen twice, or both by itself and within its folder, becomes one article.
        if (articleFiles.contains(SamePage(files.at(k).first)))
            continue;
        std::optional<Page> page = conversion.Read(files.at(k).first, files.at(k).second);
        if (!page)
            continue;
        ImportedArticle article;
        article.Source = page->path;
        article.Title = FreeTitle(page->title, taken);
        // FreeTitle gives back another title when the page's own is taken; the difference is what
        // ImportSummary counts as renamed.
        article.Renamed = article.Title != page->title;
        taken.insert(ArticleFileTitle(article.Title));
        articleFiles.insert(SamePage(page->path), ArticleFileName(article.Title));
        // Articles and pages grow together, so the same index means the same page in both; the
        // second round relies on it.
        batch->Articles.append(article);
        pages.append(std::move(*page));
    }
    // Read in a first round so that every link between them finds the article it became.
    const QString waiting = batch->Waiting->path();
    for (qsizetype k = 0; k < pages.size(); ++k) {
        if (cancel.load()) {
            batch->Cancelled = true;
            return batch;
        }
        ImportedArticle &article = batch->Articles[k];
        // The waiting file is named by its number, "0.html", "1.html" and so on; the name it is
        // meant to get follows from the article's title.
        article.Converted =
                waiting + u'/' + ArticlesFolderName() + u'/' + QString::number(k) + u".html"_s;
        conversion.Write(article.Converted, conversion.Rewritten(pages.at(k), articleFiles));
        // The page is written and its bytes are not needed again; letting them go keeps the memory
        // of a large import falling as it proceeds.
        pages[k].html.clear();
        // Returning the failure drops the last hold on the batch, and its waiting folder is
        // removed with it.
        if (conversion.failure)
            return *conversion.failure;
    }
    conversion.SkipUnused();
    // The closing report, with as many done as there are files and no name.
    if (step)
        step(int(files.size()), int(files.size()), QString());
    // One flush of everything written, rather than one a file: moving them in is then only renames.
    const QByteArray folder = QFile::encodeName(waiting);
    // syncfs flushes the whole file system the folder lies on. When the folder cannot be opened
    // the flush is left out and the import still succeeds.
    if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return batch;
}

// The count of articles is always given, even when it is 0; renamed, skipped and missing files are
// mentioned only when there are some.
QString ImportSummary(const ImportBatch &batch)
{
    // Names at most five items: of seven, the first five are joined and "等" stands for the rest.
    const auto listed = [](const QStringList &items) {
        constexpr qsizetype Shown = 5;
        QString text = items.first(qMin(Shown, items.size())).join(u"、"_s);
        if (items.size() > Shown)
            text += u"等"_s;
        return text;
    };
    qsizetype renamed = 0;
    for (const ImportedArticle &article : batch.Articles)
        renamed += article.Renamed ? 1 : 0;
    QString summary = u"导入了 %1 篇文章"_s.arg(batch.Articles.size());
    if (renamed > 0)
        summary += u"，改名 %1 篇"_s.arg(renamed);
    // The list goes in with the last arg call, so a "%1" in a file's name is not taken for a place
    // to fill.
    if (!batch.Skipped.isEmpty())
        summary += u"，跳过 %1 个文件：%2"_s.arg(batch.Skipped.size()).arg(listed(batch.Skipped));
    summary += u"。"_s;
    if (!batch.Missing.isEmpty())
        summary += u"找不到 %1 个用到的文件：%2。"_s.arg(batch.Missing.size())
                           .arg(listed(batch.Missing));
    return summary;
}

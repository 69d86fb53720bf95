// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articlelinkrewrite.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/files.h"
#include "platform/wholefile.h"
#include "storage/htmlentities.h"
#include "storage/htmltags.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where one href attribute of an a, area or base element lies: its value without the quotes.
struct Href
{
    bool base = false;
    char quote = 0;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
};

// Calls found(Href) for every href of an a, area or base element of the HTML, in document order.
template<typename Found>
void ForEachHref(QByteArrayView html, Found &&found)
{
    ForEachHtmlStartTag(html, [&](const HtmlStartTag &tag) {
        const bool base = tag.Name == "base";
        if (!base && tag.Name != "a" && tag.Name != "area")
            return;
        for (const HtmlAttribute &attribute : tag.Attributes) {
            if (attribute.Name == "href")
                found(Href{ base, attribute.Quote, attribute.ValueStart, attribute.ValueEnd });
        }
    });
}

// A link's address as the document spells it, taken apart: the last name of its path (the file it
// leads to), and where the path ends and its "?query" or "#section" starts.
struct LinkAddress
{
    // The value with its references resolved and the blanks around it dropped.
    QByteArray text;
    // Where the text starts in the value, when the value holds no reference; -1 when it does.
    qsizetype offset = -1;
    qsizetype nameStart = 0;
    qsizetype pathEnd = 0;

    QByteArrayView Name() const
    {
        return QByteArrayView(text).sliced(nameStart, pathEnd - nameStart);
    }
};

LinkAddress AddressOf(QByteArrayView value)
{
    LinkAddress address;
    const bool references = value.contains('&');
    QByteArrayView text = value;
    qsizetype lead = 0;
    while (lead < text.size() && IsSpace(text.at(lead)))
        ++lead;
    text = text.sliced(lead);
    while (!text.isEmpty() && IsSpace(text.back()))
        text.chop(1);
    address.text = references ? WithHtmlEntitiesResolved(text) : text.toByteArray();
    address.offset = references ? -1 : lead;
    const QByteArrayView spelled(address.text);
    qsizetype end = spelled.size();
    for (const char mark : { '?', '#' }) {
        const qsizetype at = spelled.indexOf(mark);
        if (at >= 0 && at < end)
            end = at;
    }
    address.pathEnd = end;
    // A backslash separates names as a slash does, as the web engine reads a file address.
    address.nameStart =
            std::max(spelled.first(end).lastIndexOf('/'), spelled.first(end).lastIndexOf('\\')) + 1;
    return address;
}

// The folder's address, as the base of the documents in it.
QUrl FolderBase(const ArticleFolder &folder)
{
    return QUrl::fromLocalFile(folder.Path + u'/');
}

// The document's base: a file of the folder, or what its own base element names.
QUrl DocumentBase(QByteArrayView html, const ArticleFolder &folder)
{
    const QUrl file = FolderBase(folder).resolved(QUrl(u"_.html"_s));
    QUrl base = file;
    bool found = false;
    ForEachHref(html, [&](const Href &href) {
        if (!href.base || found)
            return;
        found = true;
        const LinkAddress address =
                AddressOf(html.sliced(href.valueStart, href.valueEnd - href.valueStart));
        base = file.resolved(QUrl(QString::fromUtf8(address.text), QUrl::TolerantMode));
    });
    return base;
}

// The name of the article file of the folder that the link leads to; empty when it leads to none
// (elsewhere, into another folder, or to a place in its own document).
QString LinkedName(const LinkAddress &address, const QUrl &base, const ArticleFolder &folder)
{
    if (address.pathEnd == 0)
        return QString();
    const QUrl url = base.resolved(
            QUrl(QString::fromUtf8(QByteArrayView(address.text).first(address.pathEnd))
                         .replace(u'\\', u'/'),
                 QUrl::TolerantMode));
    QString path;
    if (url.scheme() == u"zivode"_s && url.host() == u"collection"_s)
        path = QFileInfo(folder.Path).path() + QDir::cleanPath(url.path());
    else if (url.isLocalFile())
        path = QDir::cleanPath(url.toLocalFile());
    else
        return QString();
    for (const QString &root : { folder.Path, folder.CanonicalPath }) {
        if (!root.isEmpty() && path.size() > root.size() + 1 && path.startsWith(root)
            && path.at(root.size()) == u'/') {
            const QString name = path.mid(root.size() + 1);
            return name.contains(u'/') ? QString() : name;
        }
    }
    return QString();
}

// Whether the name that ends the link's path spells the file name: a cheap look before the link is
// resolved.
bool SpellsName(const LinkAddress &address, const QByteArray &name)
{
    const QByteArrayView spelled = address.Name();
    if (!spelled.contains('%'))
        return spelled == name;
    return QByteArray::fromPercentEncoding(spelled.toByteArray()) == name;
}

// A file name as it stands in a link: every byte that is not a letter or digit escaped, or, plain,
// only those that would end the path or the value or read as an escape.
QByteArray SpelledName(const QString &name, bool percentEncoded)
{
    if (percentEncoded)
        return QUrl::toPercentEncoding(name);
    QByteArray spelled;
    for (const char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || QByteArrayView("\"#%'<>?\\^`{|}").contains(c))
            spelled += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else if (c == '&')
            spelled += "&amp;";
        else
            spelled += c;
    }
    return spelled;
}

// A text as an attribute's value in double quotes.
QByteArray QuotedValue(const QByteArray &text)
{
    QByteArray value = text;
    value.replace('&', "&amp;").replace('"', "&quot;");
    return '"' + value + '"';
}

// A new spelling for the part of a link's address from `from` to `to`.
struct Change
{
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray spelled;
};

// The HTML with every link that `change` gives a new spelling for changed, every other byte as it
// was.
template<typename Changer>
QByteArray Rewritten(const QByteArray &html, Changer &&change, int *changed)
{
    QByteArray result;
    qsizetype copied = 0;
    int count = 0;
    ForEachHref(html, [&](const Href &href) {
        if (href.base)
            return;
        const LinkAddress address = AddressOf(
                QByteArrayView(html).sliced(href.valueStart, href.valueEnd - href.valueStart));
        const std::optional<Change> replace = change(address);
        if (!replace)
            return;
        ++count;
        if (address.offset >= 0) {
            const qsizetype at = href.valueStart + address.offset;
            result += QByteArrayView(html).sliced(copied, at + replace->from - copied);
            result += replace->spelled;
            copied = at + replace->to;
            return;
        }
        // A value with references is written anew, quoted, with the same characters: its bytes
        // could not be kept in any case.
        QByteArray text = address.text;
        text.replace(replace->from, replace->to - replace->from, replace->spelled);
        const qsizetype start = href.quote ? href.valueStart - 1 : href.valueStart;
        const qsizetype end =
                href.quote && href.valueEnd < html.size() ? href.valueEnd + 1 : href.valueEnd;
        result += QByteArrayView(html).sliced(copied, start - copied);
        result += QuotedValue(WithHtmlEntitiesResolved(text));
        copied = end;
    });
    if (changed)
        *changed = count;
    if (count == 0)
        return html;
    result += QByteArrayView(html).sliced(copied);
    return result;
}

bool IsAbsolute(const LinkAddress &address)
{
    const QByteArrayView text(address.text);
    return text.startsWith('/')
            || text.first(qMin<qsizetype>(5, text.size())).compare("file:", Qt::CaseInsensitive)
            == 0
            || text.first(qMin<qsizetype>(7, text.size())).compare("zivode:", Qt::CaseInsensitive)
            == 0;
}

// Larger files are no articles anyone wrote: reading them whole would hold up a rename.
constexpr qint64 MaxArticleBytes = 64 * 1024 * 1024;

Result<QByteArray> ReadArticle(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(u"无法读取“%1”（%2）。"_s.arg(path, file.errorString()), FailureKind::File);
    if (file.size() > MaxArticleBytes)
        return Failure(u"“%1”超过 64 MB，没有读取。"_s.arg(path), FailureKind::File);
    QByteArray html = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure(u"无法读取“%1”（%2）。"_s.arg(path, file.errorString()), FailureKind::File);
    return html;
}

// The article files of the folder, by name in name order: plain files only, never a link.
QStringList ArticleFiles(const ArticleFolder &folder)
{
    return QDir(folder.Path)
            .entryList({ u"*.html"_s }, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

} // namespace

ArticleFolder ArticleFolder::Current()
{
    const QString path = QDir::cleanPath(ArticleFilePath(QString()));
    return { path, QFileInfo(path).canonicalFilePath() };
}

QByteArray RelinkedArticle(const QByteArray &html, const ArticleFolder &folder,
                           const QString &oldName, const QString &newName, int *changed)
{
    const QByteArray oldSpelled = oldName.toUtf8();
    // Looked for once a link could lead there: most documents have none.
    std::optional<QUrl> base;
    return Rewritten(
            html,
            [&](const LinkAddress &address) -> std::optional<Change> {
                if (!SpellsName(address, oldSpelled))
                    return std::nullopt;
                if (!base)
                    base = DocumentBase(html, folder);
                if (LinkedName(address, *base, folder) != oldName)
                    return std::nullopt;
                return Change{ address.nameStart, address.pathEnd,
                               SpelledName(newName, address.Name().contains('%')) };
            },
            changed);
}

QByteArray WithRelativeArticleLinks(const QByteArray &html, const ArticleFolder &folder)
{
    std::optional<QUrl> base;
    return Rewritten(
            html,
            [&](const LinkAddress &address) -> std::optional<Change> {
                // A link must keep a name of its own: an empty value would be no link, and would
                // change how the rest of the tag reads.
                if (!IsAbsolute(address) || address.Name().isEmpty())
                    return std::nullopt;
                // Nor may it start with what would open a quoted value where it stood unquoted,
                // nor hold blanks or controls, which a link's reader drops or reads otherwise at
                // its start than after a path.
                const QByteArrayView name = address.Name();
                if (name.front() == '"' || name.front() == '\'' || name.front() == '`'
                    || name.front() == '=' || std::any_of(name.begin(), name.end(), [](char c) {
                           return uchar(c) <= 0x20 || c == 0x7f;
                       }))
                    return std::nullopt;
                if (!base)
                    base = DocumentBase(html, folder);
                // Under a base of the document's own a relative link would lead elsewhere.
                if (base->adjusted(QUrl::RemoveFilename) != FolderBase(folder)
                    || LinkedName(address, *base, folder).isEmpty())
                    return std::nullopt;
                return Change{ 0, address.nameStart, QByteArray() };
            },
            nullptr);
}

bool LinksToArticle(const QByteArray &html, const ArticleFolder &folder, const QString &name)
{
    const QByteArray spelled = name.toUtf8();
    std::optional<QUrl> base;
    bool links = false;
    ForEachHref(html, [&](const Href &href) {
        if (links || href.base)
            return;
        const LinkAddress address = AddressOf(
                QByteArrayView(html).sliced(href.valueStart, href.valueEnd - href.valueStart));
        if (!SpellsName(address, spelled))
            return;
        if (!base)
            base = DocumentBase(html, folder);
        links = LinkedName(address, *base, folder) == name;
    });
    return links;
}

Outcome StoreRelativeLinksOfFile(const QString &path, const ArticleFolder &folder)
{
    const Result<QByteArray> html = ReadArticle(path);
    if (!html)
        return html.Error();
    const QByteArray relative = WithRelativeArticleLinks(*html, folder);
    if (relative == *html)
        return {};
    return WriteWholeFile(path, relative);
}

ArticleRelinks RelinkArticles(const ArticleFolder &folder, const QString &oldName,
                              const QString &newName,
                              const std::function<void(const QString &)> &changed)
{
    ArticleRelinks relinks;
    const QByteArray oldSpelled = oldName.toUtf8();
    for (const QString &name : ArticleFiles(folder)) {
        const QString path = folder.Path + u'/' + name;
        const Result<QByteArray> html = ReadArticle(path);
        if (!html) {
            relinks.Failed.append(name);
            relinks.Reasons.append(html.Message());
            continue;
        }
        // A link spells the name plainly, or with an escape or a reference: most articles hold
        // none of the three.
        if (!html->contains(oldSpelled) && !html->contains('%') && !html->contains('&'))
            continue;
        int links = 0;
        const QByteArray relinked = RelinkedArticle(*html, folder, oldName, newName, &links);
        if (links == 0)
            continue;
        if (!IsPlainFile(path)) {
            relinks.Failed.append(name);
            relinks.Reasons.append(u"它不是普通文件"_s);
            continue;
        }
        if (const Outcome written = WriteWholeFile(path, relinked); !written) {
            relinks.Failed.append(name);
            relinks.Reasons.append(written.Message());
            continue;
        }
        relinks.Rewritten.append(name);
        if (changed)
            changed(name);
    }
    return relinks;
}

QStringList ArticlesLinkingTo(const ArticleFolder &folder, const QString &name,
                              std::chrono::steady_clock::time_point deadline, bool *complete)
{
    QStringList linking;
    const QByteArray spelled = name.toUtf8();
    if (complete)
        *complete = true;
    for (const QString &file : ArticleFiles(folder)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (complete)
                *complete = false;
            break;
        }
        if (file == name)
            continue;
        const Result<QByteArray> html = ReadArticle(folder.Path + u'/' + file);
        if (!html)
            continue;
        if (!html->contains(spelled) && !html->contains('%') && !html->contains('&'))
            continue;
        if (LinksToArticle(*html, folder, name))
            linking.append(file);
    }
    return linking;
}

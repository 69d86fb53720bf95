// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/selfclosedtags.h"

#include <QByteArrayView>
#include <QList>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A name that XHTML's elements have: what else a tag could be named is left as it is.
bool IsElementName(QByteArrayView name)
{
    for (char c : name) {
        if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != ':' && c != '_')
            return false;
    }
    return !name.isEmpty();
}

// Elements that never have content: the HTML parser closes them itself, slash or none.
bool IsVoid(QByteArrayView name)
{
    static const QList<QByteArrayView> voids{ "area",  "base",   "br",    "col",  "embed",
                                              "hr",    "img",    "input", "link", "meta",
                                              "param", "source", "track", "wbr",  "keygen" };
    for (QByteArrayView v : voids) {
        if (name.compare(v, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Elements whose content the HTML parser reads as text up to their end tag: nothing inside them is
// a tag.
bool IsRawText(QByteArrayView name)
{
    static const QList<QByteArrayView> raw{
        "script", "style",   "textarea", "title",    "xmp",
        "iframe", "noembed", "noframes", "noscript", "plaintext"
    };
    for (QByteArrayView r : raw) {
        if (name.compare(r, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A document that says it is XHTML in what comes before its content: an XML declaration first,
// or XHTML named in its doctype or its root's namespace.
bool IsXhtml(QByteArrayView html)
{
    qsizetype at = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < html.size() && IsSpace(html.at(at)))
        ++at;
    if (html.sliced(at).startsWith("<?xml"))
        return true;
    const QByteArrayView head = html.first(qMin(html.size(), qsizetype(4096)));
    return QByteArray(head.data(), head.size()).toLower().contains("xhtml");
}

qsizetype IndexOfCaseless(QByteArrayView html, QByteArrayView what, qsizetype from)
{
    for (qsizetype at = from; at + what.size() <= html.size(); ++at) {
        at = html.indexOf('<', at);
        if (at < 0)
            return -1;
        if (html.sliced(at, qMin(what.size(), html.size() - at)).compare(what, Qt::CaseInsensitive)
            == 0)
            return at;
    }
    return -1;
}

} // namespace

QByteArray WithSelfClosedTagsClosed(const QByteArray &html)
{
    if (!IsXhtml(html))
        return html;
    const QByteArrayView text(html);
    const qsizetype size = text.size();
    QByteArray result;
    qsizetype copied = 0;
    qsizetype at = 0;
    while ((at = text.indexOf('<', at)) >= 0 && at + 1 < size) {
        if (text.sliced(at).startsWith("<!--")) {
            const qsizetype end = text.indexOf("-->", at + 4);
            if (end < 0)
                break;
            at = end + 3;
            continue;
        }
        if (!IsLetter(text.at(at + 1))) {
            // An end tag, a declaration or a processing instruction reaches to the next ">"; a lone
            // "<" is text.
            const char next = text.at(at + 1);
            if (next != '/' && next != '!' && next != '?') {
                ++at;
                continue;
            }
            const qsizetype end = text.indexOf('>', at + 2);
            if (end < 0)
                break;
            at = end + 1;
            continue;
        }
        qsizetype i = at + 1;
        while (i < size && !IsSpace(text.at(i)) && text.at(i) != '/' && text.at(i) != '>')
            ++i;
        const QByteArrayView name = text.sliced(at + 1, i - at - 1);
        // Through the attributes to the tag's end; a slash counts only where an attribute's name
        // could start, as the parser reads it.
        bool selfClosed = false;
        while (i < size && text.at(i) != '>') {
            const char c = text.at(i);
            if (IsSpace(c)) {
                ++i;
                continue;
            }
            if (c == '/') {
                selfClosed = i + 1 < size && text.at(i + 1) == '>';
                ++i;
                continue;
            }
            selfClosed = false;
            while (i < size && !IsSpace(text.at(i)) && text.at(i) != '/' && text.at(i) != '>'
                   && text.at(i) != '=')
                ++i;
            while (i < size && IsSpace(text.at(i)))
                ++i;
            if (i >= size || text.at(i) != '=')
                continue;
            ++i;
            while (i < size && IsSpace(text.at(i)))
                ++i;
            if (i < size && (text.at(i) == '"' || text.at(i) == '\'')) {
                const qsizetype end = text.indexOf(text.at(i), i + 1);
                i = end < 0 ? size : end + 1;
            } else {
                while (i < size && !IsSpace(text.at(i)) && text.at(i) != '>')
                    ++i;
            }
        }
        if (i >= size)
            break;
        if (selfClosed && IsElementName(name) && !IsVoid(name)) {
            // Every slash of the run before the end goes: one left over would close it again.
            qsizetype cut = i - 1;
            while (cut > at + 1 + name.size() && text.at(cut - 1) == '/')
                --cut;
            result += text.sliced(copied, cut - copied);
            result += "></";
            result += name;
            result += '>';
            copied = i + 1;
        } else if (!selfClosed && IsRawText(name)) {
            // Its text holds no tags, only its end.
            const QByteArray end = "</" + QByteArray(name.data(), name.size());
            const qsizetype close = IndexOfCaseless(text, end, i + 1);
            if (close < 0)
                break;
            at = close;
            continue;
        }
        at = i + 1;
    }
    if (copied == 0)
        return html;
    result += text.sliced(copied);
    return result;
}

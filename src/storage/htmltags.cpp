// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/htmltags.h"

namespace {

// The blanks that part a tag's name, its attributes and their values. Any other control character,
// a vertical tab for one, stays part of the name or value it stands in.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII letters only: this decides whether a '<' opens a start tag, so "</p>", "<!DOCTYPE" and "a
// < b" open none.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name in lower case, written over the bytes the tag before it left, so that a long document
// is read without a new buffer for every tag.
void SetLowerName(QByteArray &name, QByteArrayView spelled)
{
    name.resize(spelled.size());
    char *to = name.data();
    for (const char c : spelled)
        *to++ = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Compared byte for byte, so the name must have gone through SetLowerName first.
bool HoldsNoElements(const QByteArray &name)
{
    return name == "title" || name == "script" || name == "style" || name == "textarea";
}

// The '<' of the element's end tag from `from` on, or the end of the document: "</name" followed
// by a blank, '/' or '>', as a longer name after "</" ends nothing.
qsizetype EndTagAt(QByteArrayView html, qsizetype from, const QByteArray &name)
{
    const qsizetype size = html.size();
    qsizetype at = from;
    while ((at = html.indexOf("</", at)) >= 0) {
        // May lie past the end of the document, hence the check against size before anything is
        // sliced.
        const qsizetype after = at + 2 + name.size();
        if (after <= size
            && html.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (after == size || IsSpace(html.at(after)) || html.at(after) == '/'
                || html.at(after) == '>'))
            return at;
        // Steps over this "</" so that the search moves on: inside a script, "</scripts>" or
        // "</b>" is only text.
        at += 2;
    }
    return size;
}

} // namespace

// The tag handed to found is one object refilled for each call, so its reference holds only during
// that call; whoever keeps a tag copies it.
void ForEachHtmlStartTag(QByteArrayView html,
                         const std::function<void(const HtmlStartTag &)> &found)
{
    const qsizetype size = html.size();
    HtmlStartTag tag;
    qsizetype at = 0;
    while ((at = html.indexOf('<', at)) >= 0) {
        ++at;
        if (html.sliced(at).startsWith("!--")) {
            const qsizetype close = html.indexOf("-->", at + 3);
            // An unclosed comment takes in the rest of the document, so no tag can follow.
            if (close < 0)
                return;
            at = close + 3;
            continue;
        }
        if (at >= size || !IsLetter(html.at(at)))
            continue;
        qsizetype i = at;
        while (i < size && !IsSpace(html.at(i)) && html.at(i) != '>' && html.at(i) != '/')
            ++i;
        // The search has already stepped past the '<'.
        tag.Start = at - 1;
        SetLowerName(tag.Name, html.sliced(at, i - at));
        tag.Attributes.clear();
        // Cleared for each tag, or an element after a title would still carry the title's text
        // range.
        tag.TextStart = tag.TextEnd = 0;
        while (i < size && html.at(i) != '>') {
            if (IsSpace(html.at(i)) || html.at(i) == '/') {
                ++i;
                continue;
            }
            HtmlAttribute attribute;
            const qsizetype nameStart = i;
            while (i < size && !IsSpace(html.at(i)) && html.at(i) != '=' && html.at(i) != '>'
                   && html.at(i) != '/')
                ++i;
            SetLowerName(attribute.Name, html.sliced(nameStart, i - nameStart));
            while (i < size && IsSpace(html.at(i)))
                ++i;
            // An attribute without a value, such as "disabled", is not reported: it has no place
            // in the document to point at. The character reached is left for the next round.
            if (i >= size || html.at(i) != '=')
                continue;
            ++i;
            while (i < size && IsSpace(html.at(i)))
                ++i;
            if (i >= size)
                break;
            if (html.at(i) == '"' || html.at(i) == '\'') {
                attribute.Quote = html.at(i);
                attribute.ValueStart = i + 1;
                attribute.ValueEnd = html.indexOf(attribute.Quote, i + 1);
                // Without a closing quote the value runs to the end of the document.
                if (attribute.ValueEnd < 0)
                    attribute.ValueEnd = size;
                // Past the closing quote; the bound matters when there was none. In <a href="x">
                // at offset 0 the value is 9 to 10, i becomes 11, the '>', and End is 12.
                i = qMin(size, attribute.ValueEnd + 1);
            } else {
                attribute.ValueStart = i;
                // A '/' does not end an unquoted value, so an address such as pictures/a.png stays
                // whole.
                while (i < size && !IsSpace(html.at(i)) && html.at(i) != '>')
                    ++i;
                attribute.ValueEnd = i;
            }
            tag.Attributes.append(std::move(attribute));
        }
        tag.End = qMin(size, i + 1);
        at = tag.End;
        if (HoldsNoElements(tag.Name)) {
            tag.TextStart = at;
            tag.TextEnd = EndTagAt(html, at, tag.Name);
            // Goes on at the end tag's '<', which the letter check then passes over; what looks
            // like a tag inside the text is never seen.
            at = tag.TextEnd;
        }
        found(tag);
    }
}

QList<HtmlStartTag> HtmlStartTags(QByteArrayView html)
{
    QList<HtmlStartTag> tags;
    // Each append takes a copy, which the refilling of the shared tag leaves untouched.
    ForEachHtmlStartTag(html, [&](const HtmlStartTag &tag) { tags.append(tag); });
    return tags;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The start tags of an HTML document and where their attributes' values lie, for the parts that
// read a page's headings or rewrite an address in it, leaving every other byte as it was.
#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One attribute of a start tag: its name in lower case, and where its value lies in the document,
// quotes left out.
struct HtmlAttribute
{
    QByteArray Name;
    qsizetype ValueStart = 0;
    qsizetype ValueEnd = 0;
    // The quote around the value, 0 when it stands unquoted.
    char Quote = 0;
};

struct HtmlStartTag
{
    // In lower case.
    QByteArray Name;
    // Its '<', and just after its '>'.
    qsizetype Start = 0;
    qsizetype End = 0;
    QList<HtmlAttribute> Attributes;
    // For the elements whose text holds no elements (title, script, style, textarea): where their
    // text lies, up to the '<' of the end tag or the end of the document.
    qsizetype TextStart = 0;
    qsizetype TextEnd = 0;
};

// Calls found for every start tag of the document, in order, as a browser's tokenizer finds them:
// every tag's attributes are read, so that a '<' inside a quoted value is never taken for a tag,
// and comments and the text of the elements that hold no elements are passed over.
void ForEachHtmlStartTag(QByteArrayView html,
                         const std::function<void(const HtmlStartTag &)> &found);

// The same tags as a list.
QList<HtmlStartTag> HtmlStartTags(QByteArrayView html);

// SPDX-License-Identifier: GPL-3.0-or-later
// The src attributes of a document's img tags, found as the HTML parser reads a tag's attributes.
#pragma once

#include <QByteArrayView>

// Where one src attribute lies in the document: its name, and its value without the quotes.
struct PictureSource
{
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
};

// Calls found(PictureSource) for every src attribute of an img tag of html, in document order.
// Header only: the engine library, which links nothing of zivode, looks through documents with it.
template<typename Found>
void ForEachPictureSource(QByteArrayView html, Found &&found)
{
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    qsizetype at = 0;
    const qsizetype size = html.size();
    while ((at = html.indexOf('<', at)) >= 0) {
        ++at;
        // A tag without attributes (<img> or <img at the end) has no source to report.
        if (at + 3 >= size || html.sliced(at, 3).compare("img", Qt::CaseInsensitive) != 0
            || !(isSpace(html.at(at + 3)) || html.at(at + 3) == '/'))
            continue;
        qsizetype i = at + 3;
        while (i < size && html.at(i) != '>') {
            if (isSpace(html.at(i)) || html.at(i) == '/') {
                ++i;
                continue;
            }
            const qsizetype nameStart = i;
            while (i < size && !isSpace(html.at(i)) && html.at(i) != '=' && html.at(i) != '>'
                   && html.at(i) != '/')
                ++i;
            const qsizetype nameEnd = i;
            while (i < size && isSpace(html.at(i)))
                ++i;
            if (i >= size || html.at(i) != '=')
                continue;
            ++i;
            while (i < size && isSpace(html.at(i)))
                ++i;
            if (i >= size)
                break;
            qsizetype valueStart = i;
            qsizetype valueEnd = i;
            if (html.at(i) == '"' || html.at(i) == '\'') {
                const char quote = html.at(i);
                valueStart = i + 1;
                valueEnd = html.indexOf(quote, valueStart);
                if (valueEnd < 0)
                    valueEnd = size;
                i = qMin(size, valueEnd + 1);
            } else {
                while (i < size && !isSpace(html.at(i)) && html.at(i) != '>')
                    ++i;
                valueEnd = i;
            }
            if (html.sliced(nameStart, nameEnd - nameStart).compare("src", Qt::CaseInsensitive)
                == 0)
                found(PictureSource{ nameStart, nameEnd, valueStart, valueEnd });
        }
        at = i;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes of an article's HTML file into the text a reader sees, or says why it cannot.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class ArticleError { None, Unreadable, NotHtml, InvalidUtf8, Empty, TooLong };

// Text beyond this (some 200 hours of speech) is refused: cut into sentences it would take more
// than seconds and hundreds of megabytes before the first word.
inline constexpr qsizetype MaxArticleTextLength = 2000000;

struct ArticleText
{
    // Each paragraph is one block of the page; '\n' inside a paragraph is a line break.
    QStringList paragraphs;
    ArticleError error = ArticleError::None;
    QString message; // Chinese, for the user, when error != None

    bool Ok() const { return error == ArticleError::None; }
    QString Joined() const { return paragraphs.join(u"\n\n"); }
};

// Accepts any bytes, in time and memory that grow in step with their length; never reads the files
// the article refers to.
ArticleText ExtractArticleText(const QByteArray &html);

// The first paragraphs of the article from its first openingBytes or so alone, so that most of the
// work on a large file can come later: each exactly as ExtractArticleText gives it, when
// OpeningAgreesWithWhole holds for the file. Empty when the file is no longer than that, or its
// start gives no whole paragraph.
QStringList ExtractOpeningParagraphs(const QByteArray &html, qsizetype openingBytes);
// Whether nothing in the whole file refuses it where its opening would not.
bool OpeningAgreesWithWhole(const QByteArray &html);
// The same, from the file's size and whether it is UTF-8 without a NUL, when that is known.
bool OpeningAgreesWithWhole(qsizetype bytes, bool utf8WithoutNul);

// True when the text has at least one tag of a known HTML element (or a doctype).
bool LooksLikeHtml(QStringView text);

// SPDX-License-Identifier: GPL-3.0-or-later
// Cuts an article's text into sentences, and each sentence into runs for the Mandarin or the
// English voice.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What follows a sentence when it is spoken: a sentence's pause, a line break's, or a paragraph's.
enum class Pause { Sentence, Line, Paragraph };

struct Sentence
{
    QString text;
    qsizetype offset = 0; // where it starts in the paragraphs joined by "\n\n"
    Pause pauseAfter = Pause::Sentence;

    bool operator==(const Sentence &) const = default;
};

enum class Voice { Mandarin, English };

struct SpeechRun
{
    QString text;
    Voice voice = Voice::Mandarin;

    bool operator==(const SpeechRun &) const = default;
};

// Sentences end at 。！？；… and their Latin forms (a '.' only before a blank, so 3.14 stays
// whole), and at every line and paragraph end. Closing quotes and brackets stay with their
// sentence.
QList<Sentence> SplitSentences(const QStringList &paragraphs);

// Han text goes to the Mandarin voice, letters of other scripts to the English one; digits,
// blanks and punctuation stay with the run they follow. Text without letters is read in Mandarin.
QList<SpeechRun> SplitRuns(QStringView sentence);

// The runs as the voices are given them: SplitRuns, with the numbers of Mandarin runs spelled out
// in Chinese words (the English voice reads digits and points well by itself).
QList<SpeechRun> SpokenRuns(QStringView sentence);

// All that is said for one sentence, its spoken runs one after another.
QString SpokenText(QStringView sentence);

// Total length of the text that SplitSentences' offsets count in.
qsizetype JoinedLength(const QStringList &paragraphs);

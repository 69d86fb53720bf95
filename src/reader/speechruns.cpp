// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/speechruns.h"

#include <optional>
#include <utility>

#include "reader/chinesenumbers.h"

namespace {

bool EndsSentence(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'…':
    case u'!':
    case u'?':
    case u';':
        return true;
    case u'.':
        // A full stop counts only at the end of the line or before a blank, so "3.14" stays in one
        // piece.
        return i + 1 == text.size() || text[i + 1].isSpace();
    default:
        return false;
    }
}

// Asked only about what follows an end mark, so a straight quote, which may open or close, is
// taken as closing there.
bool ClosesQuote(QChar c)
{
    switch (c.unicode()) {
    case u'”':
    case u'’':
    case u'」':
    case u'』':
    case u'）':
    case u'》':
    case u'"':
    case u'\'':
    case u')':
    case u']':
        return true;
    default:
        return false;
    }
}

// Han characters are letters too, so their script must be checked first. Letters of other scripts
// go to the English voice; digits, blanks and punctuation have no voice of their own.
std::optional<Voice> VoiceOf(char32_t codePoint)
{
    const auto script = QChar::script(codePoint);
    if (script == QChar::Script_Han || script == QChar::Script_Bopomofo)
        return Voice::Mandarin;
    if (QChar::isLetter(codePoint))
        return Voice::English;
    return std::nullopt;
}

} // namespace

qsizetype JoinedLength(const QStringList &paragraphs)
{
    qsizetype length = 0;
    for (const QString &paragraph : paragraphs)
        length += paragraph.size();
    // Counts two characters between paragraphs: lengths 3 and 5 give 10. SplitSentences steps its
    // offsets by the same two, and the two must stay in accord.
    return paragraphs.isEmpty() ? 0 : length + 2 * (paragraphs.size() - 1);
}

// Cuts by paragraph, then line, then end mark. Each offset counts in the text JoinedLength
// measures: "甲。" and "乙。" as two paragraphs begin at 0 and 4.
QList<Sentence> SplitSentences(const QStringList &paragraphs)
{
    QList<Sentence> sentences;
    qsizetype paragraphOffset = 0;
    for (const QString &paragraph : paragraphs) {
        qsizetype lineOffset = 0;
        const QList<QStringView> lines = QStringView(paragraph).split(u'\n');
        for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
            const QStringView line = lines[lineIndex];
            qsizetype start = 0;
            // Adds the text from start to end as a sentence without its outer blanks, moving the
            // offset past the leading ones. A blank piece adds nothing, but start still moves on.
            auto cut = [&](qsizetype end, Pause pause) {
                const QStringView piece = line.mid(start, end - start);
                qsizetype lead = 0;
                while (lead < piece.size() && piece[lead].isSpace())
                    ++lead;
                const QStringView trimmed = piece.trimmed();
                if (!trimmed.isEmpty())
                    sentences.append({ trimmed.toString(),
                                       paragraphOffset + lineOffset + start + lead, pause });
                start = end;
            };
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (!EndsSentence(line, i))
                    continue;
                // Further end marks and closing quotes stay with the sentence, so "好！？”" is one
                // sentence and not three.
                qsizetype end = i + 1;
                while (end < line.size() && (EndsSentence(line, end) || ClosesQuote(line[end])))
                    ++end;
                cut(end, Pause::Sentence);
                i = end - 1;
            }
            const bool lastLine = lineIndex + 1 == lines.size();
            if (start < line.size()) {
                cut(line.size(), lastLine ? Pause::Paragraph : Pause::Line);
            } else if (!sentences.isEmpty()) {
                // The line ended with an end mark, so its last sentence was stored with the short
                // pause before the line's end was known; it gets the longer one now.
                sentences.back().pauseAfter = lastLine ? Pause::Paragraph : Pause::Line;
            }
            // The 1 stands for the line break that split() took away.
            lineOffset += line.size() + 1;
        }
        paragraphOffset += paragraph.size() + 2;
    }
    return sentences;
}

// Put together again, the runs give the sentence unchanged. "我用 Qt 6 写" becomes "我用 ", "Qt 6 " and
// "写": what has no voice stays with the run before it.
QList<SpeechRun> SplitRuns(QStringView sentence)
{
    QList<SpeechRun> runs;
    QString pending; // blanks, digits and punctuation before the first letter
    for (qsizetype i = 0; i < sentence.size();) {
        char32_t codePoint = sentence[i].unicode();
        qsizetype width = 1;
        // A character outside the basic plane, as rarer Han ones are, takes two units, and its
        // script can be told only from both together.
        if (sentence[i].isHighSurrogate() && i + 1 < sentence.size()
            && sentence[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(sentence[i], sentence[i + 1]);
            width = 2;
        }
        const QStringView character = sentence.mid(i, width);
        i += width;

        const std::optional<Voice> voice = VoiceOf(codePoint);
        if (!voice) {
            if (runs.isEmpty())
                pending.append(character);
            else
                runs.back().text.append(character);
            continue;
        }
        // Only the first run receives the pending text, as nothing is added to it once a run
        // exists. "3 apples" is thus one English run.
        if (runs.isEmpty() || runs.back().voice != *voice)
            runs.append({ std::exchange(pending, QString()), *voice });
        runs.back().text.append(character);
    }
    // Still filled only when the sentence has no letter at all. "2024" alone goes to Mandarin, and
    // so SpokenRuns spells it out.
    if (!pending.isEmpty())
        runs.append({ pending, Voice::Mandarin });
    return runs;
}

QList<SpeechRun> SpokenRuns(QStringView sentence)
{
    QList<SpeechRun> runs = SplitRuns(sentence);
    for (SpeechRun &run : runs) {
        // Digits within an English run are left as they are for that voice.
        if (run.voice == Voice::Mandarin)
            run.text = SpellOutNumbers(run.text);
    }
    return runs;
}

QString SpokenText(QStringView sentence)
{
    QString text;
    // No separator is needed, as the runs keep the sentence's own blanks.
    for (const SpeechRun &run : SpokenRuns(sentence))
        text += run.text;
    return text;
}

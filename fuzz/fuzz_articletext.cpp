// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader program's text extraction: any bytes give either paragraphs of clean, speakable
// lines or a reason in Chinese, never both.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>

#include "check.h"
#include "storage/articletext.h"
#include "reader/speechruns.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // sp extracts with a GUI application running, so the fuzzer does too; libFuzzer's own
    // arguments are none of Qt's business.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_articletext";
    static char *argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ArticleText article = ExtractArticleText(bytes);
    if (!article.Ok()) {
        Check(article.paragraphs.isEmpty(), "paragraphs beside an error");
        Check(!article.message.isEmpty(), "an error without a message");
        return 0;
    }
    Check(article.message.isEmpty(), "a message without an error");
    // A long article is read aloud from its opening first: wherever the opening ends, it is the
    // start of the whole, paragraph for paragraph.
    if (OpeningAgreesWithWhole(bytes)) {
        const qsizetype openingBytes =
                bytes.isEmpty() ? 0 : qsizetype(data[0]) * bytes.size() / 256;
        const QStringList opening = ExtractOpeningParagraphs(bytes, openingBytes);
        Check(opening.size() <= article.paragraphs.size()
                      && opening == article.paragraphs.first(opening.size()),
              "the opening is not the start of the whole");
    }
    Check(!article.paragraphs.isEmpty(), "no paragraphs and no error");
    for (const QString &paragraph : article.paragraphs) {
        for (QStringView line : QStringView(paragraph).split(u'\n')) {
            Check(!line.isEmpty() && line == line.trimmed(), "a line with blanks at its ends");
            bool speakable = false;
            for (QChar c : line) {
                Check(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                      "a control or format character in the text");
                speakable |= c.isLetterOrNumber();
            }
            Check(speakable, "a line with nothing to speak");
        }
    }

    // What is read aloud: every sentence lies in the text at its offset, and its runs make it up.
    const QString joined = article.Joined();
    for (const Sentence &sentence : SplitSentences(article.paragraphs)) {
        Check(sentence.offset >= 0
                      && joined.mid(sentence.offset, sentence.text.size()) == sentence.text,
              "a sentence is not at its offset");
        QString runs;
        for (const SpeechRun &run : SplitRuns(sentence.text))
            runs += run.text;
        Check(runs == sentence.text, "the runs do not make up the sentence");
        // The Mandarin voice is given its numbers as words, never as digits it would misread.
        for (const SpeechRun &run : SpokenRuns(sentence.text)) {
            for (QChar c : run.text)
                Check(run.voice != Voice::Mandarin || c < u'0' || c > u'9',
                      "a digit left in a Mandarin run");
        }
    }
    return 0;
}

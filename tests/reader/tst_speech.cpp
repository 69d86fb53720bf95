// SPDX-License-Identifier: GPL-3.0-or-later
// The speech itself: Chinese runs get Mandarin's tonal phonemes, Latin runs English ones, and a
// stop is honoured.
#include <cstdio>

#include <QTemporaryDir>
#include <QTest>

#include "storage/articletext.h"
#include "reader/speechruns.h"
#include "reader/synthesizer.h"

using namespace Qt::StringLiterals;

namespace {

// Everything espeak-ng writes to a FILE*, collected in memory.
class PhonemeCapture
{
public:
    PhonemeCapture() { stream = open_memstream(&buffer, &size); }
    ~PhonemeCapture()
    {
        if (stream)
            std::fclose(stream);
        std::free(buffer);
    }
    FILE *Stream() const { return stream; }
    QString Text()
    {
        std::fflush(stream);
        return QString::fromUtf8(buffer, qsizetype(size));
    }

private:
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *stream = nullptr;
};

} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }

    void speaksEachScriptWithItsVoice()
    {
        const ArticleText article = ExtractArticleText(
                QByteArray("<html><body><p>你好，world！我喜欢 Linux 系统。</p></body></html>"));
        QVERIFY(article.Ok());

        QString error;
        const auto synthesizer = Synthesizer::Create(&error);
        QVERIFY2(synthesizer, qPrintable(error));
        PhonemeCapture capture;
        QVERIFY(capture.Stream());
        synthesizer->SetPhonemeTrace(capture.Stream());
        qsizetype samples = 0;
        for (const Sentence &sentence : SplitSentences(article.paragraphs)) {
            QVERIFY(synthesizer->Speak(sentence, [&](std::span<const std::int16_t> chunk) {
                samples += qsizetype(chunk.size());
                return true;
            }));
        }
        synthesizer->SetPhonemeTrace(nullptr);
        const QString phonemes = capture.Text();

        // Mandarin syllables with their tone contours (third-tone sandhi on 你), as the pinyin
        // voice says them.
        for (const char *syllable : { "n'i35", "X'Au214", "w'o35", "S;'i21", "th'ong214" })
            QVERIFY2(phonemes.contains(QLatin1StringView(syllable)), qPrintable(phonemes));
        // The English words in English, not spelled as pinyin and not switched in by the Mandarin
        // voice.
        QVERIFY2(phonemes.contains(u"w'3:ld"_s), qPrintable(phonemes));
        QVERIFY2(phonemes.contains(u"l'InVks"_s), qPrintable(phonemes));
        QVERIFY2(!phonemes.contains(u"(en)"_s), qPrintable(phonemes));
        QVERIFY(samples > synthesizer->SampleRate()); // well over a second of speech
    }

    void stopsWhenTheSinkSaysSo()
    {
        QString error;
        const auto synthesizer = Synthesizer::Create(&error);
        QVERIFY2(synthesizer, qPrintable(error));
        const Sentence longSentence{ QString(u"这是一个很长的句子，"_s).repeated(200), 0,
                                     Pause::Paragraph };
        int calls = 0;
        const bool finished = synthesizer->Speak(longSentence, [&](std::span<const std::int16_t>) {
            ++calls;
            return false;
        });
        QVERIFY(!finished);
        QCOMPARE(calls, 1);
    }

    void onlyOneSynthesizerAtATime()
    {
        QString error;
        auto first = Synthesizer::Create(&error);
        QVERIFY2(first, qPrintable(error));
        QVERIFY(!Synthesizer::Create(&error));
        QVERIFY(!error.isEmpty());
        first.reset();
        QVERIFY2(Synthesizer::Create(&error), qPrintable(error));
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"

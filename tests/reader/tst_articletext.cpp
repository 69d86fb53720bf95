// SPDX-License-Identifier: GPL-3.0-or-later
// What sp reads of an article: the visible text in order, and how it is cut for the two voices.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "storage/articletext.h"
#include "reader/articleprefetch.h"
#include "reader/speechruns.h"

using namespace Qt::StringLiterals;

// Follows an article from its bytes to the pieces that are spoken. ExtractArticleText turns HTML
// into paragraphs or refuses it with an error and a message; SplitSentences cuts the paragraphs
// into sentences with offsets and pauses, and SplitRuns cuts a sentence by voice. Two shortcuts
// are held against the full work: the paragraphs taken from an opening against those of the whole
// file, and the UTF-8 check that does without Qt against Qt's own. The tests share a temporary
// home folder, and init points HOME at it before each one.
class TestArticleText : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Without a valid folder the path would be empty, and HOME must not be set to that.
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }

    void extractsVisibleText_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("text");

        QTest::newRow("entities") << QByteArray(
                "<p>A &amp; B&nbsp;&lt;c&gt; &#20320;&#x597D; &quot;q&quot;</p>")
                                  << u"A & B <c> 你好 \"q\""_s;
        QTest::newRow("script and style skipped")
                << QByteArray("<body><script>var a = '<p>hidden</p>';</script><p>一</p>"
                              "<style>p { color: red }</style><p>二</p><script>x()</script></body>")
                << u"一\n\n二"_s;
        QTest::newRow("head skipped") << QByteArray(
                "<html><head><title>标题</title><meta charset=utf-8>"
                "<style>b{}</style><script>y()</script></head><body><p>正文</p></body></html>")
                                      << u"正文"_s;
        // Blocks become paragraphs of their own, each list item too, while an inline tag such as b
        // leaves its sentence whole.
        QTest::newRow("paragraphs in document order")
                << QByteArray("<h1>标题</h1><p>第一段。</p><div>第二段 <b>粗体</b> 继续</div>"
                              "<ul><li>甲</li><li>乙</li></ul><p>last</p>")
                << u"标题\n\n第一段。\n\n第二段 粗体 继续\n\n甲\n\n乙\n\nlast"_s;
        // A br becomes a line feed within the paragraph. Runs of blanks shrink to one, and those
        // at the ends of a line go.
        QTest::newRow("line breaks kept inside a paragraph")
                << QByteArray("<p>第一行<br>第二行<br/>  third   line </p>")
                << u"第一行\n第二行\nthird line"_s;
        // A block needs something to say: a row of asterisks has no letter or digit, and an
        // image's alternative text is not read.
        QTest::newRow("markup-only and symbol-only blocks dropped") << QByteArray(
                "<p>上</p><hr><p>* * *</p><p><img src=\"/dev/zero\" alt=\"图\"></p><p>下</p>")
                                                                    << u"上\n\n下"_s;
        // Code 128 is the euro sign in windows-1252, not the control character U+0080. What is no
        // complete, known reference stays as written, so &amp without its semicolon is not turned
        // into an ampersand.
        QTest::newRow("references: windows-1252 codes, unknown names, no semicolon")
                << QByteArray("<p>&#128; &#x4E2D;&#25991; &unknown; &amp x &apos;</p>")
                << u"€ 中文 &unknown; &amp x '"_s;
        QTest::newRow("a less-than sign that opens no tag is text")
                << QByteArray("<p>1 < 2 and 3 <= 4</p>") << u"1 < 2 and 3 <= 4"_s;
        // The > inside the quoted title does not end the tag; if it did, the rest of the attribute
        // would be read aloud.
        QTest::newRow("sections are blocks, tags in quotes are not tags")
                << QByteArray("<article title=\"<p>\">一</article><section>二</section>")
                << u"一\n\n二"_s;
        // The line feed is kept, but the two blanks that indent the second line are not.
        QTest::newRow("preformatted lines")
                << QByteArray("<pre>第一行\n  第二行</pre>") << u"第一行\n第二行"_s;
        // The head has no end tag, so the start of body must end the skipping, or the whole
        // article would be lost.
        QTest::newRow("body after a head left open")
                << QByteArray("<head><title>标题</title><body><p>正文</p>") << u"正文"_s;
        // 50,000 pairs of div and b, one inside the other. A parser that called itself for each
        // level could run out of stack here.
        QTest::newRow("100,000 nested elements") << QByteArray("<div><b>").repeated(50000) + "深"
                        + QByteArray("</b></div>").repeated(50000)
                                                 << u"深"_s;
        QTest::newRow("byte order mark and comments")
                << QByteArray("\xEF\xBB\xBF<!DOCTYPE html><!-- 注释 --><p>有 BOM</p>")
                << u"有 BOM"_s;
    }

    void extractsVisibleText()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, text);
        const ArticleText article = ExtractArticleText(html);
        QVERIFY2(article.Ok(), qPrintable(article.message));
        QCOMPARE(article.Joined(), text);
    }

    void rejectsWhatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty body")
                << QByteArray("<html><head><title>t</title></head><body></body></html>")
                << int(ArticleError::Empty) << u"没有可朗读的文字"_s;
        // A no-break space is not text either, so a body with nothing else left counts as empty.
        QTest::newRow("only script and style")
                << QByteArray("<body><script>alert(1)</script><style>p{}</style> &nbsp; </body>")
                << int(ArticleError::Empty) << u"没有可朗读的文字"_s;
        QTest::newRow("empty file") << QByteArray() << int(ArticleError::NotHtml) << u"不是 HTML"_s;
        // A < before a blank and a tag that never closes are not enough to make the file HTML.
        QTest::newRow("plain text") << QByteArray("just a note: 1 < 2 and a <b")
                                    << int(ArticleError::NotHtml) << u"不是 HTML"_s;
        // The length is given because the bytes contain NULs, at the first of which QByteArray
        // would otherwise stop: 8 bytes of signature, 4 of length and 4 of name make 16.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << int(ArticleError::NotHtml) << u"不是 HTML"_s;
        // E9 opens a three-byte sequence in UTF-8, but < follows where a continuation byte is
        // needed.
        QTest::newRow("latin-1 bytes") << QByteArray("<p>caf\xE9</p>")
                                       << int(ArticleError::InvalidUtf8) << u"不是有效的 UTF-8"_s;
        // Each repeat is two characters, so half the limit plus one repeat goes just past it. The
        // limit counts characters, not the six bytes that a repeat takes.
        QTest::newRow("text over two million characters")
                << "<p>"_ba + QByteArray("字。").repeated(MaxArticleTextLength / 2 + 1) + "</p>"
                << int(ArticleError::TooLong) << u"文字太长（超过 200 万字）"_s;
        QTest::newRow("truncated sequence")
                << QByteArray("<p>\xE4\xBD</p>") << int(ArticleError::InvalidUtf8)
                << u"不是有效的 UTF-8"_s;
    }

    void rejectsWhatCannotBeRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QString, message);
        const ArticleText article = ExtractArticleText(bytes);
        QCOMPARE(int(article.error), error);
        QVERIFY2(article.message.contains(message), qPrintable(article.message));
        // A refused article hands over no paragraphs, so nothing of it can be read by mistake.
        QVERIFY(article.paragraphs.isEmpty());
    }

    // A long article is read aloud from its opening before the rest is extracted: wherever the
    // opening ends, its paragraphs are the whole text's first ones, letter for letter.
    void openingIsTheStartOfTheWhole_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::newRow("paragraphs") << "<p>一。二！</p>\n<p>三？</p><div>四</div><p>五</p>"_ba;
        QTest::newRow("comment") << "<p>一。</p><!-- <p>藏</p> --><p>二。</p><p>三</p>"_ba;
        // The script holds a < and a quoted end tag; a cut inside it must not let script text pass
        // for a paragraph.
        QTest::newRow("script")
                << "<p>一。</p><script>if (a<b) x='</p>';</script><p>二。</p><p>三</p>"_ba;
        QTest::newRow("attribute") << "<p title=\"a<b>c\">一。</p><p>二。</p><p>三</p>"_ba;
        QTest::newRow("entities") << "<p>一&amp;二&nbsp;三&#x4E09;&bogus;</p><p>四</p><p>五</p>"_ba;
        QTest::newRow("pre") << "<pre>一\n二\n三</pre><p>四</p><p>五</p>"_ba;
        QTest::newRow("breaks") << "<p>一<br>二<b>三</b>\n四</p><div>五</div><p>六</p>"_ba;
        QTest::newRow("head") << "<html><head><title>题</title><style>p{}</style></head>"
                                 "<body><p>一。</p><p>二</p><p>三</p></body></html>"_ba;
        // An odd tag name that an opening has to split in the same way as the whole does.
        QTest::newRow("a '<' in a tag's name")
                << "<p>一。</p><dt<<<a x>二</dt><p>三</p><p>四</p>"_ba;
        // No p or li is closed, so a paragraph ends where the next block begins.
        QTest::newRow("unclosed") << "<p>一。<p>二<li>三<li>四 Latin words.</p>"_ba;
    }

    void openingIsTheStartOfTheWhole()
    {
        QFETCH(QByteArray, html);
        QVERIFY(OpeningAgreesWithWhole(html));
        const QStringList whole = ExtractArticleText(html).paragraphs;
        qsizetype longest = 0;
        // Tries each length short of the whole file, including cuts inside tags, references and
        // multi-byte characters.
        for (qsizetype bytes = 0; bytes < html.size(); ++bytes) {
            const QStringList opening = ExtractOpeningParagraphs(html, bytes);
            // Checked first because first() below needs a count no greater than the list's size.
            QVERIFY2(opening.size() <= whole.size(), qPrintable(QString::number(bytes)));
            QCOMPARE(opening, whole.first(opening.size()));
            longest = qMax(longest, opening.size());
        }
        // Keeps an opening that is always empty from passing. At most one paragraph may be missing
        // at the longest cut, since the last may not be known to be complete before the file ends.
        QVERIFY(longest >= whole.size() - 1);
    }

    void wholeFileRefusesOpening_data()
    {
        QTest::addColumn<QByteArray>("html");
        // Two good paragraphs come before the fault, so an opening taken from them looks fine
        // although the file as a whole is refused.
        const QByteArray start = "<p>一。</p><p>二。</p>";
        QTest::newRow("NUL at the end") << start + "<p>三" + QByteArray(1, '\0') + "</p>";
        QTest::newRow("not UTF-8 at the end") << start + "<p>三\xff</p>";
    }

    void wholeFileRefusesOpening()
    {
        QFETCH(QByteArray, html);
        QVERIFY(!ExtractArticleText(html).Ok());
        QVERIFY(!OpeningAgreesWithWhole(html));
    }

    // sp checks an article it reads while it loads, before Qt is there: it judges the bytes as
    // Qt's own check does, which it uses otherwise.
    void utf8CheckJudgesAsQt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nothing") << QByteArray() << true;
        QTest::newRow("markup and Chinese")
                << QByteArray("<p>春眠不觉晓，处处闻啼鸟。</p>") << true;
        QTest::newRow("NUL amid ASCII") << QByteArray("<p>abcdefgh\0ijklmnop</p>", 25) << false;
        // Three bytes for the character and one for the NUL; without the length the NUL would not
        // be part of the array.
        QTest::newRow("NUL after Chinese") << QByteArray("春\0", 4) << false;
        // U+0080 and U+07FF, the ends of the two-byte range.
        QTest::newRow("two bytes, lowest and highest") << QByteArray("\xC2\x80\xDF\xBF") << true;
        // Would be U+007F, which fits in one byte; a longer form than needed is invalid.
        QTest::newRow("two bytes, overlong") << QByteArray("\xC1\xBF") << false;
        // Would be U+07FF, which two bytes can hold. The row after it, U+0800, is the first that
        // needs three.
        QTest::newRow("three bytes, overlong") << QByteArray("\xE0\x9F\xBF") << false;
        QTest::newRow("three bytes, lowest") << QByteArray("\xE0\xA0\x80") << true;
        QTest::newRow("last before the surrogates") << QByteArray("\xED\x9F\xBF") << true;
        // U+D800, one past the U+D7FF of the row before. Surrogates belong to UTF-16 and may not
        // be encoded.
        QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << true;
        // Would be U+FFFF, for which three bytes are enough.
        QTest::newRow("four bytes, overlong") << QByteArray("\xF0\x8F\xBF\xBF") << false;
        QTest::newRow("U+10000 and U+10FFFF")
                << QByteArray("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF") << true;
        // Would be U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("F5 and above") << QByteArray("\xF5\x80\x80\x80") << false;
        QTest::newRow("a lone continuation") << QByteArray("abc\x80") << false;
        QTest::newRow("cut at the end") << QByteArray("春\xE6\x98") << false;
        QTest::newRow("cut by ASCII") << QByteArray("\xE6\x98\x61") << false; // then 'a'
        QTest::newRow("Latin-1") << QByteArray("caf\xE9 cr\xE8me") << false;
    }

    void utf8CheckJudgesAsQt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QCOMPARE(IsUtf8WithoutNul(bytes.constData(), std::size_t(bytes.size())), accepted);
        // The expected value is held against Qt as well, so a wrong row in the table shows up. NUL
        // is asked for separately because it is valid UTF-8.
        QCOMPARE(!bytes.contains('\0') && QUtf8StringView(bytes).isValidUtf8(), accepted);
    }

    // Bytes of every kind, and cut anywhere, on either side of the eight-byte steps.
    void utf8CheckJudgesAsQtAnyBytes()
    {
        // The first five pieces are valid and the last five are not; the choice below relies on
        // this order.
        const QByteArray pieces[] = {
            "a",        "<p>",  "\xC2\xA9", "\xE6\x98\xA5",     "\xF0\x9F\x98\x80", "\xED\xA0\x80",
            "\xC0\xAF", "\x80", "\xFF",     QByteArray(1, '\0')
        };
        // A fixed seed, so that a failing round comes up again in the next run.
        QRandomGenerator random(20270103);
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            const int count = int(random.bounded(24));
            for (int i = 0; i < count; ++i) {
                // Mostly what is valid, as in an article, so that a single bad byte is judged.
                const quint32 pick = random.bounded(100);
                // A pick below 90 gives one of pieces 0 to 4, any other one of 5 to 9: 47 gives 47
                // % 5 = 2, and 93 gives 5 + 3 = 8, the FF byte.
                bytes += pieces[pick < 90 ? pick % 5 : 5 + pick % 5];
            }
            // One round in four loses 0 to 3 bytes at its end, enough to cut a four-byte character
            // at any place, but never more than there are.
            if (random.bounded(4) == 0)
                bytes.chop(random.bounded(qMin<qsizetype>(bytes.size(), 3) + 1));
            const bool qt = !bytes.contains('\0') && QUtf8StringView(bytes).isValidUtf8();
            QVERIFY2(IsUtf8WithoutNul(bytes.constData(), std::size_t(bytes.size())) == qt,
                     bytes.toHex().constData());
        }
    }

    void cutsSentencesWithPauses()
    {
        const QStringList paragraphs{ u"你好！今天是 3.14 日。“好吗？”是的\n第二行"_s,
                                      u"Hello world. Bye"_s };
        // Offsets count in the paragraphs joined by two line feeds. The first paragraph has 25
        // characters, so the second starts at 25 + 2 = 27. The point in 3.14 ends no sentence, a
        // closing quote stays with the sentence before it, and the blank before Bye belongs to
        // neither, so that Bye starts at 40 and not at 39.
        const QList<Sentence> expected{
            { u"你好！"_s, 0, Pause::Sentence },    { u"今天是 3.14 日。"_s, 3, Pause::Sentence },
            { u"“好吗？”"_s, 14, Pause::Sentence }, { u"是的"_s, 19, Pause::Line },
            { u"第二行"_s, 22, Pause::Paragraph },  { u"Hello world."_s, 27, Pause::Sentence },
            { u"Bye"_s, 40, Pause::Paragraph },
        };
        const QList<Sentence> sentences = SplitSentences(paragraphs);
        QCOMPARE(sentences, expected);
        const QString joined = paragraphs.join(u"\n\n"_s);
        // Here 25 + 2 + 16 = 43, found without building the joined text.
        QCOMPARE(JoinedLength(paragraphs), joined.size());
        // An offset must lead back to exactly the sentence's own text, as the window's progress is
        // counted in these offsets.
        for (const Sentence &sentence : sentences)
            QCOMPARE(joined.mid(sentence.offset, sentence.text.size()), sentence.text);
    }

    void splitsRunsByScript_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("voices"); // M for Mandarin, E for English, one per run

        QTest::newRow("mixed") << u"我喜欢 Linux 系统。"_s
                               << QStringList{ u"我喜欢 "_s, u"Linux "_s, u"系统。"_s } << u"MEM"_s;
        // Digits have no script of their own: 6.4 stays with Qt in the English voice, while 2022
        // is spoken in Mandarin.
        QTest::newRow("digits follow the run before")
                << u"Qt 6.4 发布于2022年"_s << QStringList{ u"Qt 6.4 "_s, u"发布于2022年"_s }
                << u"EM"_s;
        // There is no run yet for the opening quote to follow, so it waits for the first letter.
        // The closing quote and comma then stay with the English run.
        QTest::newRow("leading punctuation joins the first run")
                << u"“Hello”，世界"_s << QStringList{ u"“Hello”，"_s, u"世界"_s } << u"EM"_s;
        // The first character takes two UTF-16 units; looked at one by one, neither is a Han
        // character.
        QTest::newRow("han beyond the basic plane")
                << u"𠀀字 ok"_s << QStringList{ u"𠀀字 "_s, u"ok"_s } << u"ME"_s;
        // With no letter to decide, the Mandarin voice reads the sentence.
        QTest::newRow("no letters at all") << u"2024！"_s << QStringList{ u"2024！"_s } << u"M"_s;
    }

    void splitsRunsByScript()
    {
        QFETCH(QString, sentence);
        QFETCH(QStringList, texts);
        QFETCH(QString, voices);
        QStringList gotTexts;
        QString gotVoices;
        for (const SpeechRun &run : SplitRuns(sentence)) {
            // The runs become a list of texts and a string of letters, so a wrong cut and a wrong
            // voice fail separately.
            gotTexts.append(run.text);
            gotVoices.append(run.voice == Voice::Mandarin ? u'M' : u'E');
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotVoices, voices);
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir home;
};

QTEST_MAIN(TestArticleText)
#include "tst_articletext.moc"

// What sp reads of an article: the visible text in order, and how it is cut for the two voices.
#include <QTemporaryDir>
#include <QTest>

#include "articletext.h"
#include "speechruns.h"

using namespace reader;

class TestArticleText : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }

    void extractsVisibleText_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("text");

        QTest::newRow("entities") << QByteArray(
            "<p>A &amp; B&nbsp;&lt;c&gt; &#20320;&#x597D; &quot;q&quot;</p>")
                                  << QStringLiteral("A & B <c> 你好 \"q\"");
        QTest::newRow("script and style skipped")
            << QByteArray("<body><script>var a = '<p>hidden</p>';</script><p>一</p>"
                          "<style>p { color: red }</style><p>二</p><script>x()</script></body>")
            << QStringLiteral("一\n\n二");
        QTest::newRow("head skipped") << QByteArray(
            "<html><head><title>标题</title><meta charset=utf-8>"
            "<style>b{}</style><script>y()</script></head><body><p>正文</p></body></html>")
                                      << QStringLiteral("正文");
        QTest::newRow("paragraphs in document order")
            << QByteArray("<h1>标题</h1><p>第一段。</p><div>第二段 <b>粗体</b> 继续</div>"
                          "<ul><li>甲</li><li>乙</li></ul><p>last</p>")
            << QStringLiteral("标题\n\n第一段。\n\n第二段 粗体 继续\n\n甲\n\n乙\n\nlast");
        QTest::newRow("line breaks kept inside a paragraph")
            << QByteArray("<p>第一行<br>第二行<br/>  third   line </p>")
            << QStringLiteral("第一行\n第二行\nthird line");
        QTest::newRow("markup-only and symbol-only blocks dropped") << QByteArray(
            "<p>上</p><hr><p>* * *</p><p><img src=\"/dev/zero\" alt=\"图\"></p><p>下</p>")
                                                                    << QStringLiteral("上\n\n下");
        QTest::newRow("references: windows-1252 codes, unknown names, no semicolon")
            << QByteArray("<p>&#128; &#x4E2D;&#25991; &unknown; &amp x &apos;</p>")
            << QStringLiteral("€ 中文 &unknown; &amp x '");
        QTest::newRow("a less-than sign that opens no tag is text")
            << QByteArray("<p>1 < 2 and 3 <= 4</p>") << QStringLiteral("1 < 2 and 3 <= 4");
        QTest::newRow("sections are blocks, tags in quotes are not tags")
            << QByteArray("<article title=\"<p>\">一</article><section>二</section>")
            << QStringLiteral("一\n\n二");
        QTest::newRow("preformatted lines")
            << QByteArray("<pre>第一行\n  第二行</pre>") << QStringLiteral("第一行\n第二行");
        QTest::newRow("body after a head left open")
            << QByteArray("<head><title>标题</title><body><p>正文</p>") << QStringLiteral("正文");
        QTest::newRow("100,000 nested elements") << QByteArray("<div><b>").repeated(50000) + "深"
                + QByteArray("</b></div>").repeated(50000)
                                                 << QStringLiteral("深");
        QTest::newRow("byte order mark and comments")
            << QByteArray("\xEF\xBB\xBF<!DOCTYPE html><!-- 注释 --><p>有 BOM</p>")
            << QStringLiteral("有 BOM");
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
            << int(ArticleError::Empty) << QStringLiteral("没有可朗读的文字");
        QTest::newRow("only script and style")
            << QByteArray("<body><script>alert(1)</script><style>p{}</style> &nbsp; </body>")
            << int(ArticleError::Empty) << QStringLiteral("没有可朗读的文字");
        QTest::newRow("empty file")
            << QByteArray() << int(ArticleError::NotHtml) << QStringLiteral("不是 HTML");
        QTest::newRow("plain text") << QByteArray("just a note: 1 < 2 and a <b")
                                    << int(ArticleError::NotHtml) << QStringLiteral("不是 HTML");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << int(ArticleError::NotHtml) << QStringLiteral("不是 HTML");
        QTest::newRow("latin-1 bytes")
            << QByteArray("<p>caf\xE9</p>") << int(ArticleError::InvalidUtf8)
            << QStringLiteral("不是有效的 UTF-8");
        QTest::newRow("truncated sequence")
            << QByteArray("<p>\xE4\xBD</p>") << int(ArticleError::InvalidUtf8)
            << QStringLiteral("不是有效的 UTF-8");
    }

    void rejectsWhatCannotBeRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QString, message);
        const ArticleText article = ExtractArticleText(bytes);
        QCOMPARE(int(article.error), error);
        QVERIFY2(article.message.contains(message), qPrintable(article.message));
        QVERIFY(article.paragraphs.isEmpty());
    }

    void cutsSentencesWithPauses()
    {
        const QStringList paragraphs { QStringLiteral("你好！今天是 3.14 日。“好吗？”是的\n第二行"),
            QStringLiteral("Hello world. Bye") };
        const QList<Sentence> expected {
            { QStringLiteral("你好！"), 0, Pause::Sentence },
            { QStringLiteral("今天是 3.14 日。"), 3, Pause::Sentence },
            { QStringLiteral("“好吗？”"), 14, Pause::Sentence },
            { QStringLiteral("是的"), 19, Pause::Line },
            { QStringLiteral("第二行"), 22, Pause::Paragraph },
            { QStringLiteral("Hello world."), 27, Pause::Sentence },
            { QStringLiteral("Bye"), 40, Pause::Paragraph },
        };
        const QList<Sentence> sentences = SplitSentences(paragraphs);
        QCOMPARE(sentences, expected);
        const QString joined = paragraphs.join(QStringLiteral("\n\n"));
        QCOMPARE(JoinedLength(paragraphs), joined.size());
        for (const Sentence& sentence : sentences)
            QCOMPARE(joined.mid(sentence.offset, sentence.text.size()), sentence.text);
    }

    void splitsRunsByScript_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("voices"); // M for Mandarin, E for English, one per run

        QTest::newRow("mixed") << QStringLiteral("我喜欢 Linux 系统。")
                               << QStringList { QStringLiteral("我喜欢 "), QStringLiteral("Linux "),
                                      QStringLiteral("系统。") }
                               << QStringLiteral("MEM");
        QTest::newRow("digits follow the run before")
            << QStringLiteral("Qt 6.4 发布于2022年")
            << QStringList { QStringLiteral("Qt 6.4 "), QStringLiteral("发布于2022年") }
            << QStringLiteral("EM");
        QTest::newRow("leading punctuation joins the first run")
            << QStringLiteral("“Hello”，世界")
            << QStringList { QStringLiteral("“Hello”，"), QStringLiteral("世界") }
            << QStringLiteral("EM");
        QTest::newRow("han beyond the basic plane")
            << QStringLiteral("𠀀字 ok")
            << QStringList { QStringLiteral("𠀀字 "), QStringLiteral("ok") }
            << QStringLiteral("ME");
        QTest::newRow("no letters at all")
            << QStringLiteral("2024！") << QStringList { QStringLiteral("2024！") }
            << QStringLiteral("M");
    }

    void splitsRunsByScript()
    {
        QFETCH(QString, sentence);
        QFETCH(QStringList, texts);
        QFETCH(QString, voices);
        QStringList gotTexts;
        QString gotVoices;
        for (const SpeechRun& run : SplitRuns(sentence)) {
            gotTexts.append(run.text);
            gotVoices.append(run.voice == Voice::Mandarin ? QLatin1Char('M') : QLatin1Char('E'));
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotVoices, voices);
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(TestArticleText)
#include "tst_articletext.moc"

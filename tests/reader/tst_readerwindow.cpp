// The reading window as a person sees it: the article's title, the sentence being read, progress,
// stop.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "reader/readerwindow.h"

using namespace Qt::StringLiterals;

class TestReaderWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }

    void titleIsTheFileNameWithoutHtml_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << u"/home/u/文章/春天.html"_s << u"春天"_s;
        QTest::newRow("blanks and quotes")
                << u"/tmp/我的 \"好\" 文章.html"_s << u"我的 \"好\" 文章"_s;
        QTest::newRow("only the last suffix") << u"a.html.html"_s << u"a.html"_s;
        QTest::newRow("other suffix kept") << u"notes.txt"_s << u"notes.txt"_s;
    }

    void titleIsTheFileNameWithoutHtml()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ArticleTitle(path), title);
    }

    void showsTheSentenceAndProgress()
    {
        const QList<Sentence> sentences{ { u"第一句。"_s, 0, Pause::Sentence },
                                         { u"<b>第二句</b>"_s, 4, Pause::Paragraph } };
        ReaderWindow window(u"春天"_s, sentences, 20);
        window.show();
        auto *title = window.findChild<QLabel *>(u"title"_s);
        auto *sentence = window.findChild<QLabel *>(u"sentence"_s);
        auto *progress = window.findChild<QProgressBar *>();
        QVERIFY(title && sentence && progress);
        QCOMPARE(title->text(), u"春天"_s);
        QVERIFY(window.windowTitle().contains(u"春天"_s));

        window.ShowSentence(1);
        QCOMPARE(sentence->text(), u"<b>第二句</b>"_s);
        QCOMPARE(sentence->textFormat(), Qt::PlainText); // article text is never taken for markup
        QCOMPARE(progress->value(), 4);
        QCOMPARE(progress->maximum(), 20);
        window.ShowFinished();
        QCOMPARE(progress->value(), 20);
    }

    void longWordsKeepTheWindowItsSize()
    {
        // A title and a sentence without a place to break: the window keeps its width and shows
        // the sentence's start.
        const QString word(1000000, u'a');
        ReaderWindow window(QString(250, u'b'), { { word, 0, Pause::Paragraph } }, word.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ShowSentence(0);
        auto *sentence = window.findChild<QLabel *>(u"sentence"_s);
        QVERIFY(sentence);
        QCOMPARE(sentence->text(), word.left(300) + u'…');
        QVERIFY2(window.minimumSizeHint().width() < 600,
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        QVERIFY2(window.width() < 600, qPrintable(QString::number(window.width())));
    }

    void stopButtonAndCloseBothStop()
    {
        ReaderWindow window(u"春天"_s, {}, 1);
        window.show();
        QSignalSpy stops(&window, &ReaderWindow::StopRequested);
        auto *stop = window.findChild<QPushButton *>();
        QVERIFY(stop);
        QCOMPARE(stop->text(), u"停止"_s);
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(stops.size(), 1);
        window.close();
        QCOMPARE(stops.size(), 2);
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(TestReaderWindow)
#include "tst_readerwindow.moc"

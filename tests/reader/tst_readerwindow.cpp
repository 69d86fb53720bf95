// The reading window as a person sees it: the article's title, the sentence being read, progress,
// stop.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "readerwindow.h"

using namespace reader;

class TestReaderWindow : public QObject {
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
        QTest::newRow("plain") << QStringLiteral("/home/u/文章/春天.html")
                               << QStringLiteral("春天");
        QTest::newRow("blanks and quotes")
            << QStringLiteral("/tmp/我的 \"好\" 文章.html") << QStringLiteral("我的 \"好\" 文章");
        QTest::newRow("only the last suffix")
            << QStringLiteral("a.html.html") << QStringLiteral("a.html");
        QTest::newRow("other suffix kept")
            << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
    }

    void titleIsTheFileNameWithoutHtml()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ArticleTitle(path), title);
    }

    void showsTheSentenceAndProgress()
    {
        const QList<Sentence> sentences { { QStringLiteral("第一句。"), 0, Pause::Sentence },
            { QStringLiteral("<b>第二句</b>"), 4, Pause::Paragraph } };
        ReaderWindow window(QStringLiteral("春天"), sentences, 20);
        window.show();
        auto* title = window.findChild<QLabel*>(QStringLiteral("title"));
        auto* sentence = window.findChild<QLabel*>(QStringLiteral("sentence"));
        auto* progress = window.findChild<QProgressBar*>();
        QVERIFY(title && sentence && progress);
        QCOMPARE(title->text(), QStringLiteral("春天"));
        QVERIFY(window.windowTitle().contains(QStringLiteral("春天")));

        window.ShowSentence(1);
        QCOMPARE(sentence->text(), QStringLiteral("<b>第二句</b>"));
        QCOMPARE(sentence->textFormat(), Qt::PlainText); // article text is never taken for markup
        QCOMPARE(progress->value(), 4);
        QCOMPARE(progress->maximum(), 20);
        window.ShowFinished();
        QCOMPARE(progress->value(), 20);
    }

    void stopButtonAndCloseBothStop()
    {
        ReaderWindow window(QStringLiteral("春天"), {}, 1);
        window.show();
        QSignalSpy stops(&window, &ReaderWindow::stopRequested);
        auto* stop = window.findChild<QPushButton*>();
        QVERIFY(stop);
        QCOMPARE(stop->text(), QStringLiteral("停止"));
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

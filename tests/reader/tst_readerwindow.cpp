// SPDX-License-Identifier: GPL-3.0-or-later
// The reading window as a person sees it: the article's title, the sentence being read, progress,
// stop.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "reader/commandline.h"
#include "reader/readaloud.h"
#include "reader/readerwindow.h"
#include "reader/termination.h"

using namespace Qt::StringLiterals;

// Drives the reading window through its widgets, as a user would meet it, and then through a whole
// ReadAloud call on a machine without sound. The direct tests build a ReaderWindow from a title,
// sentences and the text length, and look its labels, progress bar and button up by object name or
// type. The last test cannot hold the window itself, because ReadAloud creates it and blocks; a
// timer looks for it from inside. Renaming the "title" or "sentence" object breaks these lookups.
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
        // One suffix is taken off, not every match, so a.html.html keeps its inner .html.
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
        // The last argument is the length of the whole text, which becomes the progress bar's
        // maximum.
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
        // Progress is the offset of the sentence shown, here 4, and not its index 1.
        QCOMPARE(progress->value(), 4);
        QCOMPARE(progress->maximum(), 20);
        // The last sentence's offset lies below the total, so only this call brings the bar from 4
        // to 20.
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
        // The label gets 300 characters and an ellipsis, 301 in all, instead of the full million.
        QCOMPARE(sentence->text(), word.left(300) + u'…');
        // The minimum is checked as well as the present width, since a layout with a huge minimum
        // could still push the window wide later.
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
        // One click counts once: it must not also close the window and so ask to stop a second
        // time.
        QCOMPARE(stops.size(), 1);
        window.close();
        QCOMPARE(stops.size(), 2);
    }

    // sp started by zivode has no terminal: without a sound device, its window says why, stays a
    // while to be read (or until the user closes it) and sp ends with the device's exit code.
    void saysInItsWindowWhyNothingIsHeard_data()
    {
        QTest::addColumn<bool>("closedByUser");
        QTest::newRow("left alone") << false;
        QTest::newRow("closed by the user") << true;
    }

    void saysInItsWindowWhyNothingIsHeard()
    {
        QFETCH(bool, closedByUser);
        // An empty ALSA configuration defines no device at all.
        const QString noDevice = home.filePath(u"no-device.conf"_s);
        const QString article = home.filePath(u"春天.html"_s);
        for (const QString &path : { noDevice, article }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (path == article)
                file.write("<p>春天来了。</p>");
        }
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(noDevice));
        // The variable belongs to the whole process, so it is cleared on any way out, including an
        // early return from a failed check.
        const auto restore = qScopeGuard([] { qunsetenv("ALSA_CONFIG_PATH"); });
        InstallTerminationHandler();

        QString title, message, button;
        qint64 shownAt = -1;
        QElapsedTimer clock;
        QTimer look;
        // ReadAloud returns only when it is done, so this callback runs in the event loop inside
        // that call and copies what the window shows while it still exists.
        look.callOnTimeout(&look, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<ReaderWindow *>(widget);
                if (!window || !window->isVisible())
                    continue;
                // Stopping at the first visible window keeps the first sighting's time and texts,
                // and sends at most one click.
                look.stop();
                shownAt = clock.elapsed();
                title = window->windowTitle();
                message = window->findChild<QLabel *>(u"sentence"_s)->text();
                auto *close = window->findChild<QPushButton *>();
                button = close->text();
                if (closedByUser)
                    QTest::mouseClick(close, Qt::LeftButton);
            }
        });
        // The timer cannot fire before an event loop runs, so the clock started below is already
        // valid at the first look.
        look.start(20);
        Command command;
        command.mode = Command::Mode::Play;
        command.articlePath = article;
        clock.start();
        const int exitCode = ReadAloud(command);
        const qint64 closedAt = clock.elapsed();

        QCOMPARE(exitCode, int(ExitNoAudio));
        // The starting value of -1 survives only if no look ever found a visible window.
        QVERIFY2(shownAt >= 0, "no window was shown");
        QCOMPARE(title, u"朗读：春天"_s);
        QVERIFY2(message.startsWith(u"找不到可以播放声音的音频设备"_s), qPrintable(message));
        QCOMPARE(button, u"关闭"_s);
        // A look comes about every 20 ms, so shownAt may lag the real showing slightly and the
        // window must stay a little over the 5 seconds measured. When the user closes it, no
        // minimum applies.
        if (!closedByUser)
            QVERIFY2(closedAt - shownAt >= 5000, qPrintable(QString::number(closedAt - shownAt)));
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(TestReaderWindow)
#include "tst_readerwindow.moc"

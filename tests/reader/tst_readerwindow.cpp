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
#include "reader/readinghandover.h"
#include "reader/readerwindow.h"
#include "reader/termination.h"

using namespace Qt::StringLiterals;

// Drives the window through its widgets, keys and signals, finding the controls by object name and
// type. The window shows what it is told through ShowSentence, ShowSpeed and ShowFinished, and
// asks for changes by signals; signal spies take the reader's place in most tests. The last test
// instead runs ReadAloud as a whole with no sound device, and a timer watches the window from
// inside its event loop. HOME points to a temporary folder before each test.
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
        // One .html is taken off, not all of them, so the title keeps what belongs to the file's
        // name.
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
        // The offsets are what progress counts in. The total of 20 is given separately and need
        // not match the length of these two sentences.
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
        // Progress is the offset where the shown sentence starts, so its own text is not yet
        // counted as read.
        QCOMPARE(progress->value(), 4);
        QCOMPARE(progress->maximum(), 20);
        window.ShowFinished();
        // The start of the last sentence lies short of the total, so ShowFinished has to fill the
        // bar.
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
        // The label gets the first 300 characters and an ellipsis; laying out the million would be
        // slow as well as wide.
        QCOMPARE(sentence->text(), word.left(300) + u'…');
        // The minimum is checked besides the width, because a layout whose minimum grew would
        // force the window wider.
        QVERIFY2(window.minimumSizeHint().width() < 600,
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        QVERIFY2(window.width() < 600, qPrintable(QString::number(window.width())));
    }

    void stopButtonAndCloseBothStop()
    {
        ReaderWindow window(u"春天"_s, {}, 1);
        window.show();
        QSignalSpy stops(&window, &ReaderWindow::StopRequested);
        // Without a name, findChild gives the first button it meets; the text checked below makes
        // sure that it is the stop button.
        auto *stop = window.findChild<QPushButton *>();
        QVERIFY(stop);
        QCOMPARE(stop->text(), u"停止"_s);
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(stops.size(), 1);
        window.close();
        // Closing asks to stop just as the button does. The earlier click did not close the
        // window, so this is a second request.
        QCOMPARE(stops.size(), 2);
    }

    // Every control by its key, as a person without a mouse reads: what the reader is asked, what
    // the window shows, and the name a screen reader says.
    void keysControlTheReading_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("jump"); // -1: none asked
        QTest::addColumn<int>("speed");
        QTest::newRow("→ next sentence")
                << 1 << int(Qt::Key_Right) << u"nextSentence"_s << u"下一句"_s << 2 << 100;
        QTest::newRow("← previous sentence")
                << 1 << int(Qt::Key_Left) << u"previousSentence"_s << u"上一句"_s << 0 << 100;
        // There is no sentence before the first, so nothing is asked instead of a jump to where
        // the reading already is.
        QTest::newRow("← at the first")
                << 0 << int(Qt::Key_Left) << u"previousSentence"_s << u"上一句"_s << -1 << 100;
        // The target is the start of the next paragraph: from sentence 1 that is 3, not 2.
        QTest::newRow("↓ next paragraph")
                << 1 << int(Qt::Key_Down) << u"nextParagraph"_s << u"下一段"_s << 3 << 100;
        QTest::newRow("↓ in the last")
                << 4 << int(Qt::Key_Down) << u"nextParagraph"_s << u"下一段"_s << -1 << 100;
        // From sentence 4 the jump goes to 0, the start of the paragraph before, and not to 3, the
        // start of its own.
        QTest::newRow("↑ previous paragraph")
                << 4 << int(Qt::Key_Up) << u"previousParagraph"_s << u"上一段"_s << 0 << 100;
        // With no paragraph before it, the key goes back to the start of this one, sentence 0.
        QTest::newRow("↑ in the first")
                << 1 << int(Qt::Key_Up) << u"previousParagraph"_s << u"上一段"_s << 0 << 100;
        QTest::newRow("+ faster") << 0 << int(Qt::Key_Plus) << u"faster"_s << u"加快"_s << -1
                                  << 110;
        // On many keyboards + needs Shift and shares its key with =, so the key works without
        // Shift too.
        QTest::newRow("= faster") << 0 << int(Qt::Key_Equal) << u"faster"_s << u"加快"_s << -1
                                  << 110;
        QTest::newRow("- slower") << 0 << int(Qt::Key_Minus) << u"slower"_s << u"减慢"_s << -1
                                  << 90;
    }

    void keysControlTheReading()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(int, jump);
        QFETCH(int, speed);
        // Two paragraphs: sentences 0–2 and 3–4.
        const QList<Sentence> sentences{ { u"一。"_s, 0, Pause::Sentence },
                                         { u"二。"_s, 2, Pause::Sentence },
                                         { u"三。"_s, 4, Pause::Paragraph },
                                         { u"四。"_s, 8, Pause::Sentence },
                                         { u"五。"_s, 10, Pause::Paragraph } };
        ReaderWindow window(u"春天"_s, sentences, 12);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Jumps are counted from the sentence shown last, so this sets where the reader is.
        window.ShowSentence(from);
        auto *control = window.findChild<QPushButton *>(button);
        QVERIFY(control);
        QCOMPARE(control->text(), name);
        QCOMPARE(control->accessibleName(), name);
        // The key acts wherever the focus is, also on a button that would take it for itself.
        control->setFocus();
        QSignalSpy jumps(&window, &ReaderWindow::JumpRequested);
        QSignalSpy speeds(&window, &ReaderWindow::SpeedChosen);
        QTest::keyClick(&window, Qt::Key(key));
        // Exactly one request: a key handled by both the window and the focused button would give
        // two.
        QCOMPARE(jumps.size(), jump < 0 ? 0 : 1);
        if (jump >= 0) {
            QCOMPARE(jumps.first().first().toInt(), jump);
            // The new sentence appears at once, without waiting for the reader to answer the
            // signal.
            QCOMPARE(window.findChild<QLabel *>(u"sentence"_s)->text(), sentences[jump].text);
        }
        // The window starts at 100, so a row that expects 100 is one where no speed may be chosen.
        QCOMPARE(speeds.size(), speed == 100 ? 0 : 1);
        QCOMPARE(window.findChild<QLabel *>(u"speed"_s)->text(), u"语速：%1%"_s.arg(speed));
        // The button does the same as its key.
        QSignalSpy clicked(control, &QPushButton::clicked);
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    void spacePausesAndGoesOnEscapeStops()
    {
        ReaderWindow window(u"春天"_s, { { u"一。"_s, 0, Pause::Paragraph } }, 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *pause = window.findChild<QPushButton *>(u"pause"_s);
        QVERIFY(pause);
        // Space also presses a focused button. With the focus here, a pause taken twice would
        // cancel itself, which the count of one rules out.
        pause->setFocus();
        QSignalSpy pauses(&window, &ReaderWindow::PauseRequested);
        QSignalSpy stops(&window, &ReaderWindow::StopRequested);
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(pauses.size(), 1);
        // The signal carries the state wanted, true to pause and false to go on, and the button
        // offers the opposite of it.
        QCOMPARE(pauses.last().first().toBool(), true);
        QCOMPARE(pause->text(), u"继续"_s);
        QCOMPARE(pause->accessibleName(), u"继续"_s);
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(pauses.size(), 2);
        QCOMPARE(pauses.last().first().toBool(), false);
        QCOMPARE(pause->text(), u"暂停"_s);
        // Pausing is not stopping; until Escape, nothing may have asked for an end.
        QCOMPARE(stops.size(), 0);
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(stops.size(), 1);
    }

    void speedStepsStopAtTheEnds()
    {
        ReaderWindow window(u"春天"_s, {}, 1);
        // 125 is 12 away from 137. The steps are not all ten apart, though the first one up from
        // 100 is 110.
        window.ShowSpeed(137); // a kept speed that is no step is taken as the nearest
        QCOMPARE(window.Speed(), 125);
        QSignalSpy speeds(&window, &ReaderWindow::SpeedChosen);
        auto *faster = window.findChild<QPushButton *>(u"faster"_s);
        // More clicks than there are steps, so the later ones must hold the speed at its end and
        // not run past it.
        for (int i = 0; i < 20; ++i)
            faster->click();
        QCOMPARE(window.Speed(), 250);
        QCOMPARE(speeds.last().first().toInt(), 250);
        auto *slower = window.findChild<QPushButton *>(u"slower"_s);
        for (int i = 0; i < 20; ++i)
            slower->click();
        // Down from 250 by the same number of clicks, through the whole range to the lowest speed.
        QCOMPARE(window.Speed(), 50);
        QCOMPARE(window.findChild<QLabel *>(u"speed"_s)->text(), u"语速：50%"_s);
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
        // Both files are created, but only the article gets content; the configuration has to stay
        // empty.
        for (const QString &path : { noDevice, article }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (path == article)
                file.write("<p>春天来了。</p>");
        }
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(noDevice));
        // Also runs when a failed check returns early, so the variable does not reach a later
        // test.
        const auto restore = qScopeGuard([] { qunsetenv("ALSA_CONFIG_PATH"); });
        InstallTerminationHandler();

        QString title, message, button;
        // Stays -1 if the timer never sees a window.
        qint64 shownAt = -1;
        QElapsedTimer clock;
        // ReadAloud does not return until the reading is over, so the window can be looked at only
        // from a timer that runs in its event loop.
        QTimer look;
        look.callOnTimeout(&look, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<ReaderWindow *>(widget);
                if (!window || !window->isVisible())
                    continue;
                // The first sight is the one that counts: looking again would move shownAt and
                // click the button a second time.
                look.stop();
                shownAt = clock.elapsed();
                title = window->windowTitle();
                message = window->findChild<QLabel *>(u"sentence"_s)->text();
                // In this state the first button found is the one that closes the window, which
                // the text check after the run confirms.
                auto *close = window->findChild<QPushButton *>();
                button = close->text();
                if (closedByUser)
                    QTest::mouseClick(close, Qt::LeftButton);
            }
        });
        // Started before the clock, but it cannot fire until an event loop runs, and by then the
        // clock is going.
        look.start(20);
        Command command;
        command.mode = Command::Mode::Play;
        command.articlePath = article;
        clock.start();
        int argc = 1;
        // An array and not a literal, because argv points to characters that may be changed.
        char name[] = "tst_readerwindow";
        char *argv[] = { name, nullptr };
        const int exitCode = ReadAloud(command, argc, argv, ZivodeReaderWindow);
        const qint64 closedAt = clock.elapsed();

        // The exit code is the same whether the user closes the window or it closes by itself.
        QCOMPARE(exitCode, int(ExitNoAudio));
        QVERIFY2(shownAt >= 0, "no window was shown");
        QCOMPARE(title, u"朗读：春天"_s);
        QVERIFY2(message.startsWith(u"找不到可以播放声音的音频设备"_s), qPrintable(message));
        QCOMPARE(button, u"关闭"_s);
        // Left alone, the message must stay readable for at least five seconds. The timer looks
        // every 20 ms and so sees the window a little late, which makes the measured time slightly
        // shorter than the real one. After a click no time is asked for.
        if (!closedByUser)
            QVERIFY2(closedAt - shownAt >= 5000, qPrintable(QString::number(closedAt - shownAt)));
    }

private:
    // Holds the article and the empty ALSA configuration, and goes with the test object.
    QTemporaryDir home;
};

QTEST_MAIN(TestReaderWindow)
#include "tst_readerwindow.moc"

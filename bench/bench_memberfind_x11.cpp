// The member page's find as a person meets it, on a real X server: 100,000 articles of about 2 KB
// of text each; from a key press in the find entry to the filtered page drawn, for a one-character
// Chinese query, a two-character one and a Latin word, against `grep -rlF` over 文章/ on a warm
// cache in the same run (interleaved, median and minimum of the rounds); the longest that an event
// posted to the window waits for its handling while the index is first built; the index's size
// against the articles' text.
//
// The benchmark starts its own Xvfb, runs the window in a child process (its index in a cache of
// its own, made from nothing) and takes the time from what the X server reports drawn (DAMAGE).
// Latin is typed with XTEST. Chinese cannot be, without an input method on the server: the child
// is told on its standard input to commit the text to the entry with a QInputMethodEvent, as an
// input method's commit arrives, and the time runs from the driver's writing of that line.
//
// Run by hand: bench_memberfind_x11 [--articles N] [--rounds N] [--folder F] (F keeps the articles
// for the next run).
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "articlemaker.h"
#include "pages/articlefind.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

// Last: it brings Xlib, whose names (None, Bool, Status) Qt uses.
#include "x11watch.h"

using namespace Qt::StringLiterals;

namespace {

// ---- The child: the window on the X server the driver started. ----

// An event stamped when it was posted; its handler notes how long it waited.
class StampedEvent : public QEvent
{
public:
    static QEvent::Type Kind() { return QEvent::Type(QEvent::User + 24); }
    StampedEvent() : QEvent(Kind()), posted(Clock::now()) { }
    Clock::time_point posted;
};

class Lateness : public QObject
{
public:
    double longestMs = 0;
    bool event(QEvent *event) override
    {
        if (event->type() != StampedEvent::Kind())
            return QObject::event(event);
        longestMs = std::max(longestMs,
                             MsBetween(static_cast<StampedEvent *>(event)->posted, Clock::now()));
        return true;
    }
};

int RunChild()
{
    // No blinking caret: what the server reports drawn after a key is what the key changed.
    QApplication::setCursorFlashTime(0);
    TForm1 window;
    AttachPages(window);
    window.resize(1200, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    while (!LoginPage)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // From the sign-in on, a thread posts a stamped event every 5 ms.
    Lateness lateness;
    std::atomic<bool> posting = true;
    std::thread poster([&] {
        while (posting) {
            QCoreApplication::postEvent(&lateness, new StampedEvent);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto signIn = Clock::now();
    CloseLoginPage();
    OpenMemberPage();
    window.activateWindow();
    ArticleSearch *search = ArticleSearchOfFolder();
    std::printf("ready %llu\n", qulonglong(window.winId()));
    std::fflush(stdout);
    auto reportIndexed = [&] {
        std::printf("indexed %.0f %.1f\n", MsBetween(signIn, Clock::now()), lateness.longestMs);
        std::fflush(stdout);
    };
    if (search->TextSearchReady())
        reportIndexed();
    else
        QObject::connect(search, &ArticleSearch::TextSearchReadyChanged, &window, reportIndexed,
                         Qt::SingleShotConnection);

    // The driver's commands, a line each, read as they come (no stdio buffer between).
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    const auto obey = [&](const QString &line) {
        QLineEdit *edit = MemberPage ? MemberPage->FindEdit.data() : nullptr;
        if (line == u"quit"_s) {
            posting = false;
            poster.join();
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (line.startsWith(u"commit "_s) && edit) {
            QInputMethodEvent commit;
            commit.setCommitString(line.mid(7));
            QCoreApplication::sendEvent(edit, &commit);
        } else if (line.startsWith(u"set "_s) && edit) {
            edit->setText(line.mid(4));
            std::printf("set\n");
        } else if (line == u"rows"_s) {
            QWidget *focus = QApplication::focusWidget();
            std::printf("rows [%s] %d %d focus %s\n", edit ? qPrintable(edit->text()) : "",
                        edit && edit->isVisible() ? 1 : 0, int(ArticlePanels.size()),
                        focus ? focus->metaObject()->className() : "-");
        }
        std::fflush(stdout);
    };
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            obey(u"quit"_s);
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            obey(line);
        }
    });
    return QCoreApplication::exec();
}

// ---- The driver. ----

QByteArray ReadLine(QProcess &child, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!child.canReadLine()) {
        if (timer.elapsed() > timeoutMs
            || !child.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - timer.elapsed()))))
            return {};
    }
    return child.readLine().trimmed();
}

void PressKey(Display *display, KeySym symbol, KeySym modifier = 0)
{
    const KeyCode mod = modifier ? XKeysymToKeycode(display, modifier) : 0;
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (mod)
        XTestFakeKeyEvent(display, mod, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (mod)
        XTestFakeKeyEvent(display, mod, False, CurrentTime);
    XFlush(display);
}

// The files of the articles that hold the text, by grep as a person would run it.
double TimeGrep(const QString &folder, const QString &text, int *found)
{
    QProcess grep;
    grep.setWorkingDirectory(folder);
    const auto start = Clock::now();
    grep.start(u"grep"_s, { u"-rlF"_s, text, ArticlesFolderName() + u'/' });
    grep.waitForFinished(-1);
    const double ms = MsBetween(start, Clock::now());
    *found = int(grep.readAllStandardOutput().count('\n'));
    return ms;
}

struct Query
{
    const char *name;
    QString text;
    // Latin: all but the last letter set beforehand, the last one a real key press.
    bool typed;
};

int RunDriver(int articles, int rounds, const QString &keptFolder)
{
    QTemporaryDir temporary;
    const QString folder = keptFolder.isEmpty() ? temporary.path() : keptFolder;
    QDir(folder).mkpath(ArticlesFolderName());
    const QString articlesFolder = QDir(folder).filePath(ArticlesFolderName());
    const bool written = QDir(articlesFolder).count() == uint(articles) + 2;
    std::printf("%s %d articles in %s...\n", written ? "Reading" : "Writing", articles,
                qPrintable(folder));
    std::fflush(stdout);
    TextMaker maker;
    QFile index(QDir(folder).filePath(u"内容.txt"_s));
    if (!index.open(QIODevice::WriteOnly))
        return 1;
    index.write("\xEF\xBB\xBF");
    qint64 textBytes = 0;
    for (int i = 0; i < articles; ++i) {
        const QString title = u"文章"_s + QString::number(i).rightJustified(6, u'0');
        const QString path = QDir(articlesFolder).filePath(ArticleFileName(title));
        QByteArray html;
        if (written) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                html = file.readAll();
        } else {
            html = maker.Article(2000);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
                return 1;
        }
        textBytes += SearchableText(html).toUtf8().size();
        index.write(QByteArray::number(i) + "\r\n" + u"文章"_s.toUtf8() + "\r\n" + title.toUtf8()
                    + "\r\n" + path.toUtf8() + "\r\n");
    }
    index.close();

    XDisplay server;
    if (!server.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Driver driver(server.display());
    Display *display = server.display();

    // The index from nothing, in a cache of the child's own.
    QTemporaryDir cache;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, server.Name());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"XDG_CACHE_HOME"_s, cache.path());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { u"--child"_s });
    const QList<QByteArray> ready = ReadLine(child, 600000).split(' ');
    if (ready.size() != 2 || ready[0] != "ready") {
        std::fprintf(stderr, "the child did not start\n");
        child.kill();
        child.waitForFinished();
        return 1;
    }
    const Window window = Window(ready[1].toULongLong());
    const QPoint origin = driver.Origin(window);
    // The pointer rests on the window, which has the keyboard.
    driver.MoveTo(origin + QPoint(600, 450));
    // Something is done with the window while the index is built: the wheel every 200 ms.
    std::printf("building the index while the wheel turns over the window...\n");
    std::fflush(stdout);
    QList<QByteArray> indexed;
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3600000) {
            if (child.canReadLine() || child.waitForReadyRead(200)) {
                indexed = child.readLine().trimmed().split(' ');
                break;
            }
            driver.Press(waited.elapsed() / 5000 % 2 == 0 ? 5 : 4);
        }
    }
    if (indexed.size() != 3 || indexed[0] != "indexed") {
        std::fprintf(stderr, "the index was not built\n");
        child.kill();
        child.waitForFinished();
        return 1;
    }
    const auto cacheBytes = [&cache] {
        qint64 bytes = 0;
        for (QDirIterator it(cache.path(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            bytes += QFileInfo(it.next()).size();
        return bytes;
    };
    const qint64 readyBytes = cacheBytes();
    // Once ready, the index merges its segments and gives back the pages that frees: the rounds
    // start when its files have kept their size for 5 s (10 minutes at most).
    qint64 indexBytes = readyBytes;
    {
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer still;
        still.start();
        while (waited.elapsed() < 600000 && still.elapsed() < 5000) {
            QThread::msleep(500);
            const qint64 now = cacheBytes();
            if (now != indexBytes) {
                indexBytes = now;
                still.restart();
            }
        }
    }
    // Back to the top, the entry shown with Ctrl+F.
    PressKey(display, XK_Home);
    driver.Watch(window);
    driver.LastDamage(300, 5000);

    const QList<Query> queries = {
        { "one Chinese character", u"春"_s, false },
        { "two Chinese characters", u"山水"_s, false },
        { "a Latin word", u"garden"_s, true },
    };
    std::vector<std::vector<double>> findMs(queries.size()), grepMs(queries.size()),
            ratios(queries.size());
    std::vector<int> grepFound(queries.size());
    // A warm cache for grep: every file read once before the rounds.
    for (qsizetype q = 0; q < queries.size(); ++q)
        TimeGrep(folder, queries[q].text, &grepFound[std::size_t(q)]);
    std::printf("%d articles, key press to the filtered page drawn against grep -rlF, %d rounds "
                "interleaved\n",
                articles, rounds);
    std::fflush(stdout);
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype q = 0; q < queries.size(); ++q) {
            const Query &query = queries[q];
            const auto timeGrep = [&] {
                int found = 0;
                grepMs[std::size_t(q)].push_back(TimeGrep(folder, query.text, &found));
            };
            if (round % 2 == 0)
                timeGrep();
            // Escape, then Ctrl+F: every article again, the entry empty with the keyboard in it.
            PressKey(display, XK_Escape);
            driver.LastDamage(200, 5000);
            PressKey(display, XK_f, XK_Control_L);
            driver.LastDamage(200, 5000);
            Clock::time_point pressed;
            if (query.typed) {
                child.write(("set " + query.text.chopped(1).toUtf8() + "\n"));
                child.waitForBytesWritten(5000);
                ReadLine(child, 60000);
                driver.LastDamage(200, 5000);
                pressed = Clock::now();
                PressKey(display, XStringToKeysym(query.text.right(1).toLatin1().constData()));
            } else {
                pressed = Clock::now();
                child.write("commit " + query.text.toUtf8() + "\n");
                child.waitForBytesWritten(5000);
            }
            const auto drawn = driver.LastDamage(150, 10000);
            const double ms = drawn ? MsBetween(pressed, *drawn) : -1;
            if (ms >= 0)
                findMs[std::size_t(q)].push_back(ms);
            if (round % 2 == 1)
                timeGrep();
            if (ms >= 0)
                ratios[std::size_t(q)].push_back(ms / grepMs[std::size_t(q)].back());
            std::printf("  round %d, %s: find %.1f ms, grep %.1f ms\n", round + 1, query.name, ms,
                        grepMs[std::size_t(q)].back());
            std::fflush(stdout);
        }
    }
    driver.Unwatch();
    child.write("quit\n");
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }

    std::printf("\narticles: %d, their text %.1f MB (UTF-8)\n", articles, double(textBytes) / 1e6);
    std::printf("first index build: %.1f s from sign-in to text search ready; the longest an event "
                "posted to the window waited meanwhile: %s ms\n",
                indexed[1].toDouble() / 1000, indexed[2].constData());
    std::printf("index: %.1f MB = %.2f x the text, once its segments were merged (%.1f MB = %.2f x "
                "as the text search became ready)\n",
                double(indexBytes) / 1e6, double(indexBytes) / double(textBytes),
                double(readyBytes) / 1e6, double(readyBytes) / double(textBytes));
    std::printf("%-24s %7s %10s %10s %10s %10s %10s %10s\n", "query", "grep hits", "find med",
                "find min", "grep med", "grep min", "ratio med", "ratio min");
    for (qsizetype q = 0; q < queries.size(); ++q) {
        const std::size_t k = std::size_t(q);
        std::printf("%-24s %7d %10.1f %10.1f %10.1f %10.1f %10.3f %10.3f\n", queries[q].name,
                    grepFound[k], Median(findMs[k]), Min(findMs[k]), Median(grepMs[k]),
                    Min(grepMs[k]), Median(ratios[k]), Min(ratios[k]));
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--child") == 0) {
        Application app(argc, argv);
        return RunChild();
    }
    QCoreApplication app(argc, argv);
    int articles = 100000;
    int rounds = 7;
    QString folder;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--articles"_s)
            articles = args[i + 1].toInt();
        else if (args[i] == u"--rounds"_s)
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--folder"_s)
            folder = args[i + 1];
    }
    return RunDriver(articles, rounds, folder);
}

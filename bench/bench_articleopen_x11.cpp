// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an article as a person meets it, on a real X server: from the second click of a
// double-click on an article's row to the article drawn, the first time after signing in and the
// times after, against one web view kept shown under a list of the same rows, in the same run.
//
// The benchmark starts its own Xvfb, runs the zivode program as built (its companions beside it) in
// a fresh folder, signs in, double-clicks and goes back with XTEST, and takes the time from what
// the X server reports drawn (DAMAGE) once the window's pixels show the article's own colour.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "storage/accountstore.h"

// Last: it brings Xlib, whose names (None, Bool, Status) Qt uses.
#include "x11watch.h"

using namespace Qt::StringLiterals;

namespace {

// Typed key by key, so letters and digits only.
const QString AccountName = u"reader"_s;
const QString AccountPassword = u"spring2024"_s;
constexpr int KeyMs = 120;
constexpr int ClickGapMs = 80;
// What the article page waits between the double-click and showing the article.
constexpr int PageDelayMs = 100;

// Each article fills its page with a colour of its own, so an opening is seen only once its own
// article is drawn, never while the one before still shows.
constexpr int ArticleCount = 6;
constexpr QRgb ArticleColours[ArticleCount] = { 0xD6312B, 0x1F9E3A, 0x2B5CE0,
                                                0xE08A1F, 0x9E2BE0, 0x1FB8B8 };

// The window's client area, and where an article shows on both sides: the middle of the area below
// the page's buttons.
constexpr QSize WindowSize(1200, 800);
constexpr QRect MarkerArea(450, 400, 300, 120);
// The anchor's rows, as high as the member page's and as far down.
constexpr int AnchorRowsTop = 49;
constexpr int AnchorRowHeight = 60;
constexpr int AnchorViewTop = 74;

QString ArticleTitle(int i)
{
    return u"春天的第%1篇游记"_s.arg(i + 1);
}

QString ArticleCaption(int i)
{
    return u"序号：%1 标题：%2"_s.arg(QString::number(i + 1).rightJustified(3, u'0'),
                                      ArticleTitle(i));
}

QString ArticlePath(const QString &folder, int i)
{
    return folder + u"/文章/"_s + ArticleTitle(i) + u".html"_s;
}

// The articles, their index in the format the program keeps, and the account, in a fresh folder.
bool PrepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder + u"/文章"_s) || !QDir().mkpath(folder + u"/home"_s))
        return false;
    QByteArray index = "\xEF\xBB\xBF";
    for (int i = 0; i < ArticleCount; ++i) {
        QFile page(ArticlePath(folder, i));
        if (!page.open(QIODevice::WriteOnly))
            return false;
        const QByteArray colour = QColor(ArticleColours[i]).name().toLatin1();
        page.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body,p{margin:0;"
                   "height:100%;background:"
                   + colour + ";}</style></head><body><p>" + ArticleTitle(i).toUtf8()
                   + "</p></body></html>");
        index += QByteArray::number(i) + "\r\n" + u"文章"_s.toUtf8() + "\r\n"
                + ArticleTitle(i).toUtf8() + "\r\n" + ArticlePath(folder, i).toUtf8() + "\r\n";
    }
    QFile indexFile(folder + u"/内容.txt"_s);
    if (!indexFile.open(QIODevice::WriteOnly) || indexFile.write(index) != index.size())
        return false;
    AccountStore(folder + u"/账号.txt"_s).AddAccount(AccountName, AccountPassword).OrRaise();
    return true;
}

// ---- The anchor's child: one web view, made and shown once, under a list of the same rows. ----

int RunAnchor(const QString &folder)
{
    QWidget window;
    window.setWindowTitle(u"anchor"_s);
    window.resize(WindowSize);
    if (const QScreen *screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.x() + (area.width() - WindowSize.width()) / 2,
                    area.y() + (area.height() - WindowSize.height()) / 2);
    }
    // The view stays shown from here on: the list is laid over it, and taking the list away shows
    // it. Hiding and showing the view again would cost the engine a new first frame each time.
    auto *view = new QWebEngineView(&window);
    view->setGeometry(0, AnchorViewTop, WindowSize.width(), WindowSize.height() - AnchorViewTop);
    auto *list = new QListWidget(&window);
    list->setGeometry(0, AnchorRowsTop, WindowSize.width(), WindowSize.height() - AnchorRowsTop);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < ArticleCount; ++i) {
        auto *item = new QListWidgetItem(ArticleCaption(i), list);
        item->setSizeHint(QSize(WindowSize.width(), AnchorRowHeight));
    }
    list->hide();
    window.show();

    // The engine started, and the view drawn once, before the list comes.
    QEventLoop started;
    QObject::connect(view, &QWebEngineView::loadFinished, &started, &QEventLoop::quit);
    view->load(QUrl(u"about:blank"_s));
    started.exec();
    list->show();
    list->raise();

    QObject::connect(list, &QListWidget::itemDoubleClicked, &window,
                     [list, view, folder](QListWidgetItem *item) {
                         const int row = list->row(item);
                         list->hide();
                         QTimer::singleShot(PageDelayMs, view, [view, folder, row] {
                             view->load(QUrl::fromLocalFile(ArticlePath(folder, row)));
                         });
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [list, view] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin) || qstrncmp(line, "quit", 4) == 0)
            std::_Exit(0);
        // Back to the list: the view, under it, lets the article go, so that it never shows one
        // article while the next is asked for.
        if (qstrncmp(line, "back", 4) == 0) {
            list->show();
            list->raise();
            view->load(QUrl(u"about:blank"_s));
        }
    });
    const QPoint first = list->mapTo(&window, list->visualItemRect(list->item(0)).center());
    std::printf("ready %llu %d %d %d\n", qulonglong(window.winId()), first.x(), first.y(),
                list->visualItemRect(list->item(1)).top()
                        - list->visualItemRect(list->item(0)).top());
    std::fflush(stdout);
    return QApplication::exec();
}

// ---- The driver. ----

// One side's openings in one round, in ms from the second click; -1 for one not seen.
struct Openings
{
    double first = -1;
    std::vector<double> later;
};

// The article's colour over (nearly) all of the place where articles show.
bool ShowsArticle(Driver &driver, Window window, QRgb colour)
{
    const QImage image = driver.Grab(window, MarkerArea);
    if (image.isNull())
        return false;
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    qsizetype matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (near(qRed(line[x]), qRed(colour)) && near(qGreen(line[x]), qGreen(colour))
                && near(qBlue(line[x]), qBlue(colour)))
                ++matching;
        }
    }
    return matching >= qsizetype(image.width()) * image.height() * 95 / 100;
}

// Waits until `ready` holds with the window still for `quietMs`; false after `limitMs`.
bool WaitUntil(Driver &driver, const std::function<bool()> &ready, int quietMs, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        driver.LastDamage(quietMs, quietMs * 4);
        if (ready())
            return true;
    }
    return false;
}

// Double-clicks at `row` (on the screen), then times from the second click to the first report
// after which the article's colour shows.
double TimeOpening(Driver &driver, Window window, QPoint row, QRgb colour)
{
    driver.MoveTo(row);
    driver.LastDamage(100, 1000);
    driver.DoubleClick(row, ClickGapMs);
    const auto clicked = Clock::now();
    const auto shown =
            driver.FirstDamageShowing([&] { return ShowsArticle(driver, window, colour); }, 30000);
    return shown ? MsBetween(clicked, *shown) : -1;
}

void SaveFailure(Driver &driver, const QString &what)
{
    const QString path = QDir::temp().filePath(u"bench_articleopen_x11-%1.png"_s.arg(what));
    driver.SaveImage(driver.Root(), QSize(1600, 1000), path);
    std::fprintf(stderr, "%s: not as expected, the screen is in %s\n", qPrintable(what),
                 qPrintable(path));
}

void EndChild(QProcess &child)
{
    if (!child.waitForFinished(10000)) {
        child.terminate();
        if (!child.waitForFinished(5000)) {
            child.kill();
            child.waitForFinished();
        }
    }
}

QProcessEnvironment ChildEnvironment(const QString &display, const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"HOME"_s, folder + u"/home"_s);
    // The engine refuses its sandbox to root.
    if (geteuid() == 0)
        env.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    return env;
}

// The places of the sign-in page, found in the window's left column: the two entries are its two
// white runs, "确定" the button right under the second, the page title above the first.
struct SignInPlaces
{
    QPoint account;
    QPoint password;
    QPoint ok;
    int titleHeight = 0;
};

std::optional<SignInPlaces> FindSignInPlaces(Driver &driver, Window window)
{
    const QImage column = driver.Grab(window, QRect(10, 0, 1, 300));
    if (column.isNull())
        return std::nullopt;
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int y = 0; y <= column.height(); ++y) {
        const bool white = y < column.height() && (column.pixel(0, y) & 0xFFFFFF) == 0xFFFFFF;
        if (white && start < 0)
            start = y;
        if (!white && start >= 0) {
            if (y - start >= 10)
                runs.emplace_back(start, y);
            start = -1;
        }
    }
    if (runs.size() < 2)
        return std::nullopt;
    // Each entry's white lies inside a frame of two pixels.
    SignInPlaces places;
    places.account = QPoint(40, (runs[0].first + runs[0].second) / 2);
    places.password = QPoint(40, (runs[1].first + runs[1].second) / 2);
    places.ok = QPoint(30, runs[1].second + 2 + 12);
    places.titleHeight = runs[0].first - 2;
    return places;
}

Window WaitForWindow(Driver &driver, const QByteArray &name, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        if (const Window window = driver.FindWindow(name))
            return window;
        QThread::msleep(20);
    }
    return 0;
}

// Opens the articles in turn, each a second after the list of them is on the screen: the first
// opening, then the later ones, going back to the list between them.
Openings TimeOpenings(Driver &driver, Window window, const std::function<QPoint(int)> &rowCentre,
                      const std::function<bool()> &listShown, int later, const QString &side,
                      const std::function<void()> &goBack)
{
    Openings openings;
    for (int opening = 0; opening <= later; ++opening) {
        const int article = opening % ArticleCount;
        driver.MoveTo(rowCentre(article));
        driver.LastDamage(1000, 1000);
        const double ms = TimeOpening(driver, window, rowCentre(article), ArticleColours[article]);
        if (ms < 0)
            SaveFailure(driver, u"%1-opening%2"_s.arg(side).arg(opening));
        if (opening == 0)
            openings.first = ms;
        else if (ms >= 0)
            openings.later.push_back(ms);
        if (ms < 0 || opening == later)
            break;
        driver.LastDamage(300, 3000);
        goBack();
        if (!WaitUntil(driver, listShown, 300, 30000)) {
            SaveFailure(driver, u"%1-back%2"_s.arg(side).arg(opening));
            break;
        }
    }
    return openings;
}

Openings RunProgram(Driver &driver, const QString &display, const QString &folder, int later)
{
    Openings openings;
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(display, folder));
    child.setWorkingDirectory(folder);
    child.setStandardOutputFile(folder + u"/zivode.out"_s);
    child.setStandardErrorFile(folder + u"/zivode.err"_s);
    child.start(QStringLiteral(ZIVODE_PROGRAM), {});
    const Window window = WaitForWindow(driver, "zivode", 60000);
    if (!window) {
        SaveFailure(driver, u"zivode-window"_s);
        child.kill();
        child.waitForFinished();
        return openings;
    }
    const QPoint origin = driver.Origin(window);
    driver.Watch(window);

    std::optional<SignInPlaces> places;
    WaitUntil(
            driver, [&] { return (places = FindSignInPlaces(driver, window)).has_value(); }, 300,
            30000);
    const int rowsTop = places ? places->titleHeight + 25 : 0;
    const auto rowCentre = [&](int i) { return origin + QPoint(900, rowsTop + 30 + 60 * i); };
    const auto memberPageShown = [&] {
        return driver.IsWhite(window, rowCentre(0) - origin)
                && driver.IsWhite(window, rowCentre(ArticleCount - 1) - origin);
    };
    if (!places) {
        SaveFailure(driver, u"zivode-signin"_s);
    } else {
        // Signing in as a person does, the pointer then resting on "确定".
        driver.Click(origin + places->account);
        QThread::msleep(KeyMs);
        driver.Type(AccountName, KeyMs);
        driver.Click(origin + places->password);
        QThread::msleep(KeyMs);
        driver.Type(AccountPassword, KeyMs);
        driver.Click(origin + places->ok);
        if (!WaitUntil(driver, memberPageShown, 300, 60000)) {
            SaveFailure(driver, u"zivode-memberpage"_s);
        } else {
            const QPoint back = origin + QPoint(37, places->titleHeight + 12);
            openings = TimeOpenings(driver, window, rowCentre, memberPageShown, later, u"zivode"_s,
                                    [&] { driver.Click(back); });
        }
    }
    driver.Unwatch();
    driver.Close(window);
    EndChild(child);
    return openings;
}

Openings RunAnchorSide(Driver &driver, const QString &display, const QString &folder, int later)
{
    Openings openings;
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment(display, folder));
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(folder + u"/anchor.err"_s);
    child.setReadChannel(QProcess::StandardOutput);
    child.start(QCoreApplication::applicationFilePath(), { u"--anchor"_s, folder });
    QElapsedTimer timer;
    timer.start();
    while (!child.canReadLine() && timer.elapsed() < 60000)
        child.waitForReadyRead(1000);
    const QList<QByteArray> ready = child.readLine().trimmed().split(' ');
    if (ready.size() != 5 || ready[0] != "ready") {
        std::fprintf(stderr, "the anchor did not start\n");
        child.kill();
        child.waitForFinished();
        return openings;
    }
    const Window window = Window(ready[1].toULongLong());
    const QPoint origin = driver.Origin(window);
    const QPoint firstRow(ready[2].toInt(), ready[3].toInt());
    const int rowStep = ready[4].toInt();
    const auto rowCentre = [&](int i) { return origin + QPoint(900, firstRow.y() + rowStep * i); };
    const auto listShown = [&] {
        return driver.IsWhite(window, rowCentre(0) - origin)
                && driver.IsWhite(window, rowCentre(ArticleCount - 1) - origin);
    };
    driver.Watch(window);
    if (!WaitUntil(driver, listShown, 300, 30000)) {
        SaveFailure(driver, u"anchor-list"_s);
    } else {
        openings = TimeOpenings(driver, window, rowCentre, listShown, later, u"anchor"_s, [&] {
            child.write("back\n");
            child.waitForBytesWritten(5000);
        });
    }
    driver.Unwatch();
    child.write("quit\n");
    child.waitForBytesWritten(5000);
    EndChild(child);
    return openings;
}

void PrintFigure(const char *what, const std::vector<double> &program,
                 const std::vector<double> &anchor, const std::vector<double> &ratios)
{
    std::printf("  %s: zivode median %.1f ms (min %.1f), reused view median %.1f ms (min %.1f); "
                "ratio min %.2fx median %.2fx (%zu rounds)\n",
                what, Median(program), Min(program), Median(anchor), Min(anchor), Min(ratios),
                Median(ratios), ratios.size());
}

int RunDriver(int rounds, int later)
{
    XDisplay server;
    if (!server.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Driver driver(server.display());
    QTemporaryDir root;
    std::printf("article opening, double-click to the article drawn: zivode against a reused web "
                "view behind a list, on Xvfb %s, real input, %d rounds interleaved, %d later "
                "openings a round\n",
                qPrintable(server.Name()), rounds, later);
    std::printf("(a shared, noisy machine: compare the ratios, each taken within one round)\n");
    std::fflush(stdout);
    std::vector<double> programFirst, anchorFirst, firstRatios;
    std::vector<double> programLater, anchorLater, laterRatios;
    for (int round = 0; round < rounds; ++round) {
        // A fresh folder and home for each run of each side.
        const QString programFolder = root.filePath(u"zivode%1"_s.arg(round));
        const QString anchorFolder = root.filePath(u"anchor%1"_s.arg(round));
        if (!PrepareFolder(programFolder) || !PrepareFolder(anchorFolder)) {
            std::fprintf(stderr, "the folders could not be prepared\n");
            return 1;
        }
        Openings program;
        Openings anchor;
        // Interleaved, the order turned each round.
        if (round % 2 == 0) {
            program = RunProgram(driver, server.Name(), programFolder, later);
            anchor = RunAnchorSide(driver, server.Name(), anchorFolder, later);
        } else {
            anchor = RunAnchorSide(driver, server.Name(), anchorFolder, later);
            program = RunProgram(driver, server.Name(), programFolder, later);
        }
        std::printf("  round %d: first opening zivode %.1f ms, reused view %.1f ms; later "
                    "openings median zivode %.1f ms, reused view %.1f ms\n",
                    round + 1, program.first, anchor.first, Median(program.later),
                    Median(anchor.later));
        std::fflush(stdout);
        if (program.first >= 0 && anchor.first > 0) {
            programFirst.push_back(program.first);
            anchorFirst.push_back(anchor.first);
            firstRatios.push_back(program.first / anchor.first);
        }
        if (!program.later.empty() && !anchor.later.empty()) {
            programLater.insert(programLater.end(), program.later.begin(), program.later.end());
            anchorLater.insert(anchorLater.end(), anchor.later.begin(), anchor.later.end());
            laterRatios.push_back(Median(program.later) / Median(anchor.later));
        }
    }
    std::printf("double-click to article drawn:\n");
    PrintFigure("first opening, a second after the page", programFirst, anchorFirst, firstRatios);
    PrintFigure("later openings (ratio of each round's medians)", programLater, anchorLater,
                laterRatios);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--anchor") == 0) {
        QApplication app(argc, argv);
        return RunAnchor(QString::fromUtf8(argv[2]));
    }
    QCoreApplication app(argc, argv);
    int rounds = 7;
    int later = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rounds"_s)
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--later"_s)
            later = args[i + 1].toInt();
    }
    return RunDriver(rounds, later);
}

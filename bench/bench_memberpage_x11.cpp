// SPDX-License-Identifier: GPL-3.0-or-later
// The member page as a person meets it, on a real X server: from the click on "确定" to the page
// drawn, one wheel notch, the memory each article adds and how long the window stops answering,
// each against a list view of the same captions behind the same password check, in the same run.
//
// The benchmark starts its own Xvfb, runs the window in a child process, clicks and turns the wheel
// with XTEST and takes the time from what the X server reports drawn (DAMAGE).
//
// With --typed the sign-in is typed key by key before "确定", and the window is wired as zivode's
// entry point wires it: the web engine's warm-up begins at the first key and runs while the
// password is checked and the page opens. The list view's window has no engine.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "storage/accountstore.h"
#include "processmemory.h"
#include "pages/enginewarmup.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "storage/articleindex.h"

// Last: it brings Xlib, whose names (None, Bool, Status) Qt uses.
#include "x11watch.h"

using namespace Qt::StringLiterals;

namespace {

const QString AccountName = u"读者"_s;
const QString AccountPassword = u"春天123"_s;
// The account typed with the keyboard's first level.
const QString TypedName = u"reader"_s;
const QString TypedPassword = u"spring123"_s;

// ---- The child: the window, shown on the X server the driver started. ----

// The anchor: what "确定" does, with the same password check, but the captions in a list view.
void OpenListView()
{
    if (!LoginPage
        || !AccountStore()
                    .MatchAccount(LoginPage->AccountEdit->text(), LoginPage->PasswordEdit->text())
                    .ValueOrRaise())
        return;
    CloseLoginPage();
    LoadArticleList().OrRaise();
    QStringList captions;
    captions.reserve(ArticleList.size());
    for (qsizetype i = 0; i < ArticleList.size(); ++i)
        captions.append(ArticlePanelCaption(int(i) + 1, ArticleList[i].Title));
    auto *model = new QStringListModel(captions, Form1);
    auto *view = new QListView(Form1);
    view->setUniformItemSizes(true);
    view->setGeometry(0, 0, Form1->ClientWidth(), Form1->ClientHeight());
    view->setModel(model);
    view->show();
}

int RunChild(const QString &kind, bool typed)
{
    const long heapAtStart = HeapBytes();
    const long residentAtStart = ResidentBytes();
    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (typed && kind == u"page"_s)
        WarmUpWebEngineAtFirstUse(window);
    while (!LoginPage)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (typed) {
        window.activateWindow();
        LoginPage->AccountEdit->setFocus();
    } else {
        LoginPage->AccountEdit->setText(AccountName);
        LoginPage->PasswordEdit->setText(AccountPassword);
    }
    if (kind == u"list"_s) {
        QObject::disconnect(LoginPage->OkButton, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(LoginPage->OkButton, &QPushButton::clicked, &window,
                         [] { RunGuarded(OpenListView); });
    }
    QTest::qWait(300);
    malloc_trim(0);
    const long heapBefore = HeapBytes();
    const long residentBefore = ResidentBytes();

    // How long the event loop went without turning, from now on.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &window,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    const QPoint ok = LoginPage->OkButton->mapTo(&window, LoginPage->OkButton->rect().center());
    const QRect frame(QPoint(0, 0), window.size());
    std::printf("ready %llu %d %d %d %d %d %d\n", qulonglong(window.winId()), frame.x(), frame.y(),
                frame.width(), frame.height(), ok.x(), ok.y());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin) || qstrncmp(line, "quit", 4) == 0) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (qstrncmp(line, "reopen", 6) == 0) {
            QElapsedTimer timer;
            timer.start();
            CloseMemberPage();
            const qint64 closeMs = timer.restart();
            OpenMemberPage();
            std::printf("reopen %lld %lld\n", closeMs, timer.elapsed());
            std::fflush(stdout);
            return;
        }
        if (qstrncmp(line, "stats", 5) == 0) {
            malloc_trim(0);
            const long heap = HeapBytes();
            const long resident = ResidentBytes();
            // What the stall is made of: the password check and one parse of the index, timed
            // again on their own.
            QElapsedTimer timer;
            timer.start();
            [[maybe_unused]] const bool match =
                    AccountStore()
                            .MatchAccount(typed ? TypedName : AccountName,
                                          typed ? TypedPassword : AccountPassword)
                            .ValueOrRaise();
            const qint64 checkMs = timer.restart();
            LoadArticleList().OrRaise();
            const qint64 parseMs = timer.elapsed();
            std::printf("stats %ld %ld %ld %ld %lld %lld %lld\n", heap - heapBefore,
                        resident - residentBefore, heap - heapAtStart, resident - residentAtStart,
                        qint64(longestStall), checkMs, parseMs);
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}

// ---- The driver: the rounds on the X server (x11watch.h), and their figures. ----

struct ChildWindow
{
    Window id = 0;
    QRect frame;
    QPoint ok;
};

struct Measured
{
    double openMs = -1;
    double notchMs = -1;
    double heapPerArticle = 0;
    double residentPerArticle = 0;
    double heapWholePerArticle = 0;
    double residentWholePerArticle = 0;
    double longestStallMs = 0;
    double checkMs = 0;
    double parseMs = 0;
    double reopenMs = 0;
};

QByteArray ReadLine(QProcess &child, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!child.canReadLine()) {
        if (timer.elapsed() > timeoutMs
            || !child.waitForReadyRead(int(timeoutMs - timer.elapsed())))
            return {};
    }
    return child.readLine().trimmed();
}

Measured RunOnce(Driver &driver, const QString &display, const QString &folder, int articles,
                 const QString &kind, int notches, bool typed)
{
    Measured m;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    QStringList childArguments{ u"--child"_s, kind };
    if (typed)
        childArguments.append(u"typed"_s);
    child.start(QCoreApplication::applicationFilePath(), childArguments);
    const QList<QByteArray> ready = ReadLine(child, 300000).split(' ');
    if (ready.size() != 8 || ready[0] != "ready") {
        std::fprintf(stderr, "the child did not start\n");
        child.kill();
        child.waitForFinished();
        return m;
    }
    ChildWindow w;
    w.id = Window(ready[1].toULongLong());
    w.frame = QRect(ready[2].toInt(), ready[3].toInt(), ready[4].toInt(), ready[5].toInt());
    // Where the window lies as the server sees it; the child gives places inside it.
    const QPoint origin = driver.Origin(w.id);
    w.frame.translate(origin);
    w.ok = origin + QPoint(ready[6].toInt(), ready[7].toInt());

    // The pointer rests on "确定" as a person's would, then the click; the page is drawn when the
    // window has been still for half a second and shows white rows where the sign-in page was grey.
    driver.MoveTo(w.ok);
    driver.Watch(w.id);
    driver.LastDamage(300, 2000);
    if (typed) {
        // As a person types: the name, Tab, the password, then the click on "确定".
        driver.Type(TypedName, 120);
        driver.Key("Tab");
        QThread::msleep(120);
        driver.Type(TypedPassword, 120);
        QThread::msleep(200);
    }
    const auto clicked = Clock::now();
    driver.Press(1);
    // The password check may keep the window still for longer than that: it is drawn only once
    // the rows are there.
    const QPoint probe(w.frame.width() * 3 / 4, w.frame.height() - 30);
    std::optional<Clock::time_point> drawn;
    bool white = false;
    while (!white && MsBetween(clicked, Clock::now()) < 900000) {
        if (const auto last = driver.LastDamage(500, 10000))
            drawn = last;
        white = driver.IsWhite(w.id, probe);
    }
    if (drawn && white)
        m.openMs = MsBetween(clicked, *drawn);
    else {
        const QString path =
                QDir::temp().filePath(u"bench_memberpage_x11-%1-%2.png"_s.arg(kind).arg(articles));
        driver.SaveImage(driver.Root(), QSize(1600, 1000), path);
        std::fprintf(stderr, "%s %d: the page was not drawn (%s)\n", qPrintable(kind), articles,
                     qPrintable(path));
    }

    child.write("stats\n");
    const QList<QByteArray> stats = ReadLine(child, 60000).split(' ');
    if (stats.size() == 8 && stats[0] == "stats") {
        m.heapPerArticle = stats[1].toDouble() / articles;
        m.residentPerArticle = stats[2].toDouble() / articles;
        m.heapWholePerArticle = stats[3].toDouble() / articles;
        m.residentWholePerArticle = stats[4].toDouble() / articles;
        m.longestStallMs = stats[5].toDouble();
        m.checkMs = stats[6].toDouble();
        m.parseMs = stats[7].toDouble();
    }

    // A return to the page, as from an article: closed and opened again in one handler.
    if (kind == u"page"_s) {
        child.write("reopen\n");
        const QList<QByteArray> reopen = ReadLine(child, 600000).split(' ');
        if (reopen.size() == 3 && reopen[0] == "reopen")
            m.reopenMs = reopen[1].toDouble() + reopen[2].toDouble();
    }

    // Wheel notches with the pointer in the middle of the rows, each timed to the last of its
    // reports.
    if (notches > 0) {
        driver.MoveTo(w.frame.center());
        driver.LastDamage(200, 2000);
        std::vector<double> times;
        for (int i = 0; i < notches; ++i) {
            const auto turned = Clock::now();
            driver.Press(5);
            if (const auto last = driver.LastDamage(60, 5000))
                times.push_back(MsBetween(turned, *last));
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            m.notchMs = times[times.size() / 2];
        }
    }
    driver.Unwatch();
    child.write("quit\n");
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }
    return m;
}

int RunDriver(int rounds, const QList<int> &sizes, int notches, bool typed)
{
    XDisplay server;
    if (!server.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Driver driver(server.display());
    QTemporaryDir root;
    std::map<int, QString> folders;
    for (const int articles : sizes) {
        const QString folder = root.filePath(QString::number(articles));
        QDir().mkpath(folder);
        WriteBenchIndex(folder, articles);
        AccountStore(folder + u"/账号.txt"_s).AddAccount(AccountName, AccountPassword).OrRaise();
        AccountStore(folder + u"/账号.txt"_s).AddAccount(TypedName, TypedPassword).OrRaise();
        folders[articles] = folder;
    }

    std::printf("member page against a list view of the same captions, on Xvfb %s, real input%s, "
                "%d rounds interleaved\n",
                qPrintable(server.Name()),
                typed ? " (sign-in typed, the engine's warm-up from the first key)" : "", rounds);
    std::printf("(a shared, noisy machine: compare the ratios, each taken within one round)\n");
    std::fflush(stdout);
    for (const int articles : sizes) {
        const bool withAnchor = articles <= 100000;
        std::vector<double> openRatios, notchRatios, pageOpen, listOpen, pageNotch, listNotch;
        std::vector<double> pageHeap, pageResident, listHeap, listResident, pageWhole, listWhole,
                stalls, checks, parses, reopens;
        for (int round = 0; round < rounds; ++round) {
            Measured page;
            Measured list;
            // Interleaved, the order turned each round.
            const bool pageFirst = round % 2 == 1;
            if (pageFirst)
                page = RunOnce(driver, server.Name(), folders[articles], articles, u"page"_s,
                               notches, typed);
            if (withAnchor)
                list = RunOnce(driver, server.Name(), folders[articles], articles, u"list"_s,
                               notches, typed);
            if (!pageFirst)
                page = RunOnce(driver, server.Name(), folders[articles], articles, u"page"_s,
                               notches, typed);
            std::printf("  %d articles, round %d: page %.1f ms (notch %.2f ms, stall %.0f ms)",
                        articles, round + 1, page.openMs, page.notchMs, page.longestStallMs);
            if (withAnchor)
                std::printf(", list %.1f ms (notch %.2f ms)", list.openMs, list.notchMs);
            std::printf("\n");
            std::fflush(stdout);
            if (page.openMs < 0)
                continue;
            pageOpen.push_back(page.openMs);
            pageNotch.push_back(page.notchMs);
            pageHeap.push_back(page.heapPerArticle);
            pageResident.push_back(page.residentPerArticle);
            pageWhole.push_back(page.residentWholePerArticle);
            stalls.push_back(page.longestStallMs);
            checks.push_back(page.checkMs);
            parses.push_back(page.parseMs);
            reopens.push_back(page.reopenMs);
            if (!withAnchor || list.openMs < 0)
                continue;
            listOpen.push_back(list.openMs);
            listNotch.push_back(list.notchMs);
            listHeap.push_back(list.heapPerArticle);
            listResident.push_back(list.residentPerArticle);
            listWhole.push_back(list.residentWholePerArticle);
            openRatios.push_back(page.openMs / list.openMs);
            if (list.notchMs > 0)
                notchRatios.push_back(page.notchMs / list.notchMs);
        }
        std::printf("%d articles:\n", articles);
        std::printf("  \"确定\" to page drawn: page median %.1f ms (min %.1f)", Median(pageOpen),
                    Min(pageOpen));
        if (withAnchor)
            std::printf(", list view median %.1f ms (min %.1f); ratio min %.2fx median %.2fx",
                        Median(listOpen), Min(listOpen), Min(openRatios), Median(openRatios));
        std::printf("\n  one wheel notch: page median %.2f ms (min %.2f)", Median(pageNotch),
                    Min(pageNotch));
        if (withAnchor)
            std::printf(", list view median %.2f ms; ratio min %.2fx median %.2fx",
                        Median(listNotch), Min(notchRatios), Median(notchRatios));
        std::printf("\n  memory per article added by the opening: page heap %.0f B, RSS %.0f B",
                    Median(pageHeap), Median(pageResident));
        if (withAnchor)
            std::printf("; list view heap %.0f B, RSS %.0f B", Median(listHeap),
                        Median(listResident));
        std::printf("\n  whole process RSS per article (index, window and page): page %.0f B",
                    Median(pageWhole));
        if (withAnchor)
            std::printf(", list view %.0f B", Median(listWhole));
        std::printf(
                "\n  longest time the window did not answer, from the sign-in page on: median %.0f "
                "ms, max %.0f ms\n",
                Median(stalls),
                stalls.empty() ? 0.0 : *std::max_element(stalls.begin(), stalls.end()));
        std::printf(
                "    of which, timed on their own: the password check median %.0f ms, one parse of "
                "the index median %.0f ms\n",
                Median(checks), Median(parses));
        std::printf(
                "  a return to the page (closed and opened in one handler): median %.0f ms, max "
                "%.0f ms\n",
                Median(reopens),
                reopens.empty() ? 0.0 : *std::max_element(reopens.begin(), reopens.end()));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        Application app(argc, argv);
        return RunChild(QString::fromUtf8(argv[2]), argc > 3 && qstrcmp(argv[3], "typed") == 0);
    }
    QCoreApplication app(argc, argv);
    int rounds = 7;
    int notches = 15;
    QList<int> sizes{ 10000, 100000, 1000000 };
    QStringList args = app.arguments();
    const bool typed = args.removeAll(u"--typed"_s) > 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rounds"_s)
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--notches"_s)
            notches = args[i + 1].toInt();
        else if (args[i] == u"--sizes"_s) {
            sizes.clear();
            for (const QString &size : args[i + 1].split(u','))
                sizes.append(size.toInt());
        }
    }
    return RunDriver(rounds, sizes, notches, typed);
}

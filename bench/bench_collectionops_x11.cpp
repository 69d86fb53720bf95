// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on the collection as a person waits for them, on a real X server: from the click
// on "发表文章" (a new article, and an edit that changes the text and the title) and from the click
// on "删除" in the box that confirms it, to the member page drawn, at sizes of "内容.txt" in the
// hundreds of thousands of articles; each against the floor of any store that keeps the index
// whole, taken right before it in the same folder (the middle of three): writing a file of the
// index's size, syncing it, renaming it over another and syncing the folder.
//
// A publish waits by design a second before it moves the downloaded page (the engine writes it
// meanwhile): its figure is given net of that second, and says so.
//
// The benchmark starts its own Xvfb and runs the window in a child process, its own or another
// build's (--other, the same benchmark built from another tree): both in the same rounds,
// interleaved, so that a change is measured before and after in one run. The child opens the
// member page as after signing in and says where to click; the driver clicks and types with XTEST
// and takes the time from what the X server reports drawn (DAMAGE).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "articlemaker.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "pages/publishpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

// Last: it brings Xlib, whose names (None, Bool, Status) Qt uses.
#include "x11watch.h"

using namespace Qt::StringLiterals;

namespace {

// What the publish page waits by design between "发表文章" and the move of the downloaded page.
constexpr double DesignedWaitMs = 1000;
// Articles with files of their own at either end of the index: those the page shows at its top and,
// after a publish, at its end.
constexpr int ArticlesWithFiles = 200;

struct Operation
{
    const char *command;
    const char *label;
    double designedWaitMs;
};
const Operation Operations[] = {
    { "publish", "\"发表文章\" of a new article", DesignedWaitMs },
    { "delete", "the confirmed \"删除\"", 0 },
    { "edit", "\"发表文章\" of an edit (new text and title)", DesignedWaitMs },
};

QString FileOf(const QString &title)
{
    return u"文章/"_s + title + u".html"_s;
}

// ---- The child: the window on the member page, and the steps of each operation. ----

QPoint ScreenCentre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QPushButton *ShownButton(const QWidget *on, const QString &text)
{
    for (QPushButton *button : on->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

// The page's panels on the screen, top to bottom.
QList<TPanel *> ShownPanels()
{
    QList<TPanel *> shown;
    if (!Form1)
        return shown;
    const QRect client(0, 0, Form1->ClientWidth(), Form1->ClientHeight());
    for (TPanel *panel : Form1->findChildren<TPanel *>()) {
        if (panel->isVisible() && client.intersects(panel->geometry()))
            shown.append(panel);
    }
    std::sort(shown.begin(), shown.end(),
              [](const TPanel *a, const TPanel *b) { return a->y() < b->y(); });
    return shown;
}

QString TitleOnPanel(const TPanel *panel)
{
    const QString caption = panel->Caption();
    const qsizetype at = caption.indexOf(u"标题："_s);
    return at < 0 ? QString() : caption.mid(at + 3).trimmed();
}

// The member page is up, without a box, with a panel of that title on the screen (or, with
// `present` false, without one).
bool PageShows(const QString &title, bool present)
{
    if (!MemberPageShown || QApplication::activeModalWidget() || PublishPage)
        return false;
    const QList<TPanel *> panels = ShownPanels();
    if (panels.isEmpty())
        return false;
    const bool found = std::any_of(panels.begin(), panels.end(),
                                   [&](const TPanel *p) { return TitleOnPanel(p) == title; });
    return found == present;
}

// The first article whose panel is whole on the screen, uncovered in its middle, and whose file is
// its own.
TPanel *PanelWithFile()
{
    const QRect client(0, 0, Form1->ClientWidth(), Form1->ClientHeight());
    for (TPanel *panel : ShownPanels()) {
        const QWidget *there = QApplication::widgetAt(ScreenCentre(panel));
        if (client.contains(panel->geometry()) && there
            && (there == panel || panel->isAncestorOf(there))
            && QFileInfo::exists(FileOf(TitleOnPanel(panel))))
            return panel;
    }
    return nullptr;
}

void Say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

void SayAt(const char *what, QPoint at, const QByteArray &more = {})
{
    Say(QByteArray(what) + ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y())
        + (more.isEmpty() ? QByteArray() : ' ' + more));
}

// The steps of the operation under way, each tried every few milliseconds until it is done; the
// driver's "ok" after each of its clicks counts in `acks`.
class Steps : public QObject
{
public:
    Steps()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &Steps::Run);
        m_timer.start();
    }
    void Add(std::function<bool()> step) { m_steps.push_back(std::move(step)); }
    // A step that waits for the driver's click, then a pause of `ms`.
    void AddAck(int ms = 0)
    {
        Add([this] { return m_acks > 0 && m_acks-- > 0; });
        if (ms > 0)
            AddPause(ms);
    }
    void AddPause(int ms)
    {
        auto until = std::make_shared<std::optional<QElapsedTimer>>();
        Add([until, ms] {
            if (!*until) {
                until->emplace();
                (*until)->start();
            }
            return (*until)->elapsed() >= ms;
        });
    }
    // A step that fails the operation after `ms` without `ready`.
    void AddWait(std::function<bool()> ready, int ms, const char *what)
    {
        auto since = std::make_shared<std::optional<QElapsedTimer>>();
        Add([this, since, ready = std::move(ready), ms, what] {
            if (!*since) {
                since->emplace();
                (*since)->start();
            }
            if (ready())
                return true;
            if ((*since)->elapsed() > ms) {
                Say(QByteArray("fail ") + what);
                m_failed = true;
            }
            return false;
        });
    }
    void Ack() { ++m_acks; }

private:
    void Run()
    {
        // A step may open a nested loop (a menu, a box) in which this timer fires again.
        if (m_running)
            return;
        m_running = true;
        while (!m_steps.empty()) {
            m_failed = false;
            const bool done = m_steps.front()();
            if (m_failed) {
                m_steps.clear();
                break;
            }
            if (!done)
                break;
            m_steps.pop_front();
        }
        m_running = false;
    }

    QTimer m_timer;
    std::deque<std::function<bool()>> m_steps;
    int m_acks = 0;
    bool m_running = false;
    bool m_failed = false;
};

// The publish page is up with its editor started, and the article loaded into it after `loadMs`.
void AddPublishPageReady(Steps &steps, int loadMs)
{
    steps.AddWait(
            [] {
                return PublishPage && PublishPage->WebView && PublishPage->WebView->View()
                        && ShownButton(Form1, u"发表文章"_s);
            },
            60000, "the publish page did not open");
    steps.AddPause(loadMs);
}

void AddTimedPublish(Steps &steps, const std::shared_ptr<QString> &title)
{
    steps.Add([] {
        QPushButton *publish = ShownButton(Form1, u"发表文章"_s);
        if (!publish)
            return false;
        SayAt("timed", ScreenCentre(publish));
        return true;
    });
    steps.AddWait([title] { return PageShows(*title, true); }, 600000,
                  "the member page did not show the article");
    steps.Add([] {
        Say("done");
        return true;
    });
}

void AddPublish(Steps &steps, int number)
{
    const auto title = std::make_shared<QString>(u"新写的第%1篇游记"_s.arg(number));
    steps.Add([] {
        QPushButton *publish = ShownButton(Form1, u"发表"_s);
        if (!publish)
            return false;
        SayAt("click", ScreenCentre(publish));
        return true;
    });
    steps.AddAck();
    AddPublishPageReady(steps, 500);
    steps.Add([title] {
        PublishPage->TitleEdit->setText(*title);
        return true;
    });
    AddTimedPublish(steps, title);
}

// Right-clicks the first article on the screen that has its own file, and picks the item of its
// menu.
void AddMenuItem(Steps &steps, const QString &item, const std::shared_ptr<QString> &title)
{
    steps.Add([title] {
        TPanel *panel = PanelWithFile();
        if (!panel)
            return false;
        *title = TitleOnPanel(panel);
        SayAt("rclick", ScreenCentre(panel));
        return true;
    });
    steps.AddAck();
    steps.AddWait([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 30000,
                  "no menu");
    steps.Add([item] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction *action : menu->actions()) {
            if (action->text() == item) {
                SayAt("click", menu->mapToGlobal(menu->actionGeometry(action).center()));
                return true;
            }
        }
        Say("fail the menu has no " + item.toUtf8());
        return false;
    });
    steps.AddAck();
}

void AddDelete(Steps &steps)
{
    const auto title = std::make_shared<QString>();
    AddMenuItem(steps, u"删除"_s, title);
    steps.AddWait([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                  30000, "no question");
    steps.AddPause(300);
    steps.Add([] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QPushButton *confirm = box ? ShownButton(box, u"删除"_s) : nullptr;
        if (!confirm)
            return false;
        SayAt("timed", ScreenCentre(confirm));
        return true;
    });
    steps.AddWait([title] { return PageShows(*title, false); }, 600000,
                  "the member page still showed the article");
    steps.Add([] {
        Say("done");
        return true;
    });
}

void AddEdit(Steps &steps)
{
    const auto title = std::make_shared<QString>();
    const auto edited = std::make_shared<QString>();
    AddMenuItem(steps, u"编辑"_s, title);
    AddPublishPageReady(steps, 1500);
    steps.Add([title, edited] {
        // A title that grows by one character each edit, so the article keeps its own file.
        *edited = *title + u"改"_s;
        PublishPage->TitleEdit->setText(*edited);
        SayAt("type", ScreenCentre(PublishPage->WebView), "spring");
        return true;
    });
    steps.AddAck(300);
    AddTimedPublish(steps, edited);
}

int RunChild(int &argc, char **argv)
{
    Application app(argc, argv);
    // A blinking caret would keep the window from ever being still.
    QApplication::setCursorFlashTime(0);
    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitFor([] { return LoginPage.has_value(); }, 600000))
        return 1;
    CloseLoginPage();
    OpenMemberPage();
    QTest::qWait(1000);
    Say("ready " + QByteArray::number(qulonglong(window.winId())));

    Steps steps;
    int published = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin) || qstrncmp(line, "quit", 4) == 0) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (qstrncmp(line, "ok", 2) == 0)
            steps.Ack();
        else if (qstrncmp(line, "publish", 7) == 0)
            AddPublish(steps, int(QCoreApplication::applicationPid() % 100000) * 100 + ++published);
        else if (qstrncmp(line, "delete", 6) == 0)
            AddDelete(steps);
        else if (qstrncmp(line, "edit", 4) == 0)
            AddEdit(steps);
    });
    return QApplication::exec();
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

QPoint PointOf(const QList<QByteArray> &words)
{
    return words.size() >= 3 ? QPoint(words[1].toInt(), words[2].toInt()) : QPoint();
}

// Runs one operation in the child: its clicks as it asks for them, then the timed click, and the
// time from it to the last report drawn before the window stays still, once the child has seen
// the page it leads to; -1 when it went wrong.
double TimeOperation(Driver &driver, QProcess &child, const char *command)
{
    child.write(QByteArray(command) + '\n');
    child.waitForBytesWritten(5000);
    for (;;) {
        const QByteArray line = ReadLine(child, 600000);
        const QList<QByteArray> words = line.split(' ');
        if (line.isEmpty() || words[0] == "fail") {
            std::fprintf(stderr, "%s: %s\n", command,
                         line.isEmpty() ? "the child said nothing" : line.constData());
            return -1;
        }
        if (words[0] == "click" || words[0] == "rclick" || words[0] == "type") {
            driver.MoveTo(PointOf(words));
            driver.LastDamage(150, 1000);
            driver.Press(words[0] == "rclick" ? 3 : 1);
            if (words[0] == "type" && words.size() >= 4) {
                QThread::msleep(150);
                driver.Type(QString::fromLatin1(words[3]), 60);
            }
            child.write("ok\n");
            child.waitForBytesWritten(5000);
            continue;
        }
        if (words[0] != "timed")
            continue;
        driver.MoveTo(PointOf(words));
        driver.LastDamage(300, 3000);
        const auto clicked = Clock::now();
        driver.Press(1);
        std::optional<Clock::time_point> last;
        bool done = false;
        while (!done && MsBetween(clicked, Clock::now()) < 600000) {
            if (driver.Damaged())
                last = Clock::now();
            if (child.canReadLine() || child.waitForReadyRead(1)) {
                while (child.canReadLine()) {
                    const QByteArray said = child.readLine().trimmed();
                    if (said == "done")
                        done = true;
                    else if (said.startsWith("fail")) {
                        std::fprintf(stderr, "%s: %s\n", command, said.constData());
                        return -1;
                    }
                }
            }
        }
        if (!done)
            return -1;
        if (const auto after = driver.LastDamage(500, 20000))
            last = after;
        return last ? MsBetween(clicked, *last) : -1;
    }
}

// Writes a file of `bytes` bytes, syncs it, renames it over the last one and syncs the folder.
double TimeFloor(const QString &folder, qint64 bytes)
{
    static QByteArray content;
    if (content.size() != bytes)
        content = QByteArray(bytes, 'x');
    const QByteArray temporary = QFile::encodeName(folder + u"/floor.tmp"_s);
    const QByteArray target = QFile::encodeName(folder + u"/floor.txt"_s);
    const auto start = Clock::now();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    qint64 written = 0;
    while (written < bytes) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(bytes - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (written != bytes || !synced || ::rename(temporary.constData(), target.constData()) != 0)
        return -1;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return MsBetween(start, Clock::now());
}

// The index of that many articles, the files of those at either end, and a home.
bool PrepareFolder(const QString &folder, int articles)
{
    if (!QDir().mkpath(folder + u"/文章"_s) || !QDir().mkpath(folder + u"/home"_s)
        || !WriteBenchIndex(folder, articles))
        return false;
    TextMaker maker;
    const QByteArray html = maker.Article(3000);
    for (int i = 0; i < articles; ++i) {
        if (i == ArticlesWithFiles && articles > 2 * ArticlesWithFiles)
            i = articles - ArticlesWithFiles;
        QFile file(folder + u"/"_s + FileOf(u"春天的第%1篇游记"_s.arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
            return false;
    }
    return true;
}

struct Build
{
    QString label;
    QString program;
    QString folder;
    // Per operation: the time net of the designed wait, the floor right before it, their ratio.
    std::map<int, std::vector<double>> net, floor, ratio;
};

void RunBuild(Driver &driver, const QString &display, Build &build, int articles)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"HOME"_s, build.folder + u"/home"_s);
    env.remove(u"XDG_CONFIG_HOME"_s);
    env.remove(u"XDG_DATA_HOME"_s);
    env.remove(u"XDG_CACHE_HOME"_s);
    // The engine refuses its sandbox to root.
    if (geteuid() == 0)
        env.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(build.folder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(build.folder + u"/child.err"_s, QIODevice::Append);
    child.setReadChannel(QProcess::StandardOutput);
    child.start(build.program, { u"--child"_s });
    const QList<QByteArray> ready = ReadLine(child, 600000).split(' ');
    if (ready.size() != 2 || ready[0] != "ready") {
        std::fprintf(stderr, "%s: the child did not start (see %s/child.err)\n",
                     qPrintable(build.label), qPrintable(build.folder));
        child.kill();
        child.waitForFinished();
        return;
    }
    const Window window = Window(ready[1].toULongLong());
    driver.Watch(window);
    // Untimed: the first write of a file that size in a run also pays for memory the system had
    // never used.
    TimeFloor(build.folder, QFileInfo(build.folder + u"/内容.txt"_s).size());
    std::printf("  %s, %d articles:", qPrintable(build.label), articles);
    for (int op = 0; op < int(std::size(Operations)); ++op) {
        // The middle one of three in a row, and the operation, each after what the disks still
        // had was written: a sync would wait for it too.
        const qint64 bytes = QFileInfo(build.folder + u"/内容.txt"_s).size();
        std::vector<double> floors;
        for (int i = 0; i < 3; ++i) {
            ::sync();
            floors.push_back(TimeFloor(build.folder, bytes));
        }
        const double floor = Min(floors) < 0 ? -1 : Median(floors);
        ::sync();
        const double ms = TimeOperation(driver, child, Operations[op].command);
        std::printf(" %s %.0f ms (floor %.0f ms);", Operations[op].command, ms, floor);
        std::fflush(stdout);
        if (ms < 0 || floor <= 0) {
            driver.SaveImage(
                    driver.Root(), QSize(1600, 1000),
                    build.folder
                            + u"/failed-%1.png"_s.arg(QLatin1StringView(Operations[op].command)));
            break;
        }
        const double net = ms - Operations[op].designedWaitMs;
        build.net[op].push_back(net);
        build.floor[op].push_back(floor);
        build.ratio[op].push_back(net / floor);
    }
    std::printf("\n");
    std::fflush(stdout);
    driver.Unwatch();
    child.write("quit\n");
    child.waitForBytesWritten(5000);
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }
}

int RunDriver(int rounds, const QList<int> &sizes, const QString &other, bool keep)
{
    XDisplay server;
    if (!server.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Driver driver(server.display());
    QTemporaryDir root;
    if (keep) {
        root.setAutoRemove(false);
        std::fprintf(stderr, "the folders are kept in %s\n", qPrintable(root.path()));
    }
    std::printf("the collection's operations to the member page drawn, against writing, syncing "
                "and renaming a file of the index's size, on Xvfb %s, real input, %d rounds "
                "interleaved\n",
                qPrintable(server.Name()), rounds);
    std::printf("(publish and edit net of the second they wait by design before the move; a "
                "shared, noisy machine: compare the ratios, each taken within one round)\n");
    std::fflush(stdout);
    for (const int articles : sizes) {
        std::vector<Build> builds(other.isEmpty() ? 1 : 2);
        builds[0].label = u"this build"_s;
        builds[0].program = QCoreApplication::applicationFilePath();
        builds[0].folder = root.filePath(u"this-%1"_s.arg(articles));
        if (!other.isEmpty()) {
            builds[1].label = u"other build"_s;
            builds[1].program = other;
            builds[1].folder = root.filePath(u"other-%1"_s.arg(articles));
        }
        for (Build &build : builds) {
            if (!PrepareFolder(build.folder, articles)) {
                std::fprintf(stderr, "the folder %s could not be prepared\n",
                             qPrintable(build.folder));
                return 1;
            }
        }
        for (int round = 0; round < rounds; ++round) {
            // Interleaved, the order turned each round.
            for (size_t k = 0; k < builds.size(); ++k)
                RunBuild(driver, server.Name(), builds[(k + size_t(round)) % builds.size()],
                         articles);
        }
        std::printf("%d articles (\"内容.txt\" %.1f MB):\n", articles,
                    double(QFileInfo(builds[0].folder + u"/内容.txt"_s).size()) / 1e6);
        for (int op = 0; op < int(std::size(Operations)); ++op) {
            std::printf("  %s%s:\n", Operations[op].label,
                        Operations[op].designedWaitMs > 0 ? ", net of the designed second" : "");
            for (Build &build : builds) {
                std::printf("    %s: median %.0f ms (min %.0f), floor median %.0f ms (min %.0f); "
                            "against the floor: ratio min %.2fx median %.2fx (%zu rounds)\n",
                            qPrintable(build.label), Median(build.net[op]), Min(build.net[op]),
                            Median(build.floor[op]), Min(build.floor[op]), Min(build.ratio[op]),
                            Median(build.ratio[op]), build.ratio[op].size());
            }
            if (builds.size() == 2) {
                std::printf("    this build / other build: ratio of the medians %.2fx, of the "
                            "medians against the floor %.2fx\n",
                            Median(builds[0].net[op]) / Median(builds[1].net[op]),
                            Median(builds[0].ratio[op]) / Median(builds[1].ratio[op]));
            }
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    int rounds = 5;
    QList<int> sizes{ 100000, 1000000 };
    QString other;
    QStringList args = app.arguments();
    // The folders, the children's output and a picture of each failure, for a look afterwards.
    const bool keep = args.removeAll(u"--keep"_s) > 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rounds"_s)
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--other"_s)
            other = QFileInfo(args[i + 1]).absoluteFilePath();
        else if (args[i] == u"--sizes"_s) {
            sizes.clear();
            for (const QString &size : args[i + 1].split(u','))
                sizes.append(size.toInt());
        }
    }
    return RunDriver(rounds, sizes, other, keep);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// How long the member page takes from opening to its first complete paint, and the memory each
// panel adds, against a list view over the same captions; also how long a resize re-lays the
// panels.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>

#include "processmemory.h"
#include "benchfigures.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// There is no time limit, so the condition must be one that event handling or the passing of time
// brings about.
void WaitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// Notes the first paint a widget receives after it is armed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;
    // The filter runs before the widget handles the event, and returning false lets the paint go
    // on. WaitUntil looks at the flag only between rounds of event handling, so the paint is done
    // when the wait ends.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The two memory figures are differences in bytes between readings of the whole process, so they
// can be negative if memory was given back in between.
struct Opened
{
    double ms;
    long residentAdded;
    long heapAdded;
};

// The window as after sign-in: shown, its start-up done, the sign-in page gone.
void SettleWindow(TForm1 &window)
{
    window.show();
    WaitUntil([] { return LoginPage.has_value(); });
    CloseLoginPage();
    // Events are handled for 200 ms more, so that work left over from start-up and from closing
    // the sign-in page does not fall into the measured opening.
    const auto start = Clock::now();
    WaitUntil([&] { return MsSince(start) > 200; });
    // Free heap pages go back to the system first. Otherwise the opening could reuse them and the
    // resident size would grow by less than it really needs.
    malloc_trim(0);
}

// Opening runs through the same parse and captions in both cases; only what shows them differs.
Opened OpenPage(TForm1 &window)
{
    // The watch is in place before the page is opened, so a paint that comes during OpenMemberPage
    // is not missed.
    PaintWatch watch(&window);
    const long resident = ResidentBytes();
    const long heap = HeapBytes();
    const auto start = Clock::now();
    OpenMemberPage();
    WaitUntil([&] { return watch.painted; });
    // The members of a braced list are evaluated from left to right, so the time is taken before
    // the memory readings and does not include them.
    return { MsSince(start), ResidentBytes() - resident, HeapBytes() - heap };
}

Opened OpenListView(TForm1 &window)
{
    const long resident = ResidentBytes();
    const long heap = HeapBytes();
    const auto start = Clock::now();
    LoadArticleList().OrRaise();
    QStringList captions;
    captions.reserve(ArticleList.size());
    for (qsizetype i = 0; i < ArticleList.size(); ++i)
        captions.append(ArticlePanelCaption(int(i) + 1, ArticleList[i].Title));
    // The window is the parent of both model and view, so they outlive this function and still
    // count in the memory readings at its end.
    auto *model = new QStringListModel(captions, &window);
    auto *view = new QListView(&window);
    // With uniform sizes the view need not measure every caption to lay out its rows.
    view->setUniformItemSizes(true);
    view->setGeometry(0, 0, window.ClientWidth(), window.ClientHeight());
    view->setModel(model);
    // A scroll area paints its contents on the viewport, so the watch goes there and not on the
    // view itself.
    PaintWatch watch(view->viewport());
    view->show();
    WaitUntil([&] { return watch.painted; });
    return { MsSince(start), ResidentBytes() - resident, HeapBytes() - heap };
}

// Each resize alternates the width; the time runs until every panel has the new client width.
void MeasureResize(TForm1 &window)
{
    std::vector<double> whole;
    std::vector<double> layout;
    for (int i = 0; i < 10; ++i) {
        const int width = i % 2 ? 1200 : 1000;
        auto start = Clock::now();
        window.resize(width, window.height());
        // The condition looks at the last panel, so there must be at least one. The window's own
        // width is tested too, so that the wait cannot end before the resize has been applied.
        WaitUntil([&] {
            return window.width() == width && ArticlePanels.back()->width() == window.ClientWidth();
        });
        whole.push_back(MsSince(start));
        start = Clock::now();
        // The panels already have their width here, so this times a layout pass by itself, without
        // the resize and its events.
        LayoutArticlePanels();
        layout.push_back(MsSince(start));
    }
    std::sort(whole.begin(), whole.end());
    std::sort(layout.begin(), layout.end());
    // With ten sorted samples, index 5 is the upper of the two middle values and back() is the
    // longest.
    std::printf("resize %d panels: window resize to panels re-laid median %.2f ms (max %.2f); "
                "LayoutArticlePanels alone median %.2f ms (max %.2f)\n",
                int(ArticlePanels.size()), whole[whole.size() / 2], whole.back(),
                layout[layout.size() / 2], layout.back());
}

int RunChild(int articles, const QString &kind)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    WriteBenchIndex(QDir::currentPath(), articles);
    TForm1 window;
    AttachPages(window);
    SettleWindow(window);
    const Opened opened = kind == u"page"_s ? OpenPage(window) : OpenListView(window);
    // RunMeasured reads this line back by position: kind, articles, milliseconds, resident bytes,
    // heap bytes. A change to the fields or their order must be made in both places.
    std::printf("%s %d %.2f %ld %ld\n", qPrintable(kind), articles, opened.ms, opened.residentAdded,
                opened.heapAdded);
    // Resizing and closing are timed for the 10,000 panel page only, after the opening figures
    // have been taken, so they do not affect them.
    if (kind == u"page"_s && articles == 10000) {
        MeasureResize(window);
        const auto start = Clock::now();
        CloseMemberPage();
        std::printf("close %d panels: %.2f ms\n", articles, MsSince(start));
    }
    std::fflush(stdout);
    return 0;
}

struct Row
{
    double ms;
    double residentPerItem;
    double heapPerItem;
};

// Each run is a fresh process, so no run starts with memory or caches left in the process by
// another.
Row RunMeasured(int articles, const QString &kind, int runs)
{
    std::vector<Row> rows;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    { u"--child"_s, QString::number(articles), kind });
        child.waitForFinished(-1);
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            // The field count alone is not enough: "close 10000 panels: 12.34 ms" also splits into
            // five fields, and only the first field tells it from a result.
            if (f.size() == 5 && f[0] == kind.toUtf8()) {
                rows.push_back({ f[2].toDouble(), f[3].toDouble() / articles,
                                 f[4].toDouble() / articles });
            } else if (!line.isEmpty() && run == 0) {
                // Other lines, such as the resize and close times, are passed on from the first
                // run only, so they appear once and not once per run.
                std::printf("  %s\n", line.constData());
            }
        }
    }
    // Without a single readable result the row is all zeros, which main must allow for when it
    // divides.
    if (rows.empty())
        return { 0, 0, 0 };
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.ms < b.ms; });
    // The whole row of the run with the median time is returned, so its memory figures come from
    // that same run and are not medians of their own. With three runs this is rows[1].
    return rows[rows.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is made, so this must come first. The
    // children inherit the setting, and a platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        Application app(argc, argv);
        return RunChild(QByteArray(argv[2]).toInt(), QString::fromUtf8(argv[3]));
    }
    QCoreApplication app(argc, argv);
    std::printf("member page against a list view (offscreen, median of runs, each in its own "
                "process)\n");
    std::printf("%8s  %12s %14s %12s  %12s %14s %12s  %8s\n", "articles", "page ms",
                "page RSS B/item", "heap B/item", "list ms", "list RSS B/item", "heap B/item",
                "ratio");
    for (const int articles : { 1000, 10000, 100000 }) {
        // The largest size runs once, so its figures are those of a single run.
        const int runs = articles >= 100000 ? 1 : 3;
        const Row page = RunMeasured(articles, u"page"_s, runs);
        const Row list = RunMeasured(articles, u"list"_s, runs);
        // The ratio is page time over list time: 300 ms against 100 ms prints 3.00x. It prints 0
        // when the list has no time, which avoids dividing by zero.
        std::printf("%8d  %12.1f %14.0f %12.0f  %12.1f %14.0f %12.0f  %7.2fx\n", articles, page.ms,
                    page.residentPerItem, page.heapPerItem, list.ms, list.residentPerItem,
                    list.heapPerItem, list.ms > 0 ? page.ms / list.ms : 0.0);
        std::fflush(stdout);
    }
    return 0;
}

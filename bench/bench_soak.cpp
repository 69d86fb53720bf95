// SPDX-License-Identifier: GPL-3.0-or-later
// A soak of the real window: cycles of sign-in, member page, publish page and back, article page
// and back; prints the growth of resident memory, of the memory of this process with the engine's
// processes, of the window's child objects and of open descriptors.
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "processmemory.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "pages/publishpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

// Repeats one round trip through the window's pages and compares resources late in the run with
// those at cycle 100, so that steady growth stands out from what the first cycles allocate once.
// Cycle drives the pages with simulated keys and clicks, and must begin and end on the sign-in
// page. Measure takes the figures between cycles, after pending deletions have run. The pages are
// reached through globals, so one window serves the whole run.
struct Figures
{
    long rssKb = 0;
    // This process and the engine's processes it started (PSS).
    long allKb = 0;
    qsizetype children = 0;
    qsizetype descriptors = 0;
};

Figures Measure()
{
    // Let released controls and finished timers go before counting.
    for (int i = 0; i < 3; ++i) {
        // Deferred deletions are sent by name because processEvents alone does not run them when
        // no event loop is executing. Several passes are made, as one deletion or event can post
        // another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    Figures figures;
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmRSS: 123456 kB"; what follows the six characters of the label is
        // trimmed and cut at the space, leaving 123456.
        if (line.startsWith("VmRSS:"))
            figures.rssKb = line.mid(6).trimmed().split(' ').first().toLong();
    }
    figures.allKb = long(TreePss(::getpid()) / 1024);
    figures.children = Form1->findChildren<QObject *>().size();
    // The status file above is still open and counts here too, equally in each measurement, so it
    // drops out of the differences.
    figures.descriptors =
            QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    return figures;
}

bool WaitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 30000);
}

// The QPointer turns null once the pane is destroyed, so a condition polled while pages change
// gives false instead of touching a dead pane.
bool PaneShown(const QPointer<WebViewPane> &pane)
{
    return pane && pane->View() && pane->CurrentState() == WebViewPane::State::Ready;
}

// Without the web pages, what grows is the application's own.
bool WithWebPages = true;

// Gives false at the first page that does not appear within WaitFor's limit, leaving the window
// where it stopped; main then ends the run.
bool Cycle()
{
    QTest::keyClicks(LoginPage->AccountEdit, u"reader"_s);
    QTest::keyClicks(LoginPage->PasswordEdit, u"secret"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    if (!WaitFor([] { return MemberPageShown; }))
        return false;
    // The short cycle checks the password and builds the member page, then returns to sign-in
    // without opening a publish or article page.
    if (!WithWebPages) {
        CloseMemberPage();
        OpenLoginPage();
        return true;
    }
    QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
    if (!WaitFor([] { return PublishPage && PaneShown(PublishPage->WebView); }))
        return false;
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    if (!WaitFor([] { return MemberPageShown; }))
        return false;
    // Both clicks through the window, as a person's double-click arrives.
    QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, {},
                       ArticlePanels.first()->geometry().center());
    if (!WaitFor([] { return ArticlePage && PaneShown(ArticlePage->WebView); }))
        return false;
    QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
    if (!WaitFor([] { return MemberPageShown; }))
        return false;
    // The next cycle types into LoginPage at once, without waiting, so the sign-in page must be
    // open again on return.
    CloseMemberPage();
    OpenLoginPage();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    WithWebPages = !(argc > 2 && QByteArray(argv[2]) == "--without-web-pages");
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    QDir().mkpath(u"文章"_s);
    QFile article(u"文章/春天.html"_s);
    article.open(QIODevice::WriteOnly);
    article.write("<html><body><p>春眠不觉晓</p></body></html>");
    article.close();
    QFile index(u"内容.txt"_s);
    index.open(QIODevice::WriteOnly);
    // One entry, pointing at the article file by absolute path, gives the member page the panel
    // that Cycle double-clicks.
    index.write(QByteArray("\xEF\xBB\xBF"
                           "0\r\n文章\r\n春天\r\n")
                + QDir::currentPath().toUtf8() + "/文章/春天.html\r\n");
    index.close();
    // Must be the same pair that Cycle types, or the first sign-in never reaches the member page.
    AccountStore().AddAccount(u"reader"_s, u"secret"_s);

    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitFor([] { return LoginPage.has_value(); }, 5000))
        return 1;
    Figures at100;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!Cycle()) {
            std::fprintf(stderr, "cycle %d did not complete\n", cycle);
            return 2;
        }
        // A run shorter than 100 cycles takes its baseline at its last cycle: with 50 cycles,
        // after cycle 50.
        if (cycle == std::min(100, cycles))
            at100 = Measure();
        if (cycle % 100 == 0) {
            const Figures now = Measure();
            std::printf("cycle %4d: RSS %ld kB, with the engine's processes %ld kB (PSS), "
                        "children %lld, descriptors %lld\n",
                        cycle, now.rssKb, now.allKb, qlonglong(now.children),
                        qlonglong(now.descriptors));
            std::fflush(stdout);
        }
    }
    const Figures end = Measure();
    // Growth from 200000 kB to 210000 kB prints as +10000 kB and +5.0 %.
    std::printf("from cycle 100 to %d: RSS %+ld kB (%+.1f %%), with the engine's processes %+ld kB "
                "(%+.1f %%), children %+lld, descriptors %+lld\n",
                cycles, end.rssKb - at100.rssKb,
                100.0 * double(end.rssKb - at100.rssKb) / double(at100.rssKb),
                end.allKb - at100.allKb,
                100.0 * double(end.allKb - at100.allKb) / double(at100.allKb),
                qlonglong(end.children - at100.children),
                qlonglong(end.descriptors - at100.descriptors));
    return 0;
}

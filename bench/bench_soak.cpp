// SPDX-License-Identifier: GPL-3.0-or-later
// A soak of the real window: cycles of sign-in, member page, publish page and back, article page
// and back; prints the growth of resident memory, of the memory of this process with the engine's
// processes, of the window's child objects and of open descriptors.
//
// With --deletes, a person tidying a large collection instead: ten articles deleted one after the
// other through their panels' menus on a member page of 50,000 articles (or as many as given),
// printing the resident memory after malloc_trim before the first and after each. The question
// box is shown once before, answered "取消", so that its first showing is not counted.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "benchfigures.h"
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

void SignIn()
{
    QTest::keyClicks(LoginPage->AccountEdit, u"reader"_s);
    QTest::keyClicks(LoginPage->PasswordEdit, u"secret"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
}

bool Cycle()
{
    SignIn();
    if (!WaitFor([] { return MemberPageShown; }))
        return false;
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
    CloseMemberPage();
    OpenLoginPage();
    return true;
}

// Resident memory once malloc has given back what it can, in bytes.
long TrimmedResident()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    return ResidentBytes();
}

// The first panel's "删除", through its menu as a person chooses it, and the box that asks answered
// with the button of that text.
bool DeleteFirstArticle(const QString &answerText)
{
    const qsizetype before = ArticleList.size();
    bool answered = false;
    // The box runs its own event loop: it is answered from a timer as it comes up.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&answerText, &answered] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answerText) {
                    answered = true;
                    button->click();
                }
            }
        }
    });
    answer.start();
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {},
                      ArticlePanels.first()->mapTo(Form1, QPoint(40, 30)));
    const auto menu = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    if (!WaitFor([&] { return menu() && menu()->isVisible(); }))
        return false;
    for (QAction *action : menu()->actions()) {
        if (action->text() == u"删除"_s)
            QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(action).center());
    }
    const qsizetype expected = answerText == u"删除"_s ? before - 1 : before;
    return WaitFor([&] {
        return answered && !QApplication::activeModalWidget() && MemberPageShown
                && ArticleList.size() == expected;
    });
}

double Mb(long bytes)
{
    return double(bytes) / 1e6;
}

int RunDeletes(int articles)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    QDir().mkpath(u"文章"_s);
    WriteBenchIndex(dir.path(), articles);
    AccountStore().AddAccount(u"reader"_s, u"secret"_s).OrRaise();
    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitFor([] { return LoginPage.has_value(); }, 5000))
        return 1;
    SignIn();
    if (!WaitFor([] { return MemberPageShown; }))
        return 2;
    const long shown = TrimmedResident();
    std::printf(
            "%d articles, member page shown: RSS %.1f MB (after malloc_trim, as every figure)\n",
            articles, Mb(shown));
    // The question box's first showing loads what every box shares (its icon, its style), once a
    // run: a delete asked and cancelled, so that what follows is the deletes' own.
    if (!DeleteFirstArticle(u"取消"_s)) {
        std::fprintf(stderr, "the cancelled delete did not complete\n");
        return 2;
    }
    const long before = TrimmedResident();
    std::printf("after a delete asked and cancelled: RSS %.1f MB (%+.1f MB)\n", Mb(before),
                Mb(before - shown));
    long last = before;
    for (int i = 1; i <= 10; ++i) {
        if (!DeleteFirstArticle(u"删除"_s)) {
            std::fprintf(stderr, "delete %d did not complete\n", i);
            return 2;
        }
        const long now = TrimmedResident();
        std::printf("after delete %2d: RSS %.1f MB (%+.1f MB)\n", i, Mb(now), Mb(now - last));
        std::fflush(stdout);
        last = now;
    }
    std::printf("ten deletes: RSS %.1f MB -> %.1f MB, %+.1f MB in all (%+.1f MB from the member "
                "page shown)\n",
                Mb(before), Mb(last), Mb(last - before), Mb(last - shown));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--deletes")
        return RunDeletes(argc > 2 ? QByteArray(argv[2]).toInt() : 50000);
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
    index.write(QByteArray("\xEF\xBB\xBF"
                           "0\r\n文章\r\n春天\r\n")
                + QDir::currentPath().toUtf8() + "/文章/春天.html\r\n");
    index.close();
    AccountStore().AddAccount(u"reader"_s, u"secret"_s).OrRaise();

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

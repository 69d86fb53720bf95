// SPDX-License-Identifier: GPL-3.0-or-later
// Time from ShowCurrentArticle to the article's load script having run, first and later articles,
// beside a bare QWebEngineView loading the same files: each side in a fresh process of its own.
#include <cstdio>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineView>

#include "articlewindow.h"
#include "benchfigures.h"
#include "eventloop.h"
#include "pages/articlepage.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// How long an article may take to show before the run gives up.
constexpr int ArticleBudget = 30000;

// The first opening goes into one series and the other five into another, and the parent accepts a
// child's output only when it holds exactly this many times.
constexpr int Articles = 6;
constexpr int Rounds = 5;
// The user goes back to the member page and double-clicks the next panel.
constexpr int BetweenOpenings = 1000;

QString ArticleName(int i)
{
    return u"文章%1.html"_s.arg(i);
}

// Articles as the publish page saves them: an editable body of some twenty paragraphs.
void WriteArticles()
{
    // The path is relative, so RunChild must have made its temporary folder the current one before
    // this runs.
    QDir().mkpath(u"文章"_s);
    for (int i = 0; i < Articles; ++i) {
        QByteArray html = "<html><head></head><body contenteditable=\"true\">";
        for (int p = 0; p < 20; ++p)
            html += "<p>第" + QByteArray::number(p)
                    + "段：春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"
                      "The quick brown fox jumps over the lazy dog.</p>";
        html += "</body></html>";
        QFile file(u"文章/"_s + ArticleName(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(html);
    }
}

// Returns one time per article in microseconds, or an empty list as soon as one article overruns
// the budget. The clock starts before the view is built, so the first time includes creating and
// showing it, while each later time covers a load in the view already open.
QList<qint64> RunBare()
{
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    auto *view = new QWebEngineView;
    view->resize(1190, 720);
    view->show();
    for (int i = 0; i < Articles; ++i) {
        bool done = false;
        // The flag is set by the script's callback, not by loadFinished itself, so the time ends
        // at the same kind of point as on the article page. Both lambdas write to this turn's
        // local flag, which is why the connection is dropped before the turn ends.
        auto connection = QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool) {
            view->page()->runJavaScript(ReadOnlyScript, [&](const QVariant &) { done = true; });
        });
        view->load(QUrl::fromLocalFile(QDir::currentPath() + u"/文章/"_s + ArticleName(i)));
        if (!WaitForFlag(done, ArticleBudget))
            return {};
        times.append(clock.nsecsElapsed() / 1000);
        QObject::disconnect(connection);
        Pause(BetweenOpenings);
        // Restarting after the pause keeps that second out of the next article's time.
        clock.restart();
    }
    delete view;
    return times;
}

// Here the clock is new for each opening and starts after the window and the sign-in are done, so
// neither is counted. Closing the page also falls outside the time, and makes every opening start
// from a closed page.
QList<qint64> RunArticlePage(bool warmUp)
{
    TForm1 window;
    // The user takes longer than the sign-in page's second to sign in.
    ShowWindowPastSignIn(window, warmUp, 1000);

    QList<qint64> times;
    for (int i = 0; i < Articles; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!ShowArticleAndWait(ArticleName(i), ArticleBudget))
            return {};
        times.append(clock.nsecsElapsed() / 1000);
        Pause(BetweenOpenings);
        CloseArticlePage();
    }
    return times;
}

// The order matters: the folder becomes current before the articles are written and loaded by
// relative path, and HOME points into it before a view or window is made. The times go to standard
// output as one whole number a line, which is what the parent parses.
int RunChild(const QString &mode)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    WriteArticles();
    // Only "warm" asks for the warm-up; "cold" reaches the article page by being neither of the
    // other two words.
    const QList<qint64> times = mode == u"bare"_s ? RunBare() : RunArticlePage(mode == u"warm"_s);
    for (qint64 t : times)
        std::printf("%lld\n", static_cast<long long>(t));
    std::fflush(stdout);
    return times.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // With an argument the program is a child measuring one side; without one it is the parent,
    // which shows no window and only starts copies of itself.
    if (argc > 1) {
        Application app(argc, argv);
        return RunChild(QString::fromLocal8Bit(argv[1]));
    }

    QCoreApplication app(argc, argv);
    struct Side
    {
        const char *name;
        QString mode;
        std::vector<double> first;
        std::vector<double> later;
    };
    // The ratios at the end pick sides by position, so the bare view must stay first, the warmed
    // page second and the cold one third.
    QList<Side> sides{ { "bare QWebEngineView", u"bare"_s, {}, {} },
                       { "article page, engine warmed at start-up", u"warm"_s, {}, {} },
                       { "article page, no warm-up", u"cold"_s, {}, {} } };
    for (int round = 0; round < Rounds; ++round) {
        // Taking every side once per round spreads a slow spell of the machine over all three
        // instead of loading it onto one.
        for (Side &side : sides) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.setStandardErrorFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(), { side.mode });
            child.waitForFinished(120000);
            const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
            QList<qint64> times;
            for (const QByteArray &line : lines) {
                // The output ends in a newline, so split gives an empty last piece that would
                // otherwise count as a seventh time of 0.
                if (!line.isEmpty())
                    times.append(line.toLongLong());
            }
            if (child.exitCode() != 0 || times.size() != Articles) {
                std::printf("%s: the run failed\n", side.name);
                return 1;
            }
            side.first.push_back(double(times.first()));
            side.later.insert(side.later.end(), times.begin() + 1, times.end());
        }
    }

    std::printf(
            "Median over %d fresh processes (first article) and %d openings (later ones), ms:\n",
            Rounds, Rounds * (Articles - 1));
    // Times are kept in microseconds and divided by 1000 only here: 85,000,000 ns becomes 85000 in
    // the child and prints as 85.0 ms.
    for (const Side &side : sides)
        std::printf("  %-42s first %7.1f   later %7.1f\n", side.name, Median(side.first) / 1000.0,
                    Median(side.later) / 1000.0);
    const double bareFirst = Median(sides[0].first);
    const double bareLater = Median(sides[0].later);
    std::printf("Ratios to the bare view: warmed first %.2f (target 1.5), later %.2f (target 1.2); "
                "without warm-up first %.2f, later %.2f\n",
                Median(sides[1].first) / bareFirst, Median(sides[1].later) / bareLater,
                Median(sides[2].first) / bareFirst, Median(sides[2].later) / bareLater);
    return 0;
}

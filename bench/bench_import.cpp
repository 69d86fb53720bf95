// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a folder of 1,000 HTML pages of about 5 KB with 2,000 pictures from the member page:
// the time against `cp -r` of the same folder in the same run, and the window's longest pause.
#include <chrono>
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "pages/loginpage.h"
#include "pages/memberimport.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "storage/articleindex.h"

using namespace Qt::StringLiterals;

namespace {

// The import wait in main ends when ArticleList holds exactly this many entries, so the count of
// pages written and the count expected must stay the same constant.
constexpr int Pages = 1000;
constexpr int PicturesPerPage = 2;

// A manual's folder: pages linking to the next one, each with two pictures of its own and the
// one style sheet of the folder.
bool WriteManual(const QString &folder)
{
    if (!QDir().mkpath(folder + u"/images"_s) || !QDir().mkpath(folder + u"/css"_s))
        return false;
    QFile css(folder + u"/css/manual.css"_s);
    if (!css.open(QIODevice::WriteOnly) || css.write("body { margin: 2em; }\n") < 0)
        return false;
    // One paragraph is 89 bytes in UTF-8 (27 characters of 3 bytes, 7 bytes of tags and a
    // newline), so 60 of them give 5,340 bytes, more than the 4,600 taken for each page.
    QByteArray filler;
    for (int i = 0; i < 60; ++i)
        filler += "<p>这是手册里的一段说明文字，用来让每一页大约有五千字节。</p>\n";
    // The fixed seed makes the picture bytes the same on every run, so that runs can be compared.
    QRandomGenerator random(1);
    for (int page = 0; page < Pages; ++page) {
        QByteArray html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>手册第 "
                + QByteArray::number(page) + " 页</title>"
                + "<link rel=\"stylesheet\" href=\"css/manual.css\"></head><body>\n";
        for (int k = 0; k < PicturesPerPage; ++k) {
            const QString name = u"images/p%1-%2.png"_s.arg(page).arg(k);
            QByteArray picture(4096, Qt::Uninitialized);
            // fillRange counts 32-bit words, not bytes: 4096 / 4 = 1024 words fill the buffer,
            // which starts uninitialized.
            random.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
            QFile file(folder + u'/' + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
                return false;
            html += "<img src=\"" + name.toUtf8() + "\">\n";
        }
        html += filler.left(4600);
        // The modulo closes the ring: page 999 links to page 0, so no link points to a page that
        // was not written.
        html += "<a href=\"page" + QByteArray::number((page + 1) % Pages)
                + ".html#top\">下一页</a>";
        html += "</body></html>\n";
        QFile file(folder + u"/page%1.html"_s.arg(page));
        if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
            return false;
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The exit code tells which step failed: 1 for writing the manual, 2 for cp, 3 for the sign-in
// page not appearing, 4 for the import not ending in time.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTemporaryDir dir;
    // The working directory and HOME are moved into the temporary folder before the window exists,
    // so relative paths and paths under HOME resolve there.
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    const QString manual = dir.filePath(u"手册"_s);
    if (!WriteManual(manual))
        return 1;

    auto start = std::chrono::steady_clock::now();
    if (QProcess::execute(u"cp"_s, { u"-r"_s, manual, dir.filePath(u"副本"_s) }) != 0)
        return 2;
    // Both figures run from the same start: the first is cp alone, the second adds the flush to
    // disk.
    const double copy = Seconds(start);
    QProcess::execute(u"sync"_s, {});
    const double copyAndSync = Seconds(start);
    // The copy is removed and the removal synced before the import starts, so that its pending
    // writes do not weigh on the import's time.
    QDir(dir.filePath(u"副本"_s)).removeRecursively();
    QProcess::execute(u"sync"_s, {});

    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitFor([] { return LoginPage.has_value(); }, 5000))
        return 3;
    CloseLoginPage();
    OpenMemberPage();
    QTest::qWait(500);

    // The longest time the window's thread did not come back to its event loop.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticks;
    // restart() returns the milliseconds since the previous tick and starts counting again, so a
    // blocked event loop shows up as one long interval.
    QObject::connect(&ticks, &QTimer::timeout, &ticks,
                     [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    ticks.start(5);
    sinceTick.start();

    start = std::chrono::steady_clock::now();
    ImportIntoCollection({ manual });
    // qWaitFor handles events while it waits, which lets the ticks arrive.
    if (!QTest::qWaitFor([] { return MemberPageShown && ArticleList.size() == Pages; }, 600000))
        return 4;
    const double import = Seconds(start);
    ticks.stop();
    std::printf("%s\n", qPrintable(MemberPage->NoticeLabel->text()));
    std::printf("import of %d pages with %d pictures: %.2f s\n", Pages, Pages * PicturesPerPage,
                import);
    std::printf("cp -r of the same folder: %.2f s (%.2f s with sync): import %.1fx cp -r, %.1fx "
                "cp -r and sync (goal: within 10x)\n",
                copy, copyAndSync, import / copy, import / copyAndSync);
    // An interval of 5 ms is the timer's own period, so it is taken off: a longest interval of 65
    // ms is reported as a pause of 60 ms.
    std::printf("longest pause of the window meanwhile: %lld ms (goal: under 100 ms)\n",
                static_cast<long long>(longestPause - 5));
    return 0;
}

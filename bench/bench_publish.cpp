// SPDX-License-Identifier: GPL-3.0-or-later
// From the click on "发表文章" to the member page showing the new panel, and what that adds to the
// second the move waits by design; ten articles published in a row in a temporary folder.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "pages/publishpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

// Publishes ten articles in a row through the real window, with simulated clicks and no sign-in,
// and times each from the click on the publish page's button until the member page shows one panel
// more. Every round starts and ends on the member page, so the next can click its publish button
// straight away. The return values 1, 2 and 3 tell which wait ran out: the sign-in page, the
// editor or the new panel.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("HOME", QFile::encodeName(dir.path()));
    TForm1 window;
    AttachPages(window);
    window.show();
    if (!QTest::qWaitFor([] { return LoginPage.has_value(); }, 5000))
        return 1;
    CloseLoginPage();
    OpenMemberPage();

    std::vector<double> extra;
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
        // The editor's web view is waited for before the clock starts, so creating it is not part
        // of the figure.
        if (!QTest::qWaitFor(
                    [] {
                        return PublishPage && PublishPage->WebView && PublishPage->WebView->View();
                    },
                    20000))
            return 2;
        QTest::qWait(300);
        PublishPage->TitleEdit->setText(u"文章%1"_s.arg(i));
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
        // The folder starts empty, so the first round waits for 1 panel and the last for 10.
        const qsizetype expected = i + 1;
        if (!QTest::qWaitFor([&] { return MemberPageShown && ArticlePanels.size() == expected; },
                             20000))
            return 3;
        const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
        // A round of 1012.5 ms counts as 12.5 ms.
        extra.push_back(ms - 1000.0);
        std::printf("publish %d: %.1f ms from click to panel (%.1f ms beyond the second)\n", i + 1,
                    ms, ms - 1000.0);
    }
    std::sort(extra.begin(), extra.end());
    // Of ten sorted values this takes index 5, the upper of the two middle ones.
    std::printf("beyond the second: min %.1f ms, median %.1f ms, max %.1f ms\n", extra.front(),
                extra[extra.size() / 2], extra.back());
    return 0;
}

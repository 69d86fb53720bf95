// SPDX-License-Identifier: GPL-3.0-or-later
// The window of a benchmark that opens articles in its own process: started past the sign-in page,
// and an article shown in it until its load script has run.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "eventloop.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/pageslots.h"
#include "shell/form1.h"
#include "webview/engine.h"
#include "webview/webviewpane.h"

// Shows the window with its pages (warming the engine up at start-up as zivode does, when asked),
// waits for the sign-in page, lets the user take `signInPause` milliseconds, and leaves it.
inline void ShowWindowPastSignIn(TForm1 &window, bool warmUp, int signInPause)
{
    AttachPages(window);
    window.show();
    if (warmUp)
        QTimer::singleShot(0, &window, [&window] { WebEngine::Instance().WarmUp(&window); });
    // The sign-in page comes a second after start.
    QElapsedTimer start;
    start.start();
    while (!(LoginPage && LoginPage->TitleLabel) && start.elapsed() < 5000)
        Pause(20);
    Pause(signInPause);
    CloseLoginPage();
}

// Shows the article "文章/<file>" and spins the event loop until its load script has run; false
// when that took more than `budget` milliseconds.
inline bool ShowArticleAndWait(const QString &file, int budget)
{
    CurrentArticleFile = file;
    ShowCurrentArticle();
    bool done = false;
    const QMetaObject::Connection connection =
            QObject::connect(ArticlePage->WebView, &WebViewPane::LoadScriptDone,
                             ArticlePage->WebView, [&done](const QUrl &) { done = true; });
    const bool shown = WaitForFlag(done, budget);
    QObject::disconnect(connection);
    return shown;
}

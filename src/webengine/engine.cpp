// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/engine.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "webengine/localpage.h"
#include "webengine/paneview.h"
#include "webengine/printlayout.h"

void Engine::Prepare()
{
    // The engine's view is painted into the window like any other widget: an OpenGL view would
    // make Qt destroy and re-create the main window's native window the first time one opens.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    RegisterCollectionScheme();
}

void Engine::PrintToPdf(const QUrl &url, QObject *context,
                        std::function<void(const QByteArray &)> done)
{
    // A page of its own, shown nowhere, read-only as an article's view is: its scripts do not
    // run and it loads what an article may load.
    auto *page = new LocalPage(nullptr);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    QObject::connect(context, &QObject::destroyed, page, &QObject::deleteLater);
    QObject::connect(
            page, &QWebEnginePage::loadFinished, page,
            [page, context = QPointer<QObject>(context), done = std::move(done)](bool loaded) {
                if (!loaded) {
                    if (context)
                        done(QByteArray());
                    page->deleteLater();
                    return;
                }
                // Laid out for the page first; printed whatever the script made of it.
                page->runJavaScript(PrintLayoutScript, QWebEngineScript::ApplicationWorld,
                                    [page, context, done](const QVariant &) {
                                        page->printToPdf(
                                                [page, context, done](const QByteArray &pdf) {
                                                    if (context)
                                                        done(pdf);
                                                    page->deleteLater();
                                                },
                                                QPageLayout(QPageSize(QPageSize::A4),
                                                            QPageLayout::Portrait,
                                                            QMarginsF(15, 15, 15, 15),
                                                            QPageLayout::Millimeter));
                                    });
            },
            Qt::SingleShotConnection);
    page->load(ShownAddress(url));
}

EngineView *Engine::CreateView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                               DocumentUse use)
{
    return new PaneView(m_shelf, pane, host, loadScript, use);
}

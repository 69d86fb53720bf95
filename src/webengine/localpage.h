// SPDX-License-Identifier: GPL-3.0-or-later
// The page of every pane: local documents only, on the one profile that guards every request.
#pragma once

#include <functional>

#include <QWebEnginePage>

class QWebEngineProfile;

// The profile of every pane's page, guarded on its first use.
QWebEngineProfile *PaneProfile();

// The panes show local documents only: the articles, blank pages and the documents a page builds
// itself; nothing is fetched from the network.
class LocalPage : public QWebEnginePage
{
public:
    explicit LocalPage(QObject *parent);

    // Where a pane's document's own wishes to go elsewhere are told (a link followed, a refresh, a
    // redirect); the document stays. Unset, such a navigation goes as the engine would take it.
    std::function<void(const QUrl &, bool)> keepDocument;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    bool LeavesDocument(const QUrl &url, NavigationType type, bool isMainFrame) const;
};

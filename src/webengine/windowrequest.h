// SPDX-License-Identifier: GPL-3.0-or-later
// What a link that asks for a window of its own opens in: a page that only hears where it leads.
#pragma once

#include <QPointer>
#include <QWebEnginePage>

class LocalPage;

// The page a link of a pane's document that asks for a window of its own opens in: shown
// nowhere, it only hears where the link leads, tells the document's page as a link followed there,
// and goes.
class WindowRequest final : public QWebEnginePage
{
public:
    explicit WindowRequest(LocalPage *opener);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override;

private:
    QPointer<LocalPage> m_opener;
    bool m_told = false;
};

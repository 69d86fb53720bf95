// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/windowrequest.h"

#include <utility>

#include <QWebEngineSettings>

#include "webengine/collectionaccess.h"
#include "webengine/localpage.h"

// Turns a page's first navigation into a queued call of its opener's keepDocument, refuses every
// navigation, and has the page delete itself.
WindowRequest::WindowRequest(LocalPage *opener)
    : QWebEnginePage(PaneProfile(), opener), m_opener(opener)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
}

bool WindowRequest::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    // m_told is set only once a callback exists, so further navigations before the deferred
    // deletion are not reported again.
    if (m_opener && m_opener->keepDocument && !std::exchange(m_told, true))
        QMetaObject::invokeMethod(
                m_opener,
                [opener = m_opener, url = FileAddress(url)] {
                    // Tested again because keepDocument may have been emptied since the call was
                    // queued.
                    if (opener && opener->keepDocument)
                        opener->keepDocument(url, true);
                },
                Qt::QueuedConnection);
    deleteLater();
    return false;
}

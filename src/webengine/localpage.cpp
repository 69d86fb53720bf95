// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/localpage.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "webengine/collectionaccess.h"
#include "webengine/windowrequest.h"

QWebEngineProfile *PaneProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    static const bool restricted = [profile] {
        // Every request of every pane, images and scripts of an article included: an article is
        // the user's own document and needs nothing from the network, nor may it tell anyone that
        // it was opened.
        GuardProfile(profile);
        // A document reads no other file: an article could otherwise show or pass on the accounts
        // file or any other file of the user.
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                          false);
        return true;
    }();
    Q_UNUSED(restricted);
    return profile;
}

LocalPage::LocalPage(QObject *parent) : QWebEnginePage(PaneProfile(), parent) { }

bool LocalPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A form of what a pane shows goes nowhere: submitting it would only leave the page.
    if (type == NavigationTypeFormSubmitted)
        return false;
    if (keepDocument && LeavesDocument(url, type, isMainFrame)) {
        // Told from the event loop: the engine is in the middle of its navigation now.
        QMetaObject::invokeMethod(
                this,
                [this, url = FileAddress(url), clicked = type == NavigationTypeLinkClicked] {
                    if (keepDocument)
                        keepDocument(url, clicked);
                },
                Qt::QueuedConnection);
        return false;
    }
    if (!IsLocalAddress(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

bool LocalPage::LeavesDocument(const QUrl &url, NavigationType type, bool isMainFrame) const
{
    // The pane's own loads, and a frame of the document filling itself.
    if (type == NavigationTypeTyped || (!isMainFrame && type != NavigationTypeLinkClicked))
        return false;
    // A link to a place in the same document.
    return !(type == NavigationTypeLinkClicked
             && url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment));
}

QWebEnginePage *LocalPage::createWindow(WebWindowType)
{
    return keepDocument ? new WindowRequest(this) : nullptr;
}

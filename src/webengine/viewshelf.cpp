// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/viewshelf.h"

#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

#include "webengine/localpage.h"

using namespace Qt::StringLiterals;

// Keeps one hidden engine view for reuse, loading a blank page into it before Take hands it out.
// Make must have built the shelf first, or Shelve deletes the view it is given. Once the owner's
// destruction deletes the shelf, Make can build another.
void ViewShelf::Make(QWidget *owner)
{
    if (m_shelf || !owner)
        return;
    m_shelf = new QWidget;
    QObject::connect(owner, &QObject::destroyed, QCoreApplication::instance(),
                     [shelf = m_shelf] { delete shelf.data(); });
}

QWebEngineView *ViewShelf::NewView()
{
    auto *view = new QWebEngineView;
    view->setPage(new LocalPage(view));
    return view;
}

void ViewShelf::Shelve(QWebEngineView *view)
{
    if (!m_shelf || (m_spare && m_spare != view)) {
        delete view;
        return;
    }
    view->hide();
    view->setParent(m_shelf);
    m_spare = view;
    m_spareReady = false;
    view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // Connected for one load only: otherwise each later load in a pane would clear its history
    // too.
    QObject::connect(
            view, &QWebEngineView::loadFinished, view,
            [this, view] {
                view->page()->history()->clear();
                if (m_spare == view)
                    m_spareReady = true;
            },
            Qt::SingleShotConnection);
    view->load(QUrl(u"about:blank"_s));
}

void ViewShelf::Prepare(QWidget *owner)
{
    Make(owner);
    if (!m_spare && m_shelf)
        Shelve(NewView());
}

QWebEngineView *ViewShelf::Take()
{
    // A spare still loading stays shelved for a later call.
    if (!m_spare || !m_spareReady)
        return NewView();
    // Still the shelf's child, so it goes with the shelf until the caller reparents it.
    QWebEngineView *view = std::exchange(m_spare, nullptr);
    m_spareReady = false;
    return view;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Where a view waits between panes, ready for the next one.
#pragma once

#include <QPointer>
#include <QWebEngineView>

// Building a view and starting its render process is most of the time an opening takes, so views
// outlive their panes. A view that no pane holds waits hidden on the shelf, a widget of its own
// that is never shown: a pane released together with the window, as the window's children go, can
// still put its view there. The shelf and what it holds go with the window that made it; the
// engine holds the shelf.
class ViewShelf
{
public:
    void Make(QWidget *owner);
    static QWebEngineView *NewView();

    // Puts a view that no pane holds on the shelf, where it drops what it showed: its document goes
    // for a blank one, which ends the document's work, and its history is forgotten. One view is
    // kept.
    void Shelve(QWebEngineView *view);
    void Prepare(QWidget *owner);

    // The spare view once its blank document is there (a later completion would reach the pane's
    // handler as a navigation of its own), else a new view.
    QWebEngineView *Take();

    // The view on the shelf while it still drops what it showed; null when there is none or it is
    // ready.
    QWebEngineView *Dropping() const { return m_spare && !m_spareReady ? m_spare.data() : nullptr; }

private:
    QPointer<QWidget> m_shelf;
    // The view on the shelf, showing a blank document once m_spareReady.
    QPointer<QWebEngineView> m_spare;
    bool m_spareReady = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The publish page's draft while the page is open: restored when the page opens, written a moment
// after each change, brought back into a new render process when the old one dies, and dropped when
// the article is published or the user goes back without publishing.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "storage/drafts.h"

class QLabel;
class QLineEdit;
class WebViewPane;

class DraftKeeper : public QObject
{
public:
    // The pane shows `base` (a blank page, or the article being edited) before any draft is put
    // into it; the notice line says what became of the draft.
    DraftKeeper(WebViewPane *pane, QLineEdit *title, QLabel *notice, DraftKey key, QUrl base);

    // Writes the draft now, if anything changed since the last write.
    void SaveNow();
    // The user dropped what was typed: the draft goes, and nothing writes it again.
    void Discard();
    // The article is stored, and the store has removed its draft: nothing writes it again.
    void StopSaving();
    const DraftKey &Key() const { return m_key; }
    // Adds a sentence to the notice line.
    void AddNotice(const QString &text);
    // Tells `done`, from the event loop, whether the title or the text differs from what the page
    // opened with (before any draft was put in): the text as the editor holds it now, or as last
    // read when the engine does not answer.
    void WhenChangeKnown(std::function<void(bool changed)> done);

private:
    void PaneLoaded();
    void Restore(const QString &body);
    void Poll();
    void Take(const QString &body);
    void RenderProcessEnded(const QString &reason);
    void Tell(const QString &text);
    void ReadOpening();
    bool Differs(const QString &body) const;

    QPointer<WebViewPane> m_pane;
    QPointer<QLineEdit> m_title;
    QPointer<QLabel> m_notice;
    DraftKey m_key;
    QUrl m_base;
    QTimer m_timer;
    // What the draft file holds now, when there is one.
    bool m_saved = false;
    Draft m_draft;
    // The body the document showed before the user changed anything: until it or the title
    // differs, there is nothing to keep.
    QString m_baseline;
    bool m_haveBaseline = false;
    QString m_baselineTitle;
    // What the page opened with: the article's title and document, or nothing for a new one.
    QString m_openingTitle;
    QString m_openingBody;
    bool m_haveOpening = false;
    bool m_restoring = true;
    bool m_discarded = false;
    QString m_lastBody;
};

// The name the engine writes a download under until it is complete.
QString PartialDownloadName(const QString &path);

// Removes a download of zivode's own that a kill left in the Downloads folder, once it is known as
// ours; returns its name, or an empty text when there was none.
QString RemoveOwnDownloadLeft();

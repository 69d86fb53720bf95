// SPDX-License-Identifier: GPL-3.0-or-later
// What was typed on the publish page and is not published yet, kept outside the working folder in
// the user's state folder ($XDG_STATE_HOME/zivode, by default ~/.local/state/zivode), so that a
// crash, a kill or a closed window loses nothing. Each working folder has one draft for a new
// article and one for each article being edited.
#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "platform/result.h"

struct Draft
{
    QString Title;
    // The document inside its <html> element, as the editor holds it.
    QString Body;
    QDateTime Saved;
};

// Which draft: the one of a new article, or the one of the edit of the article of this title.
struct DraftKey
{
    bool Editing = false;
    QString Article;
};

// The folder that holds the drafts; empty when the system names no home.
QString DraftFolder();
// The draft's file; each working folder and article has its own.
QString DraftFilePath(const DraftKey &key);
// The draft, or nothing when there is none or its file is no draft of this folder and article (a
// damaged file is left where it is for the user to look at).
std::optional<Draft> LoadDraft(const DraftKey &key);
// Replaces the draft whole (WriteWholeFile), readable by the user alone. A Write failure says why.
Outcome SaveDraft(const DraftKey &key, const Draft &draft);
void RemoveDraft(const DraftKey &key);

// The download that a publish in this working folder started and has not stored or removed yet:
// noted before the engine writes it, so that one left behind by a kill is known as zivode's own.
Outcome NoteOwnDownload(const QString &path);
// The path noted, or an empty text.
QString OwnDownloadLeft();
void ForgetOwnDownload();

// SPDX-License-Identifier: GPL-3.0-or-later
// What an editable view's document gets besides being editable: pastes cleaned of what could run or
// report back, pictures that fit the page, and typing undone burst by burst.
#pragma once

class QWebEnginePage;

// Puts the editor's own script into every document the page shows from now on (apart from the
// document's scripts); Remove takes it out again, for a view that goes on to be only read.
void AddEditorDocumentScript(QWebEnginePage *page);
void RemoveEditorDocumentScript(QWebEnginePage *page);

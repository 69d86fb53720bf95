// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is shown of the member page: its article panels as the items of one list,
// each named by its caption, with an action that opens the article as a double-click does.
#pragma once

// From now on the panels show as list items (done once as the program starts; again does nothing).
void InstallArticleListAccess();

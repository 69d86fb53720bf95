// What a screen reader is shown of the member page: its article panels as the items of one list,
// each named by its caption, with an action that opens the article as a double-click does.
#pragma once

// From now on the panels show as list items; once is enough for the whole run.
void InstallArticleListAccess();

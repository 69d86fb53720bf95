// The search of the working folder's articles, from sign-in until the window goes: the member
// page's find asks it, and whatever stores, changes or removes an article file tells it.
#pragma once

#include <QString>

class ArticleSearch;

// Made at sign-in for the working folder (its index is then brought up to date in the background);
// again does nothing.
void StartArticleSearch();
// The search, once started; null before sign-in and after the window has gone.
ArticleSearch *ArticleSearchOfFolder();
// Goes with the window.
void StopArticleSearch();

// An article file has been stored, changed or removed in "文章" (publish, edit, delete): the index
// reads it again, or forgets it when it is gone.
void ArticleFileChanged(const QString &fileName);

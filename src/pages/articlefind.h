// The search of the working folder's articles, from sign-in until the window goes: the member
// page's find asks it, and the article store tells it of every article file it stores, changes or
// removes.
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

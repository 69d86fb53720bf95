// The article page: one stored article shown read-only, read aloud on request.
#pragma once

#include <QString>

extern QString CurrentArticleFile;
extern QString CurrentArticlePath;

void ShowCurrentArticle();
void OpenArticlePage();
void CloseArticlePage();

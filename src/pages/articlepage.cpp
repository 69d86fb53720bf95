#include "pages/articlepage.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString CurrentArticleFile;
QString CurrentArticlePath;

void ShowCurrentArticle()
{
    CurrentArticlePath = QDir::currentPath() + u"/文章/"_s + CurrentArticleFile;
    OpenArticlePage();
}

void OpenArticlePage() { }

void CloseArticlePage() { }

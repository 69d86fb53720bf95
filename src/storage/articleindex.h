// The article index "内容.txt" (four lines an article), its lines held in memory for the whole run,
// and the article list parsed from them.
#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "platform/textlines.h"

struct ArticleRecord
{
    qint32 Number = 0;
    QString Kind;
    QString Title;
    QString Path;
};

extern std::unique_ptr<TextLines> ArticleIndex;
extern QList<ArticleRecord> ArticleList;

void LoadArticleIndex();
// Refills the list from the lines in memory; stops at the first group it cannot read, keeping the
// records before it (ConversionError quoting the line, IndexError for a cut-off group).
void LoadArticleList();
// Raises the error that an append would meet before it writes: an index file that cannot be read,
// a folder in its place.
void CheckArticleIndex();
// Appends the article's four lines to the index as the file holds it at this moment and rewrites
// the file whole. When the file cannot be read nothing is appended; when it cannot be written the
// lines stay in memory and the next append writes them too.
void AppendArticle(const QString &title);

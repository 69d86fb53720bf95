// SPDX-License-Identifier: GPL-3.0-or-later
// Finding articles by what their titles and texts hold. The texts are looked up in a full-text
// index kept in the user's cache, never in the working folder; a thread of its own builds it and
// keeps it up to date, so nothing of that work runs on the caller's thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "storage/articleindex.h"

class QThread;
class ArticleSearchWorker;
struct sqlite3;

// A text made comparable with a query: compatibility forms to their plain ones (full-width "ＡＢ"
// to "AB") and every letter case-folded, so that "ＡＢ", "AB" and "ab" all become "ab".
QString NormalizeForSearch(QStringView text);
// An article's text as the reader program reads it, not its markup, normalised for searching: one
// line a paragraph or line break. Empty for a file that holds no readable article.
QString SearchableText(const QByteArray &html);

class ArticleSearch : public QObject
{
    Q_OBJECT
public:
    // The index of the articles in the folder "文章" of the working folder. It is opened (made, or
    // made again when it is missing, of another format or damaged) and brought up to date with the
    // article files at once, on the index's own thread.
    explicit ArticleSearch(const QString &workingFolder, QObject *parent = nullptr);
    ~ArticleSearch() override;

    // Where the index of a working folder lies: in "zivode" of $XDG_CACHE_HOME (~/.cache when
    // unset), named after a hash of the folder's canonical path.
    static QString IndexFilePath(const QString &workingFolder);

    // True once the index holds the text of every article; until then only titles are searched.
    bool TextSearchReady() const;
    // Why the index could not be made or kept up to date, in a few Chinese words for the user
    // ("缓存文件夹不能写入"); empty while it is being prepared or is ready.
    QString TextSearchFailure() const;

    // Compares the size and time of every article file with what the index holds and reads again
    // those that changed, new ones included; forgets the files that are gone. IndexUpdated follows.
    void Refresh();
    // Reads one article file again (published or edited), or forgets it when it is gone.
    // IndexUpdated follows.
    void UpdateArticle(const QString &fileName);

    // The positions in the list of the records whose title or whose text holds the query, in list
    // order; an empty query finds them all. Texts only once TextSearchReady.
    QList<qsizetype> FindArticles(const QList<ArticleRecord> &records, const QString &query);

signals:
    // Texts are searched from now on, or titles alone; when the texts become ready IndexUpdated
    // follows.
    void TextSearchReadyChanged(bool ready);
    // The index could not be made or kept up to date (TextSearchFailure): only titles are
    // searched until a Refresh or UpdateArticle succeeds.
    void TextSearchFailed(const QString &reason);
    // The index took in what a Refresh or UpdateArticle found: a search made again may find more
    // or fewer articles.
    void IndexUpdated();

private:
    // What a search needs of a record of the list: its title, normalised, and the document of its
    // article's text as of a generation of the index.
    struct ListEntry
    {
        QString title;
        QString normalized;
        qint64 document = 0;
    };

    bool OpenQueries();
    void CloseQueries();
    // Marks the documents whose text holds the normalised query; false when none could be asked.
    bool FindTexts(const QString &normalizedQuery);
    // Brings the entries of the list up to date with the records and the index's files.
    void MatchList(const QList<ArticleRecord> &records);
    void WorkerFinishedSync(bool ready, bool remade, bool changed);
    void WorkerFailed(const QString &reason);

    QThread *m_thread = nullptr;
    ArticleSearchWorker *m_worker = nullptr;
    std::atomic<bool> m_stopping = false;
    bool m_ready = false; // the caller's thread alone reads and writes it
    QString m_failure; // as m_ready
    QString m_indexPath;
    sqlite3 *m_queries = nullptr; // read-only, used on the caller's thread alone
    // Each update of the index starts a generation: the documents of the files are read anew.
    qint64 m_generation = 0;
    qint64 m_documentsGeneration = -1;
    QHash<QString, qint64> m_documents; // article file name to document
    std::vector<ListEntry> m_list; // the records of the last search
    qint64 m_listGeneration = -1;
    std::vector<bool> m_found; // by document: the last query's
};

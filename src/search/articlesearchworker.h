// SPDX-License-Identifier: GPL-3.0-or-later
// The search index's own thread: opens the index in the cache, making it again when it cannot be
// used, and keeps it up to date with the article files.
#pragma once

#include <atomic>
#include <memory>

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include "search/sqlitestatement.h"

// What the index knows of an article file: its document in the index, its size and its time.
struct FileState
{
    qint64 document = 0;
    qint64 size = -1;
    qint64 modified = -1;
};

class ArticleSearchWorker : public QObject
{
    Q_OBJECT
public:
    ArticleSearchWorker(const QString &articlesFolder, const QString &indexPath,
                        const std::atomic<bool> &stopping);
    ~ArticleSearchWorker() override { Close(); }

    // Opens the index, made again when it cannot be used, and brings it up to date.
    void Start();
    void Refresh();
    void Update(const QString &fileName);

    // Makes the index again from nothing, after a search found it damaged.
    void Rebuild();

    // Stops what the index's thread is doing in SQLite; called from another thread.
    void Interrupt();

signals:
    // remade: the index's file was made anew since the last report, so a connection to the old
    // one reads what is no longer there; changed: some file was read again or forgotten since.
    void Synced(bool ready, bool remade, bool changed);
    // The index could not be made or kept up to date, for the reason given: titles alone are
    // searched until a later Refresh or UpdateArticle succeeds.
    void Failed(const QString &reason);

private:
    void Report(bool ready);
    void Fail();
    bool Remake();
    bool Open();
    bool OpenExisting();

    // The tables: the files the index has read, with their size, time and document; the texts'
    // characters without places, which answer a query of one character; and the pairs of
    // neighbouring characters with their places, for a substring of two or more. Pairs are far
    // rarer than single characters, so a long phrase of them is quick to match even when the
    // query is made of common letters.
    bool Create();
    void Close();
    bool LoadFiles();
    bool Prepare();

    // Reads the file and takes its text in under a new document. The text of a document that a
    // file no longer holds stays in the index, unreachable: nothing maps a name to it.
    bool IndexFile(const QString &name, FileState state);
    bool ForgetFile(const QString &name);

    // True when the index holds more texts that no file has any more (each edit leaves one) than
    // texts of the files, and more than a few: then it is made again.
    bool WornOut() const;

    // After many articles were taken in, the index's segments are merged into one and the pages
    // that frees are given back: the index is smaller and quicker to ask. Queries go on meanwhile.
    void Compact();
    bool SaveNextDocument();

    // Brings the index up to date with the folder, in transactions of a few hundred articles;
    // false when it fails or is stopped on the way (what was committed stays).
    bool Sync();
    const QString m_articlesFolder;
    const QString m_indexPath;
    QString m_openPath; // the index's path with its folder resolved, as last opened
    const std::atomic<bool> &m_stopping;
    QMutex m_dbMutex; // guards m_db against Interrupt from another thread
    sqlite3 *m_db = nullptr;
    bool m_remade = false;
    bool m_changed = false;
    qint64 m_nextDocument = 1;
    qsizetype m_articlesTaken = 0; // since the index was last compacted
    QHash<QString, FileState> m_files;
    std::unique_ptr<Statement> m_insertChars;
    std::unique_ptr<Statement> m_insertPairs;
    std::unique_ptr<Statement> m_upsertFile;
    std::unique_ptr<Statement> m_deleteFile;
};

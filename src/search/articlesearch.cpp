// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/articlesearch.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "search/articlesearchworker.h"
#include "search/gramtokenizer.h"
#include "search/indexcache.h"
#include "search/sqlitestatement.h"
#include "storage/articletext.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

// Finds the records whose normalised title or indexed text holds a normalised query. A worker on a
// low-priority thread maintains the index, while searches read it on the caller's thread through a
// connection of their own, opened when first needed. The worker's signals update m_ready and
// m_generation; a new generation makes FindTexts read the file-to-document table again.
// FindArticles joins the parts: FindTexts marks matching documents in m_found, MatchList ties each
// record to its document, and titles still match when the texts cannot be asked.
QString NormalizeForSearch(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString SearchableText(const QByteArray &html)
{
    const ArticleText text = ExtractArticleText(html);
    if (!text.Ok())
        return {};
    return NormalizeForSearch(text.paragraphs.join(u'\n'));
}

ArticleSearch::ArticleSearch(const QString &workingFolder, QObject *parent)
    : QObject(parent), m_indexPath(IndexFilePath(workingFolder))
{
    const QString articles = QDir(workingFolder).absoluteFilePath(ArticlesFolderName());
    m_thread = new QThread(this);
    m_worker = new ArticleSearchWorker(articles, m_indexPath, m_stopping);
    m_worker->moveToThread(m_thread);
    // The worker has no parent, as an object with one cannot be moved to another thread; it is
    // deleted when its thread finishes.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Emitted on the worker's thread, these signals are queued to this object's thread, so the
    // state they change needs no lock.
    connect(m_worker, &ArticleSearchWorker::Synced, this, &ArticleSearch::WorkerFinishedSync);
    connect(m_worker, &ArticleSearchWorker::Failed, this, &ArticleSearch::WorkerFailed);
    m_thread->start(QThread::LowPriority);
    QMetaObject::invokeMethod(m_worker, &ArticleSearchWorker::Start);
}

ArticleSearch::~ArticleSearch()
{
    CloseQueries();
    m_stopping = true;
    // Called directly from this thread, so it must come before quit: once the thread finishes, the
    // worker is deleted.
    m_worker->Interrupt();
    m_thread->quit();
    m_thread->wait();
}

QString ArticleSearch::IndexFilePath(const QString &workingFolder)
{
    return IndexCacheFile(workingFolder);
}

bool ArticleSearch::TextSearchReady() const
{
    return m_ready;
}

QString ArticleSearch::TextSearchFailure() const
{
    return m_failure;
}

void ArticleSearch::Refresh()
{
    QMetaObject::invokeMethod(m_worker, &ArticleSearchWorker::Refresh);
}

void ArticleSearch::UpdateArticle(const QString &fileName)
{
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, fileName] { worker->Update(fileName); });
}

void ArticleSearch::WorkerFinishedSync(bool ready, bool remade, bool changed)
{
    // The connection is dropped when the index was remade, so the next search opens whatever lies
    // at the path then.
    if (!ready || remade)
        CloseQueries();
    const bool readyChanged = ready != m_ready;
    // A refresh that found every file as the index knows it leaves the documents read as they are:
    // the next search need not read them again.
    if (changed || remade || readyChanged)
        ++m_generation;
    m_ready = ready;
    if (ready)
        m_failure.clear();
    if (readyChanged)
        emit TextSearchReadyChanged(ready);
    if (ready)
        emit IndexUpdated();
}

void ArticleSearch::WorkerFailed(const QString &reason)
{
    CloseQueries();
    const bool readyChanged = m_ready;
    if (readyChanged)
        ++m_generation;
    m_ready = false;
    m_failure = reason;
    if (readyChanged)
        emit TextSearchReadyChanged(false);
    emit TextSearchFailed(reason);
}

bool ArticleSearch::OpenQueries()
{
    if (m_queries)
        return true;
    const QByteArray path = QFile::encodeName(ResolvedIndexPath(m_indexPath));
    if (sqlite3_open_v2(path.constData(), &m_queries,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr)
                != SQLITE_OK
        || !RegisterTokenizer(m_queries)) {
        CloseQueries();
        return false;
    }
    sqlite3_busy_timeout(m_queries, 2000);
    return true;
}

void ArticleSearch::CloseQueries()
{
    sqlite3_close_v2(m_queries);
    m_queries = nullptr;
    // m_generation starts at 0 and only grows, so -1 never matches it and the documents are read
    // again after reopening.
    m_documentsGeneration = -1;
}

bool ArticleSearch::FindTexts(const QString &normalizedQuery)
{
    if (!m_ready || !OpenQueries())
        return false;
    // One read of the index for the documents and the query, so both see the same update.
    Execute(m_queries, "BEGIN");
    int rc = SQLITE_DONE;
    if (m_documentsGeneration != m_generation) {
        m_documents.clear();
        Statement files(m_queries, "SELECT name, document FROM files");
        while (files.Ok() && (rc = sqlite3_step(files.Get())) == SQLITE_ROW)
            m_documents.insert(files.Text(0), sqlite3_column_int64(files.Get(), 1));
        if (!files.Ok())
            rc = sqlite3_errcode(m_queries);
        // A read that broke off leaves -1, so a partial table is not taken for current and the
        // next search reads it again.
        m_documentsGeneration = rc == SQLITE_DONE ? m_generation : -1;
    }
    // One character is looked up among the characters; anything longer is a phrase of its pairs.
    const bool single = normalizedQuery.toUcs4().size() == 1;
    // Cleared even when nothing is asked below, so no marks of the previous query remain.
    std::fill(m_found.begin(), m_found.end(), false);
    // A query that holds a line break would span paragraphs, and none is found across them.
    if (rc == SQLITE_DONE && !normalizedQuery.contains(u'\n')) {
        // Code points were counted, so one character stored as two UTF-16 units still goes to
        // chars.
        Statement find(m_queries,
                       single ? "SELECT rowid FROM chars WHERE chars MATCH ?"
                              : "SELECT rowid FROM pairs WHERE pairs MATCH ?");
        if (find.Ok()) {
            QString phrase = normalizedQuery;
            // Quoting makes the query one literal phrase, so a word such as OR is no operator;
            // inner quotes are doubled, and a"b becomes "a""b".
            find.Bind(1, u'"' + phrase.replace(u'"', u"\"\""_s) + u'"');
            while ((rc = sqlite3_step(find.Get())) == SQLITE_ROW) {
                const qint64 document = sqlite3_column_int64(find.Get(), 0);
                if (document < 0 || document > 0x7FFFFFFF)
                    continue;
                if (std::size_t(document) >= m_found.size())
                    m_found.resize(std::size_t(document) + 1);
                m_found[std::size_t(document)] = true;
            }
        } else {
            rc = sqlite3_errcode(m_queries);
        }
    }
    Execute(m_queries, "COMMIT");
    // Extended codes keep the primary one in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xFF is 11,
    // SQLITE_CORRUPT.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        // Damaged since it was opened: titles alone are searched until it has been made again.
        CloseQueries();
        // With m_ready false, the sync that reports the index ready again counts as a change and
        // raises the generation.
        m_ready = false;
        emit TextSearchReadyChanged(false);
        QMetaObject::invokeMethod(m_worker, &ArticleSearchWorker::Rebuild);
    }
    return rc == SQLITE_DONE;
}

void ArticleSearch::MatchList(const QList<ArticleRecord> &records)
{
    const bool newGeneration = m_listGeneration != m_documentsGeneration;
    m_list.resize(std::size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        ListEntry &entry = m_list[std::size_t(i)];
        const QString &title = records[i].Title;
        // Entries are kept by position, so a title is normalised again only when it differs from
        // the last search's at that place.
        const bool newTitle = entry.title != title;
        if (newTitle) {
            entry.title = title;
            entry.normalized = NormalizeForSearch(title);
        }
        // A title without an indexed file gets 0, which FindArticles treats as having no text.
        if (newTitle || newGeneration)
            entry.document = m_documents.value(ArticleFileName(title));
    }
    m_listGeneration = m_documentsGeneration;
}

QList<qsizetype> ArticleSearch::FindArticles(const QList<ArticleRecord> &records,
                                             const QString &query)
{
    QList<qsizetype> found;
    const QString normalized = NormalizeForSearch(query);
    if (normalized.isEmpty()) {
        for (qsizetype i = 0; i < records.size(); ++i)
            found.append(i);
        return found;
    }
    // FindTexts goes first: it may reload m_documents, from which MatchList takes the document
    // numbers.
    const bool texts = FindTexts(normalized);
    MatchList(records);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ListEntry &entry = m_list[std::size_t(i)];
        const std::size_t document = std::size_t(entry.document);
        // m_found reaches only to the highest match so far, so a document number beyond its end is
        // simply a miss.
        if ((texts && document > 0 && document < m_found.size() && m_found[document])
            || entry.normalized.contains(normalized))
            found.append(i);
    }
    return found;
}

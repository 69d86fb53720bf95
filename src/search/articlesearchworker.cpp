// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/articlesearchworker.h"

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "search/articlesearch.h"
#include "search/gramtokenizer.h"
#include "search/indexcache.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Raised to the format's number whenever the tables or what they hold change: an index of another
// format is made again.
constexpr int IndexFormat = 3;
// Articles are small pages; a file far bigger is none, and is not read.
constexpr qint64 MaxArticleBytes = 16 * 1024 * 1024;
// Articles taken in by one transaction while the index is built: what was built survives an end
// in between, and the next start goes on from there.
constexpr int ArticlesPerCommit = 500;
// How many articles taken in make the index worth compacting.
constexpr int ArticlesBeforeCompacting = 1000;

// The size and modification time (in nanoseconds) of a regular file, or nothing.
std::optional<FileState> StatArticle(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileState state;
    state.size = info.st_size;
    state.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

// The bytes of an article file, read without waiting on anything that is not a regular file.
QByteArray ReadArticle(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxArticleBytes) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

} // namespace

ArticleSearchWorker::ArticleSearchWorker(const QString &articlesFolder, const QString &indexPath,
                                         const std::atomic<bool> &stopping)
    : m_articlesFolder(articlesFolder),
      m_indexPath(indexPath),
      m_openPath(indexPath),
      m_stopping(stopping)
{
}

void ArticleSearchWorker::Start()
{
    if (!Open())
        return Fail();
    // Damaged on the way, or holding more unreachable texts than texts: made again from
    // nothing, once.
    if (!Sync() || WornOut())
        return Rebuild();
    Report(true);
    Compact();
}

void ArticleSearchWorker::Refresh()
{
    if (!m_db)
        return Start();
    if (!Sync() || WornOut()) {
        if (m_stopping)
            return;
        Report(false);
        return Rebuild();
    }
    Report(true);
    Compact();
}

void ArticleSearchWorker::Update(const QString &fileName)
{
    if (!m_db)
        return Start();
    bool ok = Execute(m_db, "BEGIN IMMEDIATE") && LoadFiles();
    if (ok) {
        const QByteArray path = QFile::encodeName(m_articlesFolder + u'/' + fileName);
        const std::optional<FileState> state = StatArticle(path);
        ok = state ? IndexFile(fileName, *state) : ForgetFile(fileName);
        ok = ok && SaveNextDocument() && Execute(m_db, "COMMIT");
        m_changed = true;
    }
    if (!ok) {
        Execute(m_db, "ROLLBACK");
        if (!m_stopping)
            Refresh();
        return;
    }
    Report(true);
}

void ArticleSearchWorker::Rebuild()
{
    if (m_stopping)
        return;
    if (!Remake() || !Sync())
        return Fail();
    Report(true);
    Compact();
}

void ArticleSearchWorker::Interrupt()
{
    QMutexLocker lock(&m_dbMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

void ArticleSearchWorker::Report(bool ready)
{
    emit Synced(ready, std::exchange(m_remade, false), std::exchange(m_changed, false));
}

void ArticleSearchWorker::Fail()
{
    Close();
    if (!m_stopping)
        emit Failed(CacheProblem(QFileInfo(m_indexPath).path()));
}

bool ArticleSearchWorker::Remake()
{
    Close();
    RemoveIndexFiles(m_openPath);
    m_remade = true;
    return Open();
}

bool ArticleSearchWorker::Open()
{
    if (!QDir().mkpath(QFileInfo(m_indexPath).path()))
        return false;
    m_openPath = ResolvedIndexPath(m_indexPath);
    if (!RemoveIndexLinks(m_openPath))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (OpenExisting())
            return true;
        Close();
        RemoveIndexFiles(m_openPath);
        m_remade = true;
    }
    return false;
}

bool ArticleSearchWorker::OpenExisting()
{
    const QByteArray path = QFile::encodeName(m_openPath);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
            path.constData(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    {
        QMutexLocker lock(&m_dbMutex);
        m_db = db;
    }
    if (rc != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, 5000);
    // The page size of a new index, and pages given back to the disk when asked (see
    // Compact), set before anything is written to it; an existing index keeps its own.
    if (!RegisterTokenizer(m_db) || !Execute(m_db, "PRAGMA page_size=8192")
        || !Execute(m_db, "PRAGMA auto_vacuum=INCREMENTAL")
        || !Execute(m_db, "PRAGMA journal_mode=WAL") || !Execute(m_db, "PRAGMA synchronous=NORMAL"))
        return false;
    Statement tables(m_db, "SELECT count(*) FROM sqlite_schema");
    if (!tables.Ok() || sqlite3_step(tables.Get()) != SQLITE_ROW)
        return false;
    if (sqlite3_column_int(tables.Get(), 0) == 0)
        return Create();
    Statement format(m_db, "SELECT value FROM meta WHERE key = 'format'");
    if (!format.Ok() || sqlite3_step(format.Get()) != SQLITE_ROW
        || sqlite3_column_int(format.Get(), 0) != IndexFormat)
        return false;
    Statement next(m_db, "SELECT value FROM meta WHERE key = 'next'");
    if (!next.Ok() || sqlite3_step(next.Get()) != SQLITE_ROW)
        return false;
    m_nextDocument = sqlite3_column_int64(next.Get(), 0);
    // The FTS tables answer as well: a damaged page shows up here or in the first sync.
    return Execute(m_db, "SELECT count(*) FROM chars_data; SELECT count(*) FROM pairs_data");
}

bool ArticleSearchWorker::Create()
{
    static const char schema[] =
            "BEGIN;"
            "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
            "CREATE TABLE files(name TEXT PRIMARY KEY, document INTEGER NOT NULL, "
            "size INTEGER NOT NULL, modified INTEGER NOT NULL) WITHOUT ROWID;"
            "CREATE VIRTUAL TABLE chars USING fts5(body, tokenize='zivode_grams 1', "
            "content='', columnsize=0, detail='none');"
            "CREATE VIRTUAL TABLE pairs USING fts5(body, tokenize='zivode_grams 2', "
            "content='', columnsize=0);"
            // Leaves as big as the pages: fewer of them, and less of the index spent on
            // their headers.
            "INSERT INTO chars(chars, rank) VALUES('pgsz', 8100);"
            "INSERT INTO pairs(pairs, rank) VALUES('pgsz', 8100);"
            "INSERT INTO meta VALUES('next', 1);";
    if (!Execute(m_db, schema))
        return false;
    Statement format(m_db, "INSERT INTO meta VALUES('format', ?)");
    format.Bind(1, qint64(IndexFormat));
    m_nextDocument = 1;
    return format.Run() && Execute(m_db, "COMMIT");
}

void ArticleSearchWorker::Close()
{
    m_insertChars.reset();
    m_insertPairs.reset();
    m_upsertFile.reset();
    m_deleteFile.reset();
    QMutexLocker lock(&m_dbMutex);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_files.clear();
}

bool ArticleSearchWorker::LoadFiles()
{
    m_files.clear();
    Statement files(m_db, "SELECT name, document, size, modified FROM files");
    if (!files.Ok())
        return false;
    int rc;
    while ((rc = sqlite3_step(files.Get())) == SQLITE_ROW) {
        m_files.insert(files.Text(0),
                       FileState{ sqlite3_column_int64(files.Get(), 1),
                                  sqlite3_column_int64(files.Get(), 2),
                                  sqlite3_column_int64(files.Get(), 3) });
    }
    return rc == SQLITE_DONE;
}

bool ArticleSearchWorker::Prepare()
{
    if (m_insertChars)
        return true;
    m_insertChars =
            std::make_unique<Statement>(m_db, "INSERT INTO chars(rowid, body) VALUES(?, ?)");
    m_insertPairs =
            std::make_unique<Statement>(m_db, "INSERT INTO pairs(rowid, body) VALUES(?, ?)");
    m_upsertFile =
            std::make_unique<Statement>(m_db, "INSERT OR REPLACE INTO files VALUES(?, ?, ?, ?)");
    m_deleteFile = std::make_unique<Statement>(m_db, "DELETE FROM files WHERE name = ?");
    return m_insertChars->Ok() && m_insertPairs->Ok() && m_upsertFile->Ok() && m_deleteFile->Ok();
}

bool ArticleSearchWorker::IndexFile(const QString &name, FileState state)
{
    if (!Prepare())
        return false;
    const QString text =
            SearchableText(ReadArticle(QFile::encodeName(m_articlesFolder + u'/' + name)));
    state.document = m_nextDocument++;
    ++m_articlesTaken;
    m_insertChars->Bind(1, state.document);
    m_insertChars->Bind(2, text);
    m_insertPairs->Bind(1, state.document);
    m_insertPairs->Bind(2, text);
    m_upsertFile->Bind(1, name);
    m_upsertFile->Bind(2, state.document);
    m_upsertFile->Bind(3, state.size);
    m_upsertFile->Bind(4, state.modified);
    if (!m_insertChars->Run() || !m_insertPairs->Run() || !m_upsertFile->Run())
        return false;
    m_files.insert(name, state);
    return true;
}

bool ArticleSearchWorker::ForgetFile(const QString &name)
{
    if (!Prepare())
        return false;
    m_deleteFile->Bind(1, name);
    m_files.remove(name);
    return m_deleteFile->Run();
}

bool ArticleSearchWorker::WornOut() const
{
    const qint64 unreachable = m_nextDocument - 1 - m_files.size();
    return unreachable > std::max<qint64>(ArticlesBeforeCompacting, m_files.size());
}

void ArticleSearchWorker::Compact()
{
    if (m_stopping || m_articlesTaken < ArticlesBeforeCompacting)
        return;
    m_articlesTaken = 0;
    Execute(m_db, "INSERT INTO chars(chars) VALUES('optimize')");
    if (m_stopping)
        return;
    Execute(m_db, "INSERT INTO pairs(pairs) VALUES('optimize')");
    Execute(m_db, "PRAGMA incremental_vacuum");
    Execute(m_db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

bool ArticleSearchWorker::SaveNextDocument()
{
    Statement next(m_db, "UPDATE meta SET value = ? WHERE key = 'next'");
    next.Bind(1, m_nextDocument);
    return next.Run();
}

bool ArticleSearchWorker::Sync()
{
    if (!LoadFiles())
        return false;
    QSet<QString> seen;
    QStringList changed;
    QDirIterator entries(m_articlesFolder, { u"*.html"_s },
                         QDir::Files | QDir::Hidden | QDir::System);
    const qsizetype suffix = ArticleFileName(QString()).size();
    while (entries.hasNext()) {
        const QString name = entries.nextFileInfo().fileName();
        if (name.size() < suffix)
            continue;
        seen.insert(name);
        const std::optional<FileState> state =
                StatArticle(QFile::encodeName(m_articlesFolder + u'/' + name));
        const auto known = m_files.constFind(name);
        if (!state) {
            if (known != m_files.constEnd())
                changed.append(name); // no longer a regular file: forgotten below
            continue;
        }
        if (known == m_files.constEnd() || known->size != state->size
            || known->modified != state->modified)
            changed.append(name);
    }
    for (auto known = m_files.cbegin(); known != m_files.cend(); ++known) {
        if (!seen.contains(known.key()))
            changed.append(known.key());
    }
    m_changed = m_changed || !changed.isEmpty();
    for (qsizetype at = 0; at < changed.size(); at += ArticlesPerCommit) {
        if (m_stopping)
            return false;
        if (!Execute(m_db, "BEGIN IMMEDIATE"))
            return false;
        bool ok = true;
        for (qsizetype i = at; ok && i < std::min(changed.size(), at + ArticlesPerCommit); ++i) {
            const QString &name = changed[i];
            const std::optional<FileState> state =
                    StatArticle(QFile::encodeName(m_articlesFolder + u'/' + name));
            ok = state ? IndexFile(name, *state) : ForgetFile(name);
        }
        if (!ok || !SaveNextDocument() || !Execute(m_db, "COMMIT")) {
            Execute(m_db, "ROLLBACK");
            return false;
        }
    }
    return true;
}

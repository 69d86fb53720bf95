// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/articlesearch.h"

#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include "storage/articletext.h"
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
// Less room than this on the cache's disk, and an index that could not be written, is a full disk.
constexpr qint64 MinFreeCacheBytes = 1024 * 1024;

// ---- The tokenizer: every character a token, or every pair of neighbouring characters ----

struct GramTokenizer
{
    int width = 1;
};

int Utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

int CreateGramTokenizer(void *, const char **arguments, int count, Fts5Tokenizer **tokenizer)
{
    const int width = count > 0 ? std::atoi(arguments[0]) : 1;
    if (width != 1 && width != 2)
        return SQLITE_ERROR;
    *tokenizer = reinterpret_cast<Fts5Tokenizer *>(new GramTokenizer{ width });
    return SQLITE_OK;
}

void DeleteGramTokenizer(Fts5Tokenizer *tokenizer)
{
    delete reinterpret_cast<GramTokenizer *>(tokenizer);
}

// Every character a token; or every pair of neighbouring characters, overlapping, one after
// another, so that a phrase of the pairs of a text of two or more characters is that text. A query
// is cut the same way.
int Tokenize(Fts5Tokenizer *tokenizer, void *context, int, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int))
{
    const int width = reinterpret_cast<GramTokenizer *>(tokenizer)->width;
    int at = 0;
    while (at < size) {
        const int first = std::min(Utf8Length(static_cast<unsigned char>(text[at])), size - at);
        int length = first;
        if (width == 2) {
            if (at + first >= size)
                break;
            length += std::min(Utf8Length(static_cast<unsigned char>(text[at + first])),
                               size - at - first);
        }
        // Paragraphs are apart: no token holds their line break. In place of the two pairs
        // across a break there is one token of the break alone, which no query holds: the places
        // on either side are not neighbours, so a phrase never spans a break, even where the
        // characters around it repeat ("…用户组" "组管理…" holds no "用户组管理").
        const bool atBreak = std::memchr(text + at, '\n', std::size_t(length)) != nullptr;
        if (!atBreak || (width == 2 && text[at] != '\n')) {
            const int rc = atBreak ? token(context, 0, "\n", 1, at + first, at + first + 1)
                                   : token(context, 0, text + at, length, at, at + length);
            if (rc != SQLITE_OK)
                return rc;
        }
        at += first;
    }
    return SQLITE_OK;
}

bool RegisterTokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (!api)
        return false;
    fts5_tokenizer tokenizer{ CreateGramTokenizer, DeleteGramTokenizer, Tokenize };
    return api->xCreateTokenizer(api, "zivode_grams", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

// ---- Small helpers around SQLite ----

bool Execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool Ok() const { return m_statement != nullptr; }
    sqlite3_stmt *Get() const { return m_statement; }
    void Bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    // One step of a statement that returns no rows; ready to run again.
    bool Run()
    {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    QString Text(int column) const
    {
        return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// The index's file and the side files SQLite keeps beside it.
QStringList IndexFiles(const QString &path)
{
    return { path, path + u"-wal"_s, path + u"-shm"_s, path + u"-journal"_s };
}

void RemoveIndexFiles(const QString &path)
{
    for (const QString &file : IndexFiles(path))
        QFile::remove(file);
}

// The index's file in its folder as the folder really is: a cache moved elsewhere by a link is
// followed there, so that SQLite, which is told to follow no link, meets none on its way.
QString ResolvedIndexPath(const QString &indexPath)
{
    const QFileInfo info(indexPath);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? indexPath : folder + u'/' + info.fileName();
}

// A link where the index or one of its side files belongs is taken away, never written through:
// it may point at anything of the user's, another database or a file yet to be made. False when
// one cannot be taken away.
bool RemoveIndexLinks(const QString &path)
{
    bool removed = true;
    for (const QString &file : IndexFiles(path)) {
        const QByteArray name = QFile::encodeName(file);
        struct stat info;
        if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode)
            && ::unlink(name.constData()) != 0)
            removed = false;
    }
    return removed;
}

// Why no index could be made in the folder, in a few words for the user: the nearest folder on
// the way that is there tells.
QString CacheProblem(const QString &folder)
{
    QString existing = folder;
    struct stat info;
    bool found = false;
    while (!(found = ::stat(QFile::encodeName(existing).constData(), &info) == 0)) {
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        existing = up;
    }
    if (!found || !S_ISDIR(info.st_mode))
        return u"缓存文件夹无法建立"_s;
    const QByteArray path = QFile::encodeName(existing);
    if (::access(path.constData(), W_OK) != 0)
        return u"缓存文件夹不能写入"_s;
    struct statvfs space;
    if (::statvfs(path.constData(), &space) == 0
        && qint64(space.f_bavail) * qint64(space.f_frsize) < MinFreeCacheBytes)
        return u"磁盘已满"_s;
    return existing == folder ? u"缓存文件出错"_s : u"缓存文件夹无法建立"_s;
}

// What the index knows of an article file: its document in the index, its size and its time.
struct FileState
{
    qint64 document = 0;
    qint64 size = -1;
    qint64 modified = -1;
};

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

// ---- The index's own thread ----

class ArticleSearchWorker : public QObject
{
    Q_OBJECT
public:
    ArticleSearchWorker(const QString &articlesFolder, const QString &indexPath,
                        const std::atomic<bool> &stopping)
        : m_articlesFolder(articlesFolder),
          m_indexPath(indexPath),
          m_openPath(indexPath),
          m_stopping(stopping)
    {
    }
    ~ArticleSearchWorker() override { Close(); }

    // Opens the index, made again when it cannot be used, and brings it up to date.
    void Start()
    {
        if (!Open())
            return Fail();
        // Damaged on the way, or holding more unreachable texts than texts: made again from
        // nothing, once.
        if (!Sync() || WornOut()) {
            if (m_stopping)
                return;
            if (!Remake() || !Sync())
                return Fail();
        }
        Report(true);
        Compact();
    }

    void Refresh()
    {
        if (!m_db)
            return Start();
        if (!Sync() || WornOut()) {
            if (m_stopping)
                return;
            Report(false);
            if (!Remake() || !Sync())
                return Fail();
        }
        Report(true);
        Compact();
    }

    void Update(const QString &fileName)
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

    // Makes the index again from nothing, after a search found it damaged.
    void Rebuild()
    {
        if (m_stopping)
            return;
        if (!Remake() || !Sync())
            return Fail();
        Report(true);
        Compact();
    }

    // Stops what the index's thread is doing in SQLite; called from another thread.
    void Interrupt()
    {
        QMutexLocker lock(&m_dbMutex);
        if (m_db)
            sqlite3_interrupt(m_db);
    }

signals:
    // remade: the index's file was made anew since the last report, so a connection to the old
    // one reads what is no longer there; changed: some file was read again or forgotten since.
    void Synced(bool ready, bool remade, bool changed);
    // The index could not be made or kept up to date, for the reason given: titles alone are
    // searched until a later Refresh or UpdateArticle succeeds.
    void Failed(const QString &reason);

private:
    void Report(bool ready)
    {
        emit Synced(ready, std::exchange(m_remade, false), std::exchange(m_changed, false));
    }

    void Fail()
    {
        Close();
        if (!m_stopping)
            emit Failed(CacheProblem(QFileInfo(m_indexPath).path()));
    }

    bool Remake()
    {
        Close();
        RemoveIndexFiles(m_openPath);
        m_remade = true;
        return Open();
    }

    bool Open()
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

    bool OpenExisting()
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
            || !Execute(m_db, "PRAGMA journal_mode=WAL")
            || !Execute(m_db, "PRAGMA synchronous=NORMAL"))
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

    // The tables: the files the index has read, with their size, time and document; the texts'
    // characters without places, which answer a query of one character; and the pairs of
    // neighbouring characters with their places, for a substring of two or more. Pairs are far
    // rarer than single characters, so a long phrase of them is quick to match even when the
    // query is made of common letters.
    bool Create()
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

    void Close()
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

    bool LoadFiles()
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

    bool Prepare()
    {
        if (m_insertChars)
            return true;
        m_insertChars =
                std::make_unique<Statement>(m_db, "INSERT INTO chars(rowid, body) VALUES(?, ?)");
        m_insertPairs =
                std::make_unique<Statement>(m_db, "INSERT INTO pairs(rowid, body) VALUES(?, ?)");
        m_upsertFile = std::make_unique<Statement>(
                m_db, "INSERT OR REPLACE INTO files VALUES(?, ?, ?, ?)");
        m_deleteFile = std::make_unique<Statement>(m_db, "DELETE FROM files WHERE name = ?");
        return m_insertChars->Ok() && m_insertPairs->Ok() && m_upsertFile->Ok()
                && m_deleteFile->Ok();
    }

    // Reads the file and takes its text in under a new document. The text of a document that a
    // file no longer holds stays in the index, unreachable: nothing maps a name to it.
    bool IndexFile(const QString &name, FileState state)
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

    bool ForgetFile(const QString &name)
    {
        if (!Prepare())
            return false;
        m_deleteFile->Bind(1, name);
        m_files.remove(name);
        return m_deleteFile->Run();
    }

    // True when the index holds more texts that no file has any more (each edit leaves one) than
    // texts of the files, and more than a few: then it is made again.
    bool WornOut() const
    {
        const qint64 unreachable = m_nextDocument - 1 - m_files.size();
        return unreachable > std::max<qint64>(ArticlesBeforeCompacting, m_files.size());
    }

    // After many articles were taken in, the index's segments are merged into one and the pages
    // that frees are given back: the index is smaller and quicker to ask. Queries go on meanwhile.
    void Compact()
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

    bool SaveNextDocument()
    {
        Statement next(m_db, "UPDATE meta SET value = ? WHERE key = 'next'");
        next.Bind(1, m_nextDocument);
        return next.Run();
    }

    // Brings the index up to date with the folder, in transactions of a few hundred articles;
    // false when it fails or is stopped on the way (what was committed stays).
    bool Sync()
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
            for (qsizetype i = at; ok && i < std::min(changed.size(), at + ArticlesPerCommit);
                 ++i) {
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

// ---- The caller's side ----

ArticleSearch::ArticleSearch(const QString &workingFolder, QObject *parent)
    : QObject(parent), m_indexPath(IndexFilePath(workingFolder))
{
    const QString articles = QDir(workingFolder).absoluteFilePath(ArticlesFolderName());
    m_thread = new QThread(this);
    m_worker = new ArticleSearchWorker(articles, m_indexPath, m_stopping);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ArticleSearchWorker::Synced, this, &ArticleSearch::WorkerFinishedSync);
    connect(m_worker, &ArticleSearchWorker::Failed, this, &ArticleSearch::WorkerFailed);
    m_thread->start(QThread::LowPriority);
    QMetaObject::invokeMethod(m_worker, &ArticleSearchWorker::Start);
}

ArticleSearch::~ArticleSearch()
{
    CloseQueries();
    m_stopping = true;
    m_worker->Interrupt();
    m_thread->quit();
    m_thread->wait();
}

QString ArticleSearch::IndexFilePath(const QString &workingFolder)
{
    QString folder = QFileInfo(workingFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir(workingFolder).absolutePath();
    const QByteArray hash =
            QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
                    .toHex()
                    .left(32);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + u"/zivode/articles-"_s + QString::fromLatin1(hash) + u".sqlite"_s;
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
        m_documentsGeneration = rc == SQLITE_DONE ? m_generation : -1;
    }
    // One character is looked up among the characters; anything longer is a phrase of its pairs.
    const bool single = normalizedQuery.toUcs4().size() == 1;
    std::fill(m_found.begin(), m_found.end(), false);
    // A query that holds a line break would span paragraphs, and none is found across them.
    if (rc == SQLITE_DONE && !normalizedQuery.contains(u'\n')) {
        Statement find(m_queries,
                       single ? "SELECT rowid FROM chars WHERE chars MATCH ?"
                              : "SELECT rowid FROM pairs WHERE pairs MATCH ?");
        if (find.Ok()) {
            QString phrase = normalizedQuery;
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
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        // Damaged since it was opened: titles alone are searched until it has been made again.
        CloseQueries();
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
        const bool newTitle = entry.title != title;
        if (newTitle) {
            entry.title = title;
            entry.normalized = NormalizeForSearch(title);
        }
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
    const bool texts = FindTexts(normalized);
    MatchList(records);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ListEntry &entry = m_list[std::size_t(i)];
        const std::size_t document = std::size_t(entry.document);
        if ((texts && document > 0 && document < m_found.size() && m_found[document])
            || entry.normalized.contains(normalized))
            found.append(i);
    }
    return found;
}

#include "articlesearch.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The article store's operations as they land on disk: the index's bytes, the article files, the
// trash and the drafts after each; what the search is told; that a failure leaves all as it was;
// and that an operation reads the index once and writes it once.
#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/faultydisk.h"
#include "common/workdir.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

const QString SourceFolder = u"下载"_s;
const QString Source = u"下载/myPage.html"_s;

QStringList Group(int number, const QString &title)
{
    return IndexGroup(QString::number(number), title, ArticlePathOf(title));
}

// The groups of the numbers and titles, in pairs.
QStringList Groups(const QStringList &pairs)
{
    QStringList lines;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        lines += Group(pairs.at(i).toInt(), pairs.at(i + 1));
    return lines;
}

// Two stored articles, "春" and "夏", each with its file; a downloaded page to store; the draft
// of a new article and the one of the edit of "春".
void StoreTwo()
{
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    QVERIFY(QDir().mkpath(SourceFolder));
    WriteBytes(ArticleIndexFileName(), TextFileBytes(Group(0, u"春"_s) + Group(1, u"夏"_s)));
    WriteBytes(u"文章/春.html"_s, "spring"_ba);
    WriteBytes(u"文章/夏.html"_s, "summer"_ba);
    WriteBytes(Source, "new"_ba);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QVERIFY(SaveDraft({}, { u"新"_s, u"<body>新</body>"_s, QDateTime::currentDateTimeUtc() }));
    QVERIFY(SaveDraft({ true, u"春"_s },
                      { u"春"_s, u"<body>改</body>"_s, QDateTime::currentDateTimeUtc() }));
}

// The files of a folder with their bytes, hidden ones included.
QMap<QString, QByteArray> FilesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, ReadBytes(QDir(folder).filePath(name)));
    return files;
}

Result<ArticleOperation> Prepare(const QString &operation, const QString &title)
{
    const ArticleRecord spring = ArticleList.at(0);
    if (operation == u"publish"_s)
        return ArticleOperation::Publish(title);
    if (operation == u"replace"_s)
        return ArticleOperation::Replace(spring);
    if (operation == u"rename"_s)
        return ArticleOperation::Rename(spring, 0, title);
    return ArticleOperation::Delete(spring, 0);
}

Result<ArticleStored> PrepareAndCommit(const QString &operation, const QString &title)
{
    Result<ArticleOperation> prepared = Prepare(operation, title);
    if (!prepared)
        return prepared.Error();
    return prepared->Commit(operation == u"delete"_s ? QString() : Source);
}

// What the listener is told while it lives.
class Told
{
public:
    Told()
    {
        SetArticleFileListener([this](const QString &name) { names.append(name); });
    }
    ~Told() { SetArticleFileListener({}); }
    QStringList names;
};

// The opens of the index and the files written whole in the working folder, as the kernel saw
// them.
class IndexAccess
{
public:
    IndexAccess()
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1
                           : inotify_add_watch(m_fd, ".", IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO))
    {
    }
    ~IndexAccess()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Watching() const { return m_watch >= 0; }
    // Reads what has come since the last call.
    void Take()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                if ((event->mask & IN_OPEN) && name == ArticleIndexFileName())
                    ++reads;
                if ((event->mask & IN_CLOSE_WRITE) && !name.isEmpty())
                    ++writes;
                if ((event->mask & IN_MOVED_TO) && name == ArticleIndexFileName())
                    ++renames;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }
    int reads = 0;
    int writes = 0;
    int renames = 0;

private:
    int m_fd;
    int m_watch;
};

// A file that the kernel lets nobody replace or remove, root included, while this lives; Made()
// false where the file system cannot mark it so.
class ImmutableFile
{
public:
    explicit ImmutableFile(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_made = SetImmutable(true);
    }
    ~ImmutableFile()
    {
        if (m_made)
            SetImmutable(false);
    }
    bool Made() const { return m_made; }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_made = false;
};

} // namespace

class TestArticleStore : public QObject
{
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void failuresLeaveAllAsItWas_data();
    void failuresLeaveAllAsItWas();
    void indexChangedWhilePreparedIsKept_data();
    void indexChangedWhilePreparedIsKept();
    void sharedFileStaysForTheOther();
    void renameRelinksOtherArticles_data();
    void renameRelinksOtherArticles();
};

void TestArticleStore::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("title");
    // The index after it: each article's number and title.
    QTest::addColumn<QStringList>("index");
    QTest::addColumn<QStringList>("articles");
    QTest::addColumn<QStringList>("told");
    // The drafts left: of a new article, of the edit of "春".
    QTest::addColumn<bool>("newDraft");
    QTest::addColumn<bool>("editDraft");
    QTest::addColumn<int>("indexWrites");
    QTest::newRow("publish") << u"publish"_s << u"秋"_s
                             << QStringList{ u"0"_s, u"春"_s, u"1"_s, u"夏"_s, u"2"_s, u"秋"_s }
                             << QStringList{ u"夏.html"_s, u"春.html"_s, u"秋.html"_s }
                             << QStringList{ u"秋.html"_s } << false << true << 1;
    QTest::newRow("replace") << u"replace"_s << u"春"_s
                             << QStringList{ u"0"_s, u"春"_s, u"1"_s, u"夏"_s }
                             << QStringList{ u"夏.html"_s, u"春.html"_s }
                             << QStringList{ u"春.html"_s } << true << false << 0;
    QTest::newRow("rename") << u"rename"_s << u"冬"_s
                            << QStringList{ u"0"_s, u"冬"_s, u"1"_s, u"夏"_s }
                            << QStringList{ u"冬.html"_s, u"夏.html"_s }
                            << QStringList{ u"冬.html"_s, u"春.html"_s } << true << false << 1;
    QTest::newRow("delete") << u"delete"_s << QString() << QStringList{ u"1"_s, u"夏"_s }
                            << QStringList{ u"夏.html"_s } << QStringList{ u"春.html"_s } << true
                            << false << 1;
}

// Each operation's bytes of the index and files after it; the new file's bytes are the source's,
// the others' their own. It reads the index once and writes it (whole, beside it, then renamed
// over it) once; a replace leaves it alone.
void TestArticleStore::operations()
{
    QFETCH(QString, operation);
    QFETCH(QString, title);
    QFETCH(QStringList, index);
    QFETCH(QStringList, articles);
    QFETCH(QStringList, told);
    QFETCH(bool, newDraft);
    QFETCH(bool, editDraft);
    QFETCH(int, indexWrites);
    WorkDir dir;
    StoreTwo();
    Told listener;
    IndexAccess access;
    QVERIFY(access.Watching());
    const Result<ArticleStored> stored = PrepareAndCommit(operation, title);
    access.Take();
    QVERIFY2(stored, qPrintable(stored ? QString() : stored.Message()));
    QCOMPARE(stored->Warning, QString());

    QCOMPARE(ReadBytes(ArticleIndexFileName()), TextFileBytes(Groups(index)));
    QCOMPARE(access.reads, indexWrites);
    QCOMPARE(access.writes, indexWrites);
    QCOMPARE(access.renames, indexWrites);
    const QMap<QString, QByteArray> files = FilesOf(ArticlesFolderName());
    QCOMPARE(files.keys(), articles);
    const QString stores = operation == u"delete"_s ? QString() : ArticleFileName(title);
    for (auto it = files.begin(); it != files.end(); ++it)
        QCOMPARE(it.value(),
                 it.key() == stores                 ? "new"_ba
                         : it.key() == u"春.html"_s ? "spring"_ba
                                                    : "summer"_ba);
    QCOMPARE(QFileInfo::exists(Source), operation == u"delete"_s);
    QCOMPARE(QDir(dir.Trash() + u"/files"_s).entryList(QDir::Files),
             operation == u"delete"_s ? QStringList{ u"春.html"_s } : QStringList{});
    QCOMPARE(listener.names, told);
    QCOMPARE(bool(LoadDraft({})), newDraft);
    QCOMPARE(bool(LoadDraft({ true, u"春"_s })), editDraft);
    // Nothing is left beside the index, and the list in memory is the file's.
    QCOMPARE(FilesOf(dir.Path()).keys(), QStringList{ ArticleIndexFileName() });
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), index.size() / 2);
}

void TestArticleStore::failuresLeaveAllAsItWas_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("title");
    // What is wrong: a blank line after the index's last group, a taken name, a working folder or
    // an articles folder that takes no new file.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    const QString broken = u"内容.txt 第 9 行应当是文章的序号，却是空行。"_s;
    for (const QString &operation : { u"publish"_s, u"rename"_s, u"delete"_s }) {
        const QString title = operation == u"delete"_s ? QString() : u"秋"_s;
        QTest::addRow("%s, broken index", qPrintable(operation))
                << operation << title << u"broken"_s << broken;
        QTest::addRow("%s, read-only working folder", qPrintable(operation))
                << operation << title << u"folder"_s << u"内容.txt"_s;
    }
    QTest::newRow("publish, taken name")
            << u"publish"_s << u"夏"_s << QString() << u"同名的文件已经存在"_s;
    QTest::newRow("rename, taken name")
            << u"rename"_s << u"夏"_s << QString() << u"同名的文件已经存在"_s;
    QTest::newRow("publish, read-only 文章")
            << u"publish"_s << u"秋"_s << u"articles"_s << u"没有写入权限"_s;
    QTest::newRow("replace, read-only 文章")
            << u"replace"_s << u"春"_s << u"articles"_s << u"原来的文章没有改动"_s;
    QTest::newRow("delete, read-only 文章")
            << u"delete"_s << QString() << u"articles"_s << u"都没有改动"_s;
}

// Whatever refuses the operation, before or after it was prepared: the index keeps its bytes,
// every file stays where it was, nothing is left beside the index, the search hears nothing and
// the drafts stay.
void TestArticleStore::failuresLeaveAllAsItWas()
{
    QFETCH(QString, operation);
    QFETCH(QString, title);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    WorkDir dir;
    StoreTwo();
    if (fault == u"broken"_s)
        WriteBytes(ArticleIndexFileName(), ReadBytes(ArticleIndexFileName()) + "\r\n"_ba);
    const QMap<QString, QByteArray> folder = FilesOf(dir.Path());
    const QMap<QString, QByteArray> articles = FilesOf(ArticlesFolderName());
    std::optional<FaultyDisk> disk;
    if (fault == u"folder"_s || fault == u"articles"_s) {
        disk.emplace(Fault::ReadOnly,
                     fault == u"folder"_s ? dir.Path() : dir.FilePath(ArticlesFolderName()));
        if (const QString why = disk->Make(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    Told listener;
    const Result<ArticleStored> stored = PrepareAndCommit(operation, title);
    QVERIFY(!stored);
    QVERIFY2(stored.Message().contains(message), qPrintable(stored.Message()));
    if (operation == u"delete"_s)
        QVERIFY2(stored.Message().startsWith(u"文章“春”没有删除："_s),
                 qPrintable(stored.Message()));
    disk.reset();
    QCOMPARE(FilesOf(dir.Path()), folder);
    QCOMPARE(FilesOf(ArticlesFolderName()), articles);
    QCOMPARE(ReadBytes(Source), "new"_ba);
    QCOMPARE(QDir(dir.Trash() + u"/files"_s).entryList(QDir::Files), QStringList{});
    QCOMPARE(listener.names, QStringList{});
    QVERIFY(LoadDraft({}));
    QVERIFY(LoadDraft({ true, u"春"_s }));
}

void TestArticleStore::indexChangedWhilePreparedIsKept_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("index");
    QTest::newRow("publish") << u"publish"_s << QStringList{ u"0"_s, u"春"_s,   u"1"_s, u"夏"_s,
                                                             u"2"_s, u"别处"_s, u"2"_s, u"秋"_s };
    QTest::newRow("rename") << u"rename"_s
                            << QStringList{ u"0"_s, u"秋"_s, u"1"_s, u"夏"_s, u"2"_s, u"别处"_s };
    QTest::newRow("delete") << u"delete"_s << QStringList{ u"1"_s, u"夏"_s, u"2"_s, u"别处"_s };
}

// A page prepares its operation when it is asked for and commits it once the document is there:
// what was written to the index in between is kept.
void TestArticleStore::indexChangedWhilePreparedIsKept()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, index);
    WorkDir dir;
    StoreTwo();
    Result<ArticleOperation> prepared =
            Prepare(operation, operation == u"delete"_s ? QString() : u"秋"_s);
    QVERIFY(prepared);
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(Group(0, u"春"_s) + Group(1, u"夏"_s) + Group(2, u"别处"_s)));
    const Result<ArticleStored> stored =
            prepared->Commit(operation == u"delete"_s ? QString() : Source);
    QVERIFY2(stored, qPrintable(stored ? QString() : stored.Message()));
    QCOMPARE(ReadBytes(ArticleIndexFileName()), TextFileBytes(Groups(index)));
    QCOMPARE(FilesOf(dir.Path()).keys(), QStringList{ ArticleIndexFileName() });
}

// Two records that name one file: deleting one leaves the file, and the search, to the other.
void TestArticleStore::sharedFileStaysForTheOther()
{
    WorkDir dir;
    StoreTwo();
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(Group(0, u"春"_s) + Group(1, u"夏"_s) + Group(2, u"春 "_s)));
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QVERIFY(ArticleFileShared(ArticleList.at(2), 2));
    QVERIFY(!ArticleFileShared(ArticleList.at(1), 1));
    Told listener;
    Result<ArticleOperation> prepared = ArticleOperation::Delete(ArticleList.at(2), 2);
    QVERIFY(prepared);
    QVERIFY(prepared->Commit());
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(Group(0, u"春"_s) + Group(1, u"夏"_s)));
    QCOMPARE(ReadBytes(u"文章/春.html"_s), "spring"_ba);
    QCOMPARE(listener.names, QStringList{});
    QVERIFY(LoadDraft({ true, u"春"_s }));
}

void TestArticleStore::renameRelinksOtherArticles_data()
{
    QTest::addColumn<bool>("immovable");
    QTest::newRow("every one rewritten") << false;
    QTest::newRow("one cannot be replaced") << true;
}

// Once the renamed article is stored and indexed, the articles that link to it lead to its new
// name, each told to the search; one that cannot be replaced is named in the warning and keeps its
// bytes, while the rename itself stands.
void TestArticleStore::renameRelinksOtherArticles()
{
    QFETCH(bool, immovable);
    WorkDir dir;
    StoreTwo();
    WriteBytes(u"文章/夏.html"_s, "<p><a href=\"春.html#花\">春</a></p>"_ba);
    // A file of the folder that the index does not name is an article to its links all the same.
    WriteBytes(u"文章/秋.html"_s, "<a href='../文章/%E6%98%A5.html'>春</a>"_ba);
    std::optional<ImmutableFile> locked;
    if (immovable) {
        locked.emplace(u"文章/秋.html"_s);
        if (!locked->Made())
            QSKIP("this file system cannot make a file immutable");
    }
    Told listener;
    const Result<ArticleStored> stored = PrepareAndCommit(u"rename"_s, u"冬"_s);
    locked.reset();
    QVERIFY2(stored, qPrintable(stored ? QString() : stored.Message()));
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(Group(0, u"冬"_s) + Group(1, u"夏"_s)));
    QCOMPARE(ReadBytes(u"文章/冬.html"_s), "new"_ba);
    QCOMPARE(ReadBytes(u"文章/夏.html"_s), "<p><a href=\"冬.html#花\">春</a></p>"_ba);
    QCOMPARE(stored->ArticlesRelinked, immovable ? 1 : 2);
    if (immovable) {
        QCOMPARE(ReadBytes(u"文章/秋.html"_s), "<a href='../文章/%E6%98%A5.html'>春</a>"_ba);
        QVERIFY2(
                stored->Warning.startsWith(
                        u"文章已经存为“冬.html”，但下面这些文件里指向“春.html”的链接没有改成新的标题，需要时请自己改正：\n“秋.html”："_s),
                qPrintable(stored->Warning));
        QCOMPARE(listener.names, (QStringList{ u"冬.html"_s, u"春.html"_s, u"夏.html"_s }));
    } else {
        QCOMPARE(ReadBytes(u"文章/秋.html"_s), "<a href='../文章/%E5%86%AC.html'>春</a>"_ba);
        QCOMPARE(stored->Warning, QString());
        QCOMPARE(listener.names,
                 (QStringList{ u"冬.html"_s, u"春.html"_s, u"夏.html"_s, u"秋.html"_s }));
    }
    QCOMPARE(FilesOf(ArticlesFolderName()).keys(),
             (QStringList{ u"冬.html"_s, u"夏.html"_s, u"秋.html"_s }));
}

QTEST_GUILESS_MAIN(TestArticleStore)
#include "tst_articlestore.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Finding articles by title and text: what a query finds in a small collection and at paragraph
// breaks, how the index follows the article files, an index file that is damaged, links where the
// index belongs, and a cache where no index can be made.
#include <memory>
#include <optional>

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/faultydisk.h"
#include "common/workdir.h"
#include "search/articlesearch.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for every wait on the search's own thread. The waits end as soon as
// their condition holds, so the large value costs time only in a case that is about to fail.
constexpr int Patience = 60000;

// Fills only the fields these tests need and does not look at the disk, so a record can be made
// before its file exists or kept after the file is deleted; several cases rely on both.
ArticleRecord Record(const QString &title)
{
    ArticleRecord record;
    record.Kind = u"文章"_s;
    record.Title = title;
    record.Path = ArticlePathOf(title);
    return record;
}

// Each file carries the same fixed title in its head, so a query for that title would hit every
// article if the head were searched. The body is inserted as raw HTML: characters such as quotes
// must be written as entities by the caller where the markup matters. Calling it again with the
// same title is how the cases edit an article.
void WriteArticle(const QString &title, const QString &body)
{
    WriteBytes(ArticlePathOf(title),
               (u"<!DOCTYPE html><html><head><title>标题不算</title></head><body>"_s + body
                + u"</body></html>"_s)
                       .toUtf8());
}

// FindArticles gives positions in the list it was handed, not titles, so they are looked up in
// that same list. The order is kept as returned, which means a comparison with the expected list
// checks the order of the hits as well as their number.
QStringList TitlesFound(ArticleSearch &search, const QList<ArticleRecord> &records,
                        const QString &query)
{
    QStringList titles;
    for (qsizetype at : search.FindArticles(records, query))
        titles.append(records[at].Title);
    return titles;
}

// A database of the user's own, in the journal mode SQLite starts with: its bytes tell whether
// anything wrote to it or switched its mode.
bool WriteOtherDatabase(const QString &path)
{
    sqlite3 *db = nullptr;
    // Both statements run in one call, and only if the database could be opened.
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
            && sqlite3_exec(db,
                            "CREATE TABLE notes(body TEXT);"
                            "INSERT INTO notes VALUES('mine');",
                            nullptr, nullptr, nullptr)
                    == SQLITE_OK;
    // Closed on failure too: a failed open usually still leaves a handle that has to be released,
    // and closing a null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Waits until the search has taken in what was asked of it last.
bool WaitForUpdate(QSignalSpy &updated)
{
    // The wait looks for a signal that arrives while it runs, not for one already recorded. It
    // must therefore follow the request directly: if the event loop ran in between, the signal
    // could be delivered early and the wait would time out.
    return updated.wait(Patience);
}

} // namespace

class TestArticleSearch : public QObject
{
    Q_OBJECT
private slots:
    // Each case in a working folder and cache of its own.
    void init()
    {
        // Made first, since the articles folder created below and the paths of the articles are
        // relative to the current folder.
        dir = std::make_unique<WorkDir>();
        cache = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->IsValid());
        QVERIFY(cache->isValid());
        // The path of the index follows from this variable, so it has to be set before a case asks
        // for that path or creates a search. Setting it again for each case also undoes a case
        // that points it elsewhere.
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
        QVERIFY(QDir().mkpath(ArticlesFolderName()));
    }

    void cleanup()
    {
        // The searches and faulty disks are local to the test functions and gone by now, even
        // after a failed check, so no index is still open in the cache when it is removed.
        dir.reset();
        cache.reset();
    }

    // The expected titles stand in the order of the records in the test below, and an article that
    // matches by both title and text is listed once.
    void findsTitlesAndTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");

        QTest::newRow("title only") << u"游记"_s << QStringList{ u"游记"_s };
        QTest::newRow("text only") << u"西湖"_s << QStringList{ u"游记"_s, u"杂记"_s };
        QTest::newRow("title and text")
                << u"春"_s << QStringList{ u"春天"_s, u"Notes"_s, u"杂记"_s };
        QTest::newRow("one character") << u"湖"_s << QStringList{ u"游记"_s, u"杂记"_s };
        QTest::newRow("two characters split by markup")
                << u"春天"_s << QStringList{ u"春天"_s, u"Notes"_s };
        // Only 游记 has the three characters in a row; 杂记 has 西湖 without the 去 before it.
        QTest::newRow("three characters") << u"去西湖"_s << QStringList{ u"游记"_s };
        // Case and width are both folded: HELLO meets "Hello" in one article and the full-width
        // ＨＥＬＬＯ in the other. The next row does the same with a full-width query.
        QTest::newRow("Latin in another case")
                << u"HELLO"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        QTest::newRow("Latin full width")
                << u"ｈｅｌｌｏ"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        QTest::newRow("Latin title in another case") << u"notes"_s << QStringList{ u"Notes"_s };
        // A match may lie inside a word: "Lo" is found at the end of "Hello".
        QTest::newRow("two Latin letters") << u"Lo"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        // The file holds the quotes as entities, so they have to be decoded before the text is
        // indexed, and the quotes in the query must count as text rather than as query syntax.
        QTest::newRow("a quote") << u"\"引号\""_s << QStringList{ u"杂记"_s };
        QTest::newRow("a lone quote") << u"\""_s << QStringList{ u"杂记"_s };
        QTest::newRow("a percent sign") << u"50%"_s << QStringList{ u"Notes"_s };
        QTest::newRow("a Latin word") << u"noon"_s << QStringList{ u"游记"_s };
        // The text has "noon", whose pairs are "no", "oo" and "on". The query "non" consists of
        // "no" and "on", both present, yet the three letters never stand in a row, so matching
        // pairs alone would be wrong.
        QTest::newRow("each pair there, not one after another") << u"non"_s << QStringList{};
        QTest::newRow("no match") << u"秋天"_s << QStringList{};
        QTest::newRow("not in the head's title") << u"标题不算"_s << QStringList{};
        QTest::newRow("not in the markup") << u"body"_s << QStringList{};
        // 杂记 has 西湖 at the end of one paragraph and 春雨 at the start of the next; run together they
        // would contain 湖春.
        QTest::newRow("not across paragraphs") << u"湖春"_s << QStringList{};
        QTest::newRow("empty query")
                << QString() << QStringList{ u"春天"_s, u"游记"_s, u"Notes"_s, u"杂记"_s };
    }

    void findsTitlesAndTexts()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);

        WriteArticle(u"春天"_s, u"<p>今年的春<b>天</b>来得早。</p>"_s);
        WriteArticle(u"游记"_s, u"<p>我们去西湖。noon</p>"_s);
        WriteArticle(u"Notes"_s, u"<p>Hello, 春天! 50% off</p>"_s);
        WriteArticle(u"杂记"_s, u"<p>西湖</p><p>春雨 &quot;引号&quot; ＨＥＬＬＯ</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s), Record(u"游记"_s),
                                               Record(u"Notes"_s), Record(u"杂记"_s) };

        ArticleSearch search(QDir::currentPath());
        // Runs the event loop until the search's thread has reported. Without this wait the query
        // could be answered from the titles alone.
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, query), titles);
    }

    void searchesTitlesUntilReady()
    {
        // Title and text share no character, so a hit for 春 can come only from the title and one
        // for 西湖 only from the text.
        WriteArticle(u"春天"_s, u"<p>西湖</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        ArticleSearch search(QDir::currentPath());
        // Not ready before its thread has reported to this one: titles alone are searched, at once.
        QVERIFY(!search.TextSearchReady());
        QCOMPARE(TitlesFound(search, records, u"春"_s), QStringList{ u"春天"_s });
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{});
        // The event loop runs here for the first time since the search was made, which lets the
        // thread's report come in.
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{ u"春天"_s });
    }

    void followsTheArticleFiles()
    {
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        QList<ArticleRecord> records = { Record(u"春天"_s) };
        ArticleSearch search(QDir::currentPath());
        QSignalSpy updated(&search, &ArticleSearch::IndexUpdated);
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);

        // Published.
        WriteArticle(u"游记"_s, u"<p>西湖</p>"_s);
        // The index and the list of records are separate: an update tells the search about the
        // file, but only articles in the list passed to it can be found.
        records.append(Record(u"游记"_s));
        updated.clear();
        search.UpdateArticle(ArticleFileName(u"游记"_s));
        QVERIFY(WaitForUpdate(updated));
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{ u"游记"_s });

        // Edited: the old text is no longer found, the new one is.
        WriteArticle(u"游记"_s, u"<p>黄山</p>"_s);
        updated.clear();
        search.UpdateArticle(ArticleFileName(u"游记"_s));
        QVERIFY(WaitForUpdate(updated));
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{});
        QCOMPARE(TitlesFound(search, records, u"黄山"_s), QStringList{ u"游记"_s });

        // Deleted.
        QVERIFY(QFile::remove(ArticlePathOf(u"游记"_s)));
        updated.clear();
        // The same call serves for a deletion: the file is gone when the search comes to look at
        // it. The record stays in the list, so the empty result below shows that its text left the
        // index.
        search.UpdateArticle(ArticleFileName(u"游记"_s));
        QVERIFY(WaitForUpdate(updated));
        QCOMPARE(TitlesFound(search, records, u"黄山"_s), QStringList{});

        // Changed outside: another text of another size, found after a refresh.
        WriteArticle(u"春天"_s, u"<p>秋风起了</p>"_s);
        updated.clear();
        // No file is named here, so the search has to notice by itself which one changed. The text
        // grows from two characters to four, so the difference does not hang on the file's time.
        search.Refresh();
        QVERIFY(WaitForUpdate(updated));
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{});
        QCOMPARE(TitlesFound(search, records, u"秋风"_s), QStringList{ u"春天"_s });
    }

    void catchesUpWithChangesWhileClosed()
    {
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s), Record(u"游记"_s) };
        {
            // The inner scope closes this search before the files change, so the next one can
            // learn of the changes only by comparing the files with the index it opens.
            ArticleSearch search(QDir::currentPath());
            QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        }
        // Same size, another time: read again all the same.
        WriteArticle(u"春天"_s, u"<p>叶落</p>"_s);
        QFile file(ArticlePathOf(u"春天"_s));
        // Opened without truncating, so the new text stays; the time can be set only on an open
        // file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds ahead, so the time differs from the indexed one even if both writes fall
        // within the file system's time resolution.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        WriteArticle(u"游记"_s, u"<p>西湖</p>"_s);

        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{});
        QCOMPARE(TitlesFound(search, records, u"叶落"_s), QStringList{ u"春天"_s });
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{ u"游记"_s });
    }

    void keepsTheIndexOutsideTheWorkingFolder()
    {
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        QCOMPARE(QFileInfo(index).path(), QDir(cache->path()).filePath(u"zivode"_s));
        QVERIFY(QFileInfo(index).isFile());
        // Nothing of it in the working folder.
        QStringList made;
        // Hidden and system files are listed too, and the search is still open, so side files that
        // exist only while a database is in use would show up as well.
        QDirIterator files(dir->Path(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            made.append(QDir(dir->Path()).relativeFilePath(files.next()));
        QCOMPARE(made, QStringList{ u"文章/春天.html"_s });
    }

    // A query made of the end of one paragraph and the start of the next is not found, even
    // where the characters at the break repeat; within a paragraph it is.
    void findsNothingAcrossAParagraphBreak_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        // The first paragraph ends in 用户组 and the next begins with 组管理. Laid over each other at
        // the shared 组 they read 用户组管理, although the text has 组 twice there, so a search that
        // pieces short runs together could be misled.
        const QString repeating = u"<p>系统管理用户组</p><p>组管理与权限</p>"_s;
        QTest::newRow("repeating characters at a break") << repeating << u"用户组管理"_s << false;
        QTest::newRow("the end of the first paragraph") << repeating << u"用户组"_s << true;
        QTest::newRow("the start of the next") << repeating << u"组管理与"_s << true;
        QTest::newRow("within a paragraph")
                << u"<p>系统管理用户组管理与权限</p>"_s << u"用户组管理"_s << true;
        QTest::newRow("repeating characters at a line break")
                << u"<p>系统管理用户组<br>组管理与权限</p>"_s << u"用户组管理"_s << false;
        // Joined, the items read 甲乙乙乙丙. Both 甲乙乙 and 乙乙丙 occur in that, but the query with only
        // two 乙 does not, with or without the break.
        QTest::newRow("one character three times at a break")
                << u"<ul><li>甲乙乙</li><li>乙丙</li></ul>"_s << u"甲乙乙丙"_s << false;
        QTest::newRow("an empty paragraph between")
                << u"<p>管理用户组</p><p> </p><p>组管理</p>"_s << u"用户组管理"_s << false;
        QTest::newRow("Latin letters repeating at a break")
                << u"<p>abab</p><div>bcd</div>"_s << u"abcd"_s << false;
        // The pieces at the break must not hide the real match later in the second paragraph.
        QTest::newRow("across a break and within a paragraph")
                << u"<p>管理用户组</p><p>组管理，用户组管理</p>"_s << u"用户组管理"_s << true;
        // A line feed in the query does not stand for a paragraph break.
        QTest::newRow("a query holding the break") << repeating << u"用户组\n组管理"_s << false;
    }

    void findsNothingAcrossAParagraphBreak()
    {
        QFETCH(QString, body);
        QFETCH(QString, query);
        QFETCH(bool, found);
        WriteArticle(u"文"_s, body);
        const QList<ArticleRecord> records = { Record(u"文"_s) };
        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, query),
                 found ? QStringList{ u"文"_s } : QStringList{});
    }

    // An index of the format before, which found across paragraph breaks, is made again silently
    // when opened: its own record of the files (here pointing at no text) is not trusted.
    void remakesAnIndexOfAnEarlierFormat()
    {
        WriteArticle(u"文"_s, u"<p>管理用户组</p><p>组管理与</p>"_s);
        const QList<ArticleRecord> records = { Record(u"文"_s) };
        {
            // Makes a complete index and closes it, so that the statements below can change it
            // from a connection of their own.
            ArticleSearch search(QDir::currentPath());
            QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        }
        sqlite3 *db = nullptr;
        const QByteArray index =
                QFile::encodeName(ArticleSearch::IndexFilePath(QDir::currentPath()));
        QCOMPARE(sqlite3_open(index.constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "UPDATE meta SET value = 2 WHERE key = 'format';"
                              "UPDATE files SET document = 999",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Closed before the next search opens the same file, so no second connection is in its
        // way.
        sqlite3_close(db);

        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"组管理与"_s), QStringList{ u"文"_s });
        QCOMPARE(TitlesFound(search, records, u"用户组管理"_s), QStringList{});
    }

    // A link where the index or a side file of it belongs is taken away and a file of the index's
    // own made in its place: what it pointed at is left as it was, and the texts are found.
    void neverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("suffix"); // of the index's path, where the link lies
        QTest::addColumn<QString>("target"); // what it points at: nothing, a database or a text
        QTest::newRow("dangling link at the index") << QString() << u"nothing"_s;
        QTest::newRow("link at the index to another database") << QString() << u"database"_s;
        QTest::newRow("link at the index to a text") << QString() << u"text"_s;
        QTest::newRow("dangling link at the write-ahead log") << u"-wal"_s << u"nothing"_s;
        QTest::newRow("link at the write-ahead log to a text") << u"-wal"_s << u"text"_s;
        QTest::newRow("link at the shared memory to a text") << u"-shm"_s << u"text"_s;
    }

    void neverWritesThroughALink()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, target);
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        // No search has run yet in this cache, so the folder has to be made before a link can be
        // placed in it.
        QVERIFY(QDir().mkpath(QFileInfo(index).path()));
        const QString elsewhere = QDir(cache->path()).filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        const QString pointed = elsewhere + u"/mine.sqlite"_s;
        if (target == u"database"_s)
            QVERIFY(WriteOtherDatabase(pointed));
        else if (target == u"text"_s)
            WriteBytes(pointed, "the user's own words\n");
        // Taken before the link exists, to compare with the bytes after the search has closed.
        const QByteArray before = ReadBytes(pointed);
        const QString link = index + suffix;
        // Linking works even if the target does not exist, which gives the dangling cases.
        QVERIFY(QFile::link(pointed, link));

        {
            ArticleSearch search(QDir::currentPath());
            QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
            QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
            QVERIFY(search.TextSearchFailure().isEmpty());
            QVERIFY(!QFileInfo(link).isSymLink());
            QVERIFY(QFileInfo(index).isFile());
        }
        // Checked outside the scope above, so writes made while the index is being closed count
        // too.
        QCOMPARE(ReadBytes(pointed), before);
        // Opening a database through a dangling link would create the target, so a file that was
        // missing must still be missing.
        QCOMPARE(QFileInfo::exists(pointed), target != u"nothing"_s);
        // SQLite puts its side files next to the database, so anything beside the target would
        // show that it had been opened in place.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 target == u"nothing"_s ? QStringList() : QStringList{ u"mine.sqlite"_s });
    }

    // A cache moved elsewhere by a link is the user's choice: the index is kept there.
    void keepsTheIndexInACacheMovedByALink()
    {
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        const QString moved = QDir(cache->path()).filePath(u"moved"_s);
        QVERIFY(QDir().mkpath(moved));
        const QString linked = QDir(cache->path()).filePath(u"linked"_s);
        QVERIFY(QFile::link(moved, linked));
        // Replaces the folder set for each case, and must come before the path of the index is
        // asked for.
        qputenv("XDG_CACHE_HOME", linked.toUtf8());
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());

        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
        // Looked up through the real folder rather than the link. Only that folder was made above;
        // the one inside it that holds the index is left to the search.
        QVERIFY(QFileInfo(moved + u"/zivode/"_s + QFileInfo(index).fileName()).isFile());
    }

    // A cache where no index can be made: the search says why, keeps finding titles, and finds
    // texts again once a refresh can make the index.
    void saysWhyNoIndexCanBeMade_data()
    {
        // The settings differ in what exists beforehand. For "read-only folder" and "full" the
        // index's folder is there; for "read-only above" it is missing and cannot be made, yet the
        // reason is the same as for a folder that cannot be written; for "file" a plain file
        // occupies its path.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only cache folder") << u"read-only folder"_s << u"缓存文件夹不能写入"_s;
        QTest::newRow("read-only cache above it")
                << u"read-only above"_s << u"缓存文件夹不能写入"_s;
        QTest::newRow("a file where the folder belongs") << u"file"_s << u"缓存文件夹无法建立"_s;
        QTest::newRow("full disk") << u"full"_s << u"磁盘已满"_s;
    }

    void saysWhyNoIndexCanBeMade()
    {
        QFETCH(QString, setting);
        QFETCH(QString, reason);
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        const QString folder = QFileInfo(ArticleSearch::IndexFilePath(QDir::currentPath())).path();
        // Optional so that the fault can be lifted in the middle of the test; the "file" setting
        // leaves it empty.
        std::optional<FaultyDisk> disk;
        if (setting == u"file"_s) {
            WriteBytes(folder, "no folder");
        } else {
            if (setting != u"read-only above"_s)
                QVERIFY(QDir().mkpath(folder));
            // Only "read-only folder" puts the fault on the index's own folder; the other two put
            // it on the whole cache.
            disk.emplace(setting == u"full"_s ? Fault::Full : Fault::ReadOnly,
                         setting == u"read-only folder"_s ? folder : cache->path());
            // The fault cannot be set up on every machine. A reason returned here skips the case
            // instead of failing it.
            if (const QString why = disk->Make(); !why.isEmpty())
                QSKIP(qPrintable(why));
        }

        ArticleSearch search(QDir::currentPath());
        // Connected after the search was made, but before the event loop runs, which is when the
        // report from its thread is delivered.
        QSignalSpy failed(&search, &ArticleSearch::TextSearchFailed);
        QVERIFY(failed.wait(Patience));
        QCOMPARE(failed.at(0).at(0).toString(), reason);
        QCOMPARE(search.TextSearchFailure(), reason);
        QVERIFY(!search.TextSearchReady());
        // 春 is in the title and 花开 only in the text, so these two lines tell title search from
        // text search.
        QCOMPARE(TitlesFound(search, records, u"春"_s), QStringList{ u"春天"_s });
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{});

        // Mended: the next refresh makes the index.
        if (disk)
            disk.reset();
        else
            QVERIFY(QFile::remove(folder));
        // The same object recovers; it need not be made again. The earlier failure text must be
        // cleared as well once the index is ready.
        search.Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QVERIFY(search.TextSearchFailure().isEmpty());
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
    }

    void rebuildsADamagedIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage")
                << QByteArray("\x01\x02 not an index at all \xFF\xFE").repeated(500);
        // SQLite opens an empty file as a new database without tables, so no error on opening
        // gives this case away.
        QTest::newRow("empty file") << QByteArray();
        // The length is given so that the closing zero byte of SQLite's file signature is
        // included. The signature is right and the rest, up to 4096 bytes in all, is not, so a
        // look at the first bytes would not reveal the damage.
        QTest::newRow("another database")
                << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xAB');
    }

    void rebuildsADamagedIndex()
    {
        QFETCH(QByteArray, bytes);
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        QVERIFY(QDir().mkpath(QFileInfo(index).path()));
        WriteBytes(index, bytes);

        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
    }

    // Damage under an open index: the search that meets it finds titles alone, and the index is
    // made again.
    void rebuildsAnIndexDamagedWhileOpen()
    {
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        ArticleSearch search(QDir::currentPath());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        // Pages written lately may lie in the write-ahead log instead of the main file; damaging
        // only one of the two could leave the text readable.
        for (const QString &file : { index, index + u"-wal"_s }) {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // SQLite's database header takes 100 bytes and that of its write-ahead log 32. They
            // are kept, so the files still look like its own.
            const qint64 keep = file == index ? 100 : 32; // the headers
            QVERIFY(damaged.seek(keep));
            // Overwrites in place and keeps the size, so the connection that is already open reads
            // the damaged bytes.
            QVERIFY(damaged.write(QByteArray(damaged.size() - keep, '\xA5')) >= 0);
        }

        // Created once the index is ready, so the first change it records is the loss of
        // readiness.
        QSignalSpy readiness(&search, &ArticleSearch::TextSearchReadyChanged);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{});
        // Checked without running the event loop: the signal is sent while the query is still
        // being answered, not at some later time.
        QCOMPARE(readiness.size(), 1);
        QCOMPARE(readiness.at(0).at(0).toBool(), false);
        QVERIFY(!search.TextSearchReady());
        // Neither a refresh nor an update is asked for: the failed query alone sets off the
        // rebuild.
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
    }

private:
    // Held by pointer so that each case can have new folders in place of the last one's.
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<QTemporaryDir> cache;
};

// No window is needed, but an application object is, since the waits depend on an event loop.
QTEST_GUILESS_MAIN(TestArticleSearch)
#include "tst_articlesearch.moc"

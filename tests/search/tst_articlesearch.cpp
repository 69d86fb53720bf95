// SPDX-License-Identifier: GPL-3.0-or-later
// Finding articles by title and text: what a query finds in a small collection, how the index
// follows the article files, and an index file that is damaged.
#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/workdir.h"
#include "search/articlesearch.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Milliseconds, the unit of both the QTRY macros and QSignalSpy::wait. Each wait ends as soon as
// its condition holds, so the full minute is spent only by a case that fails.
constexpr int Patience = 60000;

// File and record meet through the title alone: the path comes from the same ArticlePathOf that
// WriteArticle uses. The file need not exist yet.
ArticleRecord Record(const QString &title)
{
    ArticleRecord record;
    record.Kind = u"文章"_s;
    record.Title = title;
    record.Path = ArticlePathOf(title);
    return record;
}

// The body goes in unescaped, so a case can pass tags and entities such as &quot;. Every article
// gets the same head title, which no query may find.
void WriteArticle(const QString &title, const QString &body)
{
    WriteBytes(ArticlePathOf(title),
               (u"<!DOCTYPE html><html><head><title>标题不算</title></head><body>"_s + body
                + u"</body></html>"_s)
                       .toUtf8());
}

// FindArticles answers with positions in the given records. They are turned into titles in the
// order they come, so comparing with an expected list checks the order as well.
QStringList TitlesFound(ArticleSearch &search, const QList<ArticleRecord> &records,
                        const QString &query)
{
    QStringList titles;
    for (qsizetype at : search.FindArticles(records, query))
        titles.append(records[at].Title);
    return titles;
}

// Waits until the search has taken in what was asked of it last.
bool WaitForUpdate(QSignalSpy &updated)
{
    // Counts only a signal that arrives during this call. Call it straight after the request, with
    // no event loop run in between, or the signal may already have passed.
    return updated.wait(Patience);
}

} // namespace

// Runs a real ArticleSearch over article files on disk. A case writes its files, creates the
// search, waits for TextSearchReady and compares the titles found; until then only titles are
// searched, so skipping the wait would lose the text matches. Readiness and updates reach the test
// through its event loop, which runs only inside the waits.
class TestArticleSearch : public QObject
{
    Q_OBJECT
private slots:
    // Each case in a working folder and cache of its own.
    void init()
    {
        dir = std::make_unique<WorkDir>();
        cache = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->IsValid());
        QVERIFY(cache->isValid());
        // Must be set before a search is made, since the index is kept below this folder. With a
        // new cache for each case, no index is carried into the next.
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
        QVERIFY(QDir().mkpath(ArticlesFolderName()));
    }

    // Runs after each data row too, also when the row failed. The searches are locals of the
    // cases, so they are gone before their folders are.
    void cleanup()
    {
        dir.reset();
        cache.reset();
    }

    // The rows query the four articles written in findsTitlesAndTexts. Expected titles stand in
    // the order of its records: 春天, 游记, Notes, 杂记.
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
        QTest::newRow("three characters") << u"去西湖"_s << QStringList{ u"游记"_s };
        QTest::newRow("Latin in another case")
                << u"HELLO"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        // Width and case are both levelled: the full-width query finds "Hello" in Notes and the
        // full-width capitals in 杂记.
        QTest::newRow("Latin full width")
                << u"ｈｅｌｌｏ"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        QTest::newRow("Latin title in another case") << u"notes"_s << QStringList{ u"Notes"_s };
        QTest::newRow("two Latin letters") << u"Lo"_s << QStringList{ u"Notes"_s, u"杂记"_s };
        // 杂记 has these quotes as &quot; in its file, so they match only once the entity is
        // decoded.
        QTest::newRow("a quote") << u"\"引号\""_s << QStringList{ u"杂记"_s };
        QTest::newRow("a lone quote") << u"\""_s << QStringList{ u"杂记"_s };
        QTest::newRow("a percent sign") << u"50%"_s << QStringList{ u"Notes"_s };
        QTest::newRow("a Latin word") << u"noon"_s << QStringList{ u"游记"_s };
        // "non" splits into "no" and "on". Both occur in the "noon" of 游记, yet "non" itself does
        // not, so matching pairs alone must not count as a find.
        QTest::newRow("each pair there, not one after another") << u"non"_s << QStringList{};
        QTest::newRow("no match") << u"秋天"_s << QStringList{};
        QTest::newRow("not in the head's title") << u"标题不算"_s << QStringList{};
        QTest::newRow("not in the markup") << u"body"_s << QStringList{};
        // In 杂记 one paragraph ends in 湖 and the next begins with 春. Dropping the tags without a
        // break would join them into 湖春.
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
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, query), titles);
    }

    void searchesTitlesUntilReady()
    {
        WriteArticle(u"春天"_s, u"<p>西湖</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        ArticleSearch search(QDir::currentPath());
        // Not ready before its thread has reported to this one: titles alone are searched, at once.
        QVERIFY(!search.TextSearchReady());
        QCOMPARE(TitlesFound(search, records, u"春"_s), QStringList{ u"春天"_s });
        // 西湖 stands in the text but in no title, so an empty result shows that the text is not
        // searched yet.
        QCOMPARE(TitlesFound(search, records, u"西湖"_s), QStringList{});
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
        records.append(Record(u"游记"_s));
        updated.clear();
        // The same call serves a published, an edited and a deleted article. It takes the file
        // name, not the path.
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
        search.UpdateArticle(ArticleFileName(u"游记"_s));
        QVERIFY(WaitForUpdate(updated));
        // The record of 游记 is still in the list, so the empty result comes from its text having
        // left the index.
        QCOMPARE(TitlesFound(search, records, u"黄山"_s), QStringList{});

        // Changed outside: another text of another size, found after a refresh.
        WriteArticle(u"春天"_s, u"<p>秋风起了</p>"_s);
        updated.clear();
        // Names no file, so the search has to notice the change itself. The text grew from 6 to 12
        // bytes in UTF-8, which tells the versions apart even if their file times are equal.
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
            // The block ends this search, so the changes below happen while none is running. The
            // next one starts from the index left here.
            ArticleSearch search(QDir::currentPath());
            QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        }
        // Same size, another time: read again all the same.
        WriteArticle(u"春天"_s, u"<p>叶落</p>"_s);
        QFile file(ArticlePathOf(u"春天"_s));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // 花开 and 叶落 both take 6 bytes, so only the time can give the change away. Five seconds
        // ahead keeps it distinct even where file times are coarse.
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
        // Hidden and system files are included, and the search is still open, so side files of an
        // open index would show up as well.
        QDirIterator files(dir->Path(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            made.append(QDir(dir->Path()).relativeFilePath(files.next()));
        QCOMPARE(made, QStringList{ u"文章/春天.html"_s });
    }

    void rebuildsADamagedIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage")
                << QByteArray("\x01\x02 not an index at all \xFF\xFE").repeated(500);
        QTest::newRow("empty file") << QByteArray();
        // The length 16 is given because the signature ends in a zero byte, at which a plain C
        // string would stop. With 4080 bytes of filler the file is 4096 bytes long and looks like
        // SQLite only at its start.
        QTest::newRow("another database")
                << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xAB');
    }

    void rebuildsADamagedIndex()
    {
        QFETCH(QByteArray, bytes);
        WriteArticle(u"春天"_s, u"<p>花开</p>"_s);
        const QList<ArticleRecord> records = { Record(u"春天"_s) };
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        // The cache is new and no search has run, so the index's folder has to be made here. The
        // damaged file must be in place before the search opens it.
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
        // SQLite may read a page from the database or from its write-ahead log, so both are
        // overwritten. The sizes stay the same, as exactly the bytes after the kept header are
        // replaced.
        for (const QString &file : { index, index + u"-wal"_s }) {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            const qint64 keep = file == index ? 100 : 32; // the headers
            QVERIFY(damaged.seek(keep));
            QVERIFY(damaged.write(QByteArray(damaged.size() - keep, '\xA5')) >= 0);
        }

        // Made after the first readiness, so it records only what the damage brings about.
        QSignalSpy readiness(&search, &ArticleSearch::TextSearchReadyChanged);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{});
        // No event loop has run since the query, so the signal was sent from within FindArticles
        // itself.
        QCOMPARE(readiness.size(), 1);
        QCOMPARE(readiness.at(0).at(0).toBool(), false);
        QVERIFY(!search.TextSearchReady());
        QTRY_VERIFY_WITH_TIMEOUT(search.TextSearchReady(), Patience);
        QCOMPARE(TitlesFound(search, records, u"花开"_s), QStringList{ u"春天"_s });
    }

private:
    // Held by pointer so that init can give each case new folders; one test object serves them
    // all.
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<QTemporaryDir> cache;
};

// No window is needed, but the application object is: the waits run its event loop.
QTEST_GUILESS_MAIN(TestArticleSearch)
#include "tst_articlesearch.moc"

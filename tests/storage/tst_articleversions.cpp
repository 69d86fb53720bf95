// SPDX-License-Identifier: GPL-3.0-or-later
// The versions the article store keeps, as they land on disk: the old bytes of every edit, rename
// and delete; a version restored; a delete or a rename undone to the index's very bytes; a deleted
// article back after the trash was emptied; and the bounds by age and by size.
#include <QDir>
#include <QtTest>

#include "common/workdir.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/articleversions.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

const QString Source = u"下载/myPage.html"_s;

QStringList Group(int number, const QString &title)
{
    return IndexGroup(QString::number(number), title, ArticlePathOf(title));
}

// Three stored articles, "春", "夏" and "秋", each with its file.
void StoreThree()
{
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    QVERIFY(QDir().mkpath(u"下载"_s));
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(Group(0, u"春"_s) + Group(1, u"夏"_s) + Group(2, u"秋"_s)));
    WriteBytes(u"文章/春.html"_s, "spring"_ba);
    WriteBytes(u"文章/夏.html"_s, "summer"_ba);
    WriteBytes(u"文章/秋.html"_s, "autumn"_ba);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
}

QString MessageOf(const Result<ArticleStored> &stored)
{
    return stored ? stored->Warning : stored.Message();
}

// Prepares and commits, failing the test with the store's message.
#define COMMIT(operation, source) \
  do { \
    Result<ArticleOperation> prepared = (operation); \
    QVERIFY2(prepared, qPrintable(prepared ? QString() : prepared.Message())); \
    const Result<ArticleStored> stored = prepared->Commit(source); \
    QVERIFY2(stored && stored->Warning.isEmpty(), qPrintable(MessageOf(stored))); \
    QVERIFY(LoadArticleList()); \
  } while (false)

void Replace(const QString &title, const QByteArray &bytes)
{
    WriteBytes(Source, bytes);
    const auto at = std::find_if(ArticleList.cbegin(), ArticleList.cend(),
                                 [&](const ArticleRecord &r) { return r.Title == title; });
    QVERIFY(at != ArticleList.cend());
    COMMIT(ArticleOperation::Replace(*at), Source);
}

QList<ArticleVersion> Versions()
{
    Result<QList<ArticleVersion>> versions = LoadVersions();
    if (!versions)
        qWarning("%s", qPrintable(versions.Message()));
    return versions ? *versions : QList<ArticleVersion>();
}

QByteArrayList BytesOf(const QList<ArticleVersion> &versions)
{
    QByteArrayList bytes;
    for (const ArticleVersion &v : versions)
        bytes.append(ReadBytes(VersionFilePath(v)));
    return bytes;
}

QStringList Reasons(const QList<ArticleVersion> &versions)
{
    QStringList reasons;
    for (const ArticleVersion &v : versions)
        reasons.append(v.Reason);
    return reasons;
}

QStringList Files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestArticleVersions : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SetVersionClock({}); }
    void editTwiceThenRestoreTheFirst();
    void undoTakesBack_data();
    void undoTakesBack();
    void undoEndsWithTheNextChange();
    void deletedComesBackAfterTheTrashIsEmptied();
    void pruningByAge();
    void pruningBySizeKeepsTheNewestOfEachArticle();
    void damagedVersionIndexRefusesTheChange();
};

// Each edit keeps the page it replaced; a version restored is the file again, and the page it
// replaced is one more version.
void TestArticleVersions::editTwiceThenRestoreTheFirst()
{
    WorkDir dir;
    StoreThree();
    Replace(u"春"_s, "spring 2"_ba);
    Replace(u"春"_s, "spring 3"_ba);
    QList<ArticleVersion> history = HistoryOf(Versions(), u"春"_s);
    QCOMPARE(BytesOf(history), (QByteArrayList{ "spring 2"_ba, "spring"_ba }));
    QCOMPARE(Reasons(history), (QStringList{ u"修改"_s, u"修改"_s }));
    QCOMPARE(history.at(1).Title, u"春"_s);
    QCOMPARE(history.at(1).Size, 6);
    QVERIFY(history.at(0).Time >= history.at(1).Time);
    QVERIFY(HistoryOf(Versions(), u"夏"_s).isEmpty());

    COMMIT(ArticleOperation::RestoreVersion(ArticleList.at(0), history.at(1)), QString());
    QCOMPARE(ReadBytes(u"文章/春.html"_s), "spring"_ba);
    history = HistoryOf(Versions(), u"春"_s);
    QCOMPARE(BytesOf(history), (QByteArrayList{ "spring 3"_ba, "spring 2"_ba, "spring"_ba }));
    QCOMPARE(history.at(0).Reason, u"恢复"_s);
    // The restore's copy is gone: the folder holds the versions and their index alone.
    QCOMPARE(Files(VersionsFolderName()).size(), 4);
    QCOMPARE(Files(ArticlesFolderName()),
             (QStringList{ u"夏.html"_s, u"春.html"_s, u"秋.html"_s }));
}

void TestArticleVersions::undoTakesBack_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("rename") << u"rename"_s;
    QTest::newRow("delete") << u"delete"_s;
}

// The file, its record at its place with the index's bytes as before, and the search's entry come
// back; the rename's new page is kept as a version in its turn.
void TestArticleVersions::undoTakesBack()
{
    QFETCH(QString, operation);
    WorkDir dir;
    StoreThree();
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    QStringList told;
    SetArticleFileListener([&told](const QString &name) { told.append(name); });
    const auto listener = qScopeGuard([] { SetArticleFileListener({}); });
    if (operation == u"rename"_s) {
        WriteBytes(Source, "summer renamed"_ba);
        COMMIT(ArticleOperation::Rename(ArticleList.at(1), 1, u"冬"_s), Source);
        QCOMPARE(UndoableChange(), u"文章“夏”已经改名为“冬”。"_s);
    } else {
        COMMIT(ArticleOperation::Delete(ArticleList.at(1), 1), QString());
        QCOMPARE(UndoableChange(), u"文章“夏”已经删除。"_s);
    }
    QVERIFY(ReadBytes(ArticleIndexFileName()) != index);
    told.clear();

    COMMIT(ArticleOperation::Undo(), QString());
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ArticleList.size(), 3);
    QCOMPARE(ArticleList.at(1).Title, u"夏"_s);
    QCOMPARE(ReadBytes(u"文章/夏.html"_s), "summer"_ba);
    QCOMPARE(Files(ArticlesFolderName()),
             (QStringList{ u"夏.html"_s, u"春.html"_s, u"秋.html"_s }));
    QVERIFY(told.contains(u"夏.html"_s));
    QCOMPARE(UndoableChange(), QString());
    QVERIFY(!ArticleOperation::Undo());
    if (operation == u"rename"_s) {
        QCOMPARE(told, (QStringList{ u"夏.html"_s, u"冬.html"_s }));
        // Nothing written is lost: the renamed page is a version of "冬".
        QCOMPARE(BytesOf(HistoryOf(Versions(), u"冬"_s)).value(0), "summer renamed"_ba);
    } else {
        QCOMPARE(told, QStringList{ u"夏.html"_s });
    }
    QCOMPARE(BytesOf(HistoryOf(Versions(), u"夏"_s)).constLast(), "summer"_ba);
}

// Any other change ends what the undo can take back; a change that failed ends nothing.
void TestArticleVersions::undoEndsWithTheNextChange()
{
    WorkDir dir;
    StoreThree();
    COMMIT(ArticleOperation::Delete(ArticleList.at(0), 0), QString());
    WriteBytes(Source, "new"_ba);
    // Refused before anything is stored: a title that is taken.
    Result<ArticleOperation> taken = ArticleOperation::Rename(ArticleList.at(0), 0, u"秋"_s);
    QVERIFY(taken);
    QVERIFY(!taken->Commit(Source));
    QCOMPARE(UndoableChange(), u"文章“春”已经删除。"_s);
    // The page it kept first is taken back with it.
    QVERIFY(HistoryOf(Versions(), u"夏"_s).isEmpty());
    QCOMPARE(Files(VersionsFolderName()).size(), 2);
    Replace(u"夏"_s, "summer 2"_ba);
    QCOMPARE(UndoableChange(), QString());
    const Result<ArticleOperation> undo = ArticleOperation::Undo();
    QCOMPARE(FailedAs(undo), FailureKind::Refused);
}

// The deleted page comes back from its version, last in the index, with the trash emptied.
void TestArticleVersions::deletedComesBackAfterTheTrashIsEmptied()
{
    WorkDir dir;
    StoreThree();
    COMMIT(ArticleOperation::Delete(ArticleList.at(0), 0), QString());
    COMMIT(ArticleOperation::Delete(ArticleList.at(0), 0), QString());
    QVERIFY(QDir(dir.Trash()).removeRecursively());
    const QList<ArticleVersion> deleted = DeletedArticles(Versions());
    QCOMPARE(deleted.size(), 2);
    QCOMPARE(deleted.at(0).Title, u"夏"_s);
    QCOMPARE(deleted.at(1).Title, u"春"_s);

    COMMIT(ArticleOperation::RestoreDeleted(deleted.at(1)), QString());
    QCOMPARE(ReadBytes(u"文章/春.html"_s), "spring"_ba);
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(Group(2, u"秋"_s) + Group(1, u"春"_s)));
    // Once more is refused while the article is there, and nothing changes.
    const Result<ArticleOperation> again = ArticleOperation::RestoreDeleted(deleted.at(1));
    QCOMPARE(FailedAs(again), FailureKind::Refused);
    QVERIFY(again.Message().contains(u"已经存在"_s));
    QCOMPARE(Files(ArticlesFolderName()), (QStringList{ u"春.html"_s, u"秋.html"_s }));
}

// Every version of the last 30 days stays; before them, the newest of each article's month.
void TestArticleVersions::pruningByAge()
{
    WorkDir dir;
    StoreThree();
    QDateTime now;
    SetVersionClock([&now] { return now; });
    const QStringList days{ u"2026-03-02"_s, u"2026-03-20"_s, u"2026-04-10"_s, u"2026-05-20"_s,
                            u"2026-06-01"_s };
    for (const QString &day : days) {
        now = QDateTime::fromString(day + u"T12:00:00Z"_s, Qt::ISODate);
        Replace(u"春"_s, day.toLatin1());
    }
    // An older month of another article keeps its one version.
    now = QDateTime::fromString(u"2026-03-05T12:00:00Z"_s, Qt::ISODate);
    Replace(u"夏"_s, "summer 2"_ba);
    now = QDateTime::fromString(u"2026-06-15T12:00:00Z"_s, Qt::ISODate);
    Replace(u"春"_s, "2026-06-15"_ba);

    // Each version holds the page before it. Kept: the one of 03-20 for March (the page that 03-02
    // wrote; the one of 03-02, the first page, went), 04-10 for April, every one since 05-16.
    QCOMPARE(BytesOf(HistoryOf(Versions(), u"春"_s)),
             (QByteArrayList{ "2026-06-01"_ba, "2026-05-20"_ba, "2026-04-10"_ba, "2026-03-20"_ba,
                              "2026-03-02"_ba }));
    QCOMPARE(BytesOf(HistoryOf(Versions(), u"夏"_s)), QByteArrayList{ "summer"_ba });
    // The pruned page's file is gone with its lines.
    QCOMPARE(Files(VersionsFolderName()).size(), 7);
}

// Past the limit the oldest go, but never the newest version of an article that exists.
void TestArticleVersions::pruningBySizeKeepsTheNewestOfEachArticle()
{
    WorkDir dir;
    StoreThree();
    const qint64 floor = VersionsLimit();
    const QByteArray big(floor / 2 + 1024, 'x');
    Replace(u"夏"_s, "summer 2"_ba);
    Replace(u"春"_s, big);
    Replace(u"春"_s, "big kept"_ba);
    Replace(u"春"_s, big + "y");
    // The articles themselves are small: the floor is the limit.
    Replace(u"春"_s, "small"_ba);
    const QList<ArticleVersion> versions = Versions();
    QVERIFY(VersionsSize(versions) <= VersionsLimit());
    QCOMPARE(BytesOf(HistoryOf(versions, u"春"_s)).value(0), big + "y");
    QCOMPARE(BytesOf(HistoryOf(versions, u"夏"_s)), QByteArrayList{ "summer"_ba });
    QVERIFY(!BytesOf(versions).contains(big));
}

// A version index that does not read refuses the change: the article and the index stay.
void TestArticleVersions::damagedVersionIndexRefusesTheChange()
{
    WorkDir dir;
    StoreThree();
    QVERIFY(QDir().mkpath(VersionsFolderName()));
    const QByteArray damaged = TextFileBytes(
            { u"../文章/夏.html"_s, u"2026-01-01T00:00:00Z"_s, u"修改"_s, u"夏"_s, u"夏"_s });
    WriteBytes(VersionIndexPath(), damaged);
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    WriteBytes(Source, "new"_ba);
    Result<ArticleOperation> prepared = ArticleOperation::Delete(ArticleList.at(0), 0);
    QVERIFY(prepared);
    const Result<ArticleStored> stored = prepared->Commit();
    QCOMPARE(FailedAs(stored), FailureKind::Damaged);
    QVERIFY2(stored.Message().contains(u"版本/版本.txt”第 1 行"_s), qPrintable(stored.Message()));
    QCOMPARE(ReadBytes(VersionIndexPath()), damaged);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(u"文章/春.html"_s), "spring"_ba);
    QCOMPARE(Files(VersionsFolderName()), QStringList{ u"版本.txt"_s });
}

QTEST_GUILESS_MAIN(TestArticleVersions)
#include "tst_articleversions.moc"

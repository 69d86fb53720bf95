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

qsizetype PositionOf(const QString &title)
{
    for (qsizetype k = 0; k < ArticleList.size(); ++k) {
        if (ArticleList.at(k).Title == title)
            return k;
    }
    return -1;
}

// Carries out one step as the pages would, written "publish 春 bytes", "edit 春 bytes", "rename
// 春 冬 bytes", "delete 春", "undo" or "restore 春" (the newest deleted one of that title).
void Do(const QString &step)
{
    const QStringList words = step.split(u' ');
    const QString what = words.at(0);
    const qsizetype at = words.size() > 1 ? PositionOf(words.at(1)) : -1;
    if (what == u"publish"_s) {
        WriteBytes(Source, words.at(2).toUtf8());
        COMMIT(ArticleOperation::Publish(words.at(1)), Source);
    } else if (what == u"edit"_s) {
        Replace(words.at(1), words.at(2).toUtf8());
    } else if (what == u"rename"_s) {
        QVERIFY(at >= 0);
        WriteBytes(Source, words.at(3).toUtf8());
        COMMIT(ArticleOperation::Rename(ArticleList.at(at), at, words.at(2)), Source);
    } else if (what == u"delete"_s) {
        QVERIFY(at >= 0);
        COMMIT(ArticleOperation::Delete(ArticleList.at(at), at), QString());
    } else if (what == u"undo"_s) {
        COMMIT(ArticleOperation::Undo(), QString());
    } else {
        QCOMPARE(what, u"restore"_s);
        const QList<ArticleVersion> deleted = DeletedArticles(Versions());
        const auto version = std::find_if(deleted.cbegin(), deleted.cend(),
                                          [&](const auto &v) { return v.Title == words.at(1); });
        QVERIFY(version != deleted.cend());
        COMMIT(ArticleOperation::RestoreDeleted(*version), QString());
    }
}

QStringList TitlesOf(const QList<ArticleVersion> &versions)
{
    QStringList titles;
    for (const ArticleVersion &v : versions)
        titles.append(v.Title);
    return titles;
}

QByteArray TrashInfo(const QString &path)
{
    return "[Trash Info]\nPath="_ba + QUrl::toPercentEncoding(path, "/")
            + "\nDeletionDate=2026-01-01T00:00:00\n"_ba;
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
    void limitFollowsTheArticles();
    void damagedVersionIndexRefusesTheChange();
    void ownHistoryAndWhatIsDeletedNow_data();
    void ownHistoryAndWhatIsDeletedNow();
    void broughtBackLeavesTheTrash_data();
    void broughtBackLeavesTheTrash();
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
        // Nothing written is lost: the renamed page is a version of the article, back as "夏";
        // "冬" is no article's title now.
        QCOMPARE(BytesOf(HistoryOf(Versions(), u"夏"_s)),
                 (QByteArrayList{ "summer renamed"_ba, "summer"_ba }));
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

// The limit is the articles' own size, past the floor, as the store changes them.
void TestArticleVersions::limitFollowsTheArticles()
{
    WorkDir dir;
    StoreThree();
    const qint64 floor = VersionsLimit();
    const QByteArray big(floor + 1000, 'x');
    Do(u"publish 冬 small"_s);
    Replace(u"冬"_s, big);
    QCOMPARE(VersionsLimit(), big.size() + 18);
    Replace(u"冬"_s, big + big);
    QCOMPARE(VersionsLimit(), 2 * big.size() + 18);
    Do(u"rename 冬 雪 "_s + QString::fromLatin1(big));
    QCOMPARE(VersionsLimit(), big.size() + 18);
    Do(u"delete 雪"_s);
    QCOMPARE(VersionsLimit(), floor);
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

void TestArticleVersions::ownHistoryAndWhatIsDeletedNow_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArrayList>("history");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QByteArrayList>("deletedPages");
    // "春" holds "spring" at first; the history asked for is that of "春" at the end.
    QTest::newRow("undone") << QStringList{ u"edit 春 spring2"_s, u"delete 春"_s, u"undo"_s }
                            << QByteArrayList{ "spring2"_ba, "spring"_ba } << QStringList()
                            << QByteArrayList();
    QTest::newRow("restored") << QStringList{ u"delete 春"_s, u"delete 夏"_s, u"restore 春"_s }
                              << QByteArrayList{ "spring"_ba } << QStringList{ u"夏"_s }
                              << QByteArrayList{ "summer"_ba };
    QTest::newRow("restored, deleted again")
            << QStringList{ u"delete 春"_s, u"restore 春"_s, u"edit 春 spring2"_s,
                            u"delete 秋"_s, u"delete 春"_s,  u"publish 春 new"_s }
            << QByteArrayList() << QStringList{ u"春"_s, u"秋"_s }
            << QByteArrayList{ "spring2"_ba, "autumn"_ba };
    // The deleted one stays listed: its words are in no article. The new one's history is its own.
    QTest::newRow("published anew") << QStringList{ u"edit 春 spring2"_s, u"delete 春"_s,
                                                    u"publish 春 new"_s, u"edit 春 new2"_s }
                                    << QByteArrayList{ "new"_ba } << QStringList{ u"春"_s }
                                    << QByteArrayList{ "spring2"_ba };
    QTest::newRow("renamed away, published anew")
            << QStringList{ u"edit 春 spring2"_s, u"rename 春 冬 spring3"_s, u"publish 春 new"_s,
                            u"edit 春 new2"_s }
            << QByteArrayList{ "new"_ba } << QStringList() << QByteArrayList();
    QTest::newRow("renamed and back")
            << QStringList{ u"rename 春 冬 spring2"_s, u"rename 冬 春 spring3"_s }
            << QByteArrayList{ "spring2"_ba, "spring"_ba } << QStringList() << QByteArrayList();
}

// An article's history holds its own pages only, followed through its renames and its deletes
// that were taken back; the deleted ones are those deleted now, each once, newest first.
void TestArticleVersions::ownHistoryAndWhatIsDeletedNow()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArrayList, history);
    QFETCH(QStringList, deleted);
    QFETCH(QByteArrayList, deletedPages);
    WorkDir dir;
    StoreThree();
    for (const QString &step : std::as_const(steps)) {
        Do(step);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(step));
    }
    QCOMPARE(BytesOf(HistoryOf(Versions(), u"春"_s)), history);
    const QList<ArticleVersion> listed = DeletedArticles(Versions());
    QCOMPARE(TitlesOf(listed), deleted);
    QCOMPARE(BytesOf(listed), deletedPages);
    if (steps.contains(u"rename 春 冬 spring3"_s) && !steps.contains(u"rename 冬 春 spring3"_s))
        QCOMPARE(BytesOf(HistoryOf(Versions(), u"冬"_s)),
                 (QByteArrayList{ "spring2"_ba, "spring"_ba }));
}

void TestArticleVersions::broughtBackLeavesTheTrash_data()
{
    QTest::addColumn<bool>("undo");
    QTest::newRow("undo") << true;
    QTest::newRow("restore") << false;
}

// A deleted article brought back takes its copy out of the trash, its information file too; the
// trash's other files stay, though one is of another folder with the same name and bytes and one
// of this very path with other bytes.
void TestArticleVersions::broughtBackLeavesTheTrash()
{
    QFETCH(bool, undo);
    WorkDir dir;
    StoreThree();
    const QString article = QDir::current().absoluteFilePath(u"文章/夏.html"_s);
    QVERIFY(QDir().mkpath(dir.Trash() + u"/files"_s));
    QVERIFY(QDir().mkpath(dir.Trash() + u"/info"_s));
    const QMap<QString, QByteArray> others{
        { u"files/夏.html"_s, "summer"_ba },
        { u"info/夏.html.trashinfo"_s, TrashInfo(dir.FilePath(u"别处/文章/夏.html"_s)) },
        { u"files/夏.2.html"_s, "older summer"_ba },
        { u"info/夏.2.html.trashinfo"_s, TrashInfo(article) },
    };
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        WriteBytes(dir.Trash() + u'/' + it.key(), it.value());
    Do(u"delete 夏"_s);
    QCOMPARE(Files(dir.Trash() + u"/files"_s).size(), 3);

    Do(undo ? u"undo"_s : u"restore 夏"_s);
    QCOMPARE(ReadBytes(article), "summer"_ba);
    QCOMPARE(Files(dir.Trash() + u"/files"_s), (QStringList{ u"夏.2.html"_s, u"夏.html"_s }));
    QCOMPARE(Files(dir.Trash() + u"/info"_s),
             (QStringList{ u"夏.2.html.trashinfo"_s, u"夏.html.trashinfo"_s }));
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        QCOMPARE(ReadBytes(dir.Trash() + u'/' + it.key()), it.value());
    QVERIFY(DeletedArticles(Versions()).isEmpty());
}

QTEST_GUILESS_MAIN(TestArticleVersions)
#include "tst_articleversions.moc"

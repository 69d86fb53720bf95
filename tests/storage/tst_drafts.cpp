// SPDX-License-Identifier: GPL-3.0-or-later
// The drafts in the user's state folder: where they lie, whose they are, and what a damaged or
// foreign file there counts for.
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "common/workdir.h"
#include "storage/drafts.h"

using namespace Qt::StringLiterals;

class TestDrafts : public QObject
{
    Q_OBJECT
private slots:
    void savedAndLoaded();
    void stateFolderFollowsTheEnvironment_data();
    void stateFolderFollowsTheEnvironment();
    void eachFolderAndArticleHasItsOwn();
    void damagedOrForeignFileIsNoDraft_data();
    void damagedOrForeignFileIsNoDraft();
};

void TestDrafts::savedAndLoaded()
{
    WorkDir dir;
    const DraftKey key{ true, u"春"_s };
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    QVERIFY(SaveDraft(key, { u"春天"_s, u"<head></head><body>正文\n</body>"_s, saved }));
    const std::optional<Draft> draft = LoadDraft(key);
    QVERIFY(draft);
    QCOMPARE(draft->Title, u"春天"_s);
    QCOMPARE(draft->Body, u"<head></head><body>正文\n</body>"_s);
    QCOMPARE(draft->Saved, saved);
    const QFileInfo file(DraftFilePath(key));
    QCOMPARE(file.absolutePath(), dir.StateFolder());
    // The user's own text: readable by the user alone, no temporary file left beside it.
    QVERIFY(!(file.permissions()
              & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    QCOMPARE(QDir(dir.StateFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{ file.fileName() });
    RemoveDraft(key);
    QVERIFY(!LoadDraft(key));
    QVERIFY(!QFileInfo::exists(file.filePath()));
}

void TestDrafts::stateFolderFollowsTheEnvironment_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << u"/elsewhere/state"_s << u"/elsewhere/state/zivode"_s;
    // An empty or relative XDG_STATE_HOME counts as unset.
    QTest::newRow("empty") << QString() << u"HOME/.local/state/zivode"_s;
    QTest::newRow("relative") << u"state"_s << u"HOME/.local/state/zivode"_s;
}

void TestDrafts::stateFolderFollowsTheEnvironment()
{
    QFETCH(QString, state);
    QFETCH(QString, expected);
    WorkDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    expected.replace(u"HOME"_s, dir.FilePath(u"home"_s));
    QCOMPARE(DraftFolder(), expected);
}

void TestDrafts::eachFolderAndArticleHasItsOwn()
{
    WorkDir dir;
    QVERIFY(SaveDraft({}, { u"新"_s, u"a"_s, {} }));
    QVERIFY(SaveDraft({ true, u"春"_s }, { u"春"_s, u"b"_s, {} }));
    QCOMPARE(LoadDraft({})->Body, u"a"_s);
    QCOMPARE(LoadDraft({ true, u"春"_s })->Body, u"b"_s);
    QVERIFY(!LoadDraft({ true, u"夏"_s }));
    QVERIFY(!LoadDraft({ true, QString() }));
    // Another working folder of the same user sees none of them.
    QVERIFY(QDir().mkdir(u"other"_s));
    QVERIFY(QDir::setCurrent(dir.FilePath(u"other"_s)));
    QVERIFY(!LoadDraft({}));
    QVERIFY(!LoadDraft({ true, u"春"_s }));
    QVERIFY(DraftFilePath({}) != QString());
    QVERIFY(QDir::setCurrent(dir.Path()));
    QCOMPARE(LoadDraft({})->Body, u"a"_s);
}

void TestDrafts::damagedOrForeignFileIsNoDraft_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut off") << "{\"folder\":"_ba;
    QTest::newRow("not an object") << "[1,2]"_ba;
    QTest::newRow("other folder")
            << R"({"folder":"/elsewhere","editing":false,"article":"","title":"x","body":"y"})"_ba;
}

void TestDrafts::damagedOrForeignFileIsNoDraft()
{
    QFETCH(QByteArray, bytes);
    WorkDir dir;
    QVERIFY(QDir().mkpath(dir.StateFolder()));
    WriteBytes(DraftFilePath({}), bytes);
    QVERIFY(!LoadDraft({}));
    // Left where it is for the user to look at, and replaced by the next draft.
    QCOMPARE(ReadBytes(DraftFilePath({})), bytes);
    QVERIFY(SaveDraft({}, { u"t"_s, u"b"_s, {} }));
    QCOMPARE(LoadDraft({})->Title, u"t"_s);
}

QTEST_GUILESS_MAIN(TestDrafts)
#include "tst_drafts.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a downloaded page into place: never over another file, never to a name the system would
// cut.
#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "common/workdir.h"
#include "platform/files.h"

using namespace Qt::StringLiterals;

// Each test works in its own WorkDir with relative names, which resolve against the current
// directory.
class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void move_data();
    void move();
    void moveAcrossFileSystems();
};

void TestFiles::move_data()
{
    // An empty reason marks a row where the move must succeed; otherwise it is the exact message
    // expected.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QString>("reason");
    QTest::newRow("free name") << u"文章/春天.html"_s << false << true << QString();
    QTest::newRow("taken name") << u"文章/春天.html"_s << true << true << u"同名的文件已经存在"_s;
    QTest::newRow("no source") << u"文章/春天.html"_s << false << false
                               << u"文件或目标文件夹不存在"_s;
    // The literal's length is taken at compile time, so the NUL stays inside the name instead of
    // ending it.
    QTest::newRow("NUL in the name")
            << u"文章/a\0b.html"_s << false << true << u"文件名含有文件系统不接受的字符"_s;
    // 300 characters of three UTF-8 bytes each make 900 bytes, far above the 255 that common Linux
    // file systems allow for a name.
    QTest::newRow("name too long")
            << u"文章/"_s + QString(300, u'长') + u".html"_s << false << true << u"文件名太长"_s;
}

void TestFiles::move()
{
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QFETCH(bool, sourceExists);
    QFETCH(QString, reason);
    WorkDir dir;
    // Made for every row, so in "no source" only the missing file can cause the refusal.
    QVERIFY(QDir().mkdir(u"文章"_s));
    if (sourceExists)
        WriteBytes(u"myPage.html"_s, "new"_ba);
    if (targetExists)
        WriteBytes(target, "old"_ba);

    const Outcome moved = MoveFileNoReplace(u"myPage.html"_s, target);
    QCOMPARE(moved.Ok(), reason.isEmpty());
    QCOMPARE(moved.Ok() ? QString() : moved.Message(), reason);
    if (reason.isEmpty()) {
        QCOMPARE(ReadBytes(target), "new"_ba);
        QVERIFY(!QFile::exists(u"myPage.html"_s));
        return;
    }
    // A refused move leaves the source where it was, with its content.
    if (sourceExists)
        QCOMPARE(ReadBytes(u"myPage.html"_s), "new"_ba);
    // Listing the folder also reveals a file left under a shortened name, which checking the
    // target alone would miss.
    QCOMPARE(QDir(u"文章"_s).entryList(QDir::Files),
             targetExists ? QStringList{ u"春天.html"_s } : QStringList{});
    if (targetExists)
        QCOMPARE(ReadBytes(target), "old"_ba);
}

void TestFiles::moveAcrossFileSystems()
{
    WorkDir dir;
    QTemporaryDir other(u"/dev/shm/zivode-XXXXXX"_s);
    // A plain rename cannot cross file systems, so the test means something only when the two
    // folders lie on different devices.
    if (!other.isValid()
        || QStorageInfo(other.path()).device() == QStorageInfo(dir.Path()).device())
        QSKIP("No second file system to move from.");
    const QString source = other.filePath(u"myPage.html"_s);
    WriteBytes(source, "across"_ba);
    QVERIFY(MoveFileNoReplace(source, u"a.html"_s).Ok());
    QCOMPARE(ReadBytes(u"a.html"_s), "across"_ba);
    QVERIFY(!QFile::exists(source));
    // The target now exists, so the second move must be refused across file systems too, leaving
    // both files unchanged.
    WriteBytes(source, "again"_ba);
    const Outcome again = MoveFileNoReplace(source, u"a.html"_s);
    QVERIFY(!again);
    QCOMPARE(again.Message(), u"同名的文件已经存在"_s);
    QCOMPARE(ReadBytes(u"a.html"_s), "across"_ba);
    QCOMPARE(ReadBytes(source), "again"_ba);
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"

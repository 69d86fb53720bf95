// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files: the new bytes under the name with the permissions asked for, or the old file as it
// was, and never a temporary file left beside it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

#include "common/faultydisk.h"
#include "common/workdir.h"
#include "platform/wholefile.h"

using namespace Qt::StringLiterals;

namespace {

// Looks at the name itself and does not follow a link, so a link left in place would not pass with
// its target's mode. The mask drops the file type and leaves the permission bits. A failed lstat
// gives 0, which matches none of the modes expected here.
mode_t ModeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The files of the folder, hidden ones and links included.
QStringList EntriesOf(const QString &folder)
{
    // Hidden names count because a temporary file may start with a dot. Sorting by name lets
    // callers compare with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The same as mode 0600.
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// Checks that replacing a file is all or nothing. The tests look at three things after a write:
// the bytes under the name, its mode, and the folder's list of files, which would give away a
// leftover temporary file. WriteWholeFile does the replacement in one call; PreparedWholeFile
// splits it, so that the new bytes wait beside the old file until Commit. The fault tests depend
// on initTestCase having set up the mount namespace.
class TestWholeFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void written_data();
    void written();
    void linkReplacedAsAName();
    void preparedTakesThePlaceOnlyAtCommit();
    void faultyFolderKeepsTheOldFile_data();
    void faultyFolderKeepsTheOldFile();
};

void TestWholeFile::initTestCase()
{
    // Before any thread: the faults are mounts that only this test sees.
    OwnMountNamespace();
}

void TestWholeFile::written_data()
{
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<int>("mode");
    // 0 for no old file; a new file without a mode asked for gets what the umask leaves.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 022 this is 0666 & ~022 = 0644.
    QTest::newRow("new file") << 0 << false << int(0666 & ~mask);
    QTest::newRow("new file, owner-only") << 0 << true << 0600;
    QTest::newRow("old file keeps its mode") << 0640 << false << 0640;
    // The mode asked for wins over the old one: 0666 must not survive on a file meant for its
    // owner alone.
    QTest::newRow("old file open to others made owner-only") << 0666 << true << 0600;
}

void TestWholeFile::written()
{
    QFETCH(int, oldMode);
    QFETCH(bool, ownerOnly);
    QFETCH(int, mode);
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    if (oldMode != 0) {
        WriteBytes(path, "an old content that is longer than the new one"_ba);
        // Set after the file exists, because chmod is not subject to the umask; with a umask of
        // 022 a file created as 0666 would come out as 0644.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
    }
    const QByteArray bytes = "\xEF\xBB\xBF新\r\n"_ba;
    QVERIFY(WriteWholeFile(path, bytes, ownerOnly ? std::optional(OwnerOnly) : std::nullopt));
    QCOMPARE(ReadBytes(path), bytes);
    QCOMPARE(ModeOf(path), mode_t(mode));
    QCOMPARE(EntriesOf(dir.Path()), QStringList{ u"账号.txt"_s });
}

void TestWholeFile::linkReplacedAsAName()
{
    WorkDir dir;
    WriteBytes(dir.FilePath(u"secret.txt"_s), "secret"_ba);
    QVERIFY(QFile::link(dir.FilePath(u"secret.txt"_s), dir.FilePath(u"草稿.json"_s)));
    // The content goes to the name and not through the link; writing through it would overwrite
    // secret.txt.
    QVERIFY(WriteWholeFile(dir.FilePath(u"草稿.json"_s), "{}"_ba, OwnerOnly));
    // The file the link led to is untouched; the name now holds a file of its own.
    QCOMPARE(ReadBytes(dir.FilePath(u"secret.txt"_s)), "secret"_ba);
    const QFileInfo written(dir.FilePath(u"草稿.json"_s));
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(ReadBytes(written.filePath()), "{}"_ba);
    QCOMPARE(ModeOf(written.filePath()), mode_t(0600));
}

void TestWholeFile::preparedTakesThePlaceOnlyAtCommit()
{
    WorkDir dir;
    const QString path = dir.FilePath(u"内容.txt"_s);
    WriteBytes(path, "old"_ba);
    {
        // Never committed: leaving the block destroys it, and the waiting file must go with it
        // while the old bytes stay.
        Result<PreparedWholeFile> dropped = PreparedWholeFile::Prepare(path, "dropped"_ba);
        QVERIFY(dropped);
        QCOMPARE(ReadBytes(path), "old"_ba);
    }
    QCOMPARE(EntriesOf(dir.Path()), QStringList{ u"内容.txt"_s });
    Result<PreparedWholeFile> kept = PreparedWholeFile::Prepare(path, "new"_ba);
    QVERIFY(kept);
    // The old file and the prepared one side by side; the name still leads to the old bytes until
    // Commit.
    QCOMPARE(EntriesOf(dir.Path()).size(), 2);
    QCOMPARE(ReadBytes(path), "old"_ba);
    QVERIFY(kept->Commit());
    QCOMPARE(ReadBytes(path), "new"_ba);
    QCOMPARE(EntriesOf(dir.Path()), QStringList{ u"内容.txt"_s });
}

void TestWholeFile::faultyFolderKeepsTheOldFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << Fault::ReadOnly << QStringList() << u"只读"_s;
    // The full disk's filler is the only other file there.
    QTest::newRow("full disk") << Fault::Full << QStringList{ u"filler"_s } << u"磁盘空间不足"_s;
}

void TestWholeFile::faultyFolderKeepsTheOldFile()
{
    QFETCH(Fault, fault);
    QFETCH(QStringList, others);
    QFETCH(QString, reason);
    WorkDir dir;
    const QString folder = dir.FilePath(u"box"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/内容.txt"_s;
    const QByteArray old = "\xEF\xBB\xBF"
                           "0\r\n文章\r\n春天\r\n/x/文章/春天.html\r\n"_ba;
    // Written before the fault is made, as a read-only folder would refuse it afterwards.
    WriteBytes(path, old);
    FaultyDisk disk(fault, folder);
    // Make returns the reason when the fault cannot be set up here, and the test is then skipped
    // instead of failed.
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));

    const Outcome written = WriteWholeFile(path, QByteArray(64 * 1024, 'x'));
    QCOMPARE(FailedAs(written), FailureKind::Write);
    QVERIFY2(written.Message().startsWith(u"无法写入文件“%1”："_s.arg(path))
                     && written.Message().contains(reason)
                     && written.Message().endsWith(u"文件原有的内容保持不变。"_s),
             qPrintable(written.Message()));
    QCOMPARE(ReadBytes(path), old);
    // EntriesOf sorts by name, so the expected list is sorted too: on the full disk, filler comes
    // before 内容.txt.
    QStringList entries = others << u"内容.txt"_s;
    entries.sort();
    QCOMPARE(EntriesOf(folder), entries);
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"

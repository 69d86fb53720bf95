// SPDX-License-Identifier: GPL-3.0-or-later
// The working folders and the activity log as a start leaves them on disk.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "shell/form1.h"
#include "storage/activitylog.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray AllCreated =
        "文章目录不存在，已经创建。\r\n图片目录不存在，已经创建。\r\n文件目录不存在，已经创建。\r\n"_ba;
const QByteArray AllThere = "文章目录存在。\r\n图片目录存在。\r\n文件目录存在。\r\n"_ba;

bool IsFolder(const QString &name)
{
    return QFileInfo(name).isDir();
}

} // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT
private slots:
    void firstAndSecondStart();
    void startWith_data();
    void startWith();
    void folderNamedLikeTheLogFails();
    void invalidLogIsLeftAndSignInNeverComes();
    void folderThatCannotBeCreatedIsReported();
};

void TestActivityLog::firstAndSecondStart()
{
    WorkDir dir;
    {
        MainWindow window;
        QCOMPARE(ReadBytes(u"日志.txt"_s), Bom + AllCreated);
        QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
        QVERIFY(IsFolder(u"文章"_s) && IsFolder(u"图片"_s) && IsFolder(u"文件"_s));
    }
    MainWindow window;
    QCOMPARE(ReadBytes(u"日志.txt"_s), Bom + AllCreated + AllThere);
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
}

void TestActivityLog::startWith_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("plainFile");
    QTest::addColumn<QByteArray>("logBefore");
    QTest::addColumn<QByteArray>("logAfter");
    QTest::newRow("only 图片 missing")
            << QStringList{ u"文章"_s, u"文件"_s } << QString() << Bom
            << Bom + "文章目录存在。\r\n图片目录不存在，已经创建。\r\n文件目录存在。\r\n"_ba;
    QTest::newRow("plain file named 文章") << QStringList{ u"图片"_s, u"文件"_s } << u"文章"_s
                                           << Bom + "x\r\n"_ba << Bom + "x\r\n"_ba + AllThere;
    QTest::newRow("log without mark, lone LF")
            << QStringList{ u"文章"_s, u"图片"_s, u"文件"_s } << QString() << "一\n二\n"_ba
            << Bom + "一\r\n二\r\n"_ba + AllThere;
}

void TestActivityLog::startWith()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, plainFile);
    QFETCH(QByteArray, logBefore);
    QFETCH(QByteArray, logAfter);
    WorkDir dir;
    for (const QString &folder : folders)
        QVERIFY(QDir().mkdir(folder));
    if (!plainFile.isEmpty())
        WriteBytes(plainFile, "not a folder"_ba);
    WriteBytes(u"日志.txt"_s, logBefore);

    MainWindow window;
    QCOMPARE(ReadBytes(u"日志.txt"_s), logAfter);
    if (!plainFile.isEmpty())
        QCOMPARE(ReadBytes(plainFile), "not a folder"_ba);
    QVERIFY(IsFolder(u"图片"_s) && IsFolder(u"文件"_s));
}

void TestActivityLog::folderNamedLikeTheLogFails()
{
    WorkDir dir;
    QVERIFY(QDir().mkpath(u"日志.txt/kept"_s));
    BoxWatcher boxes;
    MainWindow window;
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(u"日志.txt"_s));
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(IsFolder(u"日志.txt/kept"_s));
    // The start goes on to the sign-in page, with the index made as ever; only the log's own work,
    // the folder checks and the save, is left out.
    QVERIFY(window.WaitForLoginPage());
    QCOMPARE(window->windowTitle(), u"zivode"_s);
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
    QVERIFY(!QFile::exists(u"文章"_s));
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestActivityLog::invalidLogIsLeftAndSignInNeverComes()
{
    WorkDir dir;
    const QByteArray bad = "\xEF\xBB\xBF"
                           "文章目录存在。\r\n\xFF\xFE\r\n"_ba;
    WriteBytes(u"日志.txt"_s, bad);
    BoxWatcher boxes;
    MainWindow window;
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(u"UTF-8"_s));
    QCOMPARE(ReadBytes(u"日志.txt"_s), bad);
    QVERIFY(ActivityLog && ActivityLog->Count() == 0);
    // The sign-in page was never scheduled: no timer waits to open it, so it never comes.
    QCOMPARE(window.PendingActions(), 0);
    QVERIFY(!LoginPage);
}

void TestActivityLog::folderThatCannotBeCreatedIsReported()
{
    WorkDir dir;
    // A link to nowhere: the name is free to the existence test, yet no folder can take it.
    QVERIFY(QFile::link(u"/nonexistent/zivode"_s, u"图片"_s));
    QVERIFY(QDir().mkdir(u"文章"_s));
    BoxWatcher boxes;
    MainWindow window;
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(u"图片"_s));
    // The log keeps what it held: the save after the checks did not run.
    QCOMPARE(ReadBytes(u"日志.txt"_s), Bom);
    QVERIFY(!QFile::exists(u"文件"_s));
    QVERIFY(window.WaitForLoginPage());
}

ZIVODE_TEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"

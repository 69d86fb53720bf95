// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the disk under the stored files: a read-only working directory, a full disk, a folder
// in a file's place. Each is told in the error box, and every stored byte stays as it was.
#include <QDir>
#include <QtTest>

#include "common/faultydisk.h"
#include "common/fixture.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/accountstore.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray AllThere = "文章目录存在。\r\n图片目录存在。\r\n文件目录存在。\r\n"_ba;

// What a working directory holds after some use: two articles, an account, three starts' log.
struct Stored
{
    QByteArray log;
    QByteArray index;
    QByteArray accounts;
};

Stored StoreSome()
{
    for (const QString &folder : { u"文章"_s, u"图片"_s, u"文件"_s })
        QDir().mkdir(folder);
    WriteBytes(u"日志.txt"_s, Bom + AllThere);
    LoadArticleIndex();
    LoadArticleList().OrRaise();
    AppendArticle(u"春天"_s).OrRaise();
    LoadArticleList().OrRaise();
    AppendArticle(u"游记"_s).OrRaise();
    AccountStore().AddAccount(u"zhang"_s, u"pw"_s).OrRaise();
    return { ReadBytes(u"日志.txt"_s), ReadBytes(u"内容.txt"_s), ReadBytes(u"账号.txt"_s) };
}

QStringList FileNames()
{
    return QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void Register(const QString &name, const QString &password)
{
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage && RegisterPage->AccountEdit);
    RegisterPage->AccountEdit->setText(name);
    RegisterPage->PasswordEdit->setText(password);
    QTest::mouseClick(RegisterPage->OkButton, Qt::LeftButton);
}

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT
private slots:
    void useOfAFaultyDiskKeepsEverything_data();
    void useOfAFaultyDiskKeepsEverything();
    void firstStartOnAFaultyDiskMakesNothing_data();
    void firstStartOnAFaultyDiskMakesNothing();
    void startOnAFaultyDiskStillOpensSignIn_data();
    void startOnAFaultyDiskStillOpensSignIn();
    void folderInAFilesPlace_data();
    void folderInAFilesPlace();
};

void TestDiskFaults::useOfAFaultyDiskKeepsEverything_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only working directory") << Fault::ReadOnly << u"只读"_s;
    QTest::newRow("full disk") << Fault::Full << u"磁盘空间不足"_s;
}

void TestDiskFaults::useOfAFaultyDiskKeepsEverything()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    WorkDir dir;
    const Stored stored = StoreSome();
    const QStringList files = FileNames();
    FaultyDisk disk(fault, dir.Path());
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));

    BoxWatcher boxes;
    MainWindow window;
    // The start reads everything, then cannot save its log; the sign-in page still comes.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(window.WaitForLoginPage());
    Register(u"li"_s, u"pw2"_s);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    RunGuarded([] { AppendArticle(u"夏天"_s).OrRaise(); });
    QTRY_COMPARE(boxes.boxes.size(), 3);

    const QStringList names = { u"日志.txt"_s, u"账号.txt"_s, u"内容.txt"_s };
    for (int i = 0; i < 3; ++i) {
        const QString text = boxes.boxes[i].text;
        QVERIFY2(text.contains(names[i]) && text.contains(reason), qPrintable(text));
        QCOMPARE(boxes.boxes[i].icon, QMessageBox::Critical);
    }
    QCOMPARE(ReadBytes(u"日志.txt"_s), stored.log);
    QCOMPARE(ReadBytes(u"内容.txt"_s), stored.index);
    QCOMPARE(ReadBytes(u"账号.txt"_s), stored.accounts);
    // No half-written copy is left behind to take up the space.
    QStringList left = FileNames();
    left.removeOne(u"filler"_s);
    QCOMPARE(left, files);

    // Once the disk takes writes again, the next append stores the article that could not be (the
    // member page never opened, so both have the number 0).
    disk.Lift();
    RunGuarded([] { AppendArticle(u"秋天"_s).OrRaise(); });
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             stored.index + "0\r\n文章\r\n夏天\r\n"_ba + ArticlePathOf(u"夏天"_s).toUtf8()
                     + "\r\n0\r\n文章\r\n秋天\r\n"_ba + ArticlePathOf(u"秋天"_s).toUtf8()
                     + "\r\n"_ba);
}

void TestDiskFaults::firstStartOnAFaultyDiskMakesNothing_data()
{
    useOfAFaultyDiskKeepsEverything_data();
}

void TestDiskFaults::firstStartOnAFaultyDiskMakesNothing()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    WorkDir dir;
    FaultyDisk disk(fault, dir.Path());
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList before = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    BoxWatcher boxes;
    MainWindow window;
    QTRY_COMPARE(boxes.boxes.size(), 1);
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains(u"日志.txt"_s) && text.contains(reason), qPrintable(text));
    // The index could not be made either: the same box names it.
    QVERIFY2(text.contains(u"内容.txt"_s), qPrintable(text));
    QVERIFY(window.WaitForLoginPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestDiskFaults::startOnAFaultyDiskStillOpensSignIn_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only, with the log") << Fault::ReadOnly << true << u"只读"_s;
    QTest::newRow("read-only, without the log") << Fault::ReadOnly << false << u"只读"_s;
    QTest::newRow("full, with the log") << Fault::Full << true << u"磁盘空间不足"_s;
    QTest::newRow("full, without the log") << Fault::Full << false << u"磁盘空间不足"_s;
}

void TestDiskFaults::startOnAFaultyDiskStillOpensSignIn()
{
    QFETCH(Fault, fault);
    QFETCH(bool, withLog);
    QFETCH(QString, reason);
    WorkDir dir;
    const Stored stored = StoreSome();
    if (!withLog)
        QVERIFY(QFile::remove(u"日志.txt"_s));
    const QStringList files = FileNames();
    FaultyDisk disk(fault, dir.Path());
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));

    BoxWatcher boxes;
    MainWindow window;
    // The box tells that the log could not be written, and the sign-in page follows all the same.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains(u"日志.txt"_s) && text.contains(reason), qPrintable(text));
    QVERIFY(window.WaitForLoginPage());
    QCOMPARE(window->windowTitle(), u"zivode"_s);

    // What is stored can be read: the recorded account signs in and both articles are listed.
    TypeText(LoginPage->AccountEdit, u"zhang"_s);
    TypeText(LoginPage->PasswordEdit, u"pw"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    QTRY_VERIFY(MemberPageOpen());
    QStringList captions;
    for (const TPanel *panel : std::as_const(ArticlePanels))
        captions.append(panel->Caption());
    QCOMPARE(captions,
             (QStringList{ ArticlePanelCaption(1, u"春天"_s), ArticlePanelCaption(2, u"游记"_s) }));
    QCOMPARE(boxes.boxes.size(), 1);

    // Nothing stored was changed, and nothing was added.
    QCOMPARE(ReadBytes(u"日志.txt"_s), withLog ? stored.log : QByteArray());
    QCOMPARE(ReadBytes(u"内容.txt"_s), stored.index);
    QCOMPARE(ReadBytes(u"账号.txt"_s), stored.accounts);
    QStringList left = FileNames();
    left.removeOne(u"filler"_s);
    QCOMPARE(left, files);
}

void TestDiskFaults::folderInAFilesPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("index") << u"内容.txt"_s;
    QTest::newRow("accounts") << u"账号.txt"_s;
}

void TestDiskFaults::folderInAFilesPlace()
{
    QFETCH(QString, name);
    WorkDir dir;
    const Stored stored = StoreSome();
    QVERIFY(QFile::remove(name));
    QVERIFY(QDir().mkdir(name));
    WriteBytes(name + u"/kept.txt"_s, "kept"_ba);

    BoxWatcher boxes;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    Register(u"li"_s, u"pw2"_s);
    RunGuarded([] { AppendArticle(u"夏天"_s).OrRaise(); });
    // The index is met at start and at the append; the accounts at the registration.
    const int expected = name == u"内容.txt"_s ? 2 : 1;
    QTRY_COMPARE(boxes.boxes.size(), expected);
    for (const BoxWatcher::Box &box : boxes.boxes)
        QVERIFY2(box.text.contains(name) && box.text.contains(u"文件夹"_s), qPrintable(box.text));
    QCOMPARE(ReadBytes(name + u"/kept.txt"_s), "kept"_ba);
    QCOMPARE(QDir(name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{ u"kept.txt"_s });
    if (name != u"内容.txt"_s)
        QCOMPARE(ReadBytes(u"内容.txt"_s).left(stored.index.size()), stored.index);
    if (name != u"账号.txt"_s)
        QCOMPARE(ReadBytes(u"账号.txt"_s).left(stored.accounts.size()), stored.accounts);
}

ZIVODE_TEST_MAIN(TestDiskFaults)
#include "tst_diskfaults.moc"

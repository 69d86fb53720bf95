// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user meets it: caption, size, font, a failed start, and wheel scrolling.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "common/childtest.h"
#include "common/fixture.h"
#include "pages/loginpage.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "storage/accountstore.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every file of the working folder (HOME, where the engine keeps its own, left out) with its bytes.
QMap<QString, QByteArray> FilesOfTheFolder(const WorkDir &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir.Path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(dir.FilePath(u"home/"_s)))
            files.insert(path, ReadBytes(path));
    }
    return files;
}

// The child's results go to this file; set only for the child.

// Root opens any folder whatever its mode. Run after the fork, this leaves the program that
// follows without any capability, so a folder's mode counts for it as for every other user.
void DropCapabilities()
{
    if (::geteuid() != 0)
        return;
    for (int capability = 0; capability < 64; ++capability)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void showsZivodeFromTheStart();
    void unreadableIndexStillOpensSignIn();
    void wheelScrollsEightPixelsAndStopsAtBothEnds();
    void wheelDoesNothingWhenAllFits();
    void secondCopyInTheSameFolderIsRefused();
    void folderThatCannotBeLockedIsRefused();
    void childInAFolderItCannotRead();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void childOnItsScreen();
};

void TestForm1::showsZivodeFromTheStart()
{
    WorkDir dir;
    MainWindow window(false);
    // What the platform window carries at the moment it becomes visible.
    QStringList titlesWhenShown;
    window->winId();
    QWindow *platformWindow = window->windowHandle();
    QObject::connect(platformWindow, &QWindow::visibleChanged, platformWindow, [&](bool visible) {
        if (visible)
            titlesWhenShown.append(platformWindow->title());
    });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Get()));
    QVERIFY(!titlesWhenShown.isEmpty());
    QCOMPARE(titlesWhenShown.first(), u"zivode"_s);
    QCOMPARE(window->font().family(), u"宋体"_s);
    QCOMPARE(window->font().pointSize(), 12);
    // The design size where the screen has room for it, all of it on the screen, centred.
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    QVERIFY(area.contains(frame));
    QCOMPARE(window->width(), std::min(1200, area.width() - (frame.width() - window->width())));
    QCOMPARE(window->height(), std::min(800, area.height() - (frame.height() - window->height())));
    QVERIFY(std::abs(frame.center().x() - area.center().x()) <= 1);
    QVERIFY(std::abs(frame.center().y() - area.center().y()) <= 1);

    // No page for the first second, then the sign-in page in the window's font.
    QVERIFY(!LoginPage);
    QVERIFY(window.WaitForLoginPage());
    QCOMPARE(LoginPage->TitleLabel->text(), u"登录页面"_s);
    QCOMPARE(LoginPage->TitleLabel->pos(), QPoint(0, 0));
    QCOMPARE(LoginPage->TitleLabel->font().family(), u"宋体"_s);
    QCOMPARE(LoginPage->TitleLabel->font().pointSize(), 12);
}

void TestForm1::unreadableIndexStillOpensSignIn()
{
    WorkDir dir;
    WriteBytes(u"内容.txt"_s, "0\r\n\xC3\x28\r\n"_ba);
    BoxWatcher boxes;
    MainWindow window;
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(u"内容.txt"_s));
    QCOMPARE(window->windowTitle(), u"Form1"_s);
    QVERIFY(window->font().family() != u"宋体"_s);
    QVERIFY(!QFile::exists(u"文章"_s));
    QCOMPARE(ReadBytes(u"日志.txt"_s), Bom);
    QVERIFY(window.WaitForLoginPage());
}

void TestForm1::wheelScrollsEightPixelsAndStopsAtBothEnds()
{
    WorkDir dir;
    MainWindow window;
    // A control that reaches 20 pixels below the client area.
    auto *tall = CreateTitleLabel(u"长"_s);
    tall->setFixedHeight(window->ClientHeight() + 20);
    window->UpdateScrollRange();
    QVERIFY(window->VertScrollBar()->isVisible());
    QCOMPARE(window->ClientWidth(), window->width() - window->VertScrollBar()->width());

    const auto turn = [&](int delta) { TurnWheel(tall, delta); };
    turn(120);
    QCOMPARE(tall->y(), 0);
    QList<int> tops;
    for (int notch = 0; notch < 4; ++notch) {
        turn(-120);
        tops.append(tall->y());
    }
    QCOMPARE(tops, (QList<int>{ -8, -16, -20, -20 }));
    QCOMPARE(window->VertScrollPosition(), 20);
    turn(-60);
    turn(-60);
    QCOMPARE(tall->y(), -20);
    turn(240);
    QCOMPARE(tall->y(), -4);
    turn(120);
    QCOMPARE(tall->y(), 0);
}

void TestForm1::wheelDoesNothingWhenAllFits()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    QLabel *label = LoginPage->TitleLabel;
    TurnWheel(label, -120);
    QCOMPARE(label->y(), 0);
    QVERIFY(!window->VertScrollBar()->isVisible());
    QCOMPARE(window->ClientWidth(), window->width());
}

void TestForm1::secondCopyInTheSameFolderIsRefused()
{
    const QString buildDir = qEnvironmentVariable("ZIVODE_BUILD_DIR");
    if (buildDir.isEmpty() || !QFileInfo(buildDir + u"/zivode"_s).isExecutable())
        QSKIP("zivode is not built.");
    WorkDir dir;
    WriteBytes(u"内容.txt"_s,
               "\xEF\xBB\xBF"
               "0\r\n文章\r\n春天\r\n/x/文章/春天.html\r\n"_ba);
    QVERIFY(AccountStore().AddAccount(u"alice"_s, u"pw"_s));
    // The first copy, a real zivode, has started once its log holds the lines of its start.
    QProcess first;
    // What the first copy says lands in the test's own output, so that an end of it can be read.
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.setWorkingDirectory(dir.Path());
    first.start(buildDir + u"/zivode"_s, {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(u"日志.txt"_s).endsWith("文件目录不存在，已经创建。\r\n"_ba),
                             30000);
    const QMap<QString, QByteArray> before = FilesOfTheFolder(dir);

    BoxWatcher boxes;
    {
        MainWindow second;
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(u"zivode 已经在这个文件夹"_s),
                 qPrintable(boxes.boxes[0].text));
        QVERIFY(second->Refused());
        QTRY_VERIFY(!second->isVisible());
        // Nothing is left to run: no sign-in page will come.
        QTRY_COMPARE(second.PendingActions(), 0);
        QVERIFY(!LoginPage);
    }
    QCOMPARE(FilesOfTheFolder(dir), before);
    QVERIFY2(first.state() == QProcess::Running,
             qPrintable(u"the first copy ended: status %1, code %2"_s.arg(first.exitStatus())
                                .arg(first.exitCode())));

    // However the first copy ends, the folder is free again, and the next start finds everything.
    first.kill();
    QVERIFY(first.waitForFinished());
    MainWindow again;
    QVERIFY(again.WaitForLoginPage());
    QVERIFY(!again->Refused());
    QCOMPARE(ReadBytes(u"日志.txt"_s),
             before.value(dir.FilePath(u"日志.txt"_s))
                     + "文章目录存在。\r\n图片目录存在。\r\n文件目录存在。\r\n"_ba);
    QCOMPARE(ReadBytes(u"内容.txt"_s), before.value(dir.FilePath(u"内容.txt"_s)));
    QVERIFY(AccountStore().MatchAccount(u"alice"_s, u"pw"_s).ValueOrRaise());
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestForm1::folderThatCannotBeLockedIsRefused()
{
    WorkDir dir;
    // A folder its owner may write in and enter but not read (mode 0300), with an article in it.
    const QString folder = dir.FilePath(u"folder"_s);
    QVERIFY(QDir().mkdir(folder));
    const QByteArray index = TextFileBytes(IndexGroup(u"0"_s, u"春天"_s, u"/x/文章/春天.html"_s));
    WriteBytes(folder + u"/内容.txt"_s, index);
    QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));

    // The copy that starts there is a child of this test, so that it can be left without root's
    // reach past the folder's mode.
    ChildTestOptions options;
    options.workingDirectory = folder;
    options.modifier = DropCapabilities;
    options.budget = 120000;
    const ChildRun run = RunChildTest(dir, u"childInAFolderItCannotRead"_s, options);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(run.ended);
    const QJsonObject result = run.result.object();
    if (result.value(u"readable"_s).toBool())
        QSKIP("This run reads the folder whatever its mode (root that keeps its capabilities).");

    // Told why, and nothing started: no sign-in page, not a file written.
    const QString box = result.value(u"box"_s).toString();
    QVERIFY2(box.contains(u"无法锁定工作文件夹“%1”"_s.arg(folder)) && box.contains(u"读取权限"_s)
                     && box.contains(u"没有改动任何文件"_s),
             qPrintable(box));
    QVERIFY(result.value(u"refused"_s).toBool());
    QVERIFY(!result.value(u"signInPage"_s).toBool());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ u"内容.txt"_s });
    QCOMPARE(ReadBytes(folder + u"/内容.txt"_s), index);
}

void TestForm1::childInAFolderItCannotRead()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of folderThatCannotBeLockedIsRefused");
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QJsonObject result{ { u"readable"_s, fd >= 0 } };
    if (fd >= 0) {
        ::close(fd);
    } else {
        BoxWatcher boxes;
        MainWindow window;
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QTRY_VERIFY(!window->isVisible());
        QTRY_COMPARE(window.PendingActions(), 0);
        result.insert(u"box"_s, boxes.boxes[0].text);
        result.insert(u"refused"_s, window->Refused());
        result.insert(u"signInPage"_s, bool(LoginPage));
    }
    QVERIFY(WriteChildResult(QJsonDocument(result)));
}

void TestForm1::fitsTheScreen_data()
{
    // The screen as the window system gives it, in device pixels, its scale, and the window that
    // fits there, frame included, in the window's own pixels.
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("room for the design size")
            << QRect(0, 0, 1920, 1080) << u"1"_s << QSize(1200, 800) << QPoint(358, 138);
    QTest::newRow("scaled twice on 1400×1000")
            << QRect(0, 0, 1400, 1000) << u"2"_s << QSize(698, 498) << QPoint(0, 0);
    QTest::newRow("small screen") << QRect(0, 0, 1024, 600) << u"1"_s << QSize(1020, 596)
                                  << QPoint(0, 0);
    QTest::newRow("narrow, beside another")
            << QRect(1920, 0, 1000, 1200) << u"1"_s << QSize(996, 800) << QPoint(1920, 198);
    QTest::newRow("scaled one and a half")
            << QRect(0, 0, 1920, 1080) << u"1.5"_s << QSize(1200, 718) << QPoint(39, 0);
}

void TestForm1::fitsTheScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QString, scale);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    WorkDir dir;
    // The offscreen platform's screen, as its configuration file describes it.
    const QJsonObject screenObject{
        { u"name"_s, u"Screen"_s },       { u"x"_s, screen.x() },
        { u"y"_s, screen.y() },           { u"width"_s, screen.width() },
        { u"height"_s, screen.height() }, { u"logicalDpi"_s, 96 },
        { u"logicalBaseDpi"_s, 96 },      { u"dpr"_s, 1 }
    };
    const QString config = dir.FilePath(u"screens.json"_s);
    WriteBytes(config,
               QJsonDocument(QJsonObject{ { u"screens"_s, QJsonArray{ screenObject } } }).toJson());
    ChildTestOptions options;
    options.environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
    options.environment.insert(u"QT_SCALE_FACTOR"_s, scale);
    options.environment.remove(u"QT_SCREEN_SCALE_FACTORS"_s);
    options.environment.remove(u"QT_ENABLE_HIGHDPI_SCALING"_s);
    options.budget = WindowBudget;
    const ChildRun run = RunChildTest(dir, u"childOnItsScreen"_s, options);
    QVERIFY(run.ended);
    const QJsonObject result = run.result.object();
    const auto rect = [&result](const QString &name) {
        const QJsonArray r = result.value(name).toArray();
        return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    };
    const QRect area = rect(u"area"_s);
    const QRect frame = rect(u"frame"_s);
    QVERIFY2(area.contains(frame),
             qPrintable(u"%1 beyond %2"_s.arg(result.value(u"frame"_s).toVariant().toString(),
                                              result.value(u"area"_s).toVariant().toString())));
    QCOMPARE(rect(u"window"_s).size(), size);
    QCOMPARE(frame.topLeft(), position);
    // The sign-in page came as on any screen.
    QVERIFY(result.value(u"signInPage"_s).toBool());
}

void TestForm1::childOnItsScreen()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of fitsTheScreen");
    const auto array = [](const QRect &r) {
        return QJsonArray{ r.x(), r.y(), r.width(), r.height() };
    };
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(window.Get()));
    QVERIFY(window.WaitForLoginPage());
    QVERIFY(WriteChildResult(
            QJsonDocument(QJsonObject{ { u"area"_s, array(window->screen()->availableGeometry()) },
                                       { u"frame"_s, array(window->frameGeometry()) },
                                       { u"window"_s, array(window->geometry()) },
                                       { u"signInPage"_s, bool(LoginPage) } })));
}

ZIVODE_TEST_MAIN(TestForm1)
#include "tst_form1.moc"

// The main window as the user meets it: caption, size, font, a failed start, and wheel scrolling.
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "storage/accountstore.h"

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
};

void TestForm1::showsZivodeFromTheStart()
{
    WorkDir dir;
    MainWindow window(false);
    QCOMPARE(window->size(), QSize(1200, 800));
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
    // Centred in the screen's work area, never left of or above it.
    const QRect area = window->screen()->availableGeometry();
    QCOMPARE(window->pos(),
             QPoint(area.x() + std::max(0, (area.width() - 1200) / 2),
                    area.y() + std::max(0, (area.height() - 800) / 2)));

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
    AccountStore().AddAccount(u"alice"_s, u"pw"_s);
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
    QVERIFY(AccountStore().MatchAccount(u"alice"_s, u"pw"_s));
    QCOMPARE(boxes.boxes.size(), 1);
}

ZIVODE_TEST_MAIN(TestForm1)
#include "tst_form1.moc"

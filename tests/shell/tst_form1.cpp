// The main window as the user meets it: caption, size, font, a failed start, and wheel scrolling.
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"

using namespace Qt::StringLiterals;

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void showsZivodeFromTheStart();
    void unreadableIndexStillOpensSignIn();
    void wheelScrollsEightPixelsAndStopsAtBothEnds();
    void wheelDoesNothingWhenAllFits();
};

void TestForm1::showsZivodeFromTheStart()
{
    WorkDir dir;
    MainWindow window(false);
    QCOMPARE(window->size(), QSize(1200, 800));
    // What the platform window carries at the moment it becomes visible.
    QStringList titlesWhenShown;
    window->winId();
    QWindow* platformWindow = window->windowHandle();
    QObject::connect(platformWindow, &QWindow::visibleChanged, platformWindow,
        [&](bool visible) { if (visible) titlesWhenShown.append(platformWindow->title()); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.Get()));
    QVERIFY(!titlesWhenShown.isEmpty());
    QCOMPARE(titlesWhenShown.first(), u"zivode"_s);
    QCOMPARE(window->font().family(), u"宋体"_s);
    QCOMPARE(window->font().pointSize(), 12);
    // Centred in the screen's work area, never left of or above it.
    const QRect area = window->screen()->availableGeometry();
    QCOMPARE(window->pos(), QPoint(area.x() + std::max(0, (area.width() - 1200) / 2),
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
    auto* tall = CreateTitleLabel(u"长"_s);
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
    QLabel* label = LoginPage->TitleLabel;
    TurnWheel(label, -120);
    QCOMPARE(label->y(), 0);
    QVERIFY(!window->VertScrollBar()->isVisible());
    QCOMPARE(window->ClientWidth(), window->width());
}

ZIVODE_TEST_MAIN(TestForm1)
#include "tst_form1.moc"

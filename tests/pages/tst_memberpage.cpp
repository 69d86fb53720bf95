// SPDX-License-Identifier: GPL-3.0-or-later
// The member page on the real window: one panel per article of the index, their captions, colours
// and places, the double-click and "发表" that leave the page, resizing, the wheel and a broken
// index.
#include <algorithm>
#include <numeric>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

// The number is kept as text, just as it is written to the index, so a case can give repeated or
// negative numbers.
struct Article
{
    QString number;
    QString title;
};

// The stored paths lie under /x, where no test keeps its files. The tests expect the opened
// article under the working directory, which shows that the folder in the index is not followed.
QByteArray IndexOf(const QList<Article> &articles)
{
    QStringList lines;
    for (const Article &a : articles)
        lines += IndexGroup(a.number, a.title, u"/x/文章/"_s + a.title + u".html"_s);
    return TextFileBytes(lines);
}

// Articles numbered from 0 in index order, as publishing numbers them.
QByteArray IndexOf(const QStringList &titles)
{
    QList<Article> articles;
    // size() is read before the append takes effect, so the first title gets 0, the second 1 and
    // so on. Captions count from 1 instead.
    for (const QString &title : titles)
        articles.append({ QString::number(articles.size()), title });
    return IndexOf(articles);
}

// Titles count from 1, so 第7篇 stands in the row whose caption says 007. The hover and scroll tests
// use this to work out a row's title from its place.
QStringList ManyTitles(int count)
{
    QStringList titles;
    for (int i = 1; i <= count; ++i)
        titles.append(u"第%1篇"_s.arg(i));
    return titles;
}

// The panels a user sees on the window, top to bottom.
QList<TPanel *> ShownPanels()
{
    QList<TPanel *> panels;
    // findChildren gives no order by place and also returns hidden panels, so the list is filtered
    // and then sorted by the top edge.
    for (TPanel *panel : Form1->findChildren<TPanel *>(Qt::FindDirectChildrenOnly)) {
        if (panel->isVisible())
            panels.append(panel);
    }
    std::sort(panels.begin(), panels.end(), [](TPanel *a, TPanel *b) { return a->y() < b->y(); });
    return panels;
}

// Counts the pixels that satisfy the given test. Callers compare the count with zero or a low
// threshold, because the exact number depends on how the font is drawn.
int PixelsOf(const QImage &image, const std::function<bool(QColor)> &match)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// The limits leave room for slight blending but not for half-blended edges: pure red (255, 0, 0)
// counts, while red mixed evenly with white, about (255, 128, 128), does not.
bool IsRed(QColor c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

// All three channels have to be low, so red text is not taken for black: its red channel is far
// above 80.
bool IsDark(QColor c)
{
    return c.red() < 80 && c.green() < 80 && c.blue() < 80;
}

// A double-click on a control, both clicks on the window at the same place and time.
void DoubleClick(QWidget *control, QPoint at)
{
    // The event goes to the native window and not to the control, so Qt itself finds the widget
    // under the point, as it does for a real mouse. mapTo turns the control's coordinates into the
    // window's.
    QTest::mouseDClick(control->window()->windowHandle(), Qt::LeftButton, {},
                       control->mapTo(control->window(), at));
}

// Where the first row starts when nothing is scrolled: right below the title and the "发表" button.
// Heights are used because, unlike positions, they do not change with scrolling.
int PanelsTop()
{
    return MemberPage->TitleLabel->height() + MemberPage->PublishButton->height();
}

// Scrolls the row at a position counted from 1 into view and gives the panel shown there: the
// panel whose top is that row's top in the scrolled content.
TPanel *ScrollToRow(TForm1 *window, int position)
{
    // Rows are 60 pixels high, so position 3 starts 120 pixels below PanelsTop().
    const int top = PanelsTop() + 60 * (position - 1);
    // Aims to put the row's top in the middle of the client area. For the first rows that would be
    // negative, hence the 0; near the end the scroll bar limits the value itself.
    window->VertScrollBar()->setValue(std::max(0, top - window->ClientHeight() / 2));
    // Looks the row up by the scroll position actually reached, which may differ from the one
    // asked for. A null result means that no visible panel stands at that place.
    for (TPanel *panel : ShownPanels()) {
        if (panel->y() == top - window->VertScrollPosition())
            return panel;
    }
    return nullptr;
}

// Every row that reaches into the client area has a panel of its own, in its place, with its
// caption; what the test cannot see of them is their count.
bool RowsInViewShown(TForm1 *window, const QStringList &titles, QString *fault)
{
    // The fault text is written only when a row fails, and gives the row counted from 1 with the
    // scroll position, for QVERIFY2 to print.
    const int scroll = window->VertScrollPosition();
    QList<TPanel *> panels = ShownPanels();
    for (int row = 0; row < titles.size(); ++row) {
        const int top = PanelsTop() + 60 * row - scroll;
        // Rows that lie wholly outside are skipped. A top of -59 still shows one pixel and is
        // checked; a top of -60 shows none.
        if (top + 60 <= 0 || top >= window->ClientHeight())
            continue;
        const QRect place(0, top, window->ClientWidth(), 60);
        // The whole rectangle has to match, so a panel that is off by one pixel or has kept an old
        // width counts as missing.
        const auto it = std::find_if(panels.begin(), panels.end(),
                                     [&](const TPanel *p) { return p->geometry() == place; });
        // The number is padded to at least three digits and not cut: row 0 gives 001, row 999
        // gives 1000.
        const QString caption =
                u"序号：%1 标题：%2"_s.arg(row + 1, 3, 10, QChar(u'0')).arg(titles[row]);
        // The accessible name is compared as well, since a panel that takes over another row has
        // to change both.
        if (it == panels.end() || (*it)->Caption() != caption
            || QAccessible::queryAccessibleInterface(*it)->text(QAccessible::Name) != caption) {
            *fault = u"row %1 at scroll %2"_s.arg(row + 1).arg(scroll);
            return false;
        }
        // A panel that has answered for one row is taken out and cannot answer for another.
        panels.erase(it);
    }
    return true;
}

// Turns the wheel over a control as the window system would: the event starts at that control and
// goes on to its parents while they ignore it.
void Wheel(QWidget *target, int notches)
{
    const QPoint at(10, 10);
    // One notch is 120 units of angle. A positive count turns the wheel up, towards the start of
    // the list, and a negative one down.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt passes a wheel event on to the parents only if it is marked as coming from the window
    // system; otherwise it stops at its first receiver. sendEvent would clear that mark, which is
    // why notify is called directly.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

} // namespace

class TestMemberPage : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // These globals outlive a page. Without clearing them, an article opened by an earlier
        // case could satisfy or spoil the checks of the next.
        CurrentArticleFile.clear();
        CurrentArticlePath.clear();
        // The pointer rests off every window until a case moves it.
        QCursor::setPos(QPoint(-1000, -1000));
    }

    void noArticles()
    {
        MemberPageOn page(IndexOf(QStringList()));
        QVERIFY(page.Open());
        // The flag is set for an empty index as well. It stays false when the index is damaged, as
        // brokenIndex checks.
        QVERIFY(MemberPageShown);
        QCOMPARE(MemberPage->TitleLabel->text(), u"会员页面"_s);
        QCOMPARE(MemberPage->PublishButton->text(), u"发表"_s);
        QCOMPARE(MemberPage->PublishButton->geometry(),
                 QRect(0, MemberPage->TitleLabel->height(), 75, 25));
        QVERIFY(ShownPanels().isEmpty());

        // Both places are recorded before the resize, which must move neither the label nor the
        // button.
        const QRect label = MemberPage->TitleLabel->geometry();
        const QRect button = MemberPage->PublishButton->geometry();
        page.Window()->resize(700, 500);
        QTRY_COMPARE(page.Window()->width(), 700);
        QCOMPARE(MemberPage->TitleLabel->geometry(), label);
        QCOMPARE(MemberPage->PublishButton->geometry(), button);
        QVERIFY(ShownPanels().isEmpty());
    }

    void oneArticleLooks()
    {
        MemberPageOn page(IndexOf({ u"春天"_s }));
        QVERIFY(page.Open());
        const QList<TPanel *> panels = ShownPanels();
        QCOMPARE(panels.size(), 1);
        TPanel *panel = panels[0];
        QCOMPARE(panel->Caption(), u"序号：001 标题：春天"_s);
        // QRect::bottom() is the last pixel row inside the rectangle, so the panel begins one
        // further down, directly below the button.
        QCOMPARE(panel->geometry(),
                 QRect(0, MemberPage->PublishButton->geometry().bottom() + 1,
                       page.Window()->ClientWidth(), 60));
        // With one row there is nothing to scroll, so no bar narrows the client area.
        QCOMPARE(panel->width(), page.Window()->width());
        QCOMPARE(panel->font(), QFont(u"宋体"_s, 12));

        const QImage image = panel->grab().toImage();
        // Two points the short caption does not reach, near the top right corner and at the bottom
        // centre, show the plain background.
        QCOMPARE(image.pixelColor(image.width() - 20, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 5), QColor(Qt::white));
        QCOMPARE(panel->FontColor(), QColor(Qt::black));
        // A matching FontColor() does not prove that anything was painted, so the drawn text is
        // counted too.
        QVERIFY(PixelsOf(image, IsDark) > 20);
        QCOMPARE(PixelsOf(image, IsRed), 0);
        // The caption starts at the left edge.
        int firstInk = image.width();
        // Goes through the columns from the left and stops after the first one with dark ink. If
        // there is no ink, firstInk keeps the image's width and the check below fails.
        for (int x = 0; x < image.width() && firstInk == image.width(); ++x) {
            for (int y = 10; y < 50; ++y) {
                if (IsDark(image.pixelColor(x, y)))
                    firstInk = x;
            }
        }
        QVERIFY2(firstInk < 10, qPrintable(QString::number(firstInk)));

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(panel);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), u"序号：001 标题：春天"_s);
    }

    void threeArticlesInIndexOrder()
    {
        // The stored numbers are out of order and one is repeated. Rows follow the order of the
        // file and captions count places, while Tag carries the stored number unchanged.
        MemberPageOn page(IndexOf(QList<Article>{
                { u"7"_s, u"春天"_s }, { u"-3"_s, u"游记"_s }, { u"7"_s, u"秋天"_s } }));
        QVERIFY(page.Open());
        const QList<TPanel *> panels = ShownPanels();
        QCOMPARE(panels.size(), 3);
        const QStringList captions{ u"序号：001 标题：春天"_s, u"序号：002 标题：游记"_s,
                                    u"序号：003 标题：秋天"_s };
        const QList<int> tags{ 7, -3, 7 };
        const int top = MemberPage->TitleLabel->height() + MemberPage->PublishButton->height();
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(panels[k]->Caption(), captions[k]);
            QCOMPARE(panels[k]->Tag, tags[k]);
            QCOMPARE(panels[k]->geometry(),
                     QRect(0, top + 60 * k, page.Window()->ClientWidth(), 60));
        }
        // The global list holds these very panels in the same order, so other code can go from a
        // row's position to its panel.
        QCOMPARE(ArticlePanels, panels);
    }

    void captionAndDoubleClick_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("file");

        // One character more than the file name may take from a title: the caption shows all 1001,
        // while the file name keeps the first 1000 and loses the 尾.
        const QString long1001 = QString(1000, u'长') + u"尾"_s;
        QStringList thousand = ManyTitles(999);
        thousand.append(u"游记"_s);

        QTest::newRow("one article")
                << QStringList{ u"春天"_s } << 1 << u"序号：001 标题：春天"_s << u"春天.html"_s;
        QTest::newRow("second of three") << QStringList{ u"a"_s, u"b"_s, u"c"_s } << 2
                                         << u"序号：002 标题：b"_s << u"b.html"_s;
        QTest::newRow("empty title")
                << QStringList{ QString() } << 1 << u"序号：001 标题："_s << u".html"_s;
        // Blanks at the end stay in the caption but are left out of the file name.
        QTest::newRow("trailing blanks")
                << QStringList{ u"abc  "_s } << 1 << u"序号：001 标题：abc  "_s << u"abc.html"_s;
        QTest::newRow("trailing tab and control character")
                << QStringList{ u"abc\t\x01"_s } << 1 << u"序号：001 标题：abc\t\x01"_s
                << u"abc.html"_s;
        // The full-width blank U+3000 is not among the characters trimmed, unlike the space, the
        // tab and the control character above.
        QTest::newRow("trailing full-width blank kept")
                << QStringList{ u"abc\u3000"_s } << 1 << u"序号：001 标题：abc\u3000"_s
                << u"abc\u3000.html"_s;
        QTest::newRow("leading blanks")
                << QStringList{ u"  abc"_s } << 1 << u"序号：001 标题：  abc"_s << u"  abc.html"_s;
        QTest::newRow("title of 1001 characters")
                << QStringList{ long1001 } << 1 << u"序号：001 标题："_s + long1001
                << QString(1000, u'长') + u".html"_s;
        // A title line may look just like a number line; its place within the group decides what
        // it is.
        QTest::newRow("title that is a number")
                << QStringList{ u"12"_s } << 1 << u"序号：001 标题：12"_s << u"12.html"_s;
        // A number of four digits shows that the padding to three is a minimum and does not cut.
        QTest::newRow("thousandth article")
                << thousand << 1000 << u"序号：1000 标题：游记"_s << u"游记.html"_s;
        QTest::newRow("999th article")
                << thousand << 999 << u"序号：999 标题：第999篇"_s << u"第999篇.html"_s;
    }

    void captionAndDoubleClick()
    {
        QFETCH(QStringList, titles);
        QFETCH(int, position);
        QFETCH(QString, caption);
        QFETCH(QString, file);

        // Made before the page opens, so that a message box shown during the opening is noticed as
        // well. The list must still be empty at the end.
        BoxWatcher boxes;
        MemberPageOn page(IndexOf(titles));
        QVERIFY(page.Open());
        // One row for each article: the content reaches down to the last one.
        const int extent = PanelsTop() + 60 * int(titles.size());
        // The range of the scroll bar is the part of the content that does not fit. A single
        // article fits, which gives 0.
        QCOMPARE(page.Window()->VertScrollBar()->maximum(),
                 std::max(0, extent - page.Window()->ClientHeight()));
        TPanel *panel = ScrollToRow(page.Window(), position);
        QVERIFY(panel);
        QCOMPARE(panel->Caption(), caption);
        QCOMPARE(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name), caption);

        DoubleClick(panel, QPoint(20, 30));
        // The file name is set and the page is gone as soon as the double-click returns. The full
        // path follows later, so that check waits.
        QCOMPARE(CurrentArticleFile, file);
        QVERIFY(!MemberPage);
        QTRY_COMPARE(CurrentArticlePath, QDir::currentPath() + u"/文章/"_s + file);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void hoverColoursOnlyThePanelUnderTheMouse()
    {
        MemberPageOn page(IndexOf({ u"春天"_s, u"游记"_s, u"秋天"_s }));
        QVERIFY(page.Open());
        const QList<TPanel *> panels = ShownPanels();
        QCOMPARE(panels.size(), 3);
        // Returns the positions of the red panels. The list with -1 means that a panel's font
        // colour and its painted pixels disagree; it equals none of the expected lists, so the
        // comparison fails.
        const auto redPanels = [&] {
            QList<int> red;
            for (int k = 0; k < 3; ++k) {
                const bool fontRed = panels[k]->FontColor() == QColor(255, 0, 0);
                const bool seenRed = PixelsOf(panels[k]->grab().toImage(), IsRed) > 0;
                if (fontRed != seenRed)
                    return QList<int>{ -1 };
                if (fontRed)
                    red.append(k);
            }
            return red;
        };
        QCOMPARE(redPanels(), QList<int>());

        // Earlier double-clicks leave the test's mouse button down; moving with it down would drag.
        QTest::mouseRelease(page.Window(), Qt::LeftButton, {}, QPoint(1, 1));
        for (int k = 0; k < 3; ++k) {
            QTest::mouseMove(page.Window(), panels[k]->geometry().center());
            QTRY_COMPARE(redPanels(), QList<int>{ k });
        }
        // Leaving the rows for the title must clear the last red panel without any other panel
        // taking over.
        QTest::mouseMove(page.Window(), MemberPage->TitleLabel->geometry().center());
        QTRY_COMPARE(redPanels(), QList<int>());
        QCOMPARE(panels[2]->FontColor(), QColor(0, 0, 0));
    }

    // The pointer rests where "确定" was clicked, on the first panel once the page is there, while
    // the wheel scrolls the rows under it: the panel under the pointer is red, and only that one,
    // showing the row that lies there.
    void hoverUnderAStillPointer_data()
    {
        QTest::addColumn<int>("articles");
        QTest::addColumn<QList<int>>("notches");
        QTest::addColumn<int>("grownBy");
        // One notch scrolls 8 pixels, so 8 notches make 64, just over one row of 60. The pointer
        // then lies on a different row wherever in the first row it stood.
        QTest::newRow("at opening") << 40 << QList<int>() << 0;
        QTest::newRow("one notch") << 40 << QList<int>{ -1 } << 0;
        QTest::newRow("onto the next row") << 40 << QList<int>{ -8 } << 0;
        QTest::newRow("down and back") << 40 << QList<int>{ -8, 8 } << 0;
        // 200 notches make 1600 pixels, many rows past those first in view.
        QTest::newRow("far down, panels showing other rows") << 1000 << QList<int>{ -200 } << 0;
        QTest::newRow("far down and back") << 1000 << QList<int>{ -200, 200 } << 0;
        // At the end of the list a taller window shows more rows above: the content moves down.
        QTest::newRow("at the end, the window grows") << 40 << QList<int>{ -400 } << 150;
    }

    // Signs in by hand, because the pointer has to be at rest on the button before the member page
    // takes the login page's place.
    void hoverUnderAStillPointer()
    {
        QFETCH(int, articles);
        QFETCH(QList<int>, notches);
        QFETCH(int, grownBy);
        WorkDir dir;
        // The index and the account are both written before the window is made, so they are there
        // for the sign-in.
        WriteBytes(dir.FilePath(u"内容.txt"_s), IndexOf(ManyTitles(articles)));
        QVERIFY(AccountStore().AddAccount(u"张三"_s, u"密码"_s));
        MainWindow window;
        QVERIFY(window.WaitForLoginPage());
        TypeText(LoginPage->AccountEdit, u"张三"_s);
        TypeText(LoginPage->PasswordEdit, u"密码"_s);
        // Kept as a plain point, since the button goes away with the login page while the point is
        // used until the end of the test.
        const QPoint at = LoginPage->OkButton->geometry().center();
        // The pointer comes to rest on "确定" and is clicked there.
        QCursor::setPos(window->mapToGlobal(at));
        // Waits until the button knows that the pointer is over it; otherwise the click could come
        // before the move has been handled.
        QTRY_VERIFY(LoginPage->OkButton->underMouse());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(MemberPageShown);

        // Returns an empty string when all is well and otherwise says what is wrong, so that a
        // failing QCOMPARE prints the reason.
        const auto check = [&]() -> QString {
            const auto *under = qobject_cast<TPanel *>(window->childAt(at));
            if (!under)
                return u"no panel under the pointer"_s;
            // Works out which row lies under the pointer. With the point at y = 200, a scroll of
            // 64 and, say, 65 pixels above the rows, 199 / 60 gives row 3, the fourth, with
            // caption 004.
            const int row = (at.y() + window->VertScrollPosition() - PanelsTop()) / 60;
            if (under->Caption() != ArticlePanelCaption(row + 1, u"第%1篇"_s.arg(row + 1)))
                return u"the panel under the pointer shows "_s + under->Caption();
            // Hidden panels are looked at too, so one that is out of use may not stay red.
            for (TPanel *panel : window->findChildren<TPanel *>()) {
                const bool red = panel->FontColor() == QColor(255, 0, 0);
                if (red != (panel == under))
                    return (red ? u"red: "_s : u"not red: "_s) + panel->Caption();
            }
            // The picture is taken of the whole window, which shows what is really painted there
            // and not only what the panels report.
            const QImage seen = window->grab().toImage();
            const QRect place = under->geometry();
            if (PixelsOf(seen.copy(place), IsRed) == 0)
                return u"no red seen on "_s + under->Caption();
            // Looks below and above the panel for stray red. The lower rectangle reaches past the
            // image, where copy() fills in transparent pixels, which IsRed does not count.
            if (PixelsOf(seen.copy(QRect(0, place.bottom() + 1, place.width(),
                                         window->ClientHeight())),
                         IsRed)
                        + PixelsOf(seen.copy(QRect(0, 0, place.width(), place.top())), IsRed)
                > 0)
                return u"red seen elsewhere"_s;
            return QString();
        };
        QVERIFY(qobject_cast<TPanel *>(window->childAt(at)));
        QCOMPARE(check(), QString());
        // The notches are sent one at a time, and the widget under the pointer is looked up anew
        // for each, since scrolling may have put another panel there.
        for (const int turn : notches) {
            for (int k = 0; k < std::abs(turn); ++k)
                Wheel(window->childAt(at), turn > 0 ? 1 : -1);
            QCOMPARE(check(), QString());
        }
        if (grownBy == 0) {
            // Down is negative for the wheel but positive for the scroll position: -200 gives
            // 1600, and -8 followed by 8 gives 0.
            QCOMPARE(window->VertScrollPosition(),
                     -8 * std::accumulate(notches.begin(), notches.end(), 0));
            return;
        }
        const int scrolled = window->VertScrollPosition();
        window->resize(window->width(), window->height() + grownBy);
        // At the end of the list the last row stays at the lower edge, so 150 more pixels of
        // height take 150 off the scroll position and put a different row under the pointer.
        QTRY_COMPARE(window->VertScrollPosition(), scrolled - grownBy);
        QCOMPARE(check(), QString());
    }

    void doubleClickLeavesThePageAtOnce()
    {
        MemberPageOn page(IndexOf({ u"春天"_s, u"游记"_s }));
        QVERIFY(page.Open());
        // Guarded pointers turn null when their object is destroyed, which lets the test see when
        // each one goes.
        const QPointer<TPanel> clicked = ShownPanels()[1];
        const QPointer<TPanel> other = ShownPanels()[0];
        const QPointer<QLabel> label = MemberPage->TitleLabel.data();

        DoubleClick(clicked, QPoint(20, 30));
        QCOMPARE(CurrentArticleFile, u"游记.html"_s);
        // The page, its label and the other panel go at once. The clicked panel is still handling
        // the event, so it may live a little longer, provided it is hidden.
        QVERIFY(!MemberPage);
        QVERIFY(!MemberPageShown);
        QVERIFY(ShownPanels().isEmpty());
        QVERIFY(label.isNull());
        QVERIFY(other.isNull());
        // The article page is not open yet at this point, which is the gap that the resize below
        // falls into.
        QVERIFY(CurrentArticlePath.isEmpty());

        // A resize before the article page opens places nothing.
        page.Window()->resize(900, 600);
        QTRY_COMPARE(page.Window()->width(), 900);
        QVERIFY(ShownPanels().isEmpty());
        QVERIFY(clicked.isNull() || clicked->isHidden());

        QTRY_VERIFY(clicked.isNull());
        QTRY_COMPARE(CurrentArticlePath, QDir::currentPath() + u"/文章/游记.html"_s);
    }

    // Two clicks on "确定" 80 ms apart: the second lands on the first panel, which has just come
    // under the pointer; it is no double-click of that panel.
    void quickClicksOnSignInOpenNoArticle()
    {
        WorkDir dir;
        WriteBytes(dir.FilePath(u"内容.txt"_s), IndexOf({ u"春天"_s, u"游记"_s }));
        QVERIFY(AccountStore().AddAccount(u"张三"_s, u"密码"_s));
        MainWindow window;
        QVERIFY(window.WaitForLoginPage());
        TypeText(LoginPage->AccountEdit, u"张三"_s);
        TypeText(LoginPage->PasswordEdit, u"密码"_s);
        const QPoint ok = LoginPage->OkButton->geometry().center();

        QuickClicksAt(window.Get(), ok);
        QTRY_VERIFY(MemberPageShown);
        // Makes sure that a panel really lies under the point. Without this, the test would pass
        // even if the second click had hit nothing.
        QVERIFY(qobject_cast<TPanel *>(window->childAt(ok)));
        QVERIFY(CurrentArticleFile.isEmpty());
        QVERIFY(MemberPage);
        QCOMPARE(ShownPanels().size(), 2);
        QVERIFY(!LoginPage);
    }

    // The counterpart of the test before: two clicks just as quick, but both on a panel that was
    // there from the start, do open its article.
    void quickClicksOnOnePanelOpenIt()
    {
        MemberPageOn page(IndexOf({ u"春天"_s, u"游记"_s, u"秋天"_s }));
        QVERIFY(page.Open());
        QuickClicksAt(page.Window(), ShownPanels()[1]->geometry().center());
        QCOMPARE(CurrentArticleFile, u"游记.html"_s);
        QVERIFY(!MemberPage);
        QTRY_COMPARE(CurrentArticlePath, QDir::currentPath() + u"/文章/游记.html"_s);
    }

    // The content scrolls between the two clicks: the second lands on another row (another panel,
    // or the same panel showing another row), and nothing opens.
    void quickClicksAcrossAScrollOpenNothing_data()
    {
        QTest::addColumn<int>("scrollBy");
        QTest::addColumn<int>("fromBottom");
        // The point lies 4 pixels above the row's lower edge, so a shift of 8 takes it 4 pixels
        // into the next row.
        QTest::newRow("a notch onto the next row") << 8 << 4;
        // 6000 pixels are exactly 100 rows. The point falls on the same spot within a row, so
        // neither position nor panel need differ; what differs is the row shown.
        QTest::newRow("a hundred rows on") << 6000 << 30;
    }

    void quickClicksAcrossAScrollOpenNothing()
    {
        QFETCH(int, scrollBy);
        QFETCH(int, fromBottom);
        MemberPageOn page(IndexOf(ManyTitles(1000)));
        QVERIFY(page.Open());
        TForm1 *window = page.Window();
        // Row 300 is far enough from both ends for either scroll to go its full length.
        const TPanel *first = ScrollToRow(window, 300);
        QVERIFY(first);
        const QPoint at(100, first->geometry().bottom() + 1 - fromBottom);
        // The text is copied now, because the same panel may show another row's caption after the
        // scroll.
        const QString firstCaption = first->Caption();

        // Moves the test's mouse clock on by a second, so that the first click does not pair up
        // with one from an earlier step.
        QTest::lastMouseTimestamp += 1000;
        const int time = QTest::lastMouseTimestamp;
        ClickWindowAt(window, at, time);
        window->VertScrollBar()->setValue(window->VertScrollPosition() + scrollBy);
        auto *second = qobject_cast<TPanel *>(window->childAt(at));
        QVERIFY(second);
        QVERIFY(second->Caption() != firstCaption);
        // 80 ms after the first click and at the same point: by time and place alone this would be
        // a double-click.
        ClickWindowAt(window, at, time + 80);
        // The two clicks were given their own times, so the clock is moved past them before
        // QuickClicksAt uses it.
        QTest::lastMouseTimestamp += 1000;
        QVERIFY(CurrentArticleFile.isEmpty());
        QVERIFY(MemberPageShown);

        // A double-click of the row now there opens that row's article.
        const QString caption = second->Caption();
        // The marker is four characters long, a space, 标, 题 and the full-width colon, so adding 4
        // leads to the start of the title.
        const QString title = caption.mid(caption.indexOf(u" 标题："_s) + 4);
        QuickClicksAt(window, at);
        QCOMPARE(CurrentArticleFile, title + u".html"_s);
        QVERIFY(!MemberPage);
    }

    // A long list: wherever it is scrolled to, by the bar or by the wheel, and after a resize,
    // every row in view is on the window in its place with its caption.
    void longListShowsTheRowsInView()
    {
        const QStringList titles = ManyTitles(5000);
        MemberPageOn page(IndexOf(titles));
        QVERIFY(page.Open());
        TForm1 *window = page.Window();
        QScrollBar *bar = window->VertScrollBar();
        QCOMPARE(bar->maximum(), PanelsTop() + 60 * 5000 - window->ClientHeight());
        QString fault;
        // Apart from the two ends, the values include some chosen without regard to row borders,
        // so rows cut off at the top or bottom are tested as well.
        for (const int position :
             { 0, 1234, bar->maximum() / 2, bar->maximum() - 7, bar->maximum() }) {
            bar->setValue(position);
            QVERIFY2(RowsInViewShown(window, titles, &fault), qPrintable(fault));
        }

        // Far from both ends of about 300000 pixels, so neither the 40 notches nor the resize
        // below runs into a limit.
        bar->setValue(100000);
        // The same panel receives all 80 notches, whichever row it shows by then, so it has to
        // stay alive while the rows move.
        TPanel *under = ShownPanels()[5];
        for (int notch = 0; notch < 40; ++notch) {
            Wheel(under, -1);
            QVERIFY2(RowsInViewShown(window, titles, &fault), qPrintable(fault));
        }
        QCOMPARE(window->VertScrollPosition(), 100000 + 40 * 8);
        for (int notch = 0; notch < 40; ++notch)
            Wheel(under, 1);
        QCOMPARE(window->VertScrollPosition(), 100000);
        QVERIFY2(RowsInViewShown(window, titles, &fault), qPrintable(fault));

        // The taller window brings more rows into view, which need panels of their own, while the
        // scroll position stays where it was.
        window->resize(900, 1400);
        QTRY_COMPARE(window->height(), 1400);
        QCOMPARE(window->VertScrollPosition(), 100000);
        QVERIFY2(RowsInViewShown(window, titles, &fault), qPrintable(fault));
        bar->setValue(bar->maximum());
        QVERIFY2(RowsInViewShown(window, titles, &fault), qPrintable(fault));
        QCOMPARE(ShownPanels().last()->Caption(), u"序号：5000 标题：第5000篇"_s);
        // At the very end the last row finishes flush with the client area, with no gap and
        // nothing cut off.
        QCOMPARE(ShownPanels().last()->geometry().bottom() + 1, window->ClientHeight());
    }

    void publishLeavesThePageAndReleasesItsButtonLater()
    {
        MemberPageOn page(IndexOf({ u"春天"_s }));
        QVERIFY(page.Open());
        // The button is the sender of the click that closes the page, so it has to outlive its own
        // signal. The label and the panel have no such tie and go at once.
        const QPointer<QPushButton> button = MemberPage->PublishButton.data();
        const QPointer<QLabel> label = MemberPage->TitleLabel.data();
        const QPointer<TPanel> panel = ShownPanels()[0];

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!MemberPage);
        QVERIFY(!MemberPageShown);
        QVERIFY(label.isNull());
        QVERIFY(panel.isNull());
        QVERIFY(!button.isNull());
        QVERIFY(button->isHidden());
        // Carries out the deletions already posted. The button survives even that, so its release
        // comes at a later step, which the last line waits for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!button.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(button.isNull(), WindowBudget);
    }

    void resizeWhileScrolled()
    {
        MemberPageOn page(IndexOf(ManyTitles(40)));
        QVERIFY(page.Open());
        TForm1 *window = page.Window();
        QTRY_VERIFY(window->VertScrollBar()->maximum() > 0);
        window->VertScrollBar()->setValue(300);
        QCOMPARE(window->VertScrollPosition(), 300);

        window->resize(1000, 600);
        QTRY_COMPARE(window->width(), 1000);
        const QList<TPanel *> panels = ShownPanels();
        // All 40 panels count as visible here, including those scrolled out of the client area,
        // since being off the edge does not hide a widget.
        QCOMPARE(panels.size(), 40);
        const QWidget *button = MemberPage->PublishButton;
        // Content that is scrolled by 300 sits 300 pixels higher in the window. The rows are then
        // measured from the button, which moves with them.
        QCOMPARE(button->y(), MemberPage->TitleLabel->height() - 300);
        for (int k = 0; k < 40; ++k) {
            QCOMPARE(panels[k]->geometry(),
                     QRect(0, button->y() + button->height() + 60 * k, window->ClientWidth(), 60));
        }
        // The rows give up the width of the bar, so they do not run underneath it.
        QCOMPARE(window->ClientWidth(), 1000 - window->VertScrollBar()->width());
    }

    void wheelStopsAtBothEnds()
    {
        MemberPageOn page(IndexOf(ManyTitles(40)));
        QVERIFY(page.Open());
        TForm1 *window = page.Window();
        const QList<TPanel *> panels = ShownPanels();
        // Taken while nothing is scrolled; the later positions are compared with it.
        const int firstTop = panels.first()->y();
        QTRY_VERIFY(window->VertScrollBar()->maximum() > 0);

        Wheel(panels.first(), -1);
        QCOMPARE(window->VertScrollPosition(), 8);
        QCOMPARE(panels.first()->y(), firstTop - 8);

        // A single event asking for 8000 pixels, far more than the content has, must stop exactly
        // at the end.
        Wheel(panels[3], -1000);
        const int bottom = firstTop + 40 * 60 - window->VertScrollPosition();
        QCOMPARE(panels.last()->geometry().bottom() + 1, bottom);
        // The last row touches the lower edge, and the further notch down after this changes
        // nothing.
        QCOMPARE(bottom, window->ClientHeight());
        Wheel(panels.last(), -1);
        QCOMPARE(panels.last()->geometry().bottom() + 1, window->ClientHeight());

        Wheel(panels.last(), 1);
        QCOMPARE(panels.last()->geometry().bottom() + 1, window->ClientHeight() + 8);
        // Sent to the window itself, so scrolling works without a panel under the pointer too.
        Wheel(window, 1000);
        QCOMPARE(window->VertScrollPosition(), 0);
        QCOMPARE(panels.first()->y(), firstTop);
        Wheel(panels.first(), 1);
        QCOMPARE(panels.first()->y(), firstTop);
    }

    void undecodableIndexNamesTheLine_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<int>("line");
        // The byte FF cannot occur anywhere in UTF-8, so the first line already fails.
        QTest::newRow("first line") << "0\xFF\r\n文章\r\n春天\r\n/x/文章/春天.html\r\n"_ba << 1;
        QTest::newRow("title of the second article")
                << IndexOf({ u"春天"_s }) + "1\r\n文章\r\n游\xE8记\r\n/x/文章/游记.html\r\n"_ba
                << 7;
        QTest::newRow("cut off at the end") << IndexOf({ u"春天"_s }) + "\xE6\x96"_ba << 5;
    }

    // One bad byte keeps the whole index from being read: the box at start names its line, as the
    // parse names other damage, and the file stays as it was.
    void undecodableIndexNamesTheLine()
    {
        QFETCH(QByteArray, index);
        QFETCH(int, line);

        BoxWatcher boxes;
        MemberPageOn page(index);
        QVERIFY(page.Open());
        QTRY_COMPARE(
                boxes.Texts(),
                QStringList{
                        u"内容.txt 第 %1 行含有不是 UTF-8 编码的字节，文章索引因此无法读取，所有文章都没有列出；文件保持原样。请用文本编辑器改正这一行，以 UTF-8 编码保存后重新启动 zivode。"_s
                                .arg(line) });
        // Unlike an index with a wrong line, one that cannot be decoded still leaves the page
        // marked as shown, with no rows on it.
        QVERIFY(MemberPageShown);
        QVERIFY(ShownPanels().isEmpty());
        QCOMPARE(ReadBytes(u"内容.txt"_s), index);
    }

    void brokenIndex_data()
    {
        // The box names the file and the line, says what was expected there, and how the
        // articles before it are seen again.
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QString>("message");
        QTest::newRow("number line not a number")
                << IndexOf({ u"春天"_s }) + "x\r\n文章\r\n游记\r\n/x/文章/游记.html\r\n"_ba
                << u"内容.txt 第 5 行应当是文章的序号，却是“x”。在它之前的 1 篇文章因此没有列出：请用文本编辑器改正或删去这一行（多出的空行删去即可），保存后重新启动 zivode，就能重新看到它们。"_s;
        QTest::newRow("blank line after the last group")
                << IndexOf({ u"春天"_s, u"游记"_s }) + "\r\n"_ba
                << u"内容.txt 第 9 行应当是文章的序号，却是空行。在它之前的 2 篇文章因此没有列出：请用文本编辑器改正或删去这一行（多出的空行删去即可），保存后重新启动 zivode，就能重新看到它们。"_s;
        // mid(3) cuts off the first number and its line end, three bytes in all, and the blank
        // line takes their place. No article comes before it, so the message does not mention any.
        QTest::newRow("blank first line")
                << "\r\n"_ba + IndexOf({ u"春天"_s }).mid(3)
                << u"内容.txt 第 1 行应当是文章的序号，却是空行。请用文本编辑器改正或删去这一行（多出的空行删去即可），保存后重新启动 zivode。"_s;
        QTest::newRow("last group cut short")
                << IndexOf({ u"春天"_s }) + "1\r\n文章\r\n"_ba
                << u"内容.txt 第 7 行应当是文章的标题，但文件只有 6 行：从第 5 行起的这篇文章不完整。在它之前的 1 篇文章因此没有列出：请用文本编辑器补全或删去第 5 行起的这几行，保存后重新启动 zivode，就能重新看到它们。"_s;
    }

    void brokenIndex()
    {
        QFETCH(QByteArray, index);
        QFETCH(QString, message);

        BoxWatcher boxes;
        MemberPageOn page(index);
        QVERIFY(page.Open());
        QTRY_COMPARE(boxes.Texts(), QStringList{ message });
        QVERIFY(MemberPage);
        QVERIFY(MemberPage->TitleLabel->isVisible());
        QVERIFY(MemberPage->PublishButton->isVisible());
        // The articles before the damaged line are not shown either, just as the message says.
        QVERIFY(ShownPanels().isEmpty());
        // The flag stays false although the page's label and button are there, so it tells whether
        // the list was built and not whether the page exists.
        QVERIFY(!MemberPageShown);

        // "发表" still leaves the page.
        const QPointer<QLabel> label = MemberPage->TitleLabel.data();
        const QPointer<QPushButton> button = MemberPage->PublishButton.data();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!MemberPage);
        QVERIFY(label.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(button.isNull(), WindowBudget);

        // Every later opening meets the same error.
        RunGuarded(OpenMemberPage);
        // The second box has the same text as the first: the index is read afresh and the file has
        // not changed.
        QTRY_COMPARE(boxes.Texts(), (QStringList{ message, message }));
        QVERIFY(ShownPanels().isEmpty());
        QVERIFY(!MemberPageShown);
        QCOMPARE(boxes.boxes.last().icon, QMessageBox::Critical);
    }
};

ZIVODE_TEST_MAIN(TestMemberPage)
#include "tst_memberpage.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Leaving the member page of a long list for an article, an edit or the publish page and coming
// back: the row that was opened where it was with the keys on it, the find as it was, the window's
// caption on the way and what the notice line says.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

QString TitleOf(int position)
{
    return u"第%1篇"_s.arg(position);
}

// The articles 第1篇 to 第n篇, each with a file whose text holds no digit, so that a find by digits
// lists the same rows whether it searches the titles alone or the texts as well.
void WriteArticles(int count)
{
    QDir().mkpath(ArticlesFolderName());
    QStringList lines;
    for (int position = 1; position <= count; ++position) {
        const QString title = TitleOf(position);
        WriteBytes(ArticlePathOf(title), "<html><head></head><body><p>正文</p></body></html>"_ba);
        lines += IndexGroup(QString::number(position - 1), title, ArticlePathOf(title));
    }
    WriteBytes(ArticleIndexFileName(), TextFileBytes(lines));
}

TPanel *FocusedPanel()
{
    return qobject_cast<TPanel *>(Form1->focusWidget());
}

// The position in the caption of the panel with the keys, or 0 when no panel has them.
int FocusedPosition()
{
    const TPanel *panel = FocusedPanel();
    if (!panel)
        return 0;
    const QString caption = panel->Caption();
    return caption.mid(3, caption.indexOf(u' ') - 3).toInt();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(Form1->windowHandle(), key, modifiers);
}

// Moves the keys down the rows as a user would, a page at a time and then row by row, to the row
// whose caption shows the position.
void KeysTo(int position)
{
    for (int guard = 0; guard < 2000 && FocusedPosition() != position; ++guard) {
        const int at = FocusedPosition();
        QVERIFY(at > 0);
        if (at < position - 30)
            Press(Qt::Key_PageDown);
        else
            Press(at < position ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(FocusedPosition(), position);
}

QStringList CaptionsInView()
{
    QStringList captions;
    for (const TPanel *panel : ArticlePanels) {
        if (panel->isVisible() && panel->y() + panel->height() > 0
            && panel->y() < Form1->ClientHeight())
            captions.append(panel->Caption());
    }
    return captions;
}

bool BackOnMemberPage()
{
    return QTest::qWaitFor([] { return MemberPageOpen() && !ArticlePage && !PublishPage; },
                           EngineBudget);
}

bool WaitForArticle()
{
    return QTest::qWaitFor(
            [] {
                return ArticlePage && ArticlePage->WebView->View()
                        && RunScript(ArticlePage->WebView->View(),
                                     u"document.body ? document.body.innerText : ''"_s)
                                   .trimmed()
                        == u"正文"_s;
            },
            EngineBudget);
}

bool WaitForEditor(const QString &text)
{
    return QTest::qWaitFor(
            [text] {
                return EditorView()
                        && EvaluateScript(EditorView(),
                                          u"document.body && document.body.isContentEditable"
                                          " && document.body.innerText.trim()"_s)
                        == QVariant(text);
            },
            EngineBudget);
}

// The caption as the window system is given it.
QString ShownCaption()
{
    return Form1->windowHandle()->title();
}

} // namespace

class TestMemberPlace : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }
    void placeKeptOnTheWayBack_data();
    void placeKeptOnTheWayBack();
    void captionNamesTheArticle_data();
    void captionNamesTheArticle();
};

void TestMemberPlace::placeKeptOnTheWayBack_data()
{
    // How the member page is left and what is done there; the position of the row it is left
    // from and of the row it comes back to, and whether that row is where it was.
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("find");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("lands");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QString>("notice");
    QTest::newRow("article by Enter") << u"Enter"_s << false << 493 << 493 << true << QString();
    QTest::newRow("article by double-click")
            << u"double-click"_s << false << 493 << 493 << true << QString();
    QTest::newRow("edit published")
            << u"edit"_s << false << 500 << 500 << true << u"文章“第500篇”的修改已经发表。"_s;
    QTest::newRow("publish page, back unpublished")
            << u"publish page"_s << false << 493 << 493 << true << QString();
    QTest::newRow("new article published")
            << u"publish"_s << false << 493 << 1001 << false << u"文章“新文章”已经发表。"_s;
    QTest::newRow("find, article") << u"Enter"_s << true << 493 << 493 << true << QString();
    QTest::newRow("find, edit published")
            << u"edit"_s << true << 495 << 495 << true << u"文章“第495篇”的修改已经发表。"_s;
}

void TestMemberPlace::placeKeptOnTheWayBack()
{
    QFETCH(QString, way);
    QFETCH(bool, find);
    QFETCH(int, from);
    QFETCH(int, lands);
    QFETCH(bool, inPlace);
    QFETCH(QString, notice);
    MemberPageOn page([] { WriteArticles(1000); });
    QVERIFY(page.Open());
    QTRY_VERIFY(FocusedPosition() == 1);
    if (find) {
        // The titles that hold "49": 第49篇, 第149篇 … 第490篇 to 第499篇 … 第949篇.
        Press(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(MemberPage->FindEdit->hasFocus());
        TypeText(MemberPage->FindEdit, u"49"_s);
        QTRY_COMPARE(ArticlePanels.first()->Caption(), ArticlePanelCaption(49, TitleOf(49)));
        Press(Qt::Key_Down);
        QCOMPARE(FocusedPosition(), 49);
    }
    KeysTo(from);
    const int top = FocusedPanel()->y();
    const QStringList inView = CaptionsInView();
    QVERIFY(Form1->VertScrollPosition() > 0);

    if (way == u"Enter"_s || way == u"double-click"_s) {
        if (way == u"Enter"_s)
            Press(Qt::Key_Return);
        else
            QuickClicksAt(Form1, FocusedPanel()->geometry().center());
        QVERIFY(WaitForArticle());
        QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
    } else if (way == u"edit"_s) {
        ChooseInPanelMenu(FocusedPanel(), u"编辑(&E)"_s);
        QVERIFY(PublishPage);
        QVERIFY(WaitForEditor(u"正文"_s));
        TypeAtEndOfBody(u"改"_s);
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    } else {
        QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
        QVERIFY(PublishPage);
        QVERIFY(WaitForEditor(QString()));
        if (way == u"publish"_s) {
            TypeText(PublishPage->TitleEdit, u"新文章"_s);
            TypeAtEndOfBody(u"新的正文"_s);
            QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
        } else {
            QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
        }
    }
    QVERIFY(BackOnMemberPage());

    // The keys are on the row, which stands where it stood, or in view when it is new.
    QCOMPARE(FocusedPosition(), lands);
    const TPanel *panel = FocusedPanel();
    if (inPlace) {
        QCOMPARE(panel->y(), top);
        QCOMPARE(CaptionsInView(), inView);
    } else {
        QCOMPARE(panel->Caption(), ArticlePanelCaption(lands, u"新文章"_s));
        QVERIFY(panel->y() >= 0 && panel->y() + panel->height() <= Form1->ClientHeight());
    }
    // The find is shown with its text and what it found.
    QCOMPARE(MemberPage->FindEdit->isVisible(), find);
    if (find) {
        QCOMPARE(MemberPage->FindEdit->text(), u"49"_s);
        Press(Qt::Key_Home);
        QCOMPARE(FocusedPosition(), 49);
        Press(Qt::Key_End);
        QCOMPARE(FocusedPosition(), 949);
    }
    QCOMPARE(MemberPage->NoticeLabel->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty()) {
        // In view, over the rows, wherever the page is scrolled.
        const QLabel *line = MemberPage->NoticeLabel;
        QCOMPARE(line->text(), notice);
        QCOMPARE(line->y(), 0);
        for (const TPanel *row : ArticlePanels) {
            if (row->isVisible() && row->geometry().intersects(line->geometry()))
                QVERIFY(Form1->children().indexOf(line) > Form1->children().indexOf(row));
        }
    }
}

void TestMemberPlace::captionNamesTheArticle_data()
{
    // The page opened from the member page: the article ("打开"), its edit ("编辑"), or the
    // publish page for a new article ("发表").
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::newRow("article") << u"春天"_s << u"打开"_s << u"春天 — zivode"_s;
    QTest::newRow("edit") << u"春天"_s << u"编辑"_s << u"春天 — zivode"_s;
    QTest::newRow("new article") << u"春天"_s << u"发表"_s << u"zivode"_s;
    // Qt takes "[*]" in a caption for the place of a modified mark.
    QTest::newRow("article with [*]") << u"a[*]b"_s << u"打开"_s << u"a[*]b — zivode"_s;
    QTest::newRow("edit with [*][*]") << u"[*][*]"_s << u"编辑"_s << u"[*][*] — zivode"_s;
}

// While an article or its edit is open the window names it; every other page leaves "zivode".
void TestMemberPlace::captionNamesTheArticle()
{
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(QString, caption);
    MemberPageOn member([&title] {
        QDir().mkpath(ArticlesFolderName());
        WriteBytes(ArticlePathOf(title), "<html><head></head><body><p>正文</p></body></html>"_ba);
        WriteBytes(ArticleIndexFileName(),
                   TextFileBytes(IndexGroup(u"0"_s, title, ArticlePathOf(title))));
    });
    QVERIFY(member.Open());
    QCOMPARE(ShownCaption(), u"zivode"_s);
    if (page == u"发表"_s) {
        QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
        QVERIFY(WaitForEditor(QString()));
    } else if (page == u"编辑"_s) {
        ChooseInPanelMenu(ArticlePanels.first(), u"编辑(&E)"_s);
        QVERIFY(WaitForEditor(u"正文"_s));
    } else {
        QuickClicksAt(Form1, ArticlePanels.first()->geometry().center());
        QVERIFY(WaitForArticle());
    }
    QCOMPARE(ShownCaption(), caption);
    if (PublishPage)
        QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    else
        QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
    QVERIFY(BackOnMemberPage());
    QCOMPARE(ShownCaption(), u"zivode"_s);
}

ZIVODE_TEST_MAIN(TestMemberPlace)
#include "tst_memberplace.moc"

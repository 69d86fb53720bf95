// SPDX-License-Identifier: GPL-3.0-or-later
// The member page's find: the entry that Ctrl+F shows beside "发表" and Escape hides, the articles
// it lists by title and text with their captions of the whole list, nothing found across a
// paragraph break, an index that follows the article files and is made again when damaged, a
// cache where it cannot be made, and an article opened from it with what was found marked.
#include <algorithm>
#include <optional>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QWebEngineView>

#include "common/faultydisk.h"
#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlefind.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "platform/panel.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

struct Article
{
    QString title;
    QString body; // the markup inside <body>
};

// A small collection: titles and texts that the queries of the table tell apart.
const QList<Article> Collection = {
    { u"春天"_s, u"<p>花开了。</p>"_s },
    { u"秋日"_s, u"<p>春<b>天</b>来了，Hello World</p>"_s },
    { u"夏夜"_s, u"<p>100% &quot;quoted&quot; 读书</p>"_s },
    { u"abc笔记"_s, u"<p>ＸＹＺ 冬</p>"_s },
    { u"冬雪"_s, u"<p>下雪</p>"_s },
};

void WriteArticle(const Article &article)
{
    WriteBytes(ArticlePathOf(article.title),
               (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页</title></head>"
                u"<body>"_s
                + article.body + u"</body></html>"_s)
                       .toUtf8());
}

QByteArray IndexOf(const QList<Article> &articles)
{
    QStringList lines;
    for (qsizetype i = 0; i < articles.size(); ++i)
        lines +=
                IndexGroup(QString::number(i), articles[i].title, ArticlePathOf(articles[i].title));
    return TextFileBytes(lines);
}

// The captions a user sees on the window, top to bottom.
QStringList ShownCaptions()
{
    QList<TPanel *> panels;
    for (TPanel *panel : Form1->findChildren<TPanel *>(Qt::FindDirectChildrenOnly)) {
        if (panel->isVisible())
            panels.append(panel);
    }
    std::sort(panels.begin(), panels.end(), [](TPanel *a, TPanel *b) { return a->y() < b->y(); });
    QStringList captions;
    for (const TPanel *panel : panels)
        captions.append(panel->Caption());
    return captions;
}

QList<QRect> ShownPlaces()
{
    QList<QRect> places;
    for (TPanel *panel : Form1->findChildren<TPanel *>(Qt::FindDirectChildrenOnly)) {
        if (panel->isVisible())
            places.append(panel->geometry());
    }
    std::sort(places.begin(), places.end(),
              [](const QRect &a, const QRect &b) { return a.y() < b.y(); });
    return places;
}

QStringList AllCaptions(const QList<Article> &articles)
{
    QStringList captions;
    for (qsizetype i = 0; i < articles.size(); ++i)
        captions.append(ArticlePanelCaption(int(i) + 1, articles[i].title));
    return captions;
}

void PressFind()
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form1.data();
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
}

bool TextSearchReady()
{
    return ArticleSearchOfFolder() && ArticleSearchOfFolder()->TextSearchReady();
}

// A working directory with the articles' files and index, the window started on it and the member
// page opened as after signing in.
class FindOn
{
public:
    explicit FindOn(const QList<Article> &articles)
    {
        QDir().mkpath(ArticlesFolderName());
        for (const Article &article : articles)
            WriteArticle(article);
        WriteBytes(u"内容.txt"_s, IndexOf(articles));
    }
    bool Open()
    {
        m_window.emplace();
        if (!m_window->WaitForLoginPage())
            return false;
        CloseLoginPage();
        RunGuarded(OpenMemberPage);
        return MemberPageShown;
    }
    TForm1 *Window() const { return m_window->Get(); }

private:
    WorkDir m_dir;
    std::optional<MainWindow> m_window;
};

} // namespace

class TestMemberFind : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        CurrentArticleFile.clear();
        CurrentArticleFind.clear();
        QCursor::setPos(QPoint(-1000, -1000));
    }

    void findEntryBesidePublish()
    {
        FindOn page(Collection);
        QVERIFY(page.Open());
        const QList<QRect> places = ShownPlaces();
        const QRect button = MemberPage->PublishButton->geometry();
        QVERIFY(!MemberPage->FindEdit->isVisible());

        PressFind();
        QLineEdit *edit = MemberPage->FindEdit;
        QVERIFY(edit->isVisible());
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->accessibleName(), u"查找文章"_s);
        QCOMPARE(edit->y(), button.y());
        QVERIFY(edit->x() > button.right());
        QVERIFY(edit->geometry().bottom() <= button.bottom());
        QCOMPARE(MemberPage->PublishButton->geometry(), button);
        QCOMPARE(ShownPlaces(), places);

        TypeText(edit, u"冬"_s);
        // The title at once, the text once the index has it.
        QTRY_COMPARE_WITH_TIMEOUT(
                ShownCaptions(),
                (QStringList{ u"序号：004 标题：abc笔记"_s, u"序号：005 标题：冬雪"_s }),
                WindowBudget);
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!edit->isVisible());
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(ShownCaptions(), AllCaptions(Collection));
        QCOMPARE(ShownPlaces(), places);

        // Shown again, left empty: it goes when the keyboard goes elsewhere.
        PressFind();
        QVERIFY(edit->isVisible());
        QCOMPARE(QApplication::focusWidget(), edit);
        MemberPage->PublishButton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!edit->isVisible());
        // Left holding text, it stays with what it found.
        PressFind();
        TypeText(edit, u"雪"_s);
        MemberPage->PublishButton->setFocus(Qt::TabFocusReason);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(edit->isVisible());
        QCOMPARE(ShownCaptions(), QStringList{ u"序号：005 标题：冬雪"_s });
    }

    void findsByTitleAndText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("note");
        const QString none;
        QTest::newRow("title only")
                << u"秋日"_s << QStringList{ u"序号：002 标题：秋日"_s } << none;
        QTest::newRow("text only") << u"花开"_s << QStringList{ u"序号：001 标题：春天"_s } << none;
        QTest::newRow("title of one, text of another, split by markup")
                << u"春天"_s << QStringList{ u"序号：001 标题：春天"_s, u"序号：002 标题：秋日"_s }
                << none;
        QTest::newRow("Latin case")
                << u"HELLO world"_s << QStringList{ u"序号：002 标题：秋日"_s } << none;
        QTest::newRow("full-width query")
                << u"ｈｅｌｌｏ"_s << QStringList{ u"序号：002 标题：秋日"_s } << none;
        QTest::newRow("full-width text")
                << u"xyz"_s << QStringList{ u"序号：004 标题：abc笔记"_s } << none;
        QTest::newRow("Latin title, other case")
                << u"ABC"_s << QStringList{ u"序号：004 标题：abc笔记"_s } << none;
        QTest::newRow("one Chinese character")
                << u"冬"_s << QStringList{ u"序号：004 标题：abc笔记"_s, u"序号：005 标题：冬雪"_s }
                << none;
        QTest::newRow("one Chinese character of a text")
                << u"下"_s << QStringList{ u"序号：005 标题：冬雪"_s } << none;
        QTest::newRow("two Chinese characters")
                << u"来了"_s << QStringList{ u"序号：002 标题：秋日"_s } << none;
        QTest::newRow("no match") << u"没有"_s << QStringList() << u"没有找到文章。"_s;
        QTest::newRow("quote") << u"\"quoted\""_s << QStringList{ u"序号：003 标题：夏夜"_s }
                               << none;
        QTest::newRow("lone quote") << u"\""_s << QStringList{ u"序号：003 标题：夏夜"_s } << none;
        QTest::newRow("percent") << u"100%"_s << QStringList{ u"序号：003 标题：夏夜"_s } << none;
        QTest::newRow("percent alone")
                << u"%"_s << QStringList{ u"序号：003 标题：夏夜"_s } << none;
        QTest::newRow("markup is no text") << u"<b>"_s << QStringList() << u"没有找到文章。"_s;
    }

    void findsByTitleAndText()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, captions);
        QFETCH(QString, note);
        FindOn page(Collection);
        QVERIFY(page.Open());
        QTRY_VERIFY_WITH_TIMEOUT(TextSearchReady(), WindowBudget);
        PressFind();
        TypeText(MemberPage->FindEdit, query);
        QTRY_COMPARE_WITH_TIMEOUT(ShownCaptions(), captions, WindowBudget);
        QCOMPARE(MemberPage->FindNote->isVisible(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(MemberPage->FindNote->text(), note);
        // The found panels sit where the first rows of the page sit.
        const int top = MemberPage->PublishButton->geometry().bottom() + 1;
        const QList<QRect> places = ShownPlaces();
        for (qsizetype k = 0; k < places.size(); ++k)
            QCOMPARE(places[k], QRect(0, top + 60 * int(k), page.Window()->ClientWidth(), 60));
        QTest::keyClick(MemberPage->FindEdit, Qt::Key_Escape);
        QCOMPARE(ShownCaptions(), AllCaptions(Collection));
    }

    // Until the texts are in the index only titles are found, and a line beside the entry says so;
    // when the index cannot be made, the line says why, and titles are still found.
    void titlesAloneWhileNoIndexCanBeMade_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no cache folder can be made") << false << u"缓存文件夹无法建立"_s;
        QTest::newRow("read-only cache folder") << true << u"缓存文件夹不能写入"_s;
    }

    void titlesAloneWhileNoIndexCanBeMade()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        FindOn page(Collection);
        const QString folder = QFileInfo(ArticleSearch::IndexFilePath(QDir::currentPath())).path();
        std::optional<FaultyDisk> disk;
        if (readOnly) {
            QVERIFY(QDir().mkpath(folder));
            disk.emplace(Fault::ReadOnly, folder);
            if (const QString why = disk->Make(); !why.isEmpty())
                QSKIP(qPrintable(why));
        } else {
            // A file where the cache's folder would be, whoever runs the test.
            QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
            WriteBytes(folder, "no folder");
        }
        BoxWatcher boxes;
        QVERIFY(page.Open());
        PressFind();
        const QString unavailable = QString::fromUtf16(FindUnavailableNote).arg(reason);
        QVERIFY(MemberPage->FindNote->isVisible());
        QVERIFY2(MemberPage->FindNote->text() == QString::fromUtf16(FindPreparingNote)
                         || MemberPage->FindNote->text() == unavailable,
                 qPrintable(MemberPage->FindNote->text()));
        QTRY_COMPARE_WITH_TIMEOUT(MemberPage->FindNote->text(), unavailable, WindowBudget);
        QVERIFY(MemberPage->FindNote->isVisible());
        QVERIFY(MemberPage->FindNote->x() >= MemberPage->FindEdit->geometry().right());
        QCOMPARE(MemberPage->FindNote->geometry().intersects(MemberPage->PublishButton->geometry()),
                 false);
        TypeText(MemberPage->FindEdit, u"春天"_s);
        QCOMPARE(ShownCaptions(), QStringList{ u"序号：001 标题：春天"_s });
        QCOMPARE(MemberPage->FindNote->text(), unavailable);
        QTest::keyClick(MemberPage->FindEdit, Qt::Key_Escape);
        QVERIFY(!MemberPage->FindNote->isVisible());
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A query made of the end of one paragraph and the start of the next lists no article, even
    // where the characters at the break repeat; an article that holds it within a paragraph is
    // listed, and opened, the view marks that place alone.
    void findStopsAtParagraphBreaks_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("marks"); // in the last article listed, once opened
        QTest::newRow("repeating characters at a break")
                << u"用户组管理"_s
                << QStringList{ u"序号：002 标题：二号"_s, u"序号：003 标题：三号"_s } << 1;
        QTest::newRow("the start of the next paragraph")
                << u"组管理与"_s << QStringList{ u"序号：001 标题：一号"_s } << 1;
        QTest::newRow("repeating characters at a line break")
                << u"权限说明"_s << QStringList() << 0;
    }

    void findStopsAtParagraphBreaks()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, captions);
        QFETCH(int, marks);
        const QList<Article> manuals = {
            { u"一号"_s, u"<p>系统管理用户组</p><p>组管理与权限</p>"_s },
            { u"二号"_s, u"<p>用户组管理很简单</p>"_s },
            { u"三号"_s, u"<p>管理用户组</p><p>组管理，用户组管理，权限<br>限说明</p>"_s },
        };
        FindOn page(manuals);
        QVERIFY(page.Open());
        QTRY_VERIFY_WITH_TIMEOUT(TextSearchReady(), WindowBudget);
        PressFind();
        TypeText(MemberPage->FindEdit, query);
        QTRY_COMPARE_WITH_TIMEOUT(ShownCaptions(), captions, WindowBudget);
        if (captions.isEmpty())
            return;
        // The last row found, opened from the keyboard.
        QTest::keyClick(MemberPage->FindEdit, Qt::Key_Down);
        for (qsizetype k = 1; k < captions.size(); ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(qobject_cast<TPanel *>(QApplication::focusWidget())->Caption(), captions.last());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(CurrentArticleFind, query);
        QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView, WindowBudget);
        QTRY_COMPARE_WITH_TIMEOUT(ArticlePage->WebView->MarkedPlaces(), marks, EngineBudget);
    }

    // A file changed outside zivode is read again when a find starts.
    void fileChangedOutsideIsFound()
    {
        FindOn page(Collection);
        QVERIFY(page.Open());
        QTRY_VERIFY_WITH_TIMEOUT(TextSearchReady(), WindowBudget);
        // Another size, so the change shows whatever the clock's grain.
        WriteArticle({ u"夏夜"_s, u"<p>蝉鸣不止，长夜未央</p>"_s });
        PressFind();
        TypeText(MemberPage->FindEdit, u"蝉鸣"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ShownCaptions(), QStringList{ u"序号：003 标题：夏夜"_s },
                                  WindowBudget);
        MemberPage->FindEdit->clear();
        TypeText(MemberPage->FindEdit, u"读书"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ShownCaptions(), QStringList(), WindowBudget);
    }

    // The index's file damaged before sign-in: made again, silently, and the texts are found.
    void damagedIndexIsMadeAgain()
    {
        FindOn page(Collection);
        const QString index = ArticleSearch::IndexFilePath(QDir::currentPath());
        QVERIFY(QDir().mkpath(QFileInfo(index).path()));
        QByteArray garbage("SQLite format 3");
        garbage.append(char(0));
        garbage.append(QByteArray(8192, '\xA5'));
        WriteBytes(index, garbage);
        BoxWatcher boxes;
        QVERIFY(page.Open());
        QTRY_VERIFY_WITH_TIMEOUT(TextSearchReady(), WindowBudget);
        PressFind();
        TypeText(MemberPage->FindEdit, u"花开"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ShownCaptions(), QStringList{ u"序号：001 标题：春天"_s },
                                  WindowBudget);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(ReadBytes(index) != garbage);
    }

    // The keys move along the rows found; Enter opens one, and the article page marks what was
    // found in it and scrolls to the first place.
    void foundArticleOpensAtTheFirstMatch()
    {
        QString longBody;
        for (int i = 0; i < 200; ++i)
            longBody += u"<p>第%1段，没有要找的字。</p>"_s.arg(i);
        longBody += u"<p>这里有雪，又有雪。</p>"_s;
        QList<Article> articles = Collection;
        articles.append({ u"长文"_s, longBody });
        FindOn page(articles);
        QVERIFY(page.Open());
        QTRY_VERIFY_WITH_TIMEOUT(TextSearchReady(), WindowBudget);
        PressFind();
        TypeText(MemberPage->FindEdit, u"雪"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
                ShownCaptions(),
                (QStringList{ u"序号：005 标题：冬雪"_s, u"序号：006 标题：长文"_s }),
                WindowBudget);
        QTest::keyClick(MemberPage->FindEdit, Qt::Key_Down);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(qobject_cast<TPanel *>(focused));
        QCOMPARE(qobject_cast<TPanel *>(focused)->Caption(), u"序号：005 标题：冬雪"_s);
        QTest::keyClick(focused, Qt::Key_Down);
        focused = QApplication::focusWidget();
        QCOMPARE(qobject_cast<TPanel *>(focused)->Caption(), u"序号：006 标题：长文"_s);
        QTest::keyClick(focused, Qt::Key_Down);
        QCOMPARE(qobject_cast<TPanel *>(QApplication::focusWidget())->Caption(),
                 u"序号：006 标题：长文"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(CurrentArticleFile, u"长文.html"_s);
        QCOMPARE(CurrentArticleFind, u"雪"_s);
        QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView, WindowBudget);
        // Both places marked (the page may have been marked before it is seen here).
        QTRY_COMPARE_WITH_TIMEOUT(ArticlePage->WebView->MarkedPlaces(), 2, EngineBudget);
        QTRY_VERIFY_WITH_TIMEOUT(
                EvaluateScript(ArticlePage->WebView->View(), u"window.scrollY"_s).toDouble() > 0,
                EngineBudget);
    }

    // An article opened without the find is shown from its top, nothing marked.
    void articleOpenedWithoutFindIsNotSearched()
    {
        FindOn page(Collection);
        QVERIFY(page.Open());
        PressFind();
        TypeText(MemberPage->FindEdit, u"雪"_s);
        QTest::keyClick(MemberPage->FindEdit, Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(CurrentArticleFile, u"春天.html"_s);
        QVERIFY(CurrentArticleFind.isEmpty());
    }
};

ZIVODE_TEST_MAIN(TestMemberFind)
#include "tst_memberfind.moc"

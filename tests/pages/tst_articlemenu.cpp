// SPDX-License-Identifier: GPL-3.0-or-later
// An article panel's menu: "打开" as a double-click, "编辑" into the publish page and back into the
// same file (renamed with a new title), "删除" into the desktop's trash; checked on the index's and
// the files' bytes.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

#include <sqlite3.h>
#include <unistd.h>

#include "common/faultydisk.h"
#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlefind.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// The index of the titles, numbered from 0, with the paths of this working folder.
QByteArray IndexOf(const QStringList &titles)
{
    // A title's position is also its number and its row on the member page, so { 春, 夏 } gives
    // group 0 for 春 and group 1 for 夏, and MenuOfRow(1) then asks for 夏.
    QStringList lines;
    for (qsizetype i = 0; i < titles.size(); ++i)
        lines += IndexGroup(QString::number(i), titles[i], ArticlePathOf(titles[i]));
    return TextFileBytes(lines);
}

// The text goes in without escaping, so it must hold no markup characters. Tests compare a whole
// file with these bytes to show that it was not rewritten.
QByteArray ArticleBytes(const QString &text)
{
    return "<html><head></head><body contenteditable=\"true\"><p>"_ba + text.toUtf8()
            + "</p></body></html>"_ba;
}

// Articles stored as a publish stores them, before the window starts.
void StoreArticles(const QStringList &titles)
{
    // The working folder must exist before this runs, so a test makes its WorkDir first. mkpath
    // also succeeds for a folder that is already there. With no titles this still leaves both
    // folders and an index without records, which some tests then overwrite with one of their own.
    QDir().mkpath(ArticlesFolderName());
    QDir().mkpath(PicturesFolderName());
    WriteBytes(ArticleIndexFileName(), IndexOf(titles));
    for (const QString &title : titles)
        WriteBytes(ArticlePathOf(title), ArticleBytes(title + u"的正文"_s));
}

// The captions in row order. The number in a caption is the row counted from 1, not the number
// stored in the index: after 夏 is deleted from 春, 夏, 秋, the record of 秋 keeps its 2 but its
// caption says 002, where the stored number would have given 003.
QStringList Captions()
{
    QStringList captions;
    for (const TPanel *panel : ArticlePanels)
        captions.append(panel->Caption());
    return captions;
}

// Null while no popup is open, and also when the popup is something other than a menu, so callers
// can poll it.
QMenu *OpenMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

enum class MenuWay { RightClick, MenuKey, ShiftF10 };

// Asks the panel of the row for its menu as the user would, and waits for it.
QMenu *MenuOfRow(int row, MenuWay way = MenuWay::RightClick)
{
    // A row without a panel gives null here instead of an index out of range.
    TPanel *panel = ArticlePanels.value(row);
    if (!panel)
        return nullptr;
    switch (way) {
    case MenuWay::RightClick:
        // Through the window, as the window system delivers a click.
        QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {},
                          panel->mapTo(Form1, QPoint(40, 30)));
        break;
    case MenuWay::MenuKey:
    case MenuWay::ShiftF10:
        // The key goes where the keyboard focus is: on the panel.
        panel->setFocus(Qt::TabFocusReason);
        // The focus widget is null until the window is active and the focus has moved, and a key
        // sent before that would not reach the panel.
        if (!QTest::qWaitFor([panel] { return QApplication::focusWidget() == panel; }, 5000))
            return nullptr;
        if (way == MenuWay::MenuKey)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    // The menu need not be up when the click or key returns. Null after five seconds means that
    // none came.
    if (!QTest::qWaitFor([] { return OpenMenu() && OpenMenu()->isVisible(); }, 5000))
        return nullptr;
    return OpenMenu();
}

// The texts keep their "&" and "…" as the menu stores them, so Choose must be given "删除(&D)" and
// not "删除". A separator would show up here as an empty text.
QStringList ItemTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Picks an item with the mouse, at the middle of its place in the menu. When no item has exactly
// this text, QFAIL marks the test as failed but leaves only this function, so the calling test
// still runs on.
void Choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            // The click can run the item's whole action, page change included, so the menu and its
            // list of actions are not touched again.
            return;
        }
    }
    QFAIL(qPrintable(u"no item "_s + text));
}

// Waits until the editor shows its document, editable.
bool WaitForEditor()
{
    // Only a true from the document ends the wait: no view yet, no answer from the script or a
    // body that cannot be edited all count as not ready. Typing before this could be lost.
    return QTest::qWaitFor(
            [] {
                return EditorView()
                        && EvaluateScript(EditorView(), u"document.body.isContentEditable"_s)
                        == QVariant(true);
            },
            30000);
}

// All three are needed: the publish page must be gone, and the member page must both exist and be
// the one shown. Tests read the index and the article files only after this, when the publish is
// over.
bool WaitForMemberPage()
{
    return QTest::qWaitFor([] { return !PublishPage && MemberPage && MemberPageShown; }, 30000);
}

// Hidden entries count too, so a temporary file left behind makes a comparison fail. The order is
// by character code, which puts 夏 (U+590F) before 春 (U+6625) and 春 before 秋 (U+79CB). A folder
// that does not exist gives an empty list just as an empty one does, so tests that care ask
// QFileInfo::exists.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The titles of the listed articles that the member page's find finds for the query.
QStringList FoundTitles(const QString &query)
{
    // FindArticles gives positions in ArticleList, which are turned into titles here. Without a
    // search the result is empty, the same as for no match, so a test has to check
    // ArticleSearchOfFolder() before it trusts an empty list.
    QStringList titles;
    if (ArticleSearch *search = ArticleSearchOfFolder()) {
        for (qsizetype at : search->FindArticles(ArticleList, query))
            titles.append(ArticleList[at].Title);
    }
    return titles;
}

// The article files that the search's index on disk holds a text of.
QStringList IndexedFiles()
{
    // Each call opens the database anew, so it sees what has been committed by then. Opening it
    // read-only never creates the file: a missing or unreadable index gives an empty list, and the
    // caller's wait asks again. SQLite sorts the names by their bytes, which for UTF-8 is the
    // order of the character codes.
    QStringList names;
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(ArticleSearch::IndexFilePath(QDir::currentPath()));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *files = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM files ORDER BY name", -1, &files, nullptr)
            == SQLITE_OK) {
            // The loop ends at the last row and at an error alike, so a busy database can give a
            // short list for one call.
            while (sqlite3_step(files) == SQLITE_ROW)
                names.append(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(files, 0))));
        }
        // Finalizing a null statement does nothing, so a failed prepare needs no case of its own.
        sqlite3_finalize(files);
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(db);
    return names;
}

} // namespace

// The tests share one order: WorkDir, then the stored articles, then MainWindow, then the member
// page and a panel's menu. The files must be there before the window reads them, and since locals
// are destroyed in reverse, the window goes before its folder. A BoxAnswer has to exist before the
// step that raises the box it answers.
class TestArticleMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void menuOnPanel_data();
    void menuOnPanel();
    void openDoesWhatDoubleClickDoes();
    void editShowsTheArticle();
    void editUnderSameTitle();
    void editUnderNewTitle();
    void editUnderTakenTitleIsRefused();
    void editThenBackLeavesArticle();
    void deleteMovesToTrash();
    void deleteCancelledChangesNothing();
    void deleteOfEqualTitlesTakesClickedOne();
    void deleteNamesLinkingArticles_data();
    void deleteNamesLinkingArticles();
    void deleteOfSharedFileKeepsIt_data();
    void deleteOfSharedFileKeepsIt();
    void deleteRefusedByTrash_data();
    void deleteRefusedByTrash();
    void deleteRefusedByReadOnlyFolder();
    void findFollowsEditsAndDeletes();
};

void TestArticleMenu::init()
{
    // QtTest calls init before each test and each data row. Web Engine reads the variable when it
    // starts, so it must be set before the first window makes a web view.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestArticleMenu::menuOnPanel_data()
{
    QTest::addColumn<MenuWay>("way");
    QTest::newRow("right-click") << MenuWay::RightClick;
    QTest::newRow("menu key") << MenuWay::MenuKey;
    QTest::newRow("Shift+F10") << MenuWay::ShiftF10;
}

void TestArticleMenu::menuOnPanel()
{
    QFETCH(MenuWay, way);
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    MainWindow window;
    ToMemberPage(window);
    QMenu *menu = MenuOfRow(1, way);
    QVERIFY(menu);
    QCOMPARE(ItemTexts(menu),
             (QStringList{ u"打开(&O)"_s, u"编辑(&E)"_s, u"删除(&D)"_s, u"导出为 PDF(&P)…"_s,
                           u"历史版本(&H)…"_s, u"已删除的文章(&R)…"_s }));
    // On the panel that asked for it.
    QVERIFY(ArticlePanels[1]->rect().contains(ArticlePanels[1]->mapFromGlobal(menu->pos())));
    // Closing the menu without a choice must leave the member page as it was.
    menu->close();
    QTRY_VERIFY(!OpenMenu());
    QVERIFY(MemberPageShown);
}

void TestArticleMenu::openDoesWhatDoubleClickDoes()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    MainWindow window;
    ToMemberPage(window);
    QMenu *menu = MenuOfRow(1);
    QVERIFY(menu);
    Choose(menu, u"打开(&O)"_s);
    // The page change and the current file are checked at once, because they happen within the
    // click. The document loads later, so its view and its text are waited for.
    QVERIFY(!MemberPageShown);
    QCOMPARE(CurrentArticleFile, u"夏.html"_s);
    QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView && ArticlePage->WebView->View(),
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(
            EvaluateScript(ArticlePage->WebView->View(), u"document.body.innerText"_s).toString(),
            u"夏的正文"_s, 30000);
}

// The title in the entry, the document in the editor with its formatting and its pictures.
void TestArticleMenu::editShowsTheArticle()
{
    WorkDir dir;
    StoreArticles({ u"春"_s });
    // A picture as the editor keeps one that was pasted: in the document itself, since a document
    // reads no other file.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer png;
    QVERIFY(png.open(QIODevice::WriteOnly) && picture.save(&png, "PNG"));
    // This replaces only the file that StoreArticles wrote. The index still lists it, so the row
    // opens the new document.
    WriteBytes(ArticlePathOf(u"春"_s),
               "<html><head></head><body><p><b>粗</b><i>斜</i></p>"
               "<img src=\"data:image/png;base64,"_ba
                       + png.data().toBase64() + "\"></body></html>"_ba);
    MainWindow window;
    ToMemberPage(window);
    Choose(MenuOfRow(0), u"编辑(&E)"_s);
    QVERIFY(PublishPage);
    QCOMPARE(PublishPage->TitleLabel->text(), u"发表页面"_s);
    QCOMPARE(PublishPage->TitleEdit->text(), u"春"_s);
    QVERIFY(WaitForEditor());
    // Comparing the markup and not the text shows that bold and italic came through.
    QCOMPARE(EvaluateScript(EditorView(), u"document.querySelector('p').innerHTML"_s).toString(),
             u"<b>粗</b><i>斜</i>"_s);
    // naturalWidth is 0 until the picture is decoded, so 8, the width drawn above, shows that its
    // data arrived whole.
    QTRY_COMPARE_WITH_TIMEOUT(
            EvaluateScript(EditorView(), u"document.images[0].naturalWidth"_s).toInt(), 8, 30000);
}

// Publishing an edit under an unchanged title rewrites that one article file: no second copy, no
// new record, and the rows and their captions stay as they were.
void TestArticleMenu::editUnderSameTitle()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    Choose(MenuOfRow(1), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    TypeAtEndOfBody(u"改过了"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 0);
    // The typed words join the paragraph that was there, 夏的正文 and 改过了 in one <p>, so the old text
    // was edited and not replaced.
    const QByteArray stored = ReadBytes(ArticlePathOf(u"夏"_s));
    QVERIFY2(stored.contains("<p>夏的正文改过了</p>"), stored.constData());
    QVERIFY(stored.startsWith("<html>"));
    // The index is not written at all.
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"夏.html"_s, u"春.html"_s, u"秋.html"_s }));
    QCOMPARE(Entries(dir.Downloads()), QStringList());
    QCOMPARE(Captions(),
             (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s,
                           u"序号：003 标题：秋"_s }));
}

void TestArticleMenu::editUnderNewTitle()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    Choose(MenuOfRow(1), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    // With the old title selected, the typed one replaces it. Otherwise the new characters would
    // be added to 夏.
    PublishPage->TitleEdit->selectAll();
    TypeText(PublishPage->TitleEdit, u"盛夏"_s);
    QCOMPARE(PublishPage->TitleEdit->text(), u"盛夏"_s);
    TypeAtEndOfBody(u"长了"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 0);
    QVERIFY(ReadBytes(ArticlePathOf(u"盛夏"_s)).contains("<p>夏的正文长了</p>"));
    // The folder holds 盛夏.html and no 夏.html: the article was renamed, not copied.
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"春.html"_s, u"盛夏.html"_s, u"秋.html"_s }));
    // Only the record's title and path lines changed; every other byte is as it was.
    QByteArray expected = index;
    // 夏 stands in both the title line and the path line, so the two are matched together, with the
    // line break between them. The count of 1 below makes sure that the replace touches this
    // record alone.
    const QByteArray oldLines = "夏\r\n"_ba + ArticlePathOf(u"夏"_s).toUtf8();
    const QByteArray newLines = "盛夏\r\n"_ba + ArticlePathOf(u"盛夏"_s).toUtf8();
    QCOMPARE(expected.count(oldLines), 1);
    expected.replace(oldLines, newLines);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), expected);
    QCOMPARE(Captions(),
             (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：盛夏"_s,
                           u"序号：003 标题：秋"_s }));
}

// The title 春 belongs to the first row, so publishing 夏 under it would overwrite another article.
// The refusal must leave both files and the index as they were and keep the publish page open with
// the typed title.
void TestArticleMenu::editUnderTakenTitleIsRefused()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    Choose(MenuOfRow(1), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    PublishPage->TitleEdit->selectAll();
    TypeText(PublishPage->TitleEdit, u"春"_s);
    TypeAtEndOfBody(u"改"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 30000);
    QVERIFY2(boxes.boxes[0].text.contains(u"同名的文件已经存在"_s),
             qPrintable(boxes.boxes[0].text));
    // The button comes back only after the refusal is dealt with, so it is waited for. The user
    // can then try another title.
    QTRY_VERIFY(PublishPage && PublishPage->PublishButton->isEnabled());
    QCOMPARE(PublishPage->TitleEdit->text(), u"春"_s);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QCOMPARE(ReadBytes(ArticlePathOf(u"夏"_s)), ArticleBytes(u"夏的正文"_s));
    QCOMPARE(Entries(dir.Downloads()), QStringList());
}

void TestArticleMenu::editThenBackLeavesArticle()
{
    WorkDir dir;
    StoreArticles({ u"春"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    Choose(MenuOfRow(0), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    // Both the title and the body are changed, so leaving the page has something to lose and asks
    // first.
    TypeText(PublishPage->TitleEdit, u"天"_s);
    TypeAtEndOfBody(u"不要了"_s);
    BoxAnswer boxes(u"放弃"_s);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QCOMPARE(Entries(u"文章"_s), QStringList{ u"春.html"_s });
    // Giving up the edit must also leave no draft of it in the state folder.
    QCOMPARE(Entries(dir.StateFolder()).filter(u"draft"_s), QStringList());
}

void TestArticleMenu::deleteMovesToTrash()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"删除"_s);
    Choose(MenuOfRow(1), u"删除(&D)"_s);
    // Asked once the other articles were read for links to it.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WindowBudget);
    QVERIFY2(boxes.boxes[0].text.contains(u"“夏”"_s), qPrintable(boxes.boxes[0].text));
    QCOMPARE(boxes.boxes[0].buttons, (QStringList{ u"删除"_s, u"取消"_s }));
    QVERIFY(MemberPageShown);
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：秋"_s }));
    // The focus goes to the panel that moved up into the deleted row, here 秋 in row 1, so the
    // keyboard keeps its place in the list.
    QTRY_COMPARE(Form1->focusWidget(), ArticlePanels[1]);
    // The index without the record's four lines; the others keep their numbers.
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))
                           + IndexGroup(u"2"_s, u"秋"_s, ArticlePathOf(u"秋"_s))));
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"春.html"_s, u"秋.html"_s }));
    // In the trash, where a file manager restores it from.
    QCOMPARE(Entries(dir.Trash() + u"/files"_s), QStringList{ u"夏.html"_s });
    QCOMPARE(ReadBytes(dir.Trash() + u"/files/夏.html"_s), ArticleBytes(u"夏的正文"_s));
    QCOMPARE(Entries(dir.Trash() + u"/info"_s), QStringList{ u"夏.html.trashinfo"_s });
    const QByteArray info = ReadBytes(dir.Trash() + u"/info/夏.html.trashinfo"_s);
    // A trash entry is a pair: the file under "files" and a note of the same name plus
    // ".trashinfo" under "info". The note's lines are the header, the path and the deletion date,
    // and the size is checked before they are indexed.
    const QList<QByteArray> infoLines = info.split('\n');
    QVERIFY2(infoLines.size() >= 3 && infoLines[0] == "[Trash Info]", info.constData());
    QVERIFY2(infoLines[1].startsWith("Path="), info.constData());
    // The path is stored percent-encoded. mid(5) cuts off "Path=", and the rest must decode to the
    // article's full path for a restore to put it back.
    QCOMPARE(QUrl::fromPercentEncoding(infoLines[1].mid(5)), ArticlePathOf(u"夏"_s));
    QVERIFY(infoLines[2].startsWith("DeletionDate="));
}

void TestArticleMenu::deleteCancelledChangesNothing()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"取消"_s);
    Choose(MenuOfRow(0), u"删除(&D)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WindowBudget);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"夏.html"_s, u"春.html"_s }));
    // Entries would give an empty list for an empty trash too, so this checks that the folder
    // itself was not made.
    QVERIFY(!QFileInfo::exists(dir.Trash()));
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s }));
}

// A hand-made index with the same title twice: the record of the row clicked goes, not the first
// of that title.
void TestArticleMenu::deleteOfEqualTitlesTakesClickedOne()
{
    WorkDir dir;
    StoreArticles({});
    const QStringList first = IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s));
    const QStringList second = IndexGroup(u"1"_s, u"夏"_s, ArticlePathOf(u"夏"_s));
    const QStringList third = IndexGroup(u"2"_s, u"春"_s, ArticlePathOf(u"春"_s));
    WriteBytes(ArticleIndexFileName(), TextFileBytes(first + second + third));
    WriteBytes(ArticlePathOf(u"春"_s), ArticleBytes(u"春"_s));
    WriteBytes(ArticlePathOf(u"夏"_s), ArticleBytes(u"夏"_s));
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"删除"_s);
    // Rows 0 and 2 have the same title and path and differ only in their number. Had the delete
    // looked for the title, record 0 would have gone and the captions would read 夏, 春.
    Choose(MenuOfRow(2), u"删除(&D)"_s);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), TextFileBytes(first + second));
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s }));
}

void TestArticleMenu::deleteNamesLinkingArticles_data()
{
    QTest::addColumn<int>("linking");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("two") << 2 << u"文章“链一”、“链二”链接到它，删除以后这些链接就打不开了。\n"_s;
    // With five linking articles three are named, and the number is the total of 5, not the 2 left
    // unnamed.
    QTest::newRow("five")
            << 5 << u"文章“链一”、“链二”、“链三”等 5 篇链接到它，删除以后这些链接就打不开了。\n"_s;
}

// Before the answer, the question names the articles whose links lead to the one that goes, by
// their titles: plain and encoded links alike, not those that only mention its name.
void TestArticleMenu::deleteNamesLinkingArticles()
{
    QFETCH(int, linking);
    QFETCH(QString, line);
    WorkDir dir;
    const QStringList numbers{ u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s };
    QStringList titles{ u"春"_s, u"夏"_s };
    for (int k = 0; k < linking; ++k)
        titles.append(u"链"_s + numbers[k]);
    StoreArticles(titles);
    // 夏 has the name 春.html in its text and a link, but the link leads to 秋.html. A search for the
    // name and for a link separately would count it wrongly.
    WriteBytes(ArticlePathOf(u"夏"_s), "<p>春.html <a href=\"秋.html\">秋</a></p>"_ba);
    // The two ways of writing the link alternate. For five articles, 链一, 链三 and 链五 go through the
    // folder's name, while 链二 and 链四 use the percent-encoded 春 with a section after it.
    for (int k = 0; k < linking; ++k)
        WriteBytes(ArticlePathOf(u"链"_s + numbers[k]),
                   k % 2 ? "<a href=\"%E6%98%A5.html#s\">春</a>"_ba
                         : "<a href=\"../文章/春.html\">春</a>"_ba);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"取消"_s);
    Choose(MenuOfRow(0), u"删除(&D)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WindowBudget);
    QCOMPARE(
            boxes.boxes[0].text,
            u"要删除文章“春”吗？\n%1它的文件会移到回收站，需要时可以从回收站恢复。\n它的页面也会保留为一个旧版本：删除后可以马上点“撤销”（Ctrl+Z），以后也可以从“已删除的文章…”（Ctrl+Shift+D）恢复。"_s
                    .arg(line));
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
}

void TestArticleMenu::deleteOfSharedFileKeepsIt_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("deleted");
    QTest::newRow("same title, the first deleted") << QStringList{ u"春"_s, u"春"_s } << 0;
    QTest::newRow("same title, the last deleted") << QStringList{ u"春"_s, u"春"_s } << 1;
    // The caption loses the trailing blank, so both open 春.html.
    QTest::newRow("a trailing blank more") << QStringList{ u"春 "_s, u"春"_s } << 0;
}

// Two records that open one file: the delete takes the record alone, and the file stays for the
// other, which still opens it.
void TestArticleMenu::deleteOfSharedFileKeepsIt()
{
    QFETCH(QStringList, titles);
    QFETCH(int, deleted);
    WorkDir dir;
    StoreArticles({});
    QStringList lines;
    for (qsizetype i = 0; i < titles.size(); ++i)
        lines += IndexGroup(QString::number(i), titles[i], ArticlePathOf(titles[i]));
    WriteBytes(ArticleIndexFileName(), TextFileBytes(lines));
    WriteBytes(ArticlePathOf(u"春"_s), ArticleBytes(u"春的正文"_s));
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"删除"_s);
    Choose(MenuOfRow(deleted), u"删除(&D)"_s);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(
            boxes.boxes[0].text,
            u"要删除文章“%1”吗？\n另一篇文章也使用它的文件“文章/春.html”，所以只从文章列表中去掉这一篇，文件留在原处。"_s
                    .arg(titles[deleted]));
    const qsizetype kept = 1 - deleted;
    QCOMPARE(ReadBytes(ArticleIndexFileName()), TextFileBytes(lines.mid(kept * 4, 4)));
    QCOMPARE(Entries(u"文章"_s), QStringList{ u"春.html"_s });
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QVERIFY(!QFileInfo::exists(dir.Trash()));
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题："_s + titles[kept] });

    Choose(MenuOfRow(0), u"打开(&O)"_s);
    QCOMPARE(CurrentArticleFile, u"春.html"_s);
    QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView && ArticlePage->WebView->View(),
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(
            EvaluateScript(ArticlePage->WebView->View(), u"document.body.innerText"_s).toString(),
            u"春的正文"_s, 30000);
    // Opening the remaining article raised no further box: the count is still the delete's one
    // question.
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestArticleMenu::deleteRefusedByTrash_data()
{
    QTest::addColumn<QString>("blocked");
    // A file where the trash folder should be, and one where its "files" should be.
    QTest::newRow("trash is a file") << u""_s;
    QTest::newRow("trash's files is a file") << u"/files"_s;
}

void TestArticleMenu::deleteRefusedByTrash()
{
    QFETCH(QString, blocked);
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    // Only the parent of the blocked path is made. For "/files" that is the trash folder itself,
    // in which a plain file then takes the name that the trash needs for a folder.
    QVERIFY(QDir().mkpath(QFileInfo(dir.Trash() + blocked).absolutePath()));
    WriteBytes(dir.Trash() + blocked, "not a folder"_ba);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"删除"_s);
    Choose(MenuOfRow(0), u"删除(&D)"_s);
    // The first box is the question, answered with 删除, and the second tells that the delete
    // failed.
    QTRY_COMPARE(boxes.boxes.size(), 2);
    const QString text = boxes.boxes[1].text;
    QVERIFY2(text.contains(u"“春”没有删除"_s) && text.contains(u"回收站"_s), qPrintable(text));
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"夏.html"_s, u"春.html"_s }));
    // Nothing was made in the working folder for a trash either.
    QStringList entries{ u"home"_s, u"图片"_s, u"文件"_s, u"文章"_s, u"日志.txt"_s, u"内容.txt"_s };
    // Entries sorts by name, so the expected list is sorted the same way.
    entries.sort();
    QCOMPARE(Entries(dir.Path()), entries);
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s }));
}

// 文章 cannot be written: the box says so, in place of the system's words for a failed rename
// into the trash on another disk, and nothing is changed.
void TestArticleMenu::deleteRefusedByReadOnlyFolder()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    FaultyDisk disk(Fault::ReadOnly, dir.FilePath(u"文章"_s));
    // Where the system does not let the fault be made, the test is skipped with the reason, since
    // the delete would then simply succeed.
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));
    BoxAnswer boxes(u"删除"_s);
    Choose(MenuOfRow(0), u"删除(&D)"_s);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    // As root the folder is a read-only mount; for anyone else its mode.
    const QString why = geteuid() == 0 ? u"在只读的磁盘上"_s : u"是只读的"_s;
    QCOMPARE(
            boxes.boxes[1].text,
            u"文章“春”没有删除：文件所在的文件夹“%1”%2，文件无法移到回收站。文章的文件和文章索引都没有改动。"_s
                    .arg(dir.FilePath(u"文章"_s), why));
    disk.Lift();
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"夏.html"_s, u"春.html"_s }));
    // Both halves of the trash are checked, so a note written for a file that never arrived would
    // be noticed.
    QCOMPARE(Entries(dir.Trash() + u"/files"_s), QStringList());
    QCOMPARE(Entries(dir.Trash() + u"/info"_s), QStringList());
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s }));
}

// What the find looks up follows every change: an edit's text is found under its old title and
// under a new one, the text it replaced no more, and a deleted article leaves the index.
void TestArticleMenu::findFollowsEditsAndDeletes()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    MainWindow window;
    ToMemberPage(window);
    QVERIFY(ArticleSearchOfFolder());
    // The texts are indexed after the window is up, so the finds below have to wait for that. The
    // words 的正文 are in all three bodies and in no title, so finding three articles shows that
    // every text was read.
    QTRY_VERIFY_WITH_TIMEOUT(ArticleSearchOfFolder()->TextSearchReady(), 60000);
    QCOMPARE(FoundTitles(u"的正文"_s), (QStringList{ u"春"_s, u"夏"_s, u"秋"_s }));
    BoxAnswer boxes(u"删除"_s);

    Choose(MenuOfRow(1), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    // The whole body is replaced, not added to, so the old words 夏的正文 must drop out of the find.
    EvaluateScript(EditorView(), u"document.body.innerHTML = '<p>荷花开了</p>'"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QTRY_COMPARE_WITH_TIMEOUT(FoundTitles(u"荷花"_s), QStringList{ u"夏"_s }, 60000);
    // Once the new text is found, the old one must be gone already, so this is not waited for.
    QCOMPARE(FoundTitles(u"夏的正文"_s), QStringList());

    Choose(MenuOfRow(2), u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    PublishPage->TitleEdit->selectAll();
    TypeText(PublishPage->TitleEdit, u"深秋"_s);
    TypeAtEndOfBody(u"落叶"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QTRY_COMPARE_WITH_TIMEOUT(FoundTitles(u"落叶"_s), QStringList{ u"深秋"_s }, 60000);
    // The rename must leave no entry for 秋.html behind: the index on disk holds three files, not
    // four.
    QTRY_COMPARE_WITH_TIMEOUT(IndexedFiles(),
                              (QStringList{ u"夏.html"_s, u"春.html"_s, u"深秋.html"_s }), 60000);

    Choose(MenuOfRow(0), u"删除(&D)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(IndexedFiles(), (QStringList{ u"夏.html"_s, u"深秋.html"_s }), 60000);
    // Only 深秋 still has these words, in 秋的正文落叶: the text of 夏 was replaced by 荷花开了, and 春 is
    // deleted.
    QCOMPARE(FoundTitles(u"的正文"_s), QStringList{ u"深秋"_s });
    // The single box of the whole test is the delete's question, so neither edit raised one.
    QCOMPARE(boxes.boxes.size(), 1);
}

ZIVODE_TEST_MAIN_OWN_MOUNTS(TestArticleMenu)
#include "tst_articlemenu.moc"

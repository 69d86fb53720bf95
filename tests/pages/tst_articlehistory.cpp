// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing written is lost, as the member page offers it: "撤销" and Ctrl+Z after a delete or a
// rename, "历史版本…" with its versions shown and restored, "已删除的文章…" after the trash was
// emptied; by the mouse and by the keys, checked on the index's and the files' bytes.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QtTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlefind.h"
#include "pages/articlepage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/articleversions.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray IndexOf(const QStringList &titles)
{
    QStringList lines;
    for (qsizetype i = 0; i < titles.size(); ++i)
        lines += IndexGroup(QString::number(i), titles[i], ArticlePathOf(titles[i]));
    return TextFileBytes(lines);
}

QByteArray ArticleBytes(const QString &text)
{
    return "<html><head></head><body><p>"_ba + text.toUtf8() + "</p></body></html>"_ba;
}

void StoreArticles(const QStringList &titles)
{
    QDir().mkpath(ArticlesFolderName());
    QDir().mkpath(PicturesFolderName());
    WriteBytes(ArticleIndexFileName(), IndexOf(titles));
    for (const QString &title : titles)
        WriteBytes(ArticlePathOf(title), ArticleBytes(title + u"的正文"_s));
}

QStringList Captions()
{
    QStringList captions;
    for (const TPanel *panel : ArticlePanels)
        captions.append(panel->Caption());
    return captions;
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The item of the row's menu, chosen with the mouse.
void ChooseInMenuOfRow(int row, const QString &text)
{
    TPanel *panel = ArticlePanels.value(row);
    QVERIFY(panel);
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {},
                      panel->mapTo(Form1, QPoint(40, 30)));
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(u"no item "_s + text));
}

QDialog *OpenDialog()
{
    QDialog *dialog = nullptr;
    (void)QTest::qWaitFor(
            [&dialog] {
                dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible();
            },
            5000);
    return dialog;
}

QTreeWidget *ListOf(QDialog *dialog)
{
    return dialog ? dialog->findChild<QTreeWidget *>() : nullptr;
}

// The texts of the list's rows, each as its columns joined by "|".
QStringList RowsOf(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns.append(list->topLevelItem(i)->text(c));
        rows.append(columns.join(u'|'));
    }
    return rows;
}

QPushButton *ButtonOf(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The member page's notice and its "撤销", as the user sees them.
QString Notice()
{
    return MemberPage && MemberPage->NoticeLabel && MemberPage->NoticeLabel->isVisible()
            ? MemberPage->NoticeLabel->text()
            : QString();
}

bool UndoOffered()
{
    return MemberPage && MemberPage->UndoButton && MemberPage->UndoButton->isVisible();
}

bool WaitForMemberPage()
{
    return QTest::qWaitFor(
            [] { return !PublishPage && !ArticlePage && MemberPage && MemberPageShown; },
            EngineBudget);
}

bool WaitForEditor()
{
    return QTest::qWaitFor(
            [] {
                return EditorView()
                        && EvaluateScript(EditorView(), u"document.body.isContentEditable"_s)
                        == QVariant(true);
            },
            EngineBudget);
}

// The titles of the listed articles that the search finds by the text.
QStringList FoundTitles(const QString &query)
{
    QStringList titles;
    if (ArticleSearch *search = ArticleSearchOfFolder()) {
        for (qsizetype at : search->FindArticles(ArticleList, query))
            titles.append(ArticleList[at].Title);
    }
    return titles;
}

// Stores the page over the article as an edit would, with the store the pages use.
void EditStored(qsizetype position, const QByteArray &page)
{
    QVERIFY(QDir().mkpath(u"下载"_s));
    WriteBytes(u"下载/myPage.html"_s, page);
    Result<ArticleOperation> operation = ArticleOperation::Replace(ArticleList.at(position));
    QVERIFY(operation);
    const Result<ArticleStored> stored = operation->Commit(u"下载/myPage.html"_s);
    QVERIFY2(stored, qPrintable(stored ? QString() : stored.Message()));
}

// Keys as the keyboard gives them: to the control that has the focus, else to the window.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // A box that was just answered gives the window back the keyboard a moment later.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form1));
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : static_cast<QWidget *>(Form1), key, modifiers);
}

enum class UndoWay { Button, CtrlZ };

void Undo(UndoWay way)
{
    if (way == UndoWay::Button)
        QTest::mouseClick(MemberPage->UndoButton, Qt::LeftButton);
    else
        PressKey(Qt::Key_Z, Qt::ControlModifier);
}

} // namespace

class TestArticleHistory : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }
    void deleteThenUndo_data();
    void deleteThenUndo();
    void renameThenUndo();
    void historyListsAndRestores();
    void historyShowsAVersionReadOnly();
    void deletedArticleBackAfterTrashEmptied();
};

void TestArticleHistory::deleteThenUndo_data()
{
    QTest::addColumn<UndoWay>("way");
    QTest::newRow("撤销") << UndoWay::Button;
    QTest::newRow("Ctrl+Z") << UndoWay::CtrlZ;
}

// The file, its record at its place (the index's bytes as before) and its search entry come back;
// then there is nothing more to undo.
void TestArticleHistory::deleteThenUndo()
{
    QFETCH(UndoWay, way);
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    QTRY_COMPARE_WITH_TIMEOUT(FoundTitles(u"夏的正文"_s), QStringList{ u"夏"_s }, EngineBudget);
    QVERIFY(!UndoOffered());
    BoxAnswer boxes(u"删除"_s);
    ChooseInMenuOfRow(1, u"删除(&D)"_s);
    // Asked once the other articles were read for links to it.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WindowBudget);
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：秋"_s }));
    QCOMPARE(Notice(), u"文章“夏”已经删除。"_s);
    QVERIFY(UndoOffered());
    QCOMPARE(MemberPage->UndoButton->text(), u"撤销(&U)"_s);
    QCOMPARE(MemberPage->UndoButton->y(), MemberPage->NoticeLabel->y());
    QVERIFY(MemberPage->UndoButton->x() >= MemberPage->NoticeLabel->geometry().right());
    QTRY_COMPARE_WITH_TIMEOUT(FoundTitles(u"夏的正文"_s), QStringList(), EngineBudget);

    Undo(way);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"夏"_s)), ArticleBytes(u"夏的正文"_s));
    QCOMPARE(Captions(),
             (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：夏"_s,
                           u"序号：003 标题：秋"_s }));
    QCOMPARE(Notice(), u"已经撤销。文章“夏”已经恢复。"_s);
    QVERIFY(!UndoOffered());
    QTRY_COMPARE_WITH_TIMEOUT(FoundTitles(u"夏的正文"_s), QStringList{ u"夏"_s }, EngineBudget);
    // Once only: a second Ctrl+Z changes nothing and says nothing.
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(boxes.boxes.size(), 1);
    // Back in the collection, it is neither in the trash nor among the deleted articles.
    QCOMPARE(Entries(dir.Trash() + u"/files"_s), QStringList());
    QCOMPARE(Entries(dir.Trash() + u"/info"_s), QStringList());
    PressKey(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QDialog *dialog = OpenDialog();
    QVERIFY(dialog);
    QCOMPARE(RowsOf(ListOf(dialog)), QStringList());
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                        [](const QLabel *l) { return l->text() == u"现在没有已删除的文章。"_s; }));
}

// An edit under a new title taken back: the old file under the old title, the index as before;
// the renamed page stays among the versions.
void TestArticleHistory::renameThenUndo()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    const QByteArray index = ReadBytes(ArticleIndexFileName());
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    ChooseInMenuOfRow(1, u"编辑(&E)"_s);
    QVERIFY(WaitForEditor());
    PublishPage->TitleEdit->selectAll();
    TypeText(PublishPage->TitleEdit, u"盛夏"_s);
    TypeAtEndOfBody(u"长了"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 0);
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"春.html"_s, u"盛夏.html"_s, u"秋.html"_s }));
    QCOMPARE(Notice(), u"文章“盛夏”的修改已经发表。 文章“夏”已经改名为“盛夏”。"_s);
    QVERIFY(UndoOffered());

    Undo(UndoWay::CtrlZ);
    QCOMPARE(boxes.boxes.size(), 0);
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(Entries(u"文章"_s), (QStringList{ u"夏.html"_s, u"春.html"_s, u"秋.html"_s }));
    QCOMPARE(ReadBytes(ArticlePathOf(u"夏"_s)), ArticleBytes(u"夏的正文"_s));
    QCOMPARE(Captions().value(1), u"序号：002 标题：夏"_s);
    QCOMPARE(Notice(), u"已经撤销。文章“盛夏”已经改回“夏”。"_s);
    QVERIFY(!UndoOffered());
    const Result<QList<ArticleVersion>> versions = LoadVersions();
    QVERIFY(versions);
    // The renamed page is a version of the article, which is "夏" again.
    const QList<ArticleVersion> renamed = HistoryOf(*versions, u"夏"_s);
    QVERIFY(!renamed.isEmpty());
    QVERIFY(ReadBytes(VersionFilePath(renamed.first())).contains("<p>夏的正文长了</p>"));
}

// The list names each version with its time, title, size and the words that changed; "恢复此版本"
// from the keyboard makes the chosen one the article's file, keeping the page it replaces.
void TestArticleHistory::historyListsAndRestores()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s });
    MainWindow window;
    ToMemberPage(window);
    EditStored(0, ArticleBytes(u"春的正文二"_s));
    EditStored(0, ArticleBytes(u"春的正文三"_s));
    ChooseInMenuOfRow(0, u"历史版本(&H)…"_s);
    QDialog *dialog = OpenDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"文章“春”的历史版本"_s);
    QTreeWidget *list = ListOf(dialog);
    QVERIFY(list);
    QCOMPARE(list->headerItem()->text(3), u"改动的文字"_s);
    const QStringList rows = RowsOf(list);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0].endsWith(u"|春|%1|春的正文二"_s.arg(list->topLevelItem(0)->text(2))),
             qPrintable(rows[0]));
    QVERIFY2(rows[1].endsWith(
                     u"|春|%1|（后来加了：春的正文二）"_s.arg(list->topLevelItem(1)->text(2))),
             qPrintable(rows[1]));
    QCOMPARE(list->topLevelItem(0)->text(0).size(), 19);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
    QVERIFY(ButtonOf(dialog, u"恢复此版本(&R)"_s));

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_R, Qt::AltModifier);
    QVERIFY(WaitForMemberPage());
    QTRY_VERIFY(!OpenDialog());
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的正文"_s));
    QVERIFY2(Notice().startsWith(u"文章“春”已经恢复为 "_s), qPrintable(Notice()));
    const Result<QList<ArticleVersion>> versions = LoadVersions();
    QVERIFY(versions);
    const QList<ArticleVersion> history = HistoryOf(*versions, u"春"_s);
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.first().Reason, u"恢复"_s);
    QCOMPARE(ReadBytes(VersionFilePath(history.first())), ArticleBytes(u"春的正文三"_s));
}

// Enter on a version shows it in the article view, read-only; "返回文章" leads back.
void TestArticleHistory::historyShowsAVersionReadOnly()
{
    WorkDir dir;
    StoreArticles({ u"春"_s });
    MainWindow window;
    ToMemberPage(window);
    EditStored(0, ArticleBytes(u"春的新正文"_s));
    ChooseInMenuOfRow(0, u"历史版本(&H)…"_s);
    QDialog *dialog = OpenDialog();
    QVERIFY(ListOf(dialog));
    QTest::keyClick(ListOf(dialog), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView && ArticlePage->WebView->View(),
                             EngineBudget);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(ArticlePage->WebView->View(),
                                        u"document.body ? document.body.innerText : ''"_s)
                                      .trimmed(),
                              u"春的正文"_s, EngineBudget);
    QCOMPARE(RunScript(ArticlePage->WebView->View(), u"String(document.body.isContentEditable)"_s),
             u"false"_s);
    QVERIFY(ArticlePage->NoticeLabel->isVisible());
    QVERIFY2(ArticlePage->NoticeLabel->text().startsWith(u"这是文章“春”在 "_s)
                     && ArticlePage->NoticeLabel->text().endsWith(u" 的旧版本，只供查看。"_s),
             qPrintable(ArticlePage->NoticeLabel->text()));
    QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), ArticleBytes(u"春的新正文"_s));
}

// With the trash emptied, the deleted page comes back from its version, listed last.
void TestArticleHistory::deletedArticleBackAfterTrashEmptied()
{
    WorkDir dir;
    StoreArticles({ u"春"_s, u"夏"_s, u"秋"_s });
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes(u"删除"_s);
    ChooseInMenuOfRow(1, u"删除(&D)"_s);
    // Asked once the other articles were read for links to it.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WindowBudget);
    QVERIFY(QDir(dir.Trash()).removeRecursively());
    // A change after it: the undo is over, the list is what is left.
    EditStored(0, ArticleBytes(u"春的新正文"_s));
    CloseMemberPage();
    OpenMemberPage();
    QVERIFY(!UndoOffered());

    PressKey(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QDialog *dialog = OpenDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"已删除的文章"_s);
    const QStringList rows = RowsOf(ListOf(dialog));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(u"|夏|"_s) && rows[0].endsWith(u"|夏的正文"_s), qPrintable(rows[0]));
    QTest::keyClick(ListOf(dialog), Qt::Key_Return);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(ReadBytes(ArticlePathOf(u"夏"_s)), ArticleBytes(u"夏的正文"_s));
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))
                           + IndexGroup(u"2"_s, u"秋"_s, ArticlePathOf(u"秋"_s))
                           + IndexGroup(u"2"_s, u"夏"_s, ArticlePathOf(u"夏"_s))));
    QCOMPARE(Captions(),
             (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：秋"_s,
                           u"序号：003 标题：夏"_s }));
    QCOMPARE(Notice(), u"文章“夏”已经恢复。"_s);
    // Listed no more: it is an article again.
    PressKey(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    dialog = OpenDialog();
    QVERIFY(dialog);
    QCOMPARE(RowsOf(ListOf(dialog)), QStringList());
}

QTEST_MAIN(TestArticleHistory)
#include "tst_articlehistory.moc"

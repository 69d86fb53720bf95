// SPDX-License-Identifier: GPL-3.0-or-later
// Importing from the member page as a user does: Ctrl+I and the chooser, files dropped on the page,
// the page's menu, the progress box cancelled; and the line that offers what lies unlisted.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>
#include <QWebEngineView>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/memberimport.h"
#include "pages/memberpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Reads the rows in the order of the global ArticlePanels, so one comparison checks which articles
// are listed, their order and their numbers.
QStringList Captions()
{
    QStringList captions;
    for (TPanel *panel : std::as_const(ArticlePanels))
        captions.append(panel->Caption());
    return captions;
}

// The chooser the page opened, once it is shown.
QFileDialog *OpenChooser()
{
    QFileDialog *found = nullptr;
    // qWaitFor calls this again and again while it runs the event loop, which is what lets the
    // dialog come up. A chooser that exists but is still hidden does not count.
    const auto shown = [&found] {
        for (QFileDialog *dialog : Form1->findChildren<QFileDialog *>()) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    };
    if (!QTest::qWaitFor(shown, 10000))
        return nullptr;
    return found;
}

// Waits up to ten seconds for a visible menu under the main window. The result of the wait is
// dropped because a null return tells the caller the same thing.
QMenu *ShownMenu()
{
    QMenu *found = nullptr;
    (void)QTest::qWaitFor(
            [&found] {
                for (QMenu *menu : Form1->findChildren<QMenu *>()) {
                    if (menu->isVisible())
                        found = menu;
                }
                return found != nullptr;
            },
            10000);
    return found;
}

// Plays a drag from a file manager as two events sent straight to the main window, first the entry
// and then the drop. Relative paths are resolved against the working directory.
void Drop(const QStringList &paths)
{
    // Both events hold only a pointer to this object, so it has to outlive the two sendEvent
    // calls.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)));
    data.setUrls(urls);
    const QPoint at(Form1->width() / 2, Form1->height() - 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form1, &enter);
    // In a real drag no drop follows an entry that was refused. sendEvent would deliver the drop
    // all the same, so the acceptance is checked here.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form1, &drop);
    QVERIFY(drop.isAccepted());
}

// The common starting point: an index that lists one article, 春, and a folder 源 beside it with one
// page that can be imported, its picture, and one file of a kind the import skips.
void FillSources()
{
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    QVERIFY(QDir().mkpath(u"源/图"_s));
    WriteBytes(u"内容.txt"_s, TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    WriteBytes(u"文章/春.html"_s, "spring"_ba);
    // The title differs from the file name, which shows where the article's name comes from. The
    // picture's address is relative to 源, so it has to be rewritten once the page lies in another
    // folder.
    WriteBytes(u"源/a.html"_s, "<title>甲</title><img src=\"图/p.png\">"_ba);
    WriteBytes(u"源/图/p.png"_s, "picture"_ba);
    WriteBytes(u"源/b.pdf"_s, "%PDF"_ba);
}

} // namespace

class TestMemberImport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, and so before the first web view starts the engine's
    // processes, which take this variable from the environment.
    void init() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

    void ctrlIImportsTheChosenFile()
    {
        MemberPageOn page(FillSources);
        QVERIFY(page.Open());
        QTest::keyClick(Form1, Qt::Key_I, Qt::ControlModifier);
        QFileDialog *chooser = OpenChooser();
        QVERIFY(chooser);
        // ExistingFiles lets several files be chosen at once; the folder command, tested further
        // down, opens its chooser in Directory mode.
        QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFiles);
        chooser->setDirectory(QDir::current().absoluteFilePath(u"源"_s));
        // The bare name is looked up in the directory set just before, so the order matters. The
        // cast below is needed because accept() is protected in QFileDialog; being virtual, it
        // still runs the file dialog's own version.
        chooser->selectFile(u"a.html"_s);
        // What the chooser's "打开" does.
        static_cast<QDialog *>(chooser)->accept();
        // The import finishes some time after the chooser closes, so this check waits. Those after
        // it do not: the notice, the index and the stored page must be in place once the second
        // caption is there.
        QTRY_COMPARE_WITH_TIMEOUT(Captions(),
                                  (QStringList{ u"序号：001 标题：春"_s, u"序号：002 标题：甲"_s }),
                                  20000);
        QCOMPARE(MemberPage->NoticeLabel->text(), u"导入了 1 篇文章。"_s);
        QVERIFY(MemberPage->NoticeLabel->isVisible());
        // The new group goes after the old one. Its stored number is 1, counted from 0, while the
        // same article's caption says 002, counted from 1.
        QCOMPARE(ReadBytes(u"内容.txt"_s),
                 TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))
                               + IndexGroup(u"1"_s, u"甲"_s, ArticlePathOf(u"甲"_s))));
        // The address now climbs out of the article folder into 图片. Only the beginning is
        // compared, so the picture's stored name is left open.
        QVERIFY(ReadBytes(u"文章/甲.html"_s).startsWith("<title>甲</title><img src=\"../图片/"));
    }

    void droppedFilesAreImportedWithOneSummary()
    {
        MemberPageOn page(FillSources);
        QVERIFY(page.Open());
        Drop({ u"源/a.html"_s, u"源/b.pdf"_s });
        QTRY_COMPARE_WITH_TIMEOUT(ArticlePanels.size(), 2, 20000);
        QCOMPARE(MemberPage->NoticeLabel->text(),
                 u"导入了 1 篇文章，跳过 1 个文件：b.pdf（不是网页、Markdown 或文本文件）。"_s);
        // The same page again: its title is taken now.
        Drop({ u"源"_s });
        // value(2) gives an empty string while there are just two rows, so the wait can go on
        // comparing until the third appears. The folder brings a.html and b.pdf again; the picture
        // is not counted as skipped.
        QTRY_COMPARE_WITH_TIMEOUT(Captions().value(2), u"序号：003 标题：甲（2）"_s, 20000);
        QCOMPARE(
                MemberPage->NoticeLabel->text(),
                u"导入了 1 篇文章，改名 1 篇，跳过 1 个文件：b.pdf（不是网页、Markdown 或文本文件）。"_s);
    }

    // A manual's link to a section of another of its pages, clicked in the article it became.
    void importedLinkLeadsToTheArticleItBecame()
    {
        // No index is written here, so the two panels awaited below are the two imported pages.
        MemberPageOn page([] {
            QVERIFY(QDir().mkpath(u"源/sub"_s));
            WriteBytes(u"源/index.html"_s,
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>手册</title>"
                       "</head><body><p><a id=\"link\" href=\"sub/part.html#s2\">第二部分</a>"
                       "</p></body></html>"_ba);
            // This page has no title element; its article is named after the heading, as the file
            // 第 二.html shows at the end. The link to it carries a subfolder and a fragment,
            // neither of which fits the stored article's name.
            WriteBytes(u"源/sub/part.html"_s,
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                       "<h1>第 二</h1><p id=\"s2\">第二节</p></body></html>"_ba);
        });
        QVERIFY(page.Open());
        Drop({ u"源"_s });
        QTRY_COMPARE_WITH_TIMEOUT(ArticlePanels.size(), 2, 20000);

        // Picks the article by name instead of double-clicking its row, then closes the member
        // page before the article page is shown.
        CurrentArticleFile = u"手册.html"_s;
        RunGuarded(CloseMemberPage);
        RunGuarded(ShowCurrentArticle);
        QVERIFY(ArticlePage);
        // A spy records only what is emitted after it is made. It can be attached here because the
        // load ends later, in the event loop that wait() runs.
        QSignalSpy loaded(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
        QVERIFY(loaded.wait(EngineBudget));
        auto *view = qobject_cast<QWebEngineView *>(ArticlePage->WebView->View());
        QVERIFY(view);
        // Asks the page for the middle of the link in viewport coordinates: a left edge at 8 and a
        // width of 60 give x = 38. A script that fails gives an empty list, which the size check
        // catches.
        const QVariantList box =
                EvaluateScript(view,
                               u"(r => [r.left + r.width / 2, r.top + r.height / 2])"
                               u"(document.getElementById('link')"
                               u".getBoundingClientRect())"_s)
                        .toList();
        QCOMPARE(box.size(), 2);
        // Mouse input for a web view is handled by an inner widget, which the view names as its
        // focus proxy. The view itself is the fallback.
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(input, Qt::LeftButton, {},
                          QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
        QTRY_COMPARE_WITH_TIMEOUT(CurrentArticleFile, u"第 二.html"_s, EngineBudget);
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(view, u"document.body.innerText"_s).trimmed(),
                                  u"第 二\n\n第二节"_s, EngineBudget);
    }

    void pageMenuOffersBothCommands()
    {
        MemberPageOn page(FillSources);
        QVERIFY(page.Open());
        const QPoint below(Form1->width() / 2, Form1->height() - 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, below, Form1->mapToGlobal(below));
        QApplication::sendEvent(Form1, &event);
        QMenu *menu = ShownMenu();
        QVERIFY(menu);
        QStringList items;
        for (QAction *action : menu->actions())
            items.append(action->text());
        // The empty string is the separator, whose action has no text. It sits at position 2, so
        // position 1, triggered below, is the folder command.
        QCOMPARE(items,
                 (QStringList{ u"导入文件(&I)…"_s, u"导入文件夹(&F)…"_s, QString(),
                               u"已删除的文章(&R)…"_s }));
        menu->actions().at(1)->trigger();
        QFileDialog *chooser = OpenChooser();
        QVERIFY(chooser);
        QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
        // Closes the chooser without a choice, so that nothing is imported and no dialog is left
        // open when the page goes.
        chooser->reject();
    }

    void cancelledImportStoresNothing()
    {
        MemberPageOn page(FillSources);
        QVERIFY(page.Open());
        RunGuarded([] { ImportIntoCollection({ u"源"_s }); });
        // Read without waiting: the progress box has to exist by the time ImportIntoCollection
        // returns. No events are run between here and the click.
        auto *progress = qobject_cast<QProgressDialog *>(MemberPage->ImportProgress.data());
        QVERIFY(progress);
        // As "取消" does, before the conversion's answer reaches the window.
        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), u"取消"_s);
        cancel->click();
        QTRY_COMPARE_WITH_TIMEOUT(MemberPage->NoticeLabel->text(),
                                  QString::fromUtf16(ImportCancelledNotice), 20000);
        QCOMPARE(Captions(), QStringList{ u"序号：001 标题：春"_s });
        // Hidden files are listed too, so a leftover whose name starts with a dot would also fail
        // the check.
        QCOMPARE(QDir(ArticlesFolderName()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ u"春.html"_s });
        // The import's working folders may go a little after the notice appears, hence another
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(
                QDir::current().entryList({ u".zivode-import-*"_s }, QDir::Dirs | QDir::Hidden),
                QStringList{}, 20000);
        // Either outcome will do: the picture folder was not made, or it was made and holds
        // nothing.
        QVERIFY(!QFileInfo::exists(PicturesFolderName() + u"/"_s)
                || QDir(PicturesFolderName()).isEmpty());
    }

    void unlistedFilesAreOfferedListedAndLeft()
    {
        // Enough articles for the scroll bar: the line stays beside it, under the last row.
        const auto fill = [] {
            FillSources();
            QStringList lines = IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s));
            // Adds 春00 to 春29 under the numbers 1 to 30, which makes 31 listed articles with 春.
            for (int k = 0; k < 30; ++k) {
                const QString title = u"春%1"_s.arg(k, 2, 10, QChar(u'0'));
                lines += IndexGroup(QString::number(k + 1), title, ArticlePathOf(title));
                WriteBytes(ArticlePathOf(title), "x"_ba);
            }
            WriteBytes(u"内容.txt"_s, TextFileBytes(lines));
            // Written in the order b, a; the rows further down are expected as a, b.
            WriteBytes(u"文章/b.html"_s, "b"_ba);
            WriteBytes(u"文章/a.html"_s, "a"_ba);
        };
        {
            // The braces end this page's life before the second one sets up its own files.
            MemberPageOn page(fill);
            QVERIFY(page.Open());
            QWidget *line = MemberPage->UnlistedLine;
            QVERIFY(line && line->isVisible());
            QCOMPARE(line->findChild<QLabel *>()->text(), u"文章文件夹里有 2 篇文章没有列出。"_s);
            QTRY_COMPARE(line->geometry(),
                         QRect(0, Form1->ClientHeight() - line->height(), Form1->ClientWidth(),
                               line->height()));
            // The client area is narrower than the window only because the scroll bar takes its
            // share, so this proves the bar is there.
            QVERIFY(Form1->ClientWidth() < Form1->width());
            Form1->VertScrollBar()->setValue(Form1->VertScrollBar()->maximum());
            // Scrolled to the very end, the last row must still stop above the line and not lie
            // hidden beneath it.
            QTRY_VERIFY(ArticlePanels.last()->geometry().bottom() < line->y());
            QPushButton *list = nullptr;
            for (QPushButton *button : line->findChildren<QPushButton *>()) {
                if (button->text() == u"列出它们"_s)
                    list = button;
            }
            QVERIFY(list);
            QTest::mouseClick(list, Qt::LeftButton);
            // mid(29) starts at the thirtieth row: 春28 has k = 28, stored number 29 and caption
            // 030. The two new rows follow the 31 old ones as 032 and 033.
            QTRY_COMPARE(Captions().mid(29),
                         (QStringList{ u"序号：030 标题：春28"_s, u"序号：031 标题：春29"_s,
                                       u"序号：032 标题：a"_s, u"序号：033 标题：b"_s }));
            QCOMPARE(MemberPage->NoticeLabel->text(), u"列出了 2 篇文章。"_s);
            QVERIFY(!MemberPage->UnlistedLine);
        }
        {
            MemberPageOn page([] {
                FillSources();
                WriteBytes(u"文章/c.html"_s, "c"_ba);
            });
            QVERIFY(page.Open());
            QWidget *line = MemberPage->UnlistedLine;
            QVERIFY(line && line->isVisible());
            QPushButton *leave = nullptr;
            for (QPushButton *button : line->findChildren<QPushButton *>()) {
                if (button->text() == u"不再提示"_s)
                    leave = button;
            }
            QVERIFY(leave);
            QTest::mouseClick(leave, Qt::LeftButton);
            QTRY_VERIFY(!line->isVisible());
            // Closes and reopens the page in the same run: the line stays away, although the file
            // is still there and still unlisted.
            RunGuarded([] {
                CloseMemberPage();
                OpenMemberPage();
            });
            QVERIFY(!MemberPage->UnlistedLine);
            QCOMPARE(Captions(), QStringList{ u"序号：001 标题：春"_s });
            QCOMPARE(ReadBytes(u"文章/c.html"_s), "c"_ba);
        }
    }
};

// The include after this line brings in the meta-object code that Q_OBJECT needs when the class is
// declared in a .cpp file.
QTEST_MAIN(TestMemberImport)
#include "tst_memberimport.moc"

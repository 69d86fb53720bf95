// SPDX-License-Identifier: GPL-3.0-or-later
// What "编辑" then "发表文章" stores: the file as it was when nothing was changed; otherwise the
// edited document with the file's own declaration and doctype, its pictures' addresses and its
// anchors, and nothing of the editor's or the view's own. A publish waits for the whole article,
// and an edit that empties the body asks first. Checked on the files' bytes.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QWebEngineView>
#include <QtTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// A manual page as a browser or a documentation tool saves it: XHTML with its declaration and
// doctype, anchors written as empty elements, one picture that is in the pictures folder and one
// whose file was never copied along.
const QByteArray ManualProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"_ba;
const QByteArray Manual = ManualProlog
        + "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"zh-CN\" lang=\"zh-CN\">\n"
          "<head>\n"
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
          "<title>用户手册</title>\n"
          "</head>\n"
          "<body>\n"
          "<div class=\"chapter\"><h1 class=\"title\"><a id=\"top\"/>用户手册</h1>\n"
          "<p><a id=\"install\"/>安装：<img src=\"../图片/图一.png\" alt=\"图一\" /></p>\n"
          "<p><a id=\"usage\"/>使用：<img src=\"images/fig2.png\" alt=\"图二\" /><br "
          "/>见上图。</p>\n"
          "<p><a href=\"#install\">回到安装</a></p>\n"
          "</div>\n"
          "</body>\n"
          "</html>\n"_ba;
const QStringList ManualPictures{ u"../图片/图一.png"_s, u"images/fig2.png"_s };

// An article as the publish page stores one: its body carries the editable mark.
const QByteArray OwnArticle =
        "<html><head></head><body contenteditable=\"true\"><p>春眠不觉晓</p></body></html>"_ba;

void StoreArticle(const QString &title, const QByteArray &bytes)
{
    QDir().mkpath(ArticlesFolderName());
    QDir().mkpath(PicturesFolderName());
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, title, ArticlePathOf(title))));
    WriteBytes(ArticlePathOf(title), bytes);
}

void StorePicture(const QString &name)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QBuffer png;
    QVERIFY(png.open(QIODevice::WriteOnly) && picture.save(&png, "PNG"));
    WriteBytes(QDir(PicturesFolderName()).filePath(name), png.data());
}

QMenu *OpenMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// "编辑" on the first panel's menu, as the user chooses it.
void EditFirstArticle()
{
    TPanel *panel = ArticlePanels.value(0);
    QVERIFY(panel);
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {},
                      panel->mapTo(Form1, QPoint(40, 30)));
    QVERIFY(QTest::qWaitFor([] { return OpenMenu() && OpenMenu()->isVisible(); }, WindowBudget));
    QMenu *menu = OpenMenu();
    for (QAction *action : menu->actions()) {
        if (action->text() == u"编辑(&E)"_s) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QVERIFY(PublishPage);
            return;
        }
    }
    QFAIL("no item 编辑");
}

bool WaitForEditor()
{
    return QTest::qWaitFor(
            [] {
                return EditorView()
                        && EvaluateScript(EditorView(),
                                          u"!!document.body && document.body.isContentEditable"_s)
                        == QVariant(true);
            },
            EngineBudget);
}

bool WaitForMemberPage()
{
    return QTest::qWaitFor([] { return !PublishPage && MemberPage && MemberPageShown; },
                           EngineBudget);
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void RetitleTo(const QString &title)
{
    PublishPage->TitleEdit->selectAll();
    TypeText(PublishPage->TitleEdit, title);
    QCOMPARE(PublishPage->TitleEdit->text(), title);
}

// The values of an attribute in the document, in order.
QStringList AttributeValues(const QByteArray &html, const QString &name)
{
    QStringList values;
    const QRegularExpression attribute(u"\\s%1=\"([^\"]*)\""_s.arg(name));
    for (const QRegularExpressionMatch &match : attribute.globalMatch(QString::fromUtf8(html)))
        values.append(match.captured(1));
    return values;
}

} // namespace

class TestArticleEdits : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void editStoresWhatWasEdited_data();
    void editStoresWhatWasEdited();
    void latin1PageStoredAsUtf8();
    void restoredDraftIsStored();
    void largeArticlePublishedAtOnce_data();
    void largeArticlePublishedAtOnce();
    void emptiedBodyAsksFirst_data();
    void emptiedBodyAsksFirst();
    void renameRelinksOtherArticles_data();
    void renameRelinksOtherArticles();
};

void TestArticleEdits::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestArticleEdits::editStoresWhatWasEdited_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("newTitle");
    QTest::newRow("manual unchanged") << Manual << QString() << QString();
    QTest::newRow("manual unchanged, new title") << Manual << QString() << u"新手册"_s;
    QTest::newRow("manual typed") << Manual << u"补充说明"_s << QString();
    QTest::newRow("manual typed, new title") << Manual << u"补充说明"_s << u"新手册"_s;
    QTest::newRow("own article unchanged") << OwnArticle << QString() << QString();
    QTest::newRow("own article typed") << OwnArticle << u"处处闻啼鸟"_s << QString();
}

void TestArticleEdits::editStoresWhatWasEdited()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, typed);
    QFETCH(QString, newTitle);
    WorkDir dir;
    StoreArticle(u"手册"_s, original);
    StorePicture(u"图一.png"_s);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    EditFirstArticle();
    QVERIFY(WaitForEditor());
    // The present picture shows in the editor, the missing one does not hold up the edit.
    if (original == Manual)
        QTRY_COMPARE_WITH_TIMEOUT(
                EvaluateScript(EditorView(), u"document.images[0].naturalWidth"_s).toInt(), 8,
                EngineBudget);
    if (!newTitle.isEmpty())
        RetitleTo(newTitle);
    if (!typed.isEmpty())
        TypeAtEndOfBody(typed);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    const QString title = newTitle.isEmpty() ? u"手册"_s : newTitle;
    QCOMPARE(Entries(ArticlesFolderName()), QStringList{ title + u".html"_s });
    QCOMPARE(Entries(dir.Downloads()), QStringList());
    QCOMPARE(ArticlePanels.size(), 1);
    QCOMPARE(ArticlePanels[0]->Caption(), u"序号：001 标题："_s + title);
    const QByteArray stored = ReadBytes(ArticlePathOf(title));
    if (typed.isEmpty()) {
        QCOMPARE(stored, original);
        return;
    }
    QVERIFY2(stored.contains(typed.toUtf8()), stored.constData());
    // The file's own prolog, byte for byte.
    if (original == Manual)
        QVERIFY2(stored.startsWith(ManualProlog + "<html xmlns="), stored.constData());
    else
        QVERIFY2(stored.startsWith("<html><head></head><body contenteditable=\"true\"><p>"),
                 stored.constData());
    // Nothing of the editor or the view.
    QCOMPARE(stored.count("contenteditable"), original.count("contenteditable"));
    QVERIFY2(!stored.contains("zivode"), stored.constData());
    // Every picture where the file had it.
    QCOMPARE(AttributeValues(stored, u"src"_s),
             original == Manual ? ManualPictures : QStringList());
    if (original == Manual)
        QVERIFY2(stored.contains("<img src=\"images/fig2.png\" alt=\"图二\">"), stored.constData());
    // The anchors as they were: as many, each id once, none holding what followed it.
    QCOMPARE(stored.count("<a "), original.count("<a "));
    QCOMPARE(AttributeValues(stored, u"id"_s), AttributeValues(original, u"id"_s));
    if (original == Manual) {
        for (const char *anchor : { "<a id=\"top\"></a>用户手册", "<a id=\"install\"></a>安装",
                                    "<a id=\"usage\"></a>使用" })
            QVERIFY2(stored.contains(anchor), stored.constData());
    }
}

// A page saved in Latin-1 is stored, once edited, as UTF-8 (what the user typed may hold any
// letter), and its declarations say so, so that its own letters read as they did.
void TestArticleEdits::latin1PageStoredAsUtf8()
{
    WorkDir dir;
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                                "<meta http-equiv=\"Content-Type\" "
                                "content=\"text/html; charset=ISO-8859-1\" />"
                                "<title>Caf\xe9</title></head>\n"
                                "<body><p>Caf\xe9 cr\xe8me</p></body></html>\n"_ba;
    StoreArticle(u"手册"_s, original);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    EditFirstArticle();
    QVERIFY(WaitForEditor());
    TypeAtEndOfBody(u"补充"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    const QByteArray stored = ReadBytes(ArticlePathOf(u"手册"_s));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(stored);
    QVERIFY2(!utf8.hasError(), stored.constData());
    QVERIFY2(stored.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "),
             stored.constData());
    QVERIFY2(stored.contains("content=\"text/html; charset=UTF-8\""), stored.constData());
    QVERIFY2(text.contains(u"Café crème"_s), stored.constData());
    QVERIFY2(text.contains(u"补充"_s), stored.constData());
    QVERIFY2(!stored.contains("ISO-8859-1"), stored.constData());
}

// A draft of the edit that an earlier run kept comes back into the editor: it is what was changed,
// and a publish stores it, though nothing was typed since.
void TestArticleEdits::restoredDraftIsStored()
{
    WorkDir dir;
    StoreArticle(u"手册"_s, Manual);
    QVERIFY(SaveDraft({ true, u"手册"_s },
                      { u"手册"_s,
                        u"<head><title>用户手册</title></head><body contenteditable=\"true\">"
                        "<h1><a id=\"top\"></a>草稿里的手册</h1></body>"_s,
                        QDateTime::currentDateTimeUtc() }));
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    EditFirstArticle();
    QTRY_VERIFY_WITH_TIMEOUT(EditorView()
                                     && EvaluateScript(EditorView(), u"document.body.innerText"_s)
                                                .toString()
                                                .contains(u"草稿里的手册"_s),
                             EngineBudget);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    const QByteArray stored = ReadBytes(ArticlePathOf(u"手册"_s));
    QVERIFY2(stored.startsWith(ManualProlog + "<html xmlns="), stored.constData());
    QVERIFY2(stored.contains("<body><h1><a id=\"top\"></a>草稿里的手册</h1></body>"),
             stored.constData());
    QVERIFY(!LoadDraft({ true, u"手册"_s }));
}

void TestArticleEdits::largeArticlePublishedAtOnce_data()
{
    QTest::addColumn<QString>("newTitle");
    QTest::newRow("same title") << QString();
    QTest::newRow("new title") << u"长文续"_s;
}

// "发表文章" right after "编辑", while the engine still loads the article: the whole article is
// stored, never the part loaded so far.
void TestArticleEdits::largeArticlePublishedAtOnce()
{
    QFETCH(QString, newTitle);
    WorkDir dir;
    QByteArray large = "<html><head><meta charset=\"utf-8\"></head><body>"_ba;
    for (int i = 0; large.size() < 12 * 1024 * 1024; ++i)
        large += "<p>第" + QByteArray::number(i) + "段：长长的文章一段又一段。</p>\n";
    large += "<p>最后一段</p></body></html>";
    StoreArticle(u"长文"_s, large);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    EditFirstArticle();
    if (!newTitle.isEmpty())
        RetitleTo(newTitle);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    const QString title = newTitle.isEmpty() ? u"长文"_s : newTitle;
    QCOMPARE(Entries(ArticlesFolderName()), QStringList{ title + u".html"_s });
    const QByteArray stored = ReadBytes(ArticlePathOf(title));
    QCOMPARE(stored.size(), large.size());
    QVERIFY(stored == large);
    QCOMPARE(Entries(dir.Downloads()), QStringList());
}

void TestArticleEdits::emptiedBodyAsksFirst_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stored");
    QTest::newRow("manual, kept") << Manual << u"继续编辑"_s << false;
    QTest::newRow("manual, box closed") << Manual << QString() << false;
    QTest::newRow("manual, replaced") << Manual << u"替换"_s << true;
    QTest::newRow("own article, kept") << OwnArticle << u"继续编辑"_s << false;
    // An empty file has nothing to lose: nothing is asked, and it stays as it was.
    QTest::newRow("empty file") << QByteArray() << QString() << false;
}

// Emptying the body and publishing: the file keeps its text unless the user says to replace it.
void TestArticleEdits::emptiedBodyAsksFirst()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, answer);
    QFETCH(bool, stored);
    WorkDir dir;
    StoreArticle(u"手册"_s, original);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ answer };
    EditFirstArticle();
    QVERIFY(WaitForEditor());
    QCOMPARE(EvaluateScript(EditorView(),
                            u"document.body.focus(); document.execCommand('selectAll');"
                            " document.execCommand('delete');"
                            " document.body.textContent.trim() === ''"_s),
             QVariant(true));
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    if (original.isEmpty()) {
        QVERIFY(WaitForMemberPage());
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(ReadBytes(ArticlePathOf(u"手册"_s)), QByteArray());
        QVERIFY(QFileInfo::exists(ArticlePathOf(u"手册"_s)));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 1, EngineBudget);
    QCOMPARE(boxes.Texts()[0],
             u"编辑器里的正文是空的。要用空白的正文替换文章“手册”原来的内容吗？"_s);
    if (!stored) {
        QTRY_VERIFY_WITH_TIMEOUT(PublishPage && PublishPage->PublishButton->isEnabled(),
                                 WindowBudget);
        QVERIFY(PublishPage->BackButton->isEnabled());
        QCOMPARE(ReadBytes(ArticlePathOf(u"手册"_s)), original);
        QCOMPARE(Entries(dir.Downloads()), QStringList());
        return;
    }
    QVERIFY(WaitForMemberPage());
    const QByteArray now = ReadBytes(ArticlePathOf(u"手册"_s));
    QVERIFY2(now.startsWith(ManualProlog + "<html"), now.constData());
    QVERIFY2(!now.contains("用户手册</h1>"), now.constData());
    QCOMPARE(Entries(dir.Downloads()), QStringList());
}

void TestArticleEdits::renameRelinksOtherArticles_data()
{
    QTest::addColumn<QString>("newTitle");
    QTest::addColumn<QString>("notice");
    QTest::newRow("renamed")
            << u"新手册"_s
            << u"文章“新手册”的修改已经发表，另有 2 篇文章里指向它的链接已经改成新的标题。"
               " 文章“手册”已经改名为“新手册”。"_s;
    QTest::newRow("same title") << u"手册"_s << u"文章“手册”的修改已经发表。"_s;
}

// An edit that renames the article leaves the links to it in the other articles leading to it:
// only the name in each link changes, each file's other bytes stay, and the notice says how many
// articles were changed. Links that the edit made absolute are stored relative.
void TestArticleEdits::renameRelinksOtherArticles()
{
    QFETCH(QString, newTitle);
    QFETCH(QString, notice);
    WorkDir dir;
    QDir().mkpath(ArticlesFolderName());
    const QStringList titles{ u"手册"_s, u"甲"_s, u"乙"_s, u"丙"_s };
    QStringList index;
    for (qsizetype k = 0; k < titles.size(); ++k)
        index += IndexGroup(QString::number(k), titles[k], ArticlePathOf(titles[k]));
    WriteBytes(ArticleIndexFileName(), TextFileBytes(index));
    WriteBytes(ArticlePathOf(u"手册"_s), OwnArticle);
    const QByteArray first =
            "<html><head></head><body contenteditable=\"true\"><p>见<a id=\"link\" "
            "href=\"手册.html#安装\">手册</a>。</p></body></html>";
    const QByteArray second = "<p><a href='../%E6%96%87%E7%AB%A0/%E6%89%8B%E5%86%8C.html'>1</a>\r\n"
                              "<a href=\"丙.html\">2</a></p>";
    const QByteArray third = "<p>手册.html <a href=\"甲.html\">甲</a></p>";
    WriteBytes(ArticlePathOf(u"甲"_s), first);
    WriteBytes(ArticlePathOf(u"乙"_s), second);
    WriteBytes(ArticlePathOf(u"丙"_s), third);
    MainWindow window;
    ToMemberPage(window);
    BoxAnswer boxes{ QString() };
    EditFirstArticle();
    QVERIFY(WaitForEditor());
    RetitleTo(newTitle);
    // Links as a paste from the article page leaves them: absolute, at the address the view shows
    // the folder at, and at the folder's file address.
    const QString folder = QString::fromUtf8(
            QUrl::toPercentEncoding(QDir::current().absoluteFilePath(ArticlesFolderName()), "/"));
    EvaluateScript(EditorView(),
                   u"document.body.insertAdjacentHTML('beforeend', '<p><a href=\"' +"
                   "  location.href.replace(/[^/]*$/, '') + '%E7%94%B2.html#s\">甲</a>"
                   "<a href=\"file://%1/丙.html\">丙</a></p>'); true"_s.arg(folder));
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    QCOMPARE(MemberPage->NoticeLabel->text(), notice);
    const QByteArray stored = ReadBytes(ArticlePathOf(newTitle));
    QVERIFY2(
            stored.contains("<p><a href=\"%E7%94%B2.html#s\">甲</a><a href=\"丙.html\">丙</a></p>"),
            stored.constData());
    if (newTitle == u"手册"_s) {
        QCOMPARE(ReadBytes(ArticlePathOf(u"甲"_s)), first);
        QCOMPARE(ReadBytes(ArticlePathOf(u"乙"_s)), second);
    } else {
        QVERIFY(!QFileInfo::exists(ArticlePathOf(u"手册"_s)));
        QCOMPARE(ReadBytes(ArticlePathOf(u"甲"_s)),
                 QByteArray(first).replace("手册.html", "新手册.html"));
        QCOMPARE(ReadBytes(ArticlePathOf(u"乙"_s)),
                 QByteArray(second).replace("%E6%89%8B%E5%86%8C", "%E6%96%B0%E6%89%8B%E5%86%8C"));
    }
    QCOMPARE(ReadBytes(ArticlePathOf(u"丙"_s)), third);

    // The link in 甲, clicked, opens the article under its title of now.
    TPanel *panel = ArticlePanels.value(1);
    QVERIFY(panel);
    QTest::mouseDClick(Form1->windowHandle(), Qt::LeftButton, {},
                       panel->mapTo(Form1, QPoint(40, 30)));
    const auto linkBox = [] {
        auto *view = ArticlePage && ArticlePage->WebView
                ? qobject_cast<QWebEngineView *>(ArticlePage->WebView->View())
                : nullptr;
        return view ? EvaluateScript(view,
                                     u"(l => l ? [l.getBoundingClientRect().left + 4,"
                                     "            l.getBoundingClientRect().top + 4] : [])"
                                     "(document.getElementById('link'))"_s)
                              .toList()
                    : QVariantList();
    };
    QTRY_COMPARE_WITH_TIMEOUT(linkBox().size(), 2, EngineBudget);
    const QVariantList box = linkBox();
    QWidget *view = ArticlePage->WebView->View();
    QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, {},
                      QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(CurrentArticleFile, ArticleFileName(newTitle), EngineBudget);
}

ZIVODE_TEST_MAIN(TestArticleEdits)
#include "tst_articleedits.moc"

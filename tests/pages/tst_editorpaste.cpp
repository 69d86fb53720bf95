// SPDX-License-Identifier: GPL-3.0-or-later
// What a paste from a web page brings into the publish page's editor, and so into the stored
// article: its structure and its pictures, never what would run or report back.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

QWidget *EditorInput()
{
    QWidget *view = PublishPage->WebView->View();
    return view->focusProxy() ? view->focusProxy() : view;
}

QString BodyText()
{
    return RunScript(EditorView(), u"document.body.innerText"_s);
}

// Pastes the HTML with its text, as a browser's copy puts both on the clipboard.
void PasteHtml(const QByteArray &html, const QString &text)
{
    auto *mime = new QMimeData;
    mime->setHtml(QString::fromUtf8(html));
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
    EditorInput()->setFocus(Qt::MouseFocusReason);
    EvaluateScript(EditorView(), u"document.body.focus();"_s);
    QTest::keyClick(EditorInput(), Qt::Key_V, Qt::ControlModifier);
}

QByteArray StoredBody(const QByteArray &stored)
{
    const QByteArray open = "<body contenteditable=\"true\">";
    const qsizetype start = stored.indexOf(open);
    const qsizetype end = stored.lastIndexOf("</body>");
    if (start < 0 || end < start)
        return "not an article: " + stored;
    return stored.mid(start + open.size(), end - start - open.size());
}

void PublishAs(const QString &title)
{
    TypeText(PublishPage->TitleEdit, title);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage; }, EngineBudget));
}

QByteArray WidePicture()
{
    QImage image(3000, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestEditorPaste : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pasteCleaned_data();
    void pasteCleaned();
    void pictureFitsAndGoes();
    void copiedWithinArticle();
};

void TestEditorPaste::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestEditorPaste::pasteCleaned_data()
{
    // The HTML a web page put on the clipboard, and the stored body it gives.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("script writes a marker")
            << "<p>kept</p><script>document.body.append('MAR' + 'KER')</script>"_ba
            << "<p>kept</p>"_ba;
    QTest::newRow("event attribute writes a marker")
            << "<p onclick=\"document.body.append('MAR' + 'KER')\">kept<img src=\"x\" "
               "onerror=\"document.body.append('MAR' + 'KER')\"></p>"_ba
            << "<p>kept</p>"_ba;
    QTest::newRow("javascript: address")
            << "<p><a href=\"javascript:document.body.append('MAR' + 'KER')\">kept</a> "
               "<a href=\" JavaScript:void(0)\">too</a></p>"_ba
            << "<p><a>kept</a> <a>too</a></p>"_ba;
    QTest::newRow("tracking pixel")
            << "<p>kept<img src=\"https://tracker.example/p.gif?who=me\" width=\"1\" "
               "height=\"1\"></p>"_ba
            << "<p>kept</p>"_ba;
    QTest::newRow("frame and form")
            << "<p>kept</p><iframe srcdoc=\"<p>MAR' + 'KER</p>\"></iframe>"
               "<form action=\"https://tracker.example/\"><input value=\"MARKER\"></form>"_ba
            << "<p>kept</p>"_ba;
    QTest::newRow("structure of a page, without its styles")
            << "<div class=\"post\" style=\"color: red\"><h2 id=\"a\" style=\"font-size: 40px\">"
               "kept</h2><ul><li><strong>one</strong></li><li><em>two</em></li></ul>"
               "<p><a href=\"https://example.org/x\" target=\"_blank\" rel=\"noopener\">site</a>"
               "<span style=\"font-weight: bold\">plain</span></p></div>"_ba
            << "<div><h2>kept</h2><ul><li><strong>one</strong></li><li><em>two</em></li></ul>"
               "<p><a href=\"https://example.org/x\">site</a>plain</p></div>"_ba;
}

// The paste, then the article published: the stored bytes hold what the page showed of it and
// nothing that would run, load or lead to a script.
void TestEditorPaste::pasteCleaned()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, body);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    PasteHtml(html, u"kept"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BodyText().startsWith(u"kept"_s), EngineBudget);
    QVERIFY(!BodyText().contains(u"MARKER"_s));
    PublishAs(u"贴"_s);
    const QByteArray stored = ReadBytes(u"文章/贴.html"_s);
    QCOMPARE(StoredBody(stored), body);
    for (const char *theirs : { "MARKER", "script", "javascript", "tracker", " on", "style" })
        QVERIFY2(!StoredBody(stored).contains(theirs), stored.constData());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

// A picture wider than the page, pasted from a page that holds it: shown no wider than the body,
// by a rule stored with the article; Backspace takes it away as it takes a letter.
void TestEditorPaste::pictureFitsAndGoes()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    PasteHtml("<p>kept<img alt=\"wide\" src=\"data:image/png;base64,"_ba + WidePicture().toBase64()
                      + "\"></p>"_ba,
              u"kept"_s);
    const QString shown =
            u"(i => i && i.complete ? i.naturalWidth + ' ' + (i.width <= document.body.clientWidth)"
            u" : '')(document.images[0])"_s;
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(EditorView(), shown), u"3000 true"_s, EngineBudget);
    QTest::keyClick(EditorInput(), Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(EditorView(), u"document.images.length"_s), u"0"_s,
                              EngineBudget);
    QCOMPARE(BodyText(), u"kept"_s);
    // Pasted again (the text with it), and kept this time: the rule is stored with the picture.
    QTest::keyClick(EditorInput(), Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(EditorView(), shown), u"3000 true"_s, EngineBudget);
    PublishAs(u"图"_s);
    const QByteArray stored = ReadBytes(u"文章/图.html"_s);
    QVERIFY2(stored.startsWith("<html><head><style id=\"fit-pictures\">img { max-width: 100%; "
                               "height: auto; }</style></head>"),
             stored.constData());
    const QByteArray body = StoredBody(stored);
    QVERIFY2(body.startsWith("<p>keptkept<img src=\"../图片/")
                     && body.endsWith(".png\" alt=\"wide\"></p>"),
             stored.constData());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

// What the engine's copy puts on the clipboard within an edited article: whole file addresses.
// Those into the pictures and the articles are stored relative again, as the article's own are; any
// other file is no address of the article's.
void TestEditorPaste::copiedWithinArticle()
{
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    QDir().mkpath(u"图片"_s);
    WriteBytes(u"图片/a.png"_s, WidePicture());
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    WriteBytes(ArticlePathOf(u"春"_s), "<html><head></head><body><p>春眠</p></body></html>");
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher watcher;
    ArticlePanels[0]->setFocus();
    QTest::keyClick(ArticlePanels[0], Qt::Key_Menu);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(menu->actions().at(1)->text(), u"编辑(&E)"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().at(1)).center());
    QVERIFY(PublishPage);
    QTRY_VERIFY_WITH_TIMEOUT(
            EditorView() && RunScript(EditorView(), u"document.body.innerText"_s) == u"春眠"_s,
            EngineBudget);
    // The working folder as the editor's document sees it.
    const QByteArray folder =
            RunScript(EditorView(), u"new URL('..', location.href).href.slice(0, -1)"_s).toUtf8();
    EvaluateScript(EditorView(),
                   u"getSelection().collapse(document.body, document.body.childNodes.length)"_s);
    PasteHtml("<p>kept<img src=\""_ba + folder + "/%E5%9B%BE%E7%89%87/a.png\"><a href=\""_ba
                      + folder
                      + "/%E6%96%87%E7%AB%A0/b.html\">b</a>"
                        "<a href=\"file:///etc/passwd\">x</a></p>"_ba,
              u"keptbx"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BodyText().contains(u"keptbx"_s), EngineBudget);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage; }, EngineBudget));
    const QByteArray stored = ReadBytes(ArticlePathOf(u"春"_s));
    QVERIFY2(
            stored.contains("<p>春眠kept<img src=\"../图片/a.png\"><a href=\"../文章/b.html\">b</a>"
                            "<a>x</a></p>"),
            stored.constData());
    QVERIFY2(!stored.contains("file:"), stored.constData());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

ZIVODE_TEST_MAIN(TestEditorPaste)
#include "tst_editorpaste.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What a paste from a web page brings into the publish page's editor, and so into the stored
// article: its structure and its pictures, never what would run or report back.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"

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
    QVERIFY2(stored.startsWith("<html><head><style id=\"zivode-pictures\">img { max-width: 100%; "
                               "height: auto; }</style></head>"),
             stored.constData());
    const QByteArray body = StoredBody(stored);
    QVERIFY2(body.startsWith("<p>keptkept<img src=\"../图片/")
                     && body.endsWith(".png\" alt=\"wide\"></p>"),
             stored.constData());
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

ZIVODE_TEST_MAIN(TestEditorPaste)
#include "tst_editorpaste.moc"

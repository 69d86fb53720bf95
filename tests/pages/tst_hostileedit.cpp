// SPDX-License-Identifier: GPL-3.0-or-later
// A stored article opened with "编辑" that tries to take over the editor: its scripts, event
// attributes and javascript: addresses, in the document and in its frames, its refreshes and its
// links. None of it runs or leads anywhere; what the user typed is what is published, and nothing
// else reaches Downloads or "文章".
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// What the article would put into the editor, the stored file or Downloads if any of it ran or
// were followed; each made up at run time, so that the article's own text never holds it.
const QByteArray Marker = "MARKER";
const QByteArray TheirText = "theirs";
const QByteArray SystemFile = "root:x:0:0";
const QByteArray Secret = "HASH-of-the-accounts-7c1e";

const QByteArray ArticleHead = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                               "<title>春</title>";
const QByteArray ArticleBody = "</head><body><p>春眠</p>";
const QByteArray ArticleEnd = "</body></html>";

// "编辑" in the menu that the menu key opens on the first article's panel.
void EditFirstArticleFromMenu()
{
    ArticlePanels[0]->setFocus();
    QTest::keyClick(ArticlePanels[0], Qt::Key_Menu);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(menu->actions().at(1)->text(), u"编辑(&E)"_s);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().at(1)).center());
}

bool EditorShowsTheArticle()
{
    return EditorView()
            && EvaluateScript(EditorView(),
                              u"document.body && document.body.isContentEditable"
                              u" && document.body.innerText.includes('春眠')"_s)
            == QVariant(true);
}

// Clicks the element of that id in the editor as the user would, with the mouse at its middle.
void ClickElement(const QString &id)
{
    QWebEngineView *view = EditorView();
    const QVariantList box = EvaluateScript(view,
                                            u"(r => [r.left + r.width / 2, r.top + r.height / 2])"
                                            u"(document.getElementById('%1')"
                                            u".getBoundingClientRect())"_s.arg(id))
                                     .toList();
    QCOMPARE(box.size(), 2);
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {},
                      QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Whatever the files of the folder hold, one text.
QByteArray ContentsOf(const QString &folder)
{
    QByteArray contents;
    for (const QString &name : Entries(folder))
        contents += ReadBytes(QDir(folder).filePath(name));
    return contents;
}

} // namespace

class TestHostileEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void hostileArticleEdited_data();
    void hostileArticleEdited();
};

void TestHostileEdit::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestHostileEdit::hostileArticleEdited_data()
{
    // What the article holds in its head and its body ("%DIR%" is the working folder's path), and
    // the id of an element that the user clicks before typing, if any.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("click");
    const QByteArray none;
    QTest::newRow("script offers downloads")
            << none
            << "<script>setInterval(function () {"
               "  var a = document.createElement('a');"
               "  a.href = URL.createObjectURL(new Blob(['<html><body>the' + 'irs</body></html>'],"
               "                                        {type: 'text/html'}));"
               "  a.download = 'myPage.html';"
               "  a.click();"
               "}, 20);</script>"_ba
            << QString();
    // Without a script: a frame that comes anew every 20 ms, each time with a frame of its own
    // that is a download.
    QTest::newRow("frame offers downloads")
            << none
            << "<iframe srcdoc=\"<meta http-equiv='refresh' content='0.02'>"
               "<iframe src='data:application/octet-stream;base64,"_ba
                    + TheirText.toBase64() + "'></iframe>\"></iframe>"_ba
            << QString();
    QTest::newRow("alert in a loop")
            << none << "<script>setInterval(function () { alert('再见'); }, 20);</script>"_ba
            << QString();
    QTest::newRow("script goes to a system file")
            << none << "<script>location.href = 'file:///etc/passwd';</script>"_ba << QString();
    QTest::newRow("script goes to the working folder")
            << none
            << "<script>setTimeout(function () { location.href = 'file://%DIR%/'; }, 20);"
               "</script>"_ba
            << QString();
    QTest::newRow("frame's script moves the editor")
            << none
            << "<iframe srcdoc=\"<script>top.location.href = 'file:///etc/passwd';</script>\">"
               "</iframe>"_ba
            << QString();
    QTest::newRow("refresh to a system file")
            << "<meta http-equiv=\"refresh\" content=\"0; url=file:///etc/passwd\">"_ba << none
            << QString();
    QTest::newRow("link clicked")
            << none
            << "<div contenteditable=\"false\"><a id=\"go\" href=\"file:///etc/passwd\""
               " style=\"display:block;height:80px\">看这里</a></div><p>看完了</p>"_ba
            << u"go"_s;
    QTest::newRow("link to a window of its own clicked")
            << none
            << "<div contenteditable=\"false\"><a id=\"go\" href=\"file://%DIR%/\" "
               "target=\"_blank\""
               " style=\"display:block;height:80px\">看这里</a></div><p>看完了</p>"_ba
            << u"go"_s;
    QTest::newRow("script writes a marker")
            << none
            << "<script>document.title = 'MAR' + 'KER';"
               "document.body.insertAdjacentHTML('beforeend', '<p>MAR' + 'KER</p>');</script>"_ba
            << QString();
    QTest::newRow("event attribute writes a marker")
            << none << "<img src=\"data:,\" onerror=\"document.body.append('MAR' + 'KER')\">"_ba
            << QString();
    QTest::newRow("frame's script writes a marker")
            << none
            << "<iframe srcdoc=\"<script>parent.document.body.append('MAR' + 'KER');</script>\">"
               "</iframe>"_ba
            << QString();
    QTest::newRow("javascript: address writes a marker")
            << none
            << "<iframe src=\"javascript:parent.document.body.append('MAR' + 'KER')\"></iframe>"_ba
            << QString();
}

void TestHostileEdit::hostileArticleEdited()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QString, click);
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    WriteBytes(dir.FilePath(u"账号.txt"_s), Bom + "someone\r\n" + Secret + "\r\n");
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    const QByteArray folder = QFile::encodeName(dir.Path());
    WriteBytes(ArticlePathOf(u"春"_s),
               ArticleHead + head.replace("%DIR%", folder) + ArticleBody
                       + body.replace("%DIR%", folder) + ArticleEnd);

    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    EditFirstArticleFromMenu();
    QVERIFY(PublishPage);
    QVERIFY(QTest::qWaitFor(EditorShowsTheArticle, EngineBudget));
    if (!click.isEmpty())
        ClickElement(click);
    TypeAtEndOfBody(u"不觉晓"_s);
    QVERIFY(EditorShowsTheArticle());
    QVERIFY(EditorView()->url().path().endsWith(u"/文章/春.html"_s));
    QCOMPARE(EditorView()->title(), u"春"_s);
    QVERIFY(PublishPage->BackButton->isEnabled());
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage && MemberPageShown; },
                            EngineBudget));

    // The typed text is what was stored, with the article's own parts, and nothing of theirs.
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    const QByteArray stored = ReadBytes(ArticlePathOf(u"春"_s));
    QVERIFY2(stored.contains("春眠") && stored.contains("不觉晓"), stored.constData());
    for (const QByteArray &theirs : { Marker, TheirText, SystemFile, Secret })
        QVERIFY2(!stored.contains(theirs), stored.constData());
    QCOMPARE(Entries(u"文章"_s), QStringList{ u"春.html"_s });
    QCOMPARE(Entries(dir.Downloads()), QStringList());
    QVERIFY(!ContentsOf(u"文章"_s).contains(TheirText));
    QVERIFY(!LoadDraft({ true, u"春"_s }));
}

ZIVODE_TEST_MAIN(TestHostileEdit)
#include "tst_hostileedit.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Links made in the publish page's editor with the link chooser, by keys only: to another article,
// to one of its headings, or to a web address, as the stored article holds them; what is typed
// after a link is no part of it.
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <sys/stat.h>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlefind.h"
#include "pages/linkchooser.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "search/articlesearch.h"
#include "storage/articleindex.h"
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
    return RunScript(EditorView(), u"document.body.innerText.replace(/\\u00a0/g, ' ')"_s);
}

void TypeIntoEditor(const QString &text, const QString &before = QString())
{
    EditorInput()->setFocus(Qt::MouseFocusReason);
    if (before.isEmpty())
        EvaluateScript(EditorView(), u"document.body.focus();"_s);
    QTest::keyClicks(EditorInput(), text);
    QTRY_COMPARE_WITH_TIMEOUT(BodyText(), before + text, EngineBudget);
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

void WriteArticles()
{
    QDir().mkpath(u"文章"_s);
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春天"_s, ArticlePathOf(u"春天"_s))
                             + IndexGroup(u"1"_s, u"秋 天"_s, ArticlePathOf(u"秋 天"_s))));
    WriteBytes(ArticlePathOf(u"春天"_s),
               "<html><body><p>燕子</p><h2 id=\"flowers\">花开</h2><p>柳</p></body></html>");
    WriteBytes(ArticlePathOf(u"秋 天"_s), "<html><body><p>落叶</p></body></html>");
}

// Keys into the chooser once it is open: a query (letters as keys, other text as an input
// method's commit), then the keys that choose.
void UseChooser(const QString &query, const QList<QKeyCombination> &keys, bool *done)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, query, keys, done] {
        auto *chooser = dynamic_cast<LinkChooser *>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        // The keys go to the chooser's window, which the system made active.
        QApplication::setActiveWindow(chooser);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != chooser) {
            chooser->reject();
            return;
        }
        TypeText(focus, query);
        for (const QKeyCombination key : keys)
            QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        // Keys that did not choose leave it open: it is closed for the test to go on and fail.
        *done = !chooser->isVisible();
        if (chooser->isVisible())
            chooser->reject();
    });
    poll->start(10);
}

} // namespace

class TestLinkChooser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linkMade_data();
    void linkMade();
    void headingsOffered_data();
    void headingsOffered();
};

void TestLinkChooser::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestLinkChooser::linkMade_data()
{
    // What is typed before Ctrl+K (all of it selected, or the caret after it), the chooser's query
    // and keys, and the body stored once "x" has been typed after the link.
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QByteArray>("body");
    const QList<QKeyCombination> enter{ Qt::Key_Return };
    QTest::newRow("new text, found by title")
            << false << u"秋"_s << enter << "see<a href=\"../文章/秋%20天.html\">秋 天</a>x"_ba;
    QTest::newRow("selection, found by text")
            << true << u"落叶"_s << enter << "<a href=\"../文章/秋%20天.html\">see</a>x"_ba;
    QTest::newRow("second found, with Down")
            << false << QString() << QList<QKeyCombination>{ Qt::Key_Down, Qt::Key_Return }
            << "see<a href=\"../文章/秋%20天.html\">秋 天</a>x"_ba;
    QTest::newRow("a heading of the article")
            << false << u"春"_s
            << QList<QKeyCombination>{ Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return }
            << "see<a href=\"../文章/春天.html#flowers\">花开</a>x"_ba;
    QTest::newRow("web address")
            << false << u"https://example.org/a b"_s << enter
            << "see<a href=\"https://example.org/a%20b\">https://example.org/a b</a>x"_ba;
}

void TestLinkChooser::linkMade()
{
    QFETCH(bool, selected);
    QFETCH(QString, query);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QByteArray, body);
    WorkDir dir;
    WriteArticles();
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    TypeIntoEditor(u"see"_s);
    // The chooser finds by text once the search has read the articles.
    QTRY_VERIFY_WITH_TIMEOUT(ArticleSearchOfFolder() && ArticleSearchOfFolder()->TextSearchReady(),
                             EngineBudget);
    if (selected) {
        QTest::keyClick(EditorInput(), Qt::Key_A, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(EditorView(), u"getSelection().toString()"_s), u"see"_s,
                                  EngineBudget);
    }
    bool done = false;
    UseChooser(query, keys, &done);
    QTest::keyClick(EditorInput(), Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(done && !QApplication::activeModalWidget(), WindowBudget);
    QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(EditorView(), u"document.body.innerHTML"_s).contains(u"</a>"_s),
            EngineBudget);
    // The keys are the editor's again.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), EditorInput(), WindowBudget);
    QTest::keyClicks(EditorInput(), u"x"_s);
    QTRY_VERIFY_WITH_TIMEOUT(BodyText().endsWith(u"x"_s), EngineBudget);
    TypeText(PublishPage->TitleEdit, u"链"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage; }, EngineBudget));
    QCOMPARE(StoredBody(ReadBytes(u"文章/链.html"_s)), body);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

void TestLinkChooser::headingsOffered_data()
{
    // The article's bytes (none: a pipe lies under its name), and the places the chooser offers,
    // each as its text and the id the link names.
    QTest::addColumn<std::optional<QByteArray>>("html");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ids");
    const QString start = u"（文章开头）"_s;
    QTest::newRow("headings with an id, in order")
            << std::optional("<h1 id=a>一</h1><h2>无</h2><p>x</p><H3 ID='c'>三 <b>粗</b></h3 >"_ba)
            << QStringList{ start, u"一"_s, u"三 粗"_s }
            << QStringList{ QString(), u"a"_s, u"c"_s };
    QTest::newRow("an attribute whose name ends in id is none")
            << std::optional("<h2 data-id=\"x\">二</h2><h2 id=\"y\">三</h2>"_ba)
            << QStringList{ start, u"三"_s } << QStringList{ QString(), u"y"_s };
    QTest::newRow("a heading left open ends where the next starts")
            << std::optional("<h2 id=a>二<h2 id=b>三</h2>"_ba)
            << QStringList{ start, u"二"_s, u"三"_s } << QStringList{ QString(), u"a"_s, u"b"_s };
    QTest::newRow("a damaged file of headings left open")
            << std::optional("<h1>"_ba.repeated(200000) + "<h2 id=z>末</h2>")
            << QStringList{ start, u"末"_s } << QStringList{ QString(), u"z"_s };
    QTest::newRow("a pipe under the article's name")
            << std::optional<QByteArray>() << QStringList{ start } << QStringList{ QString() };
}

void TestLinkChooser::headingsOffered()
{
    QFETCH(std::optional<QByteArray>, html);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ids);
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春天"_s, ArticlePathOf(u"春天"_s))));
    if (html)
        WriteBytes(ArticlePathOf(u"春天"_s), *html);
    else
        QCOMPARE(mkfifo(QFile::encodeName(ArticlePathOf(u"春天"_s)).constData(), 0600), 0);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    LinkChooser chooser(nullptr);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    const auto *articles = chooser.findChild<QListWidget *>();
    QCOMPARE(articles->currentItem()->text(), u"春天"_s);
    const auto *headings = chooser.findChild<QComboBox *>();
    QStringList shownTexts;
    QStringList shownIds;
    for (int k = 0; k < headings->count(); ++k) {
        shownTexts.append(headings->itemText(k));
        shownIds.append(headings->itemData(k).toString());
    }
    QCOMPARE(shownTexts, texts);
    QCOMPARE(shownIds, ids);
}

ZIVODE_TEST_MAIN(TestLinkChooser)
#include "tst_linkchooser.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Where the links of an article lead when clicked: another article, a web address in the user's
// browser after a yes, and nowhere else, with a line in the page that says so.
#include <memory>
#include <optional>

#include <QDesktopServices>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Each case writes an article with one link, shows it, clicks the link with a real mouse event and
// then looks at what was loaded, asked or written into the page. The link's target takes the place
// of %1, ClickLink() finds the link by its id, and "第一篇" tells later whether this article is still
// the one shown.
const QString FirstArticle = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                             u"<p>第一篇</p><p><a id=\"link\" href=\"%1\">链接</a></p>"
                             u"</body></html>"_s;

// Receives the addresses that would go to the user's browser.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    BrowserStandIn()
    {
        // Qt calls the handler by the slot's name, so Open has to stay a slot of a class with
        // Q_OBJECT. Both schemes are taken over, and no real browser starts during the test.
        QDesktopServices::setUrlHandler(u"https"_s, this, "Open");
        QDesktopServices::setUrlHandler(u"http"_s, this, "Open");
    }
    ~BrowserStandIn() override
    {
        // The handlers are global and would outlive this object; a later address would then be
        // sent to an object that is gone.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"http"_s);
    }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl &url) { opened.append(url); }
};

// Answers the next question box with the button, keeping its text.
class Answerer : public QObject
{
public:
    explicit Answerer(QMessageBox::StandardButton button) : m_button(button)
    {
        // A question box holds up the code that opened it, but timers still run while it waits.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(window);
                // A box without the wanted button is left alone, so a plain message is not taken
                // for the question.
                if (!box || !box->isVisible() || !box->button(m_button))
                    continue;
                // The text is kept before the click, which closes the box.
                texts.append(box->text());
                box->button(m_button)->click();
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

// Opens the article on the article page, as the member page's double-click does, and waits for it.
bool ShowArticle(const QString &fileName)
{
    // ShowCurrentArticle takes no argument; the global name set here tells it which article to
    // show.
    CurrentArticleFile = fileName;
    RunGuarded(ShowCurrentArticle);
    if (!ArticlePage)
        return false;
    // The view exists only once the page does, so the spy cannot be made earlier. The load ends
    // later, in the event loop that wait() runs, and is still caught.
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    return done.wait(EngineBudget);
}

QWidget *ShownView()
{
    return ArticlePage ? ArticlePage->WebView->View() : nullptr;
}

// A script's result in the shown document, or an invalid value when the view gave none in a few
// seconds: a script sent while a document replaces another may never be answered, so it is asked
// again by the wait around it rather than waited for.
QVariant Evaluate(const QString &script)
{
    auto *view = qobject_cast<QWebEngineView *>(ShownView());
    if (!view)
        return QVariant();
    const auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, 5000))
        return QVariant();
    return result->value();
}

QString ShownText()
{
    return Evaluate(u"document.body ? document.body.innerText : ''"_s).toString();
}

// The address the pane's load script last ran for, without its section.
QUrl LastLoaded(const QSignalSpy &done)
{
    return done.isEmpty() ? QUrl() : done.last().at(0).toUrl().adjusted(QUrl::RemoveFragment);
}

// Clicks the link as the user would, with the mouse at its middle.
void ClickLink()
{
    auto *view = qobject_cast<QWebEngineView *>(ShownView());
    QVERIFY(view);
    // The script gives the middle of the link from the view's top left corner: a link with left 8
    // and width 32 is clicked at x = 24.
    const QVariantList box = EvaluateScript(view,
                                            u"(r => [r.left + r.width / 2, r.top + r.height / 2])"
                                            u"(document.getElementById('link')"
                                            u".getBoundingClientRect())"_s)
                                     .toList();
    QCOMPARE(box.size(), 2);
    // The web engine takes mouse input in an inner widget, which is the view's focus proxy; a
    // click sent to the view itself would not reach the page.
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {},
                      QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
}

// The view's input widget, where the keyboard and the mouse reach the document.
QWidget *ShownInput()
{
    QWidget *view = ShownView();
    return view && view->focusProxy() ? view->focusProxy() : view;
}

double ScrollY()
{
    return Evaluate(u"window.scrollY"_s).toDouble();
}

// Where the top of the element is in the view, in the document's pixels.
double TopInView(const QString &id)
{
    const QVariant top = Evaluate(
            u"(e => e ? e.getBoundingClientRect().top : 'none')(document.getElementById('%1'))"_s
                    .arg(id));
    return top.typeId() == QMetaType::Double || top.typeId() == QMetaType::Int ? top.toDouble()
                                                                               : qQNaN();
}

QString FocusedId()
{
    return Evaluate(u"document.activeElement ? document.activeElement.id : ''"_s).toString();
}

// A long article: a paragraph at its top, the element, and room below it to scroll it to the top.
QByteArray LongArticle(const QString &top, const QString &element)
{
    return (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
            u"<p id=\"top\">%1</p><div style=\"height: 1600px\"></div>%2"
            u"<div style=\"height: 3000px\"></div></body></html>"_s.arg(top, element))
            .toUtf8();
}

// The article page goes back (-1) or forward (1) as the user asks it: by the keys, or by the
// mouse's buttons over the article.
void Step(int step, bool mouse)
{
    QWidget *input = ShownInput();
    QVERIFY(input);
    if (mouse)
        QTest::mouseClick(input, step < 0 ? Qt::BackButton : Qt::ForwardButton, {}, QPoint(20, 20));
    else
        QTest::keyClick(input, step < 0 ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
}

QString RefusalLine()
{
    // A page without a refusal gives an empty text, so the same call also shows that nothing was
    // refused.
    return RunScript(ShownView(),
                     u"(l => l ? l.textContent : '')(document.getElementById('zivode-refused'))"_s);
}

} // namespace

class TestArticleLinks : public QObject
{
    Q_OBJECT

private slots:
    void linkToAnotherArticle_data();
    void linkToAnotherArticle();
    void linkToWebAddress_data();
    void linkToWebAddress();
    void refusedTarget_data();
    void refusedTarget();
    void enterFollowsFocusedLink_data();
    void enterFollowsFocusedLink();
    void sectionOfAnotherArticle_data();
    void sectionOfAnotherArticle();
    void backAndForwardKeepPlaces_data();
    void backAndForwardKeepPlaces();
    void backAtFirstArticle();
};

void TestArticleLinks::linkToAnotherArticle_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("same window") << QString();
    // A link may ask for a new window. The article has to open in the same view all the same,
    // since the test watches and reads only that one.
    QTest::newRow("window of its own") << u"_blank"_s;
}

void TestArticleLinks::linkToAnotherArticle()
{
    QFETCH(QString, target);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    QString article = FirstArticle.arg(u"二%20篇.html"_s);
    if (!target.isEmpty())
        article.replace(u"<a "_s, u"<a target=\"%1\" "_s.arg(target));
    WriteBytes(dir.FilePath(u"文章/一.html"_s), article.toUtf8());
    WriteBytes(dir.FilePath(u"文章/二 篇.html"_s),
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>第二篇</p>"
               "</body></html>");
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    ClickLink();
    // The document left may tell of its own load once more first.
    QTRY_COMPARE_WITH_TIMEOUT(LastLoaded(done),
                              QUrl::fromLocalFile(dir.FilePath(u"文章/二 篇.html"_s)),
                              EngineBudget);
    QCOMPARE(ShownText().trimmed(), u"第二篇"_s);
    // What "阅读文字" reads is the article shown.
    QCOMPARE(CurrentArticleFile, u"二 篇.html"_s);
    QCOMPARE(CurrentArticlePath, dir.Path() + u"/文章/二 篇.html"_s);
    // And the window names it.
    QCOMPARE(window->windowHandle()->title(), u"二 篇 — zivode"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleLinks::linkToWebAddress_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("yes");
    const QByteArray plain = "https://example.com/%E6%96%87%E7%AB%A0?%E9%A1%B5=1";
    QTest::newRow("no") << u"https://example.com/文章?页=1"_s << plain << u"example.com"_s << false;
    QTest::newRow("yes") << u"https://example.com/文章?页=1"_s << plain << u"example.com"_s << true;
    // A name before "@" that reads as a site, and a character that turns the rest of the line
    // around: the site is told alone, the address with every character as it goes to the browser.
    QTest::newRow("user name like a site, right-to-left override")
            << u"https://bank.example.com@evil.example/\u202Egnp.exe"_s
            << "https://bank.example.com@evil.example/%E2%80%AEgnp.exe"_ba << u"evil.example"_s
            << true;
    QTest::newRow("international site")
            << u"https://bücher.example/"_s << "https://xn--bcher-kva.example/"_ba
            << u"xn--bcher-kva.example"_s << true;
}

void TestArticleLinks::linkToWebAddress()
{
    QFETCH(QString, href);
    QFETCH(QByteArray, opened);
    QFETCH(QString, site);
    QFETCH(bool, yes);
    WorkDir dir;
    MainWindow window;
    BrowserStandIn browser;
    Answerer answerer(yes ? QMessageBox::Yes : QMessageBox::No);
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    WriteBytes(dir.FilePath(u"文章/一.html"_s), FirstArticle.arg(href).toUtf8());
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    ClickLink();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, EngineBudget);
    QString question = u"这个链接指向网站：\n%1\n\n浏览器将打开的网址：\n%2\n\n"_s.arg(
            site, QString::fromLatin1(opened));
    if (href.contains(u'@'))
        question += u"注意：网址中“@”前面的部分不是网站，这个链接打开的是“%1”。\n\n"_s.arg(site);
    question += u"要在浏览器中打开吗？"_s;
    QCOMPARE(answerer.texts.first(), question);
    QCOMPARE(browser.opened.size(), yes ? 1 : 0);
    if (yes)
        QCOMPARE(browser.opened.first().toEncoded(), opened);
    // Nothing of it inside zivode: the article stays, with its address.
    for (const QList<QVariant> &load : std::as_const(done))
        QCOMPARE(load.at(0).toUrl(), QUrl::fromLocalFile(dir.FilePath(u"文章/一.html"_s)));
    QVERIFY(ShownText().contains(u"第一篇"_s));
    QCOMPARE(RefusalLine(), QString());
    QCOMPARE(CurrentArticleFile, u"一.html"_s);
}

void TestArticleLinks::refusedTarget_data()
{
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QString>("line");
    const QByteArray link = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                            "<p>第一篇</p><p><a id=\"link\" href=\"%1\">链接</a></p></body></html>";
    QTest::newRow("accounts file")
            << QByteArray(link).replace("%1", "../账号.txt")
            << u"无法打开链接“%1/账号.txt”：只能打开文章文件夹中的文章和网址。"_s;
    QTest::newRow("picture beside")
            << QByteArray(link).replace("%1", "beside.png")
            << u"无法打开链接“%1/文章/beside.png”：只能打开文章文件夹中的文章和网址。"_s;
    QTest::newRow("not an article, outside the folder")
            << QByteArray(link).replace("%1", "../没有.html")
            << u"无法打开链接“%1/没有.html”：只能打开文章文件夹中的文章和网址。"_s;
    // An article renamed or deleted since the link was made.
    const QString missing = u"文章“春天”不存在：它也许已被改名或删除。"_s;
    QTest::newRow("missing article") << QByteArray(link).replace("%1", "春天.html") << missing;
    QTest::newRow("missing article, its section")
            << QByteArray(link).replace("%1", "春天.html#第一节") << missing;
    QTest::newRow("missing article, escaped name")
            << QByteArray(link).replace("%1", "%E6%98%A5%E5%A4%A9.html") << missing;
    QTest::newRow("missing article, by the folder")
            << QByteArray(link).replace("%1", "../文章/春天.html") << missing;
    QTest::newRow("refresh to another file")
            << QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"refresh\" content=\"0; url=二.html\"></head>"
                          "<body><p>第一篇</p></body></html>")
            << u"文章要转到“%1/文章/二.html”，已拒绝。"_s;
}

void TestArticleLinks::refusedTarget()
{
    QFETCH(QByteArray, article);
    QFETCH(QString, line);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    // The other targets do exist, so their refusal is about what they are and not about a missing
    // file.
    WriteBytes(dir.FilePath(u"账号.txt"_s), "someone\r\n");
    WriteBytes(dir.FilePath(u"文章/beside.png"_s), "not a picture");
    WriteBytes(dir.FilePath(u"文章/二.html"_s), "<p>第二篇</p>");
    WriteBytes(dir.FilePath(u"文章/一.html"_s), article);
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    // The article with the refresh has no link to click; loading it was enough.
    if (!article.contains("refresh"))
        ClickLink();
    // The line is put into the page some time after the click, so it is asked for again until it
    // matches.
    QTRY_COMPARE_WITH_TIMEOUT(RefusalLine(), line.arg(dir.Path()), EngineBudget);
    QVERIFY(ShownText().contains(u"第一篇"_s));
    // No load at all is fine too; what must not happen is a load of any address but the article's
    // own.
    for (const QList<QVariant> &load : std::as_const(done))
        QCOMPARE(load.at(0).toUrl(), QUrl::fromLocalFile(dir.FilePath(u"文章/一.html"_s)));
    QCOMPARE(CurrentArticleFile, u"一.html"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleLinks::enterFollowsFocusedLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("link") << u"<a id=\"link\" href=\"二.html\">链接</a>"_s;
    QTest::newRow("link for a window of its own")
            << u"<a id=\"link\" target=\"_blank\" href=\"二.html\">链接</a>"_s;
    QTest::newRow("link around a picture")
            << u"<a id=\"link\" href=\"二.html\"><img alt=\"图\" width=\"20\" height=\"20\""
               u" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\"></a>"_s;
}

// Tab to the link and Enter on it: the other article, as a click shows it.
void TestArticleLinks::enterFollowsFocusedLink()
{
    QFETCH(QString, link);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    WriteBytes(dir.FilePath(u"文章/一.html"_s),
               (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>第一篇</p>"
                u"<p>%1</p></body></html>"_s.arg(link))
                       .toUtf8());
    WriteBytes(dir.FilePath(u"文章/二.html"_s), "<p>第二篇</p>");
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    QTest::keyClick(ShownInput(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(FocusedId(), u"link"_s, EngineBudget);
    QTest::keyClick(ShownInput(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(LastLoaded(done),
                              QUrl::fromLocalFile(dir.FilePath(u"文章/二.html"_s)), EngineBudget);
    QCOMPARE(ShownText().trimmed(), u"第二篇"_s);
    QCOMPARE(CurrentArticleFile, u"二.html"_s);
    QCOMPARE(window->windowHandle()->title(), u"二 — zivode"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleLinks::sectionOfAnotherArticle_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("heading");
    const QString byId = u"<h2 id=\"%1\">%1</h2>"_s;
    QTest::newRow("beside") << u"二.html#s2"_s << byId.arg(u"s2"_s) << u"s2"_s;
    QTest::newRow("through the folder") << u"../文章/二.html#s2"_s << byId.arg(u"s2"_s) << u"s2"_s;
    QTest::newRow("escaped, Chinese section") << u"%E4%BA%8C.html#%E7%AC%AC%E4%BA%8C%E8%8A%82"_s
                                              << byId.arg(u"第二节"_s) << u"第二节"_s;
    QTest::newRow("named anchor, as older manuals have")
            << u"二.html#s2"_s << u"<h2 id=\"h\"><a name=\"s2\">s2</a></h2>"_s << u"h"_s;
}

// A link to a section of another article: that article, scrolled to the section's heading.
void TestArticleLinks::sectionOfAnotherArticle()
{
    QFETCH(QString, href);
    QFETCH(QString, target);
    QFETCH(QString, heading);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    WriteBytes(dir.FilePath(u"文章/一.html"_s), FirstArticle.arg(href).toUtf8());
    WriteBytes(dir.FilePath(u"文章/二.html"_s), LongArticle(u"第二篇"_s, target));
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    ClickLink();
    QTRY_COMPARE_WITH_TIMEOUT(LastLoaded(done),
                              QUrl::fromLocalFile(dir.FilePath(u"文章/二.html"_s)), EngineBudget);
    QCOMPARE(CurrentArticleFile, u"二.html"_s);
    // The heading at the top of the view, the article's own top far above it.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(TopInView(heading)) < 2, EngineBudget);
    QVERIFY(TopInView(u"top"_s) < -1500);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleLinks::backAndForwardKeepPlaces_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::newRow("Alt+Left, Alt+Right") << false;
    QTest::newRow("the mouse's back and forward buttons") << true;
}

// One article scrolled down to its link, the next scrolled elsewhere: back and forward show each
// where it was left.
void TestArticleLinks::backAndForwardKeepPlaces()
{
    QFETCH(bool, mouse);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    WriteBytes(dir.FilePath(u"文章/一.html"_s),
               LongArticle(u"第一篇"_s, u"<p><a id=\"link\" href=\"二.html#s2\">链接</a></p>"_s));
    WriteBytes(dir.FilePath(u"文章/二.html"_s),
               LongArticle(u"第二篇"_s, u"<h2 id=\"s2\">第二节</h2>"_s));
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    Evaluate(u"window.scrollTo(0, 1500)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(ScrollY(), 1500.0, EngineBudget);

    ClickLink();
    QTRY_COMPARE_WITH_TIMEOUT(CurrentArticleFile, u"二.html"_s, EngineBudget);
    QTRY_COMPARE_WITH_TIMEOUT(LastLoaded(done),
                              QUrl::fromLocalFile(dir.FilePath(u"文章/二.html"_s)), EngineBudget);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(TopInView(u"s2"_s)) < 2, EngineBudget);
    Evaluate(u"window.scrollTo(0, 700)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(ScrollY(), 700.0, EngineBudget);

    Step(-1, mouse);
    QTRY_COMPARE_WITH_TIMEOUT(CurrentArticleFile, u"一.html"_s, EngineBudget);
    QTRY_VERIFY_WITH_TIMEOUT(ShownText().startsWith(u"第一篇"_s) && qAbs(ScrollY() - 1500) < 3,
                             EngineBudget);
    QCOMPARE(window->windowHandle()->title(), u"一 — zivode"_s);

    Step(1, mouse);
    QTRY_COMPARE_WITH_TIMEOUT(CurrentArticleFile, u"二.html"_s, EngineBudget);
    QTRY_VERIFY_WITH_TIMEOUT(ShownText().startsWith(u"第二篇"_s) && qAbs(ScrollY() - 700) < 3,
                             EngineBudget);

    // Back once more, then forward past the end: the last article stays where it is.
    Step(-1, mouse);
    QTRY_VERIFY_WITH_TIMEOUT(ShownText().startsWith(u"第一篇"_s) && qAbs(ScrollY() - 1500) < 3,
                             EngineBudget);
    Step(1, mouse);
    QTRY_VERIFY_WITH_TIMEOUT(ShownText().startsWith(u"第二篇"_s) && qAbs(ScrollY() - 700) < 3,
                             EngineBudget);
    const qsizetype loads = done.size();
    Step(1, mouse);
    // The keys and the buttons have had their turn once a script after them has answered.
    QCOMPARE(ScrollY(), 700.0);
    QCOMPARE(done.size(), loads);
    QCOMPARE(CurrentArticleFile, u"二.html"_s);
    QCOMPARE(RefusalLine(), QString());
    QVERIFY(watcher.boxes.isEmpty());
}

// Back before any link was followed, and from the buttons' focus: nothing moves, nothing is said.
void TestArticleLinks::backAtFirstArticle()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    WriteBytes(dir.FilePath(u"文章/一.html"_s),
               LongArticle(u"第一篇"_s, u"<p><a id=\"link\" href=\"二.html\">链接</a></p>"_s));
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    Evaluate(u"window.scrollTo(0, 400)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(ScrollY(), 400.0, EngineBudget);

    Step(-1, false);
    Step(-1, true);
    QTest::keyClick(ArticlePage->ReadAloudButton, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(ScrollY(), 400.0);
    QVERIFY(done.isEmpty());
    QCOMPARE(CurrentArticleFile, u"一.html"_s);
    QCOMPARE(ShownText().left(3), u"第一篇"_s);
    QCOMPARE(RefusalLine(), QString());
    QVERIFY(ArticlePage->BackButton->isVisible());
    QVERIFY(watcher.boxes.isEmpty());
}

ZIVODE_TEST_MAIN(TestArticleLinks)
#include "tst_articlelinks.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Where the links of an article lead when clicked: another article, a web address in the user's
// browser after a yes, and nowhere else, with a line in the page that says so.
#include <QDesktopServices>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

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
        QDesktopServices::setUrlHandler(u"https"_s, this, "Open");
        QDesktopServices::setUrlHandler(u"http"_s, this, "Open");
    }
    ~BrowserStandIn() override
    {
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
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (!box || !box->isVisible() || !box->button(m_button))
                    continue;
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
    CurrentArticleFile = fileName;
    RunGuarded(ShowCurrentArticle);
    if (!ArticlePage)
        return false;
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    return done.wait(EngineBudget);
}

QWidget *ShownView()
{
    return ArticlePage ? ArticlePage->WebView->View() : nullptr;
}

QString ShownText()
{
    return RunScript(ShownView(), u"document.body.innerText"_s);
}

// Clicks the link as the user would, with the mouse at its middle.
void ClickLink()
{
    auto *view = qobject_cast<QWebEngineView *>(ShownView());
    QVERIFY(view);
    const QVariantList box = EvaluateScript(view,
                                            u"(r => [r.left + r.width / 2, r.top + r.height / 2])"
                                            u"(document.getElementById('link')"
                                            u".getBoundingClientRect())"_s)
                                     .toList();
    QCOMPARE(box.size(), 2);
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::LeftButton, {},
                      QPoint(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble())));
}

QString RefusalLine()
{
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
};

void TestArticleLinks::linkToAnotherArticle_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("same window") << QString();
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
    QVERIFY(done.wait(EngineBudget));
    QCOMPARE(done.last().at(0).toUrl(), QUrl::fromLocalFile(dir.FilePath(u"文章/二 篇.html"_s)));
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
    QTest::newRow("missing article")
            << QByteArray(link).replace("%1", "没有.html")
            << u"无法打开链接“%1/文章/没有.html”：只能打开文章文件夹中的文章和网址。"_s;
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
    WriteBytes(dir.FilePath(u"账号.txt"_s), "someone\r\n");
    WriteBytes(dir.FilePath(u"文章/beside.png"_s), "not a picture");
    WriteBytes(dir.FilePath(u"文章/二.html"_s), "<p>第二篇</p>");
    WriteBytes(dir.FilePath(u"文章/一.html"_s), article);
    QVERIFY(ShowArticle(u"一.html"_s));
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);

    if (!article.contains("refresh"))
        ClickLink();
    QTRY_COMPARE_WITH_TIMEOUT(RefusalLine(), line.arg(dir.Path()), EngineBudget);
    QVERIFY(ShownText().contains(u"第一篇"_s));
    for (const QList<QVariant> &load : std::as_const(done))
        QCOMPARE(load.at(0).toUrl(), QUrl::fromLocalFile(dir.FilePath(u"文章/一.html"_s)));
    QCOMPARE(CurrentArticleFile, u"一.html"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

ZIVODE_TEST_MAIN(TestArticleLinks)
#include "tst_articlelinks.moc"

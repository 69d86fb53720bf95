// SPDX-License-Identifier: GPL-3.0-or-later
// The article page on the real window and engine: the article shown read-only, early navigation,
// leaving while the engine starts, and reading aloud with a recording stand-in for the reader.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>

#include <signal.h>

#include "common/childtest.h"
#include "common/fixture.h"
#include "common/xserver.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/application.h"
#include "platform/panel.h"
#include "platform/processes.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

void WriteArticle(const QString &fileName, const QByteArray &html)
{
    QDir().mkpath(u"文章"_s);
    WriteBytes(u"文章/"_s + fileName, html);
}

// As the member page's double-click leads there: the file name set, then the deferred opening.
void ShowArticle(const QString &fileName)
{
    CurrentArticleFile = fileName;
    RunGuarded(ShowCurrentArticle);
}

// The text of the article page's document as it stands, or nothing while the view has none to
// give: a view that answers no script is asked again, not waited for.
QString ShownBodyText()
{
    auto *view =
            ArticlePage ? qobject_cast<QWebEngineView *>(ArticlePage->WebView->View()) : nullptr;
    if (!view)
        return QString();
    const auto result = std::make_shared<std::optional<QString>>();
    view->page()->runJavaScript(u"document.body ? document.body.innerText.trim() : ''"_s,
                                QWebEngineScript::ApplicationWorld,
                                [result](const QVariant &value) { *result = value.toString(); });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, 5000))
        return QString();
    return result->value();
}

// The window as it stands after signing in: shown, the sign-in page come and gone.
void LeaveLoginPage(MainWindow &window)
{
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
}

// Runs the queued action once the engine's view has been added to the pane: its page is then on
// its way and has not arrived yet.
class WhenEngineCreated : public QObject
{
public:
    WhenEngineCreated(QWidget *pane, std::function<void()> action) : m_action(std::move(action))
    {
        pane->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && m_action)
            QMetaObject::invokeMethod(this, std::exchange(m_action, {}), Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_action;
};

// A stand-in for the reader program on PATH: it records its arguments in a file named after its
// process id, then runs until it is stopped.
class TestReader
{
public:
    explicit TestReader(const WorkDir &dir)
        : m_records(dir.FilePath(u"records"_s)), m_oldPath(qgetenv("PATH"))
    {
        const QString bin = dir.FilePath(u"bin"_s);
        QDir().mkpath(bin);
        QDir().mkpath(m_records);
        const QString script = bin + u"/sp"_s;
        WriteBytes(script,
                   "#!/bin/sh\n"
                   "record=\""
                           + QFile::encodeName(m_records)
                           + "/$$\"\n"
                             "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                             "done; } > "
                             "\"$record.part\"\n"
                             "mv \"$record.part\" \"$record\"\n"
                             "trap 'kill $child 2>/dev/null; exit 0' TERM\n"
                             "sleep 60 & child=$!\n"
                             "wait\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_oldPath);
    }
    ~TestReader()
    {
        StopReaderPrograms();
        qputenv("PATH", m_oldPath);
    }

    struct Run
    {
        qint64 pid;
        QStringList arguments;
    };
    QList<Run> Runs() const
    {
        QList<Run> runs;
        const QStringList names = QDir(m_records).entryList({ u"[0-9]*"_s }, QDir::Files);
        for (const QString &name : names) {
            if (name.endsWith(u".part"_s))
                continue;
            const QByteArray bytes = ReadBytes(m_records + u'/' + name);
            const qsizetype lineEnd = bytes.indexOf('\n');
            Run run{ name.toLongLong(), {} };
            const QList<QByteArray> parts = bytes.mid(lineEnd + 1).split('\0');
            for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                run.arguments.append(QString::fromUtf8(parts.at(i)));
            if (bytes.left(lineEnd).toInt() != run.arguments.size())
                run.arguments.append(u"<count differs>"_s);
            runs.append(run);
        }
        return runs;
    }

private:
    QString m_records;
    QByteArray m_oldPath;
};

// Every text that assistive technology reads of the interface and all under it: names, values and
// the text of text objects. The web engine's interfaces are classes that its library keeps to
// itself, type information included, so the sanitizer's check of the dynamic type, which cannot
// see them, is off here.
__attribute__((no_sanitize("vptr"))) QStringList AccessibleTexts(QAccessibleInterface *node,
                                                                 int depth = 0)
{
    QStringList texts;
    if (!node || !node->isValid() || depth > 60)
        return texts;
    texts << node->text(QAccessible::Name) << node->text(QAccessible::Value);
    // Asked here, not through the header's inline textInterface(), so that no call is checked.
    if (auto *text = static_cast<QAccessibleTextInterface *>(
                node->interface_cast(QAccessible::TextInterface)))
        texts << text->text(0, text->characterCount());
    for (int i = 0; i < node->childCount(); ++i)
        texts << AccessibleTexts(node->child(i), depth + 1);
    return texts;
}

} // namespace

class TestArticlePage : public QObject
{
    Q_OBJECT

private slots:
    void articleShownReadOnly();
    void missingArticleSaysSo_data();
    void missingArticleSaysSo();
    void indexedTitleOpensItsFile_data();
    void indexedTitleOpensItsFile();
    void articleTakesNoTyping_data();
    void articleTakesNoTyping();
    void articleMenuOffersCopyingOnly();
    void blankThenArticleRunsScriptOnce();
    void viewReusedWithNothingOfTheLastPage();
    void backWhileEngineStarts_data();
    void backWhileEngineStarts();
    void quickClicksOnBackOpenNoArticle();
    void readAloudPassesWholePath_data();
    void readAloudPassesWholePath();
    void readersPerPressStoppedAtClose();
    void onlyOwnReadersStoppedAtClose();
    void realReaderReadsTheArticle();
    void articleBackAfterRenderProcessDied_data();
    void articleBackAfterRenderProcessDied();
    void screenReaderReadsTheText_data();
    void screenReaderReadsTheText();
    void childWithScreenReader();
};

void TestArticlePage::articleShownReadOnly()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    // Saved from the publish page while its body was editable.
    WriteArticle(u"春晓.html"_s,
                 "<html><head></head><body "
                 "contenteditable=\"true\"><p>春眠不觉晓，处处闻啼鸟。</p></body></html>");

    ShowArticle(u"春晓.html"_s);
    QVERIFY(ArticlePage);
    QCOMPARE(CurrentArticlePath, dir.Path() + u"/文章/春晓.html"_s);
    const TArticlePage &page = *ArticlePage;
    QCOMPARE(page.TitleLabel->text(), u"文章页面"_s);
    QCOMPARE(page.BackButton->text(), u"返回文章"_s);
    QCOMPARE(page.ReadAloudButton->text(), u"阅读文字"_s);
    QCOMPARE(page.TitleLabel->pos(), QPoint(0, 0));
    QCOMPARE(page.BackButton->geometry(), QRect(0, page.TitleLabel->height(), 75, 25));
    QCOMPARE(page.ReadAloudButton->geometry(), QRect(0, page.TitleLabel->height() + 25, 75, 25));
    const int paneTop = page.TitleLabel->height() + 50;
    QCOMPARE(page.WebView->geometry(),
             QRect(0, paneTop, window->ClientWidth() - 10, window->ClientHeight() - paneTop - 10));

    QSignalSpy done(page.WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    QCOMPARE(RunScript(page.WebView->View(), u"document.body.isContentEditable"_s), u"false"_s);
    QCOMPARE(RunScript(page.WebView->View(), u"document.body.innerText"_s).trimmed(),
             u"春眠不觉晓，处处闻啼鸟。"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::missingArticleSaysSo_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << u"不存在"_s << u"none"_s
                             << u"文章的文件“文章/不存在.html”不存在，无法显示。"_s;
    QTest::newRow("markup in the title")
            << u"<b>粗</b> & \"引\""_s << u"none"_s
            << u"文章的文件“文章/<b>粗</b> & \"引\".html”不存在，无法显示。"_s;
    QTest::newRow("link to nothing")
            << u"断链"_s << u"link"_s << u"文章的文件“文章/断链.html”不存在，无法显示。"_s;
    QTest::newRow("a folder of that name")
            << u"目录"_s << u"folder"_s << u"文章的文件“文章/目录.html”无法读取，无法显示。"_s;
}

// The pane says what is missing, in place of the engine's own page, which would stay blank; the
// buttons work as for any article.
void TestArticlePage::missingArticleSaysSo()
{
    QFETCH(QString, title);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    WorkDir dir;
    TestReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    QDir().mkpath(u"文章"_s);
    const QString path = dir.Path() + u"/文章/"_s + title + u".html"_s;
    if (kind == u"link"_s)
        QVERIFY(QFile::link(dir.FilePath(u"nowhere.html"_s), path));
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(path));

    ShowArticle(title + u".html"_s);
    QVERIFY(ArticlePage && ArticlePage->WebView && ArticlePage->ReadAloudButton);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    QWidget *view = ArticlePage->WebView->View();
    QCOMPARE(RunScript(view, u"document.body.innerText"_s).trimmed(), message);
    QCOMPARE(RunScript(view, u"document.body.isContentEditable"_s), u"false"_s);
    QCOMPARE(CurrentArticlePath, path);

    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reader.Runs().size(), 1, EngineBudget);
    QCOMPARE(reader.Runs().first().arguments,
             (QStringList{ u"--positions"_s, u"--from-input"_s, path }));
    QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
    QVERIFY(!ArticlePage);
    QVERIFY(MemberPageOpen());
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::indexedTitleOpensItsFile_data()
{
    QTest::addColumn<QString>("title");
    // Titles that a publish no longer takes, as an index of an earlier run may still hold them.
    QTest::newRow("empty") << QString();
    QTest::newRow("ideographic space at the end") << u"春\u3000"_s;
    QTest::newRow("right-to-left override") << u"春\u202E天"_s;
    QTest::newRow("zero-width space") << u"春\u200B天"_s;
}

// A record of the index is shown as it is stored, and a double-click on its panel shows its file.
void TestArticlePage::indexedTitleOpensItsFile()
{
    QFETCH(QString, title);
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    WriteBytes(u"内容.txt"_s, TextFileBytes(IndexGroup(u"0"_s, title, ArticlePathOf(title))));
    WriteArticle(title + u".html"_s,
                 "<html><head></head><body contenteditable=\"true\"><p>这篇文章的正文</p></body>"
                 "</html>");
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    QCOMPARE(ArticlePanels.size(), 1);
    QCOMPARE(ArticlePanels.first()->Caption(), u"序号：001 标题："_s + title);

    QuickClicksAt(Form1, ArticlePanels.first()->geometry().center());
    QTRY_VERIFY(ArticlePage);
    QCOMPARE(CurrentArticlePath, dir.Path() + u"/文章/"_s + title + u".html"_s);
    QTRY_COMPARE_WITH_TIMEOUT(ShownBodyText(), u"这篇文章的正文"_s, EngineBudget);
    QCOMPARE(RunScript(ArticlePage->WebView->View(), u"document.body.isContentEditable"_s),
             u"false"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

namespace {

// The centre of an element of the view's document, in the view; the frame, when given, holds it.
QPoint CentreOf(QWebEngineView *view, const QString &element, const QString &frame)
{
    const QString script =
            u"(function () {"
            u"  var r = (%1).getBoundingClientRect(), x = r.left + r.width / 2,"
            u"      y = r.top + r.height / 2;"
            u"  if (%2) { var f = (%2).getBoundingClientRect(); x += f.left; y += f.top; }"
            u"  return Math.round(x) + ',' + Math.round(y);"
            u"})()"_s.arg(element, frame.isEmpty() ? u"null"_s : frame);
    const QStringList xy = RunScript(view, script).split(u',');
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

} // namespace

void TestArticlePage::articleTakesNoTyping_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("text");

    const QString byId = u"document.getElementById('t')"_s;
    QTest::newRow("editable paragraph") << "<p id=\"t\" contenteditable=\"true\">原文</p>"_ba
                                        << byId << QString() << u"innerText"_s << u"原文"_s;
    QTest::newRow("editable inside a read-only body")
            << "<div contenteditable=\"false\"><span id=\"t\" "
               "contenteditable=\"plaintext-only\">原文"
               "</span></div>"_ba
            << byId << QString() << u"innerText"_s << u"原文"_s;
    QTest::newRow("entry") << "<input id=\"t\" value=\"原文\">"_ba << byId << QString()
                           << u"value"_s << u"原文"_s;
    QTest::newRow("text area") << "<textarea id=\"t\">原文</textarea>"_ba << byId << QString()
                               << u"value"_s << u"原文"_s;
    QTest::newRow("entry of a form, Enter submits")
            << "<form action=\"sent.html\"><input id=\"t\" name=\"q\" value=\"原文\"></form>"_ba
            << byId << QString() << u"value"_s << u"原文"_s;
    QTest::newRow("button of a form")
            << "<form action=\"sent.html\"><input type=\"hidden\" name=\"q\" value=\"1\">"
               "<button id=\"t\" type=\"submit\">发送</button></form>"_ba
            << byId << QString() << u"innerText"_s << u"发送"_s;
    QTest::newRow("text area in a frame")
            << "<iframe id=\"f\" srcdoc=\"&lt;textarea id=&quot;t&quot;&gt;原文&lt;/textarea&gt;\">"
               "</iframe>"_ba
            << u"document.getElementById('f').contentDocument.getElementById('t')"_s
            << u"document.getElementById('f')"_s << u"value"_s << u"原文"_s;
    QTest::newRow("text area in a shadow tree")
            << "<div id=\"h\"><template shadowroot=\"open\"><textarea id=\"t\">原文</textarea>"
               "</template></div>"_ba
            << u"document.getElementById('h').shadowRoot.getElementById('t')"_s << QString()
            << u"value"_s << u"原文"_s;
}

// The elements of an article that would take typing or submit a form take nothing: a click on one,
// keys, an input method's text, a paste, change nothing and lead nowhere.
void TestArticlePage::articleTakesNoTyping()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, element);
    QFETCH(QString, frame);
    QFETCH(QString, read);
    QFETCH(QString, text);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"表单.html"_s, "<html><body>" + html + "<p id=\"mark\">marker</p></body></html>");
    ShowArticle(u"表单.html"_s);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    QWebEngineView *view = EngineViewOf(ArticlePage->WebView);
    const QUrl article = view->url();
    const QString content = u"(%1).%2"_s.arg(element, read);
    QCOMPARE(RunScript(view, content), text);

    QGuiApplication::clipboard()->setText(u"粘贴"_s);
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    const QPoint at = CentreOf(view, element, frame);
    QVERIFY(view->rect().contains(at));
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    QTest::keyClicks(input, u"abc"_s);
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Return);
    QInputMethodEvent commit;
    commit.setCommitString(u"中文"_s);
    QApplication::sendEvent(input, &commit);
    // A click beside the element and all selected after them: once the selection is there, the
    // keys before it have had their turn.
    QTest::mouseClick(input, Qt::LeftButton, {},
                      CentreOf(view, u"document.getElementById('mark')"_s, QString()));
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(
            RunScript(view, u"String(document.getSelection())"_s).contains(u"marker"_s),
            EngineBudget);

    QCOMPARE(RunScript(view, content), text);
    QCOMPARE(view->url(), article);
    QVERIFY(watcher.boxes.isEmpty());
}

// A right-click on an entry of the article: the menu has nothing that would paste, cut or undo.
void TestArticlePage::articleMenuOffersCopyingOnly()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"菜单.html"_s,
                 "<html><body><p>文字</p><textarea id=\"t\">原文</textarea></body></html>");
    ShowArticle(u"菜单.html"_s);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    QWebEngineView *view = EngineViewOf(ArticlePage->WebView);
    QGuiApplication::clipboard()->setText(u"粘贴"_s);
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(input, Qt::RightButton, {},
                      CentreOf(view, u"document.getElementById('t')"_s, QString()));

    QMenu *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())),
                             EngineBudget);
    QStringList offered;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible())
            offered.append(action->text());
    }
    menu->close();
    QCOMPARE(offered,
             (QStringList{ view->pageAction(QWebEnginePage::Copy)->text(),
                           view->pageAction(QWebEnginePage::SelectAll)->text() }));
    QCOMPARE(RunScript(view, u"document.getElementById('t').value"_s), u"原文"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::blankThenArticleRunsScriptOnce()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"一.html"_s, "<p>一</p>");
    WriteArticle(u"二.html"_s, "<p>二</p>");

    // The pane is asked for "about:blank" as it is made, and at once afterwards for the article.
    ShowArticle(u"一.html"_s);
    WebViewPane *pane = ArticlePage->WebView;
    QSignalSpy done(pane, &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    // Any run for "about:blank" would come before the next navigation's.
    pane->Navigate(QUrl::fromLocalFile(dir.FilePath(u"文章/二.html"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, EngineBudget);
    QCOMPARE(done.at(0).at(0).toUrl(), QUrl::fromLocalFile(CurrentArticlePath));
    QCOMPARE(done.at(1).at(0).toUrl(), QUrl::fromLocalFile(dir.FilePath(u"文章/二.html"_s)));
    QVERIFY(watcher.boxes.isEmpty());
}

namespace {

// Whether the document's own scripts run: the pane's world adds a script element to it, which sets
// the document's title when they do; the title is the answer.
QString DocumentScriptRan(QWebEngineView *view)
{
    return RunScript(view,
                     u"var s = document.createElement('script');"
                     u"s.textContent = 'document.title = \"ran\"';"
                     u"document.body.appendChild(s); document.title"_s);
}

} // namespace

// One view serves the panes in turn; nothing of what the last one showed or allowed stays.
void TestArticlePage::viewReusedWithNothingOfTheLastPage()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"一.html"_s,
                 "<html><head><title>一</title></head><body><p>一</p>"
                 "<script>document.body.innerText = '脚本';</script></body></html>");

    ShowArticle(u"一.html"_s);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    const QPointer<QWebEngineView> view = EngineViewOf(ArticlePage->WebView);
    CloseArticlePage();
    // Released with its pane: hidden, its document dropped for a blank one, its history forgotten.
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl(u"about:blank"_s), EngineBudget);
    QVERIFY(!view->isVisible());
    // The history goes once the blank document is there, a moment after the address changes.
    QTRY_VERIFY_WITH_TIMEOUT(!view->history()->canGoBack(), EngineBudget);

    // The publish page gets it, editable, and with the scripts of its document off as well.
    OpenPublishPage();
    QTRY_VERIFY_WITH_TIMEOUT(PublishPage->WebView->View(), EngineBudget);
    QCOMPARE(EngineViewOf(PublishPage->WebView), view.data());
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(view, u"document.body.isContentEditable"_s), u"true"_s,
                              EngineBudget);
    QCOMPARE(DocumentScriptRan(view), QString());
    ClosePublishPage();

    // And the next article, with the scripts off again: the article's own never ran.
    ShowArticle(u"一.html"_s);
    QSignalSpy nextDone(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(nextDone.count(), 1, EngineBudget);
    QCOMPARE(EngineViewOf(ArticlePage->WebView), view.data());
    QVERIFY(view->isVisible());
    QCOMPARE(RunScript(view, u"document.body.innerText"_s).trimmed(), u"一"_s);
    QCOMPARE(DocumentScriptRan(view), u"一"_s);
    QCOMPARE(RunScript(view, u"document.body.isContentEditable"_s), u"false"_s);
    QVERIFY(!view->history()->canGoBack());
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::backWhileEngineStarts_data()
{
    QTest::addColumn<bool>("pageOnItsWay");
    QTest::newRow("engine starting") << false;
    QTest::newRow("page on its way") << true;
}

void TestArticlePage::backWhileEngineStarts()
{
    QFETCH(bool, pageOnItsWay);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"一.html"_s, "<p>一</p>");

    ShowArticle(u"一.html"_s);
    QPointer<WebViewPane> pane = ArticlePage->WebView;
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    bool pressed = false;
    const auto pressBack = [&pressed] {
        QTest::mouseClick(ArticlePage->BackButton, Qt::LeftButton);
        pressed = true;
    };
    std::optional<WhenEngineCreated> whenCreated;
    if (pageOnItsWay) {
        whenCreated.emplace(pane, pressBack);
    } else {
        QCOMPARE(pane->CurrentState(), WebViewPane::State::Starting);
        pressBack();
    }
    QTRY_VERIFY_WITH_TIMEOUT(pressed, EngineBudget);
    QVERIFY(MemberPageOpen());
    QVERIFY(!ArticlePage);
    QTRY_VERIFY_WITH_TIMEOUT(pane.isNull(), EngineBudget);

    // The next opening goes all the way; nothing of the released pane comes before it.
    CloseMemberPage();
    ShowArticle(u"一.html"_s);
    QSignalSpy nextDone(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(nextDone.count(), 1, EngineBudget);
    QCOMPARE(done.count(), 0);
    QVERIFY(watcher.boxes.isEmpty());
}

// Two clicks on "返回文章" 80 ms apart: the member page opens under the pointer at the first, and
// the second is no double-click of whatever lies there now.
void TestArticlePage::quickClicksOnBackOpenNoArticle()
{
    WorkDir dir;
    WriteBytes(u"内容.txt"_s,
               "\xEF\xBB\xBF"
               "0\r\n文章\r\n春天\r\n/x/文章/春天.html\r\n"_ba);
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"一.html"_s, "<p>一</p>");
    ShowArticle(u"一.html"_s);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    const QPointer<QPushButton> back = ArticlePage->BackButton.data();

    // "发表" lies where "返回文章" was, and takes the second click as a click of its own; the panel
    // below them would have made "春天.html" the article.
    QuickClicksAt(window.Get(), back->geometry().center());
    QVERIFY(!ArticlePage);
    QTRY_VERIFY_WITH_TIMEOUT(back.isNull(), EngineBudget);
    QCOMPARE(CurrentArticleFile, u"一.html"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::readAloudPassesWholePath_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("Chinese title") << u"春晓"_s;
    QTest::newRow("blanks and quotation marks") << u"a \"quoted\" 'title'  two blanks"_s;
    QTest::newRow("shell characters") << u"$(touch pwned); `touch pwned` & echo \\ x > y | z"_s;
}

void TestArticlePage::readAloudPassesWholePath()
{
    QFETCH(QString, title);
    WorkDir dir;
    TestReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(title + u".html"_s, "<p>文字</p>");
    ShowArticle(title + u".html"_s);

    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reader.Runs().size(), 1, EngineBudget);
    // The path stays one argument, the last, after the options that ask for the positions.
    QCOMPARE(reader.Runs().first().arguments,
             (QStringList{ u"--positions"_s, u"--from-input"_s,
                           dir.Path() + u"/文章/"_s + title + u".html"_s }));
    QVERIFY(!QFileInfo::exists(dir.FilePath(u"pwned"_s)));
    QVERIFY(!QFileInfo::exists(dir.FilePath(u"y"_s)));
    QVERIFY(ArticlePage && ArticlePage->TitleLabel->isVisible());
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::onlyOwnReadersStoppedAtClose()
{
    WorkDir dir;
    TestReader reader(dir);
    // A program of another kind that happens to be called sp: a copy of sleep.
    const QString sleepProgram = QStandardPaths::findExecutable(u"sleep"_s);
    QVERIFY(!sleepProgram.isEmpty());
    QVERIFY(QDir().mkpath(dir.FilePath(u"other"_s)));
    const QString unrelatedPath = dir.FilePath(u"other/sp"_s);
    QVERIFY(QFile::copy(sleepProgram, unrelatedPath));
    QVERIFY(QFile::setPermissions(unrelatedPath, QFile::ReadOwner | QFile::ExeOwner));
    QProcess unrelated;
    unrelated.start(unrelatedPath, { u"600"_s });
    QVERIFY(unrelated.waitForStarted());
    // The reader of another copy of zivode, in another folder: the same program, started by
    // another process.
    QProcess otherCopy;
    otherCopy.start(u"/bin/sh"_s,
                    { u"-c"_s, u"sp \"$1\" & wait"_s, u"sh"_s, u"/elsewhere/文章/别处.html"_s });
    QVERIFY(otherCopy.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(reader.Runs().size(), 1, EngineBudget);
    const qint64 theirs = reader.Runs().at(0).pid;

    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"春晓.html"_s, "<p>文字</p>");
    ShowArticle(u"春晓.html"_s);
    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reader.Runs().size(), 2, EngineBudget);
    TestReader::Run ours{ 0, {} };
    for (const TestReader::Run &run : reader.Runs()) {
        if (run.pid != theirs)
            ours = run;
    }
    QCOMPARE(ours.arguments,
             (QStringList{ u"--positions"_s, u"--from-input"_s,
                           dir.Path() + u"/文章/春晓.html"_s }));
    QVERIFY(!IsProcessGone(ours.pid));

    window->close();
    // Our reader is gone by the time the window has closed; the others run on.
    QVERIFY(IsProcessGone(ours.pid));
    QVERIFY(!IsProcessGone(theirs));
    QVERIFY(!IsProcessGone(unrelated.processId()));
    QCOMPARE(otherCopy.state(), QProcess::Running);
    QVERIFY(watcher.boxes.isEmpty());

    ::kill(pid_t(theirs), SIGTERM);
    QVERIFY(otherCopy.waitForFinished());
    unrelated.kill();
    QVERIFY(unrelated.waitForFinished());
}

void TestArticlePage::realReaderReadsTheArticle()
{
    // The sp built with zivode, found on the search path as the one beside zivode would be.
    const QString buildDir = qEnvironmentVariable("ZIVODE_BUILD_DIR");
    if (buildDir.isEmpty() || !QFileInfo(buildDir + u"/sp"_s).isExecutable())
        QSKIP("The reader program sp is not built beside zivode.");
    WorkDir dir;
    // A sound device that writes the samples to a file, as fast as they come.
    const QString samples = dir.FilePath(u"samples.raw"_s);
    WriteBytes(dir.FilePath(u"device.conf"_s),
               "pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                       + QFile::encodeName(samples) + "\"\n format \"raw\"\n}\n");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(buildDir) + ':' + oldPath);
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(dir.FilePath(u"device.conf"_s)));
    MainWindow window;
    LeaveLoginPage(window);
    WriteArticle(u"春晓.html"_s,
                 "<html><body><p>春眠不觉晓，处处闻啼鸟。Spring.</p></body></html>");
    ShowArticle(u"春晓.html"_s);
    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    // Speech arrives on the device: sp found the article and read it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(samples).size() > 16000, EngineBudget);
    window->close();
    qputenv("PATH", oldPath);
    qunsetenv("ALSA_CONFIG_PATH");
}

void TestArticlePage::readersPerPressStoppedAtClose()
{
    WorkDir dir;
    TestReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"春晓.html"_s, "<p>文字</p>");
    ShowArticle(u"春晓.html"_s);

    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reader.Runs().size(), 2, EngineBudget);
    const QList<TestReader::Run> runs = reader.Runs();
    QVERIFY(!IsProcessGone(runs.at(0).pid));
    QVERIFY(!IsProcessGone(runs.at(1).pid));

    window->close();
    QTRY_VERIFY(IsProcessGone(runs.at(0).pid) && IsProcessGone(runs.at(1).pid));
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticlePage::articleBackAfterRenderProcessDied_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << SIGKILL;
    QTest::newRow("crashed") << SIGSEGV;
}

// The render process that shows the article dies: the page says so in its notice line and shows
// the article again, no box, the buttons working.
void TestArticlePage::articleBackAfterRenderProcessDied()
{
    QFETCH(int, signal);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    WriteArticle(u"春晓.html"_s, "<html><body><p>春眠不觉晓，处处闻啼鸟。</p></body></html>");
    ShowArticle(u"春晓.html"_s);
    const TArticlePage &page = *ArticlePage;
    QSignalSpy done(page.WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    QVERIFY(!page.NoticeLabel->isVisible());
    QWebEngineView *view = EngineViewOf(page.WebView);
    const qint64 pid = view->page()->renderProcessPid();
    QVERIFY(pid > 0);

    QVERIFY(::kill(pid_t(pid), signal) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, EngineBudget);
    QVERIFY(page.NoticeLabel->isVisible());
    QCOMPARE(page.NoticeLabel->text(), u"显示文章的进程意外结束了，文章已经重新打开。"_s);
    QCOMPARE(page.NoticeLabel->pos(),
             QPoint(page.ReadAloudButton->x() + page.ReadAloudButton->width() + 10,
                    page.ReadAloudButton->y()));
    QCOMPARE(done.last().first().toUrl(), QUrl::fromLocalFile(CurrentArticlePath));
    QVERIFY(view->page()->renderProcessPid() != pid);
    QCOMPARE(RunScript(page.WebView->View(), u"document.body.innerText"_s).trimmed(),
             u"春眠不觉晓，处处闻啼鸟。"_s);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
    // The page goes on as before.
    QTest::mouseClick(page.BackButton, Qt::LeftButton);
    QTRY_VERIFY(MemberPageOpen());
}

void TestArticlePage::screenReaderReadsTheText_data()
{
    // Which view is read, and whether assistive technology is active before the engine starts or
    // only comes once the text is shown.
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("activeAtStart");
    QTest::newRow("article, reader running from the start") << u"article"_s << true;
    QTest::newRow("article, reader started later") << u"article"_s << false;
    QTest::newRow("editor of an article, reader running from the start") << u"editor"_s << true;
}

void TestArticlePage::screenReaderReadsTheText()
{
    QFETCH(QString, view);
    QFETCH(bool, activeAtStart);
    // Only a platform that talks to assistive technology has its accessibility go active.
    WorkDir dir;
    ChildRun run;
    {
        const XServer server;
        if (!server.Running())
            QSKIP("No X server could be started.");
        ChildTestOptions options;
        options.environment = server.Environment();
        options.environment.insert(u"ZIVODE_TEST_VIEW"_s, view);
        // With a session bus of its own and the accessibility bus on it, as on a desktop; a screen
        // reader that runs already has said so there, as Orca does.
        const QString session = QStandardPaths::findExecutable(u"dbus-run-session"_s);
        if (session.isEmpty() || QStandardPaths::findExecutable(u"dbus-send"_s).isEmpty())
            QSKIP("dbus-run-session or dbus-send (dbus) is not installed.");
        const QString bus =
                u"dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "_s;
        const QString reader = activeAtStart ? bus
                        + u"org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
                          u"string:ScreenReaderEnabled variant:boolean:true > /dev/null && "_s
                                             : QString();
        options.wrapper = session;
        options.wrapperArguments = QStringList{ u"--"_s, u"sh"_s, u"-c"_s,
                                                bus + u"org.a11y.Bus.GetAddress > /dev/null && "_s
                                                        + reader + u"exec \"$@\""_s,
                                                u"sh"_s };
        options.environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
        options.environment.insert(u"ZIVODE_TEST_READER_AT_START"_s,
                                   activeAtStart ? u"1"_s : u"0"_s);
        run = RunChildTest(dir, u"childWithScreenReader"_s, options);
    }
    QVERIFY(run.ended);
    const QJsonObject result = run.result.object();
    QVERIFY2(result.value(u"read"_s).toBool(), qPrintable(result.value(u"texts"_s).toString()));
    QCOMPARE(result.value(u"activeAtStart"_s).toBool(), activeAtStart);
}

void TestArticlePage::childWithScreenReader()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of screenReaderReadsTheText");
    const bool editor = qEnvironmentVariable("ZIVODE_TEST_VIEW") == u"editor"_s;
    // The platform finds the accessibility bus as the application starts, before the engine does.
    const bool activeAtStart = qEnvironmentVariable("ZIVODE_TEST_READER_AT_START") == u"1"_s
            && QTest::qWaitFor([] { return QAccessible::isActive(); }, WindowBudget);
    MainWindow window;
    BoxWatcher watcher;
    LeaveLoginPage(window);
    const QString text = u"春眠不觉晓，处处闻啼鸟。"_s;
    const QByteArray article =
            "<html><head></head><body><p>" + text.toUtf8() + "</p></body></html>";
    WriteArticle(u"春晓.html"_s, article);
    WriteBytes(u"内容.txt"_s,
               TextFileBytes(IndexGroup(u"0"_s, u"春晓"_s, ArticlePathOf(u"春晓"_s))));
    WebViewPane *pane = nullptr;
    if (editor) {
        OpenPublishPageToEdit(ArticleRecord{ 0, u"文章"_s, u"春晓"_s, ArticlePathOf(u"春晓"_s) }, 0,
                              article);
        pane = PublishPage->WebView;
    } else {
        ShowArticle(u"春晓.html"_s);
        pane = ArticlePage->WebView;
    }
    QSignalSpy done(pane, &WebViewPane::LoadScriptDone);
    // An engine that does not start says so in a box, which the parent is told of.
    const bool shown = QTest::qWaitFor(
            [&] { return (done.count() >= 1 && pane->View()) || !watcher.boxes.isEmpty(); },
            EngineBudget);
    if (!shown || done.isEmpty() || !pane->View()) {
        QVERIFY(WriteChildResult(QJsonDocument(
                QJsonObject{ { u"activeAtStart"_s, activeAtStart },
                             { u"texts"_s, u"not shown: "_s + watcher.Texts().join(u'\n') } })));
        return;
    }
    // What a screen reader that starts now does to the application.
    if (!activeAtStart)
        QAccessible::setActive(true);
    // The engine hands its tree over as the renderer builds it.
    QStringList texts;
    const bool read = QTest::qWaitFor(
            [&] {
                texts = AccessibleTexts(QAccessible::queryAccessibleInterface(pane->View()));
                return texts.join(u'\n').contains(text);
            },
            EngineBudget);
    texts.removeAll(QString());
    QVERIFY(WriteChildResult(QJsonDocument(QJsonObject{ { u"activeAtStart"_s, activeAtStart },
                                                        { u"read"_s, read },
                                                        { u"texts"_s, texts.join(u" | "_s) } })));
}

ZIVODE_TEST_MAIN(TestArticlePage)
#include "tst_articlepage.moc"

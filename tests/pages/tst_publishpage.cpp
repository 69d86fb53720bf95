// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and publishing an article: from the publish page's entry and editable view to the file in
// "文章", the index and the member page's new panel.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

#include "common/faultydisk.h"
#include "common/childtest.h"
#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlefind.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "pages/registerpage.h"
#include "platform/panel.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "storage/articleindex.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QStringList Captions()
{
    QStringList captions;
    for (const TPanel *panel : ArticlePanels)
        captions.append(panel->Caption());
    return captions;
}

// Types into the editable body as the user's keyboard would, at the caret.
void TypeBody(const QString &text)
{
    QWebEngineView *view = EngineViewOf(PublishPage->WebView);
    EvaluateScript(view, u"document.body.focus();"_s);
    const QString quoted =
            EvaluateScript(view, u"JSON.stringify(%1)"_s.arg(u"'"_s + text + u"'"_s)).toString();
    QCOMPARE(EvaluateScript(view, u"document.execCommand('insertText', false, %1)"_s.arg(quoted)),
             QVariant(true));
}

void Publish(const QString &title, const QString &body)
{
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, title);
    if (!body.isEmpty())
        TypeBody(body);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
}

// Pastes the text into the title entry with Ctrl+V, as text copied from elsewhere arrives.
void PasteTitle(const QString &title)
{
    QGuiApplication::clipboard()->setText(title);
    PublishPage->TitleEdit->setFocus();
    QTest::keyClick(PublishPage->TitleEdit, Qt::Key_V, Qt::ControlModifier);
}

QString BodyText()
{
    return EvaluateScript(PublishPage->WebView->View(), u"document.body.innerText"_s).toString();
}

bool WaitForMemberPage()
{
    return QTest::qWaitFor([] { return !PublishPage && MemberPage && MemberPageShown; },
                           EngineBudget);
}

QStringList DownloadNames(const WorkDir &dir)
{
    return QDir(dir.Downloads()).entryList(QDir::Files, QDir::Name);
}

// Everything under a folder's names, hidden files and links that lead nowhere included.
QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder that stays writable on a disk that is not: as root a bind mount of the source over it,
// made writable again; for anyone else a read-only folder is only its mode, and the folders in it
// keep their own.
class WritableFolder
{
public:
    WritableFolder(const QString &source, const QString &folder)
        : m_source(QFile::encodeName(source)), m_folder(QFile::encodeName(folder))
    {
    }
    ~WritableFolder() { Unmount(); }
    bool Make()
    {
        if (geteuid() != 0)
            return true;
        if (mount(m_source.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounted = true;
        // A bind mount takes the read-only flag of the mount it comes from.
        return mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
    }
    void Unmount()
    {
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
        m_mounted = false;
    }

private:
    QByteArray m_source;
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace

class TestPublishPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pageControls();
    void savePageScriptIsExact();
    void publishReadAndRead();
    void publishedTextIsFound();
    void unfitTitleIsRefused_data();
    void unfitTitleIsRefused();
    void titleThatFitsIsPublished_data();
    void titleThatFitsIsPublished();
    void secondArticleOfATakenNameKeepsThePage_data();
    void secondArticleOfATakenNameKeepsThePage();
    void faultWhileStoringKeepsThePage_data();
    void faultWhileStoringKeepsThePage();
    void usersOwnMyPageIsLeftAlone();
    void linkInDownloadsIsNeverFollowed_data();
    void linkInDownloadsIsNeverFollowed();
    void brokenIndexRefusesThePublish_data();
    void brokenIndexRefusesThePublish();
    void unreplaceableIndexRefusesThePublish_data();
    void unreplaceableIndexRefusesThePublish();
    void missingDownloadsFolderIsMade();
    void pendingMoveRefusesClicksAndTitleChanges();
    void lateWaitOfAClosedPageLeavesTheNext();
    void backWithoutPublishingChangesNothing();
    void backAsksBeforeDroppingText_data();
    void backAsksBeforeDroppingText();
    void unwritableIndexSchedulesNothing();
    void failedEngineInChild_data();
    void failedEngineInChild();
    void childPublishesWithFailedEngine();
};

void TestPublishPage::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestPublishPage::pageControls()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    const TPublishPage &page = *PublishPage;
    QCOMPARE(page.TitleLabel->text(), u"发表页面"_s);
    QCOMPARE(page.PublishButton->text(), u"发表文章"_s);
    QCOMPARE(page.BackButton->text(), u"返回会员页面"_s);
    const int labelHeight = page.TitleLabel->height();
    QCOMPARE(page.PublishButton->geometry(), QRect(0, labelHeight, 75, 25));
    QCOMPARE(page.BackButton->geometry(), QRect(85, labelHeight, 125, 25));
    QCOMPARE(page.TitleEdit->geometry().topLeft(), QPoint(0, labelHeight + 25));
    QCOMPARE(page.TitleEdit->width(), 242);
    QVERIFY(page.TitleEdit->text().isEmpty());
    const int paneTop = labelHeight + 25 + page.TitleEdit->height();
    QCOMPARE(page.WebView->geometry(),
             QRect(0, paneTop, window->ClientWidth() - 10, window->ClientHeight() - paneTop - 10));
    QCOMPARE(EvaluateScript(page.WebView->View(), u"document.body.innerHTML"_s), QVariant(u""_s));
}

void TestPublishPage::savePageScriptIsExact()
{
    QCOMPARE(SavePageScript.size(), 291);
    QCOMPARE(SavePageScript.count(u'"'), 2);
    QVERIFY(SavePageScript.startsWith(u"var html = document.documentElement.outerHTML;var file"_s));
    QVERIFY(SavePageScript.contains(u"{type: \"text/html\"}"_s));
    QVERIFY(SavePageScript.contains(u"a.download = 'myPage.html';"_s));
    const QStringList afterSemicolons = SavePageScript.split(u';');
    QList<int> blankRuns;
    for (const QString &piece : afterSemicolons.mid(3)) {
        int blanks = 0;
        while (blanks < piece.size() && piece[blanks] == u' ')
            ++blanks;
        blankRuns.append(blanks);
    }
    QCOMPARE(blankRuns, (QList<int>{ 13, 14, 22, 39 }));
    QVERIFY(SavePageScript.endsWith(QString(39, u' ')));
}

void TestPublishPage::publishReadAndRead()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    // Register, then sign in with the same account.
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QTRY_VERIFY(RegisterPage);
    TypeText(RegisterPage->AccountEdit, u"读者"_s);
    TypeText(RegisterPage->PasswordEdit, u"pass word"_s);
    QTest::mouseClick(RegisterPage->OkButton, Qt::LeftButton);
    QTRY_VERIFY(LoginPage && LoginPage->AccountEdit);
    TypeText(LoginPage->AccountEdit, u"读者"_s);
    TypeText(LoginPage->PasswordEdit, u"pass word"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    QTRY_VERIFY(MemberPageShown);

    Publish(u"春天"_s, u"春眠不觉晓 Spring sleep"_s);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题：春天"_s });
    const QByteArray spring = ReadBytes(u"文章/春天.html"_s);
    QVERIFY(spring.contains("春眠不觉晓 Spring sleep"));
    QVERIFY(spring.contains("contenteditable=\"true\""));
    QVERIFY(DownloadNames(dir).isEmpty());

    Publish(u"游记"_s, u"行"_s);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：春天"_s, u"序号：002 标题：游记"_s }));
    const QByteArray cwd = QDir::currentPath().toUtf8();
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n春天\r\n"_ba + cwd + "/文章/春天.html\r\n1\r\n文章\r\n游记\r\n"_ba
                     + cwd + "/文章/游记.html\r\n"_ba);

    // Double-click 春天: the article page shows it, read-only.
    QuickClicksAt(Form1, ArticlePanels.first()->geometry().center());
    QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView && ArticlePage->WebView->View(),
                             EngineBudget);
    QWebEngineView *view = EngineViewOf(ArticlePage->WebView);
    QTRY_COMPARE_WITH_TIMEOUT(EvaluateScript(view, u"document.body.innerText"_s).toString(),
                              u"春眠不觉晓 Spring sleep"_s, EngineBudget);
    QTRY_COMPARE_WITH_TIMEOUT(EvaluateScript(view, u"document.body.isContentEditable"_s),
                              QVariant(false), EngineBudget);
}

// A published article's text goes into the search's index as it is stored, before any find asks.
void TestPublishPage::publishedTextIsFound()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    ArticleSearch *search = ArticleSearchOfFolder();
    QVERIFY(search);
    QTRY_VERIFY_WITH_TIMEOUT(search->TextSearchReady(), WindowBudget);
    QSignalSpy updated(search, &ArticleSearch::IndexUpdated);
    Publish(u"春天"_s, u"春眠不觉晓 Spring sleep"_s);
    QVERIFY(WaitForMemberPage());
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), WindowBudget);
    QCOMPARE(search->FindArticles(ArticleList, u"觉晓"_s), QList<qsizetype>{ 0 });
    QCOMPARE(search->FindArticles(ArticleList, u"SPRING"_s), QList<qsizetype>{ 0 });
}

void TestPublishPage::unfitTitleIsRefused_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("slash") << u"../逃出"_s << u"“/”或“\\”"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"“/”或“\\”"_s;
    QTest::newRow("line break") << u"秋\n天"_s << u"换行"_s;
    QTest::newRow("carriage return") << u"秋\r天"_s << u"换行"_s;
    QTest::newRow("line separator") << u"秋\u2028天"_s << u"换行"_s;
    QTest::newRow("U+0001") << u"秋\u0001天"_s << u"U+0001"_s;
    QTest::newRow("tab") << u"秋\t天"_s << u"U+0009"_s;
    // The panel's caption loses its trailing blanks when the title is read back from it.
    QTest::newRow("blank only") << u" "_s << u"只有空格"_s;
    QTest::newRow("blank at the end") << u"a "_s << u"末尾不能是空格"_s;
    // Its file would be the hidden ".html".
    QTest::newRow("empty") << QString() << u"标题不能是空的"_s;
    // Not seen, so two titles would look the same, or one would read in another order.
    QTest::newRow("ideographic space at the end") << u"a\u3000"_s << u"全角空格"_s;
    QTest::newRow("ideographic spaces only") << u"\u3000\u3000"_s << u"只有空格"_s;
    QTest::newRow("right-to-left override")
            << u"bank\u202Elmth.exe"_s << u"文字方向控制字符（U+202E）"_s;
    QTest::newRow("left-to-right isolate") << u"a\u2066b"_s << u"文字方向控制字符（U+2066）"_s;
    QTest::newRow("Arabic letter mark") << u"a\u061Cb"_s << u"文字方向控制字符（U+061C）"_s;
    QTest::newRow("zero-width space") << u"春\u200B天"_s << u"零宽字符（U+200B）"_s;
    QTest::newRow("zero-width no-break space at the start")
            << u"\uFEFF春天"_s << u"零宽字符（U+FEFF）"_s;
    QTest::newRow("tab at the end") << u"a\t"_s << u"U+0009"_s;
    QTest::newRow("10,000 characters") << QString(10000, u'长') << u"标题太长"_s;
    // "<title>.html" of 256 bytes, one more than the file system takes.
    QTest::newRow("one byte too long") << QString(251, u'a') << u"256 字节"_s;
}

void TestPublishPage::unfitTitleIsRefused()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    WorkDir dir;
    const QByteArray index =
            Bom + "0\r\n文章\r\n春天\r\n"_ba + ArticlePathOf(u"春天"_s).toUtf8() + "\r\n"_ba;
    WriteBytes(u"内容.txt"_s, index);
    {
        MainWindow window;
        ToMemberPage(window);
        BoxWatcher boxes;
        ToPublishPage();
        PasteTitle(title);
        QCOMPARE(PublishPage->TitleEdit->text(), title);
        TypeBody(u"正文"_s);
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(message), qPrintable(boxes.boxes[0].text));
        QVERIFY(!boxes.boxes[0].text.contains(u'\n'));
        QVERIFY(boxes.boxes[0].text.size() < 200);
        // Nothing ran, nothing was appended, nothing was scheduled: once no deferred action is
        // left, the page is still there with its buttons working and what was typed.
        QTRY_COMPARE(window.PendingActions(), 0);
        QVERIFY(PublishPage);
        QVERIFY(PublishPage->PublishButton->isEnabled());
        QCOMPARE(PublishPage->TitleEdit->text(), title);
        QCOMPARE(BodyText(), u"正文"_s);
        QCOMPARE(ReadBytes(u"内容.txt"_s), index);
        QVERIFY(DownloadNames(dir).isEmpty());
        QCOMPARE(QDir(u"文章"_s).entryList(QDir::Files), QStringList{});
    }
    // After a restart every panel is still there.
    MainWindow window;
    ToMemberPage(window);
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题：春天"_s });
}

void TestPublishPage::titleThatFitsIsPublished_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("blanks and quotation marks") << u" \"引号\" 'a' 与　空格"_s;
    QTest::newRow("255 bytes with .html") << QString(250, u'a');
    // Read back whole from the panel's caption.
    QTest::newRow("blank at the start") << u" a"_s;
    QTest::newRow("ideographic space inside") << u"春\u3000天"_s;
}

void TestPublishPage::titleThatFitsIsPublished()
{
    QFETCH(QString, title);
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    ToPublishPage();
    PasteTitle(title);
    TypeBody(u"正文"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY(boxes.Texts().isEmpty());
    QVERIFY(ReadBytes(u"文章/"_s + title + u".html"_s).contains("正文"));
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n"_ba + title.toUtf8() + "\r\n"_ba + ArticlePathOf(title).toUtf8()
                     + "\r\n"_ba);
    // A double-click on its panel leads to this very article's file.
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题："_s + title });
    QuickClicksAt(Form1, ArticlePanels.first()->geometry().center());
    QVERIFY(!MemberPage);
    QCOMPARE(CurrentArticleFile, title + u".html"_s);
}

void TestPublishPage::secondArticleOfATakenNameKeepsThePage_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("title published before") << u"春天"_s;
}

void TestPublishPage::secondArticleOfATakenNameKeepsThePage()
{
    QFETCH(QString, title);
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    Publish(title, u"第一篇"_s);
    QVERIFY(WaitForMemberPage());
    const QString file = u"文章/"_s + title + u".html"_s;
    const QByteArray first = ReadBytes(file);
    QVERIFY(first.contains("第一篇"));
    const QByteArray index = ReadBytes(u"内容.txt"_s);

    BoxWatcher boxes;
    Publish(title, u"第二篇"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, EngineBudget);
    QVERIFY2(boxes.boxes[0].text.contains(u"同名的文件已经存在"_s),
             qPrintable(boxes.boxes[0].text));
    QCOMPARE(ReadBytes(file), first);
    // The text is still on the page: the download that was not stored is gone once the box has
    // told why.
    QTRY_COMPARE(DownloadNames(dir), QStringList{});
    // Nothing entered the index, and the page is there with what was typed, ready for another
    // title.
    QCOMPARE(ReadBytes(u"内容.txt"_s), index);
    QVERIFY(PublishPage && PublishPage->PublishButton->isEnabled());
    QVERIFY(!PublishPage->TitleEdit->isReadOnly());
    QCOMPARE(PublishPage->TitleEdit->text(), title);
    QCOMPARE(BodyText(), u"第二篇"_s);
    PublishPage->TitleEdit->end(false);
    TypeText(PublishPage->TitleEdit, u"又一篇"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(Captions().size(), 2);
    QVERIFY(ReadBytes(u"文章/"_s + title + u"又一篇.html"_s).contains("第二篇"));
    QCOMPARE(DownloadNames(dir), QStringList{});
}

void TestPublishPage::faultWhileStoringKeepsThePage_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only 文章") << Fault::ReadOnly << u"文章"_s << u"没有写入权限"_s;
    QTest::newRow("full disk under Downloads")
            << Fault::Full << u"home/Downloads"_s << u"没有下载完成"_s;
}

void TestPublishPage::faultWhileStoringKeepsThePage()
{
    QFETCH(Fault, fault);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    FaultyDisk disk(fault, dir.FilePath(folder));
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));
    BoxWatcher boxes;
    Publish(u"秋"_s, u"落叶"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, EngineBudget);
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains(u"没有发表"_s) && text.contains(message), qPrintable(text));
    // Nothing was appended; the page is there with its title and text, and takes another try.
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
    QCOMPARE(QDir(u"文章"_s).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QVERIFY(PublishPage && PublishPage->PublishButton->isEnabled());
    QCOMPARE(PublishPage->TitleEdit->text(), u"秋"_s);
    QCOMPARE(BodyText(), u"落叶"_s);
    // Nothing of the download is left in Downloads, not even a part of it; the full disk's own
    // filler stays.
    QTRY_COMPARE(QDir(dir.Downloads())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot),
                 fault == Fault::Full ? QStringList{ u"filler"_s } : QStringList{});

    disk.Lift();
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题：秋"_s });
    QVERIFY(ReadBytes(u"文章/秋.html"_s).contains("落叶"));
    QCOMPARE(DownloadNames(dir), QStringList{});
}

void TestPublishPage::usersOwnMyPageIsLeftAlone()
{
    WorkDir dir;
    const QString own = QDir(dir.Downloads()).filePath(u"myPage.html"_s);
    WriteBytes(own, "<p>the user's own page</p>"_ba);
    MainWindow window;
    ToMemberPage(window);
    Publish(u"秋"_s, u"落叶"_s);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(ReadBytes(own), "<p>the user's own page</p>"_ba);
    QVERIFY(ReadBytes(u"文章/秋.html"_s).contains("落叶"));
    QCOMPARE(DownloadNames(dir), QStringList{ u"myPage.html"_s });
}

void TestPublishPage::linkInDownloadsIsNeverFollowed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("myPage.html leading nowhere") << u"myPage.html"_s << true;
    QTest::newRow("myPage.html leading to a file of the user") << u"myPage.html"_s << false;
    QTest::newRow("partial download's name leading nowhere") << u"myPage.html.download"_s << true;
}

// A link in Downloads is the user's: it is neither taken for a free name nor written through, and
// what it leads to stays as it was.
void TestPublishPage::linkInDownloadsIsNeverFollowed()
{
    QFETCH(QString, name);
    QFETCH(bool, dangling);
    WorkDir dir;
    QVERIFY(QDir().mkdir(dir.FilePath(u"elsewhere"_s)));
    const QString target = dir.FilePath(dangling ? u"elsewhere/gone.html"_s : u"mine.html"_s);
    if (!dangling)
        WriteBytes(target, "<p>mine</p>"_ba);
    const QString link = QDir(dir.Downloads()).filePath(name);
    QVERIFY(QFile::link(target, link));
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    Publish(u"秋"_s, u"落叶"_s);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    QVERIFY(!QFileInfo(u"文章/秋.html"_s).isSymLink());
    QVERIFY(ReadBytes(u"文章/秋.html"_s).contains("落叶"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    if (dangling)
        QCOMPARE(EntriesOf(dir.FilePath(u"elsewhere"_s)), QStringList{});
    else
        QCOMPARE(ReadBytes(target), "<p>mine</p>"_ba);
    QCOMPARE(EntriesOf(dir.Downloads()), QStringList{ name });
}

void TestPublishPage::brokenIndexRefusesThePublish_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("message");
    const QByteArray one = Bom + "0\r\n文章\r\n春天\r\n/x/文章/春天.html\r\n"_ba;
    QTest::newRow("blank line after the last group")
            << one + "\r\n"_ba << u"内容.txt 第 5 行应当是文章的序号，却是空行。"_s;
    QTest::newRow("number line not a number") << one + "x\r\n文章\r\n夏\r\n/x/文章/夏.html\r\n"_ba
                                              << u"内容.txt 第 5 行应当是文章的序号，却是“x”。"_s;
    QTest::newRow("last group cut short")
            << one + "1\r\n文章\r\n"_ba << u"内容.txt 第 7 行应当是文章的标题"_s;
}

// Appended behind the damage, the article would be hidden with the others: the publish is refused
// before anything is stored, with the member page's own words on where the index is damaged.
void TestPublishPage::brokenIndexRefusesThePublish()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, message);
    WorkDir dir;
    WriteBytes(u"内容.txt"_s, index);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    CloseLoginPage();
    RunGuarded(OpenMemberPage);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.startsWith(message), qPrintable(boxes.boxes[0].text));

    Publish(u"秋"_s, u"落叶"_s);
    QTRY_COMPARE(boxes.boxes.size(), 2);
    const QString text = boxes.boxes[1].text;
    QVERIFY2(text.contains(u"没有发表"_s) && text.contains(message), qPrintable(text));
    QVERIFY(text.contains(u"文本编辑器"_s));
    QTRY_COMPARE(window.PendingActions(), 0);
    QVERIFY(PublishPage && PublishPage->PublishButton->isEnabled());
    QCOMPARE(PublishPage->TitleEdit->text(), u"秋"_s);
    QCOMPARE(BodyText(), u"落叶"_s);
    QCOMPARE(ReadBytes(u"内容.txt"_s), index);
    QCOMPARE(EntriesOf(u"文章"_s), QStringList{});
    QCOMPARE(EntriesOf(dir.Downloads()), QStringList{});
}

void TestPublishPage::unreplaceableIndexRefusesThePublish_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    // 文章 and Downloads take the article; only the index cannot be replaced.
    QTest::newRow("read-only working folder") << Fault::ReadOnly << u"内容.txt"_s;
    // Downloads on another disk; the working folder's disk has room for one page, which the
    // article's copy would take from the index.
    QTest::newRow("one page left") << Fault::Full << u"磁盘空间不足"_s;
}

void TestPublishPage::unreplaceableIndexRefusesThePublish()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    const QByteArray index = ReadBytes(u"内容.txt"_s);
    FaultyDisk disk(fault, dir.Path());
    if (const QString why = disk.Make(); !why.isEmpty())
        QSKIP(qPrintable(why));
    std::vector<std::unique_ptr<WritableFolder>> writable;
    if (fault == Fault::ReadOnly) {
        for (const QString &folder : { u"文章"_s, u"home"_s })
            writable.push_back(
                    std::make_unique<WritableFolder>(dir.FilePath(folder), dir.FilePath(folder)));
    } else {
        writable.push_back(std::make_unique<WritableFolder>(dir.Path() + u".saved/home"_s,
                                                            dir.FilePath(u"home"_s)));
    }
    for (const auto &folder : writable)
        QVERIFY(folder->Make());
    if (fault == Fault::Full) {
        QFile filler(dir.FilePath(u"filler"_s));
        QVERIFY(filler.resize(filler.size() - 4096));
    }
    BoxWatcher boxes;
    Publish(u"秋"_s, u"落叶"_s);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, EngineBudget);
    const QString text = boxes.boxes[0].text;
    QVERIFY2(text.contains(u"没有发表"_s) && text.contains(message), qPrintable(text));
    QTRY_COMPARE(window.PendingActions(), 0);
    QVERIFY(PublishPage && PublishPage->PublishButton->isEnabled());
    QCOMPARE(PublishPage->TitleEdit->text(), u"秋"_s);
    QCOMPARE(BodyText(), u"落叶"_s);
    QCOMPARE(ReadBytes(u"内容.txt"_s), index);
    QCOMPARE(EntriesOf(u"文章"_s), QStringList{});
    QTRY_COMPARE(EntriesOf(dir.Downloads()), QStringList{});
    // No temporary file of the check or of the index is left beside the index.
    for (const QString &name : EntriesOf(dir.Path()))
        QVERIFY2(!name.startsWith(u'.') && !name.startsWith(u"内容.txt."_s), qPrintable(name));

    // With the fault gone the same page publishes.
    writable.clear();
    disk.Lift();
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题：秋"_s });
    QVERIFY(ReadBytes(u"文章/秋.html"_s).contains("落叶"));
}

void TestPublishPage::missingDownloadsFolderIsMade()
{
    WorkDir dir;
    QVERIFY(QDir(dir.Downloads()).removeRecursively());
    MainWindow window;
    ToMemberPage(window);
    Publish(u"归"_s, u"来"_s);
    QVERIFY(WaitForMemberPage());
    QVERIFY(ReadBytes(u"文章/归.html"_s).contains("来"));
    QVERIFY(QFileInfo(dir.Downloads()).isDir());
}

void TestPublishPage::pendingMoveRefusesClicksAndTitleChanges()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    Publish(u"冬"_s, u"雪"_s);
    // During the second before the move: a second publish, a return and a changed title are
    // refused.
    QVERIFY(PublishPage);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    TypeText(PublishPage->TitleEdit, u"天"_s);
    QCOMPARE(PublishPage->TitleEdit->text(), u"冬"_s);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(Captions(), QStringList{ u"序号：001 标题：冬"_s });
    QVERIFY(ReadBytes(u"文章/冬.html"_s).contains("雪"));
    QVERIFY(DownloadNames(dir).isEmpty());
    // No late action is left to run on the member page: once none is pending, the page is as it
    // was.
    QTRY_COMPARE(window.PendingActions(), 0);
    QVERIFY(MemberPageShown);
    QCOMPARE(Captions().size(), 1);
}

// A move that waits for a late download is settled by the download's end; the bound it waited for
// comes later, after its page has closed, and must not move the next article before its second.
void TestPublishPage::lateWaitOfAClosedPageLeavesTheNext()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"甲"_s);
    TypeBody(u"先"_s);
    // The render process is held before it hands over the document, past the move's second.
    const qint64 pid = EditorView()->page()->renderProcessPid();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    const bool waits = QTest::qWaitFor(
            [] { return PublishPage && PublishPage->Pending && PublishPage->Pending->moveWaits; },
            EngineBudget);
    const auto bound = waits ? PublishPage->Pending->deadline : std::chrono::steady_clock::now();
    QVERIFY(::kill(pid_t(pid), SIGCONT) == 0);
    QVERIFY(waits);
    QVERIFY(WaitForMemberPage());
    QVERIFY(ReadBytes(ArticlePathOf(u"甲"_s)).contains("先"));

    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"乙"_s);
    TypeBody(u"后"_s);
    // Clicked shortly before the first publish's bound, so that the bound comes within this one's
    // second (a machine too slow for that clicks after it, and the bound finds nothing then).
    const auto clickAt = bound - std::chrono::milliseconds(500);
    QTRY_VERIFY_WITH_TIMEOUT(std::chrono::steady_clock::now() >= clickAt, 10000);
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY2(sinceClick.elapsed() >= 1000, qPrintable(QString::number(sinceClick.elapsed())));
    QVERIFY(ReadBytes(ArticlePathOf(u"乙"_s)).contains("后"));
    QTRY_COMPARE(window.PendingActions(), 0);
    QVERIFY(MemberPageShown);
    QCOMPARE(Captions(), (QStringList{ u"序号：001 标题：甲"_s, u"序号：002 标题：乙"_s }));
    QVERIFY(DownloadNames(dir).isEmpty());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
}

void TestPublishPage::backWithoutPublishingChangesNothing()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"草稿"_s);
    TypeBody(u"未完"_s);
    BoxAnswer boxes(u"放弃"_s);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    QVERIFY(PublishPage);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
    QCOMPARE(QDir(u"文章"_s).entryList(QDir::Files), QStringList{});
    QVERIFY(DownloadNames(dir).isEmpty());
    // A new opening starts empty.
    ToPublishPage();
    QVERIFY(PublishPage->TitleEdit->text().isEmpty());
    QCOMPARE(EvaluateScript(PublishPage->WebView->View(), u"document.body.innerHTML"_s),
             QVariant(u""_s));
}

void TestPublishPage::backAsksBeforeDroppingText_data()
{
    // "编辑" opens the stored article 春 (title 春, text 春眠); a new article opens empty.
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::newRow("new, nothing typed") << false << QString() << QString() << QString() << false;
    QTest::newRow("new, a title typed and erased")
            << false << u"春⌫"_s << QString() << QString() << false;
    QTest::newRow("new, a title, 放弃") << false << u"春"_s << QString() << u"放弃"_s << true;
    QTest::newRow("new, a body, 继续写") << false << QString() << u"未完"_s << u"继续写"_s << true;
    QTest::newRow("new, a body, Escape") << false << QString() << u"未完"_s << u"Escape"_s << true;
    QTest::newRow("edit, nothing changed") << true << QString() << QString() << QString() << false;
    QTest::newRow("edit, the title typed again as it was")
            << true << u"⌫春"_s << QString() << QString() << false;
    QTest::newRow("edit, a new title, 放弃") << true << u"天"_s << QString() << u"放弃"_s << true;
    QTest::newRow("edit, more text, 继续写")
            << true << QString() << u"未完"_s << u"继续写"_s << true;
}

// "返回会员页面" goes back at once while the title and the text are what the page opened with;
// otherwise it asks, and only "放弃" drops them with their draft.
void TestPublishPage::backAsksBeforeDroppingText()
{
    QFETCH(bool, edit);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    const QByteArray article = "<html><head></head><body><p>春眠</p></body></html>"_ba;
    WriteBytes(ArticlePathOf(u"春"_s), article);
    const QByteArray index = TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s)));
    WriteBytes(ArticleIndexFileName(), index);
    MainWindow window;
    ToMemberPage(window);
    const DraftKey key = edit ? DraftKey{ true, u"春"_s } : DraftKey{};
    if (edit) {
        ChooseInPanelMenu(ArticlePanels[0], u"编辑(&E)"_s);
        QVERIFY(PublishPage);
        QTRY_VERIFY_WITH_TIMEOUT(EditorView(), EngineBudget);
        QTRY_COMPARE_WITH_TIMEOUT(
                EvaluateScript(EditorView(),
                               u"document.body.isContentEditable && document.body.innerText"_s),
                QVariant(u"春眠"_s), EngineBudget);
    } else {
        ToPublishPage();
    }
    // Typed at the end of the title; "⌫" in the table is a Backspace.
    PublishPage->TitleEdit->setFocus();
    QTest::keyClick(PublishPage->TitleEdit, Qt::Key_End);
    for (QChar c : title) {
        if (c == u'⌫')
            QTest::keyClick(PublishPage->TitleEdit, Qt::Key_Backspace);
        else
            TypeText(PublishPage->TitleEdit, QString(c));
    }
    if (!body.isEmpty()) {
        TypeAtEndOfBody(body);
        // The draft holds the text before the question, so that keeping it can be seen.
        QTRY_VERIFY_WITH_TIMEOUT(LoadDraft(key) && LoadDraft(key)->Body.contains(body),
                                 EngineBudget);
    }
    const QString typedTitle = PublishPage->TitleEdit->text();
    std::optional<BoxAnswer> boxes;
    if (answer == u"Escape"_s)
        boxes.emplace(Qt::Key_Escape);
    else
        boxes.emplace(answer);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    if (asked) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes->boxes.isEmpty() || MemberPageOpen(), EngineBudget);
        QCOMPARE(boxes->boxes.size(), 1);
        const BoxAnswer::Box &box = boxes->boxes[0];
        QCOMPARE(box.text, u"放弃还没有发表的文字吗？"_s);
        QCOMPARE(box.buttons, (QStringList{ u"放弃"_s, u"继续写"_s }));
        QCOMPARE(box.defaultButton, u"继续写"_s);
        QCOMPARE(box.escapeButton, u"继续写"_s);
    }
    if (!asked || answer == u"放弃"_s) {
        QVERIFY(WaitForMemberPage());
        QCOMPARE(boxes->boxes.size(), asked ? 1 : 0);
        QVERIFY(!LoadDraft(key));
    } else {
        // The page stays, usable, with its title, its text and its draft.
        QTRY_VERIFY_WITH_TIMEOUT(PublishPage->BackButton->isEnabled(), EngineBudget);
        QCOMPARE(window.PendingActions(), 0);
        QVERIFY(PublishPage && !MemberPage);
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(PublishPage->TitleEdit->text(), typedTitle);
        QVERIFY(!PublishPage->TitleEdit->isReadOnly());
        // The keys are back where they were, not on the title to be typed over.
        QCOMPARE(Form1->focusWidget(), PublishPage->BackButton.data());
        QVERIFY(EvaluateScript(EditorView(), u"document.body.innerText"_s)
                        .toString()
                        .contains(body));
        QVERIFY(LoadDraft(key) && LoadDraft(key)->Body.contains(body));
    }
    if (asked && answer != u"放弃"_s)
        return;
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)), article);
}

void TestPublishPage::unwritableIndexSchedulesNothing()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    QVERIFY(QFile::remove(u"内容.txt"_s));
    QVERIFY(QDir().mkdir(u"内容.txt"_s));
    BoxWatcher boxes;
    Publish(u"夏"_s, u"蝉"_s);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes[0].text.contains(u"内容.txt"_s));
    // Once no deferred action is left, nothing has moved and the page is still there.
    QTRY_COMPARE(window.PendingActions(), 0);
    QVERIFY(PublishPage);
    QVERIFY(PublishPage->PublishButton->isEnabled());
    QVERIFY(!QFile::exists(u"文章/夏.html"_s));
}

void TestPublishPage::failedEngineInChild_data()
{
    // The engine fails for real, so each case runs in a child of this test (Qt reads where the
    // engine is once per process, and Chromium may end the process it starts in).
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("boxStart");
    QTest::newRow("helper missing") << u"QTWEBENGINEPROCESS_PATH"_s << u"missing"_s
                                    << u"Could not find Edge installation."_s;
    // A helper that ends at once may end the engine's start before a render process is reported
    // ("The web engine ended while starting …"): which comes first depends on how busy the machine
    // is.
    QTest::newRow("helper exits at once") << u"QTWEBENGINEPROCESS_PATH"_s << u"exits at once"_s
                                          << u"Failed to initialise Edge: The "_s;
    QTest::newRow("render process cannot run")
            << u"QTWEBENGINE_CHROMIUM_FLAGS"_s << u"--renderer-cmd-prefix=/bin/false"_s
            << u"Failed to initialise Edge: The render process"_s;
    // The engine's library is looked for beside the program: the child is a copy of this test
    // with the probe beside it, and the library missing or not a library.
    QTest::newRow("engine library missing")
            << u"library"_s << u"missing"_s << u"Failed to initialise Edge loader"_s;
    QTest::newRow("engine library not a library")
            << u"library"_s << u"plain file"_s << u"Failed to initialise Edge loader"_s;
}

void TestPublishPage::failedEngineInChild()
{
    QFETCH(QString, variable);
    QFETCH(QString, target);
    QFETCH(QString, boxStart);
    WorkDir dir;
    QString program = QCoreApplication::applicationFilePath();
    QString value = target;
    if (variable == u"library"_s) {
        program = CopyOfTestProgram(dir, target == u"plain file"_s);
        QVERIFY(!program.isEmpty());
    } else if (target == u"missing"_s) {
        value = dir.FilePath(u"nowhere/QtWebEngineProcess"_s);
    } else if (target == u"exits at once"_s) {
        value = dir.FilePath(u"QtWebEngineProcess"_s);
        WriteBytes(value, "#!/bin/sh\nexit 1\n");
        QVERIFY(QFile::setPermissions(value, QFile::ReadOwner | QFile::ExeOwner));
    }
    ChildTestOptions options;
    options.program = program;
    if (variable != u"library"_s)
        options.environment.insert(variable, value);
    const ChildRun run = RunChildTest(dir, u"childPublishesWithFailedEngine"_s, options);
    QVERIFY(run.ended);

    const QJsonObject result = run.result.object();
    const QByteArray text = QJsonDocument(result).toJson();
    const QJsonArray boxes = result.value(u"boxes"_s).toArray();
    // One start box per opening of the page; between them the publish's own report and the
    // question before the typed title is dropped.
    QVERIFY2(boxes.size() == 4, text);
    QVERIFY2(boxes.at(0).toString().startsWith(boxStart), text);
    QVERIFY2(boxes.at(1).toString().contains(u"下载没有开始"_s), text);
    QVERIFY2(boxes.at(2).toString() == u"放弃还没有发表的文字吗？"_s, text);
    QVERIFY2(boxes.at(3).toString().startsWith(boxStart), text);
    // Nothing was stored.
    QVERIFY2(result.value(u"kept"_s).toBool(), text);
    QVERIFY2(result.value(u"indexUntouched"_s).toBool(), text);
    QVERIFY2(result.value(u"captions"_s).toArray().isEmpty(), text);
    QVERIFY2(result.value(u"backToMemberPage"_s).toBool(), text);
}

void TestPublishPage::childPublishesWithFailedEngine()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of failedEngineInChild");
    WorkDir dir;
    MainWindow window;
    // The typed title is dropped on the way back, when the page asks.
    BoxAnswer watcher(u"放弃"_s);
    ToMemberPage(window);
    QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 1, EngineBudget);
    QVERIFY(PublishPage && PublishPage->WebView->CurrentState() == WebViewPane::State::Failed);

    TypeText(PublishPage->TitleEdit, u"春天"_s);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 2, EngineBudget);
    // Nothing was stored: the page stays with what was typed, its buttons working.
    const bool kept = PublishPage && PublishPage->TitleEdit->text() == u"春天"_s
            && PublishPage->PublishButton->isEnabled();
    const bool indexUntouched = ReadBytes(u"内容.txt"_s) == Bom;
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    bool back = WaitForMemberPage();

    // The next opening tries again, and its back button still leads back.
    QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes.size(), 4, EngineBudget);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    back = back && WaitForMemberPage();

    QJsonArray captions;
    for (const QString &caption : Captions())
        captions.append(caption);
    QStringList texts;
    for (const BoxAnswer::Box &box : watcher.boxes)
        texts.append(box.text);
    const QJsonObject result{ { u"boxes"_s, QJsonArray::fromStringList(texts) },
                              { u"kept"_s, kept },
                              { u"indexUntouched"_s, indexUntouched },
                              { u"captions"_s, captions },
                              { u"backToMemberPage"_s, back } };
    QVERIFY(WriteChildResult(QJsonDocument(result)));
}

ZIVODE_TEST_MAIN_OWN_MOUNTS(TestPublishPage)
#include "tst_publishpage.moc"

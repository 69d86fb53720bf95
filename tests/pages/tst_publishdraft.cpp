// SPDX-License-Identifier: GPL-3.0-or-later
// The publish page's draft: what was typed comes back after the program was killed or its editor's
// render process died, belongs to the article it edits, and goes once the article is published or
// the user goes back without publishing; a download that a kill left in Downloads does not stay.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/drafts.h"
#include "storage/storednames.h"

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

bool EditorReady()
{
    return EditorView()
            && EvaluateScript(EditorView(), u"document.body && document.body.isContentEditable"_s)
            == QVariant(true);
}

QString BodyText()
{
    return EditorView()
            ? EvaluateScript(EditorView(), u"document.body ? document.body.innerText : ''"_s)
                      .toString()
            : QString();
}

// The draft on disk holds the title and the text.
bool DraftHolds(const DraftKey &key, const QString &title, const QString &text)
{
    const std::optional<Draft> draft = LoadDraft(key);
    return draft && draft->Title == title && draft->Body.contains(text);
}

bool WaitForMemberPage()
{
    return QTest::qWaitFor([] { return !PublishPage && MemberPage && MemberPageShown; }, 30000);
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The page's controls stand where they stand without a notice line.
void CheckControlsInPlace()
{
    const TPublishPage &page = *PublishPage;
    const int labelHeight = page.TitleLabel->height();
    QCOMPARE(page.PublishButton->geometry(), QRect(0, labelHeight, 75, 25));
    QCOMPARE(page.BackButton->geometry(), QRect(85, labelHeight, 125, 25));
    QCOMPARE(page.TitleEdit->geometry().topLeft(), QPoint(0, labelHeight + 25));
    QCOMPARE(page.TitleEdit->width(), 242);
    QCOMPARE(page.WebView->y(), labelHeight + 25 + page.TitleEdit->height());
    QVERIFY(page.NoticeLabel->x() >= 242);
}

// "编辑" in the menu that the menu key opens on the first article's panel.
void EditFirstArticleFromMenu()
{
    ChooseInPanelMenu(ArticlePanels[0], u"编辑(&E)"_s);
}

const QString ChildArgument = u"childTypesAndIsKilled"_s;

// A draft's two moments: while the user types, and during a publish.
void AddPublishingRows()
{
    QTest::addColumn<bool>("publishing");
    QTest::newRow("while typing") << false;
    QTest::newRow("during a publish") << true;
}

} // namespace

class TestPublishDraft : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void draftAfterKill_data();
    void draftAfterKill();
    void childTypesAndIsKilled();
    void draftAfterRenderProcessKilled_data();
    void draftAfterRenderProcessKilled();
    void draftGoneAfterPublish();
    void draftGoneAfterBack();
    void draftOfEditBelongsToArticle();
    void ownDownloadLeftIsRemoved();
};

void TestPublishDraft::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestPublishDraft::draftAfterKill_data()
{
    AddPublishingRows();
}

// A copy of the program types, then is killed (SIGKILL); the next start finds nothing lost.
void TestPublishDraft::draftAfterKill()
{
    QFETCH(bool, publishing);
    WorkDir dir;
    const QString ready = dir.FilePath(u"ready"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ZIVODE_DRAFT_CHILD_READY"_s, ready);
    environment.insert(u"ZIVODE_DRAFT_CHILD_PUBLISH"_s, publishing ? u"1"_s : u"0"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(dir.Path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { ChildArgument });
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready) || child.state() == QProcess::NotRunning,
                             120000);
    QVERIFY2(QFileInfo::exists(ready), "the child ended before it was ready");
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    const bool stored = ArticlePanels.size() == 1;
    ToPublishPage();
    if (stored) {
        // The kill came after the article was stored and indexed.
        QVERIFY(publishing);
        QVERIFY(ReadBytes(ArticlePathOf(u"夜"_s)).contains("月落乌啼"));
        QVERIFY(PublishPage->TitleEdit->text().isEmpty());
    } else {
        QCOMPARE(PublishPage->TitleEdit->text(), u"夜"_s);
        QTRY_VERIFY_WITH_TIMEOUT(BodyText().contains(u"月落乌啼"_s), 30000);
        QVERIFY(PublishPage->NoticeLabel->isVisible());
        QVERIFY2(PublishPage->NoticeLabel->text().startsWith(u"已恢复"_s),
                 qPrintable(PublishPage->NoticeLabel->text()));
        QCOMPARE(EvaluateScript(EditorView(), u"document.body.isContentEditable"_s),
                 QVariant(true));
    }
    CheckControlsInPlace();
    // Nothing of zivode's own is left in Downloads.
    QCOMPARE(Entries(dir.Downloads()), QStringList());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    if (!stored) {
        // Published now, it is stored once and the draft goes.
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
        QVERIFY(WaitForMemberPage());
        QVERIFY(ReadBytes(ArticlePathOf(u"夜"_s)).contains("月落乌啼"));
        QVERIFY(!LoadDraft({}));
    }
}

void TestPublishDraft::childTypesAndIsKilled()
{
    const QString ready = qEnvironmentVariable("ZIVODE_DRAFT_CHILD_READY");
    if (ready.isEmpty())
        QSKIP("runs only as the child process of draftAfterKill");
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"夜"_s);
    TypeAtEndOfBody(u"月落乌啼"_s);
    QVERIFY(QTest::qWaitFor([] { return DraftHolds({}, u"夜"_s, u"月落乌啼"_s); }, 30000));
    if (qEnvironmentVariable("ZIVODE_DRAFT_CHILD_PUBLISH") == u"1"_s) {
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
        // Killed once the engine has written its download, before the move a second later.
        const QString downloads = QDir::homePath() + u"/Downloads"_s;
        QVERIFY(QTest::qWaitFor([&] { return !Entries(downloads).isEmpty(); }, 30000));
    }
    WriteBytes(ready, "ready");
    QTest::qWait(120000);
    QFAIL("not killed");
}

void TestPublishDraft::draftAfterRenderProcessKilled_data()
{
    AddPublishingRows();
}

// The editor's render process dies: the editor comes back with the draft, a line says what
// happened, and no box claims the text is on the page.
void TestPublishDraft::draftAfterRenderProcessKilled()
{
    QFETCH(bool, publishing);
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"晨"_s);
    TypeAtEndOfBody(u"鸡鸣"_s);
    QTRY_VERIFY_WITH_TIMEOUT(DraftHolds({}, u"晨"_s, u"鸡鸣"_s), 30000);
    const qint64 pid = EditorView()->page()->renderProcessPid();
    QVERIFY(pid > 0);
    if (publishing) {
        // The render process goes before the engine hands over the document.
        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    }
    QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(PublishPage->NoticeLabel->isVisible()
                                     && PublishPage->NoticeLabel->text().contains(u"意外结束"_s),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(EditorReady() && BodyText().contains(u"鸡鸣"_s), 30000);
    QVERIFY(EditorView()->page()->renderProcessPid() != pid);
    QCOMPARE(PublishPage->TitleEdit->text(), u"晨"_s);
    QVERIFY(PublishPage->PublishButton->isEnabled());
    if (publishing)
        QTRY_VERIFY_WITH_TIMEOUT(PublishPage->NoticeLabel->text().contains(u"没有发表"_s), 30000);
    CheckControlsInPlace();
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    QCOMPARE(Entries(u"文章"_s), QStringList());
    // The editor works again: the article is published from it.
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY(ReadBytes(ArticlePathOf(u"晨"_s)).contains("鸡鸣"));
    QVERIFY(boxes.Texts().isEmpty());
}

void TestPublishDraft::draftGoneAfterPublish()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    QVERIFY(!PublishPage->NoticeLabel->isVisible());
    TypeText(PublishPage->TitleEdit, u"午"_s);
    TypeAtEndOfBody(u"日当午"_s);
    QTRY_VERIFY_WITH_TIMEOUT(DraftHolds({}, u"午"_s, u"日当午"_s), 30000);
    QVERIFY(QFileInfo(DraftFilePath({})).absolutePath() == dir.StateFolder());
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QVERIFY(ReadBytes(ArticlePathOf(u"午"_s)).contains("日当午"));
    QCOMPARE(Entries(dir.StateFolder()), QStringList());
    ToPublishPage();
    QVERIFY(PublishPage->TitleEdit->text().isEmpty());
    QVERIFY(!PublishPage->NoticeLabel->isVisible());
    QCOMPARE(BodyText(), QString());
}

void TestPublishDraft::draftGoneAfterBack()
{
    WorkDir dir;
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    TypeText(PublishPage->TitleEdit, u"暮"_s);
    TypeAtEndOfBody(u"归鸟"_s);
    QTRY_VERIFY_WITH_TIMEOUT(DraftHolds({}, u"暮"_s, u"归鸟"_s), 30000);
    BoxAnswer boxes(u"放弃"_s);
    QTest::mouseClick(PublishPage->BackButton, Qt::LeftButton);
    QVERIFY(WaitForMemberPage());
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(Entries(dir.StateFolder()), QStringList());
    // Not written again by a late look at the editor either.
    QTest::qWait(2500);
    QCOMPARE(Entries(dir.StateFolder()), QStringList());
    QCOMPARE(Entries(u"文章"_s), QStringList());
    ToPublishPage();
    QVERIFY(PublishPage->TitleEdit->text().isEmpty());
    QVERIFY(!PublishPage->NoticeLabel->isVisible());
}

// A draft of an edit comes back with that article, not with a new one.
void TestPublishDraft::draftOfEditBelongsToArticle()
{
    WorkDir dir;
    QDir().mkpath(u"文章"_s);
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    WriteBytes(ArticlePathOf(u"春"_s), "<html><head></head><body><p>春眠</p></body></html>"_ba);
    {
        MainWindow window;
        ToMemberPage(window);
        EditFirstArticleFromMenu();
        QVERIFY(PublishPage);
        QVERIFY(QTest::qWaitFor(EditorReady, 30000));
        TypeAtEndOfBody(u"不觉晓"_s);
        QTRY_VERIFY_WITH_TIMEOUT(DraftHolds({ true, u"春"_s }, u"春"_s, u"春眠不觉晓"_s), 30000);
        // The window closes with the page open.
    }
    QVERIFY(!LoadDraft({}));
    MainWindow window;
    ToMemberPage(window);
    ToPublishPage();
    QVERIFY(PublishPage->TitleEdit->text().isEmpty());
    QVERIFY(!PublishPage->NoticeLabel->isVisible());
    CloseMemberPage();
    ClosePublishPage();
    OpenMemberPage();
    EditFirstArticleFromMenu();
    QVERIFY(PublishPage);
    QTRY_VERIFY_WITH_TIMEOUT(BodyText().contains(u"春眠不觉晓"_s), 30000);
    QVERIFY(PublishPage->NoticeLabel->text().startsWith(u"已恢复"_s));
    // The file is as it was until the edit is published.
    QCOMPARE(ReadBytes(ArticlePathOf(u"春"_s)),
             "<html><head></head><body><p>春眠</p></body></html>"_ba);
}

// A download that a kill left behind is known as zivode's own by the note made before it was
// written, and removed at the next publish page; the user's own files of such names stay.
void TestPublishDraft::ownDownloadLeftIsRemoved()
{
    WorkDir dir;
    const QByteArray ours = "<html><head></head><body contenteditable=\"true\">夜</body></html>"_ba;
    WriteBytes(dir.Downloads() + u"/myPage.html"_s, "<p>mine</p>"_ba);
    WriteBytes(dir.Downloads() + u"/myPage (1).html"_s, ours);
    WriteBytes(dir.Downloads() + u"/myPage (2).html"_s, ours);
    QVERIFY(NoteOwnDownload(dir.Downloads() + u"/myPage (1).html"_s));
    MainWindow window;
    ToMemberPage(window);
    BoxWatcher boxes;
    ToPublishPage();
    QCOMPARE(Entries(dir.Downloads()), (QStringList{ u"myPage (2).html"_s, u"myPage.html"_s }));
    QCOMPARE(ReadBytes(dir.Downloads() + u"/myPage.html"_s), "<p>mine</p>"_ba);
    QVERIFY(PublishPage->NoticeLabel->isVisible());
    QVERIFY2(PublishPage->NoticeLabel->text().contains(u"“myPage (1).html”已经删除"_s),
             qPrintable(PublishPage->NoticeLabel->text()));
    CheckControlsInPlace();
    QCOMPARE(OwnDownloadLeft(), QString());
    QVERIFY(boxes.Texts().isEmpty());
}

ZIVODE_TEST_MAIN(TestPublishDraft)
#include "tst_publishdraft.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in page on the real window: signing in against AccountStore, "取消", Enter, and the
// release of its buttons when it closes (its form, shared with registration: tst_accountform).
#include <QElapsedTimer>
#include <QTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

// Drives the sign-in page with mouse and key events on a real window, then checks the page
// pointers, the controls and the message boxes. Every test sets up a WorkDir and any accounts
// before it makes the MainWindow and waits for the login page. Many copy *LoginPage by value: the
// copied guarded pointers turn null as controls are deleted, so a closed page can still be
// examined. A password check finishes on another thread, so its result is waited for, not read
// straight after the click.
class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    void signIn_data();
    void signIn();
    void enterInPasswordEntry_data();
    void enterInPasswordEntry();
    void cancelClearsEntries();
    void closingReleasesButtons_data();
    void closingReleasesButtons();
    void registerAndBackWithinOneSecond_data();
    void registerAndBackWithinOneSecond();
    void windowGoesOnDuringTheCheck();
    void answerForALeftPageIsDropped();
};

void TestLoginPage::signIn_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    // With no account recorded, empty entries must be refused too: a lookup that finds nothing
    // must not count as equal to an empty password.
    QTest::newRow("no account, empty entries") << false << QString() << QString() << false;
    QTest::newRow("no account, a pair typed") << false << u"Alice"_s << u"pass word"_s << false;
    QTest::newRow("empty entries") << true << QString() << QString() << false;
    QTest::newRow("right name, wrong password") << true << u"Alice"_s << u"pass"_s << false;
    QTest::newRow("right name, empty password") << true << u"Alice"_s << QString() << false;
    // This row and the two after it hold the comparison to the exact characters: case counts, and
    // a trailing blank is trimmed from neither name nor password.
    QTest::newRow("name in other case") << true << u"alice"_s << u"pass word"_s << false;
    QTest::newRow("name with trailing blank") << true << u"Alice "_s << u"pass word"_s << false;
    QTest::newRow("password with trailing blank") << true << u"Alice"_s << u"pass word "_s << false;
    QTest::newRow("right pair") << true << u"Alice"_s << u"pass word"_s << true;
    QTest::newRow("right pair, Chinese") << true << u"张三"_s << u"密码"_s << true;
}

void TestLoginPage::signIn()
{
    QFETCH(bool, recorded);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, matches);
    WorkDir dir;
    if (recorded) {
        // Both accounts are recorded in every row that has any, so a match must pick the right one
        // of two.
        QVERIFY(AccountStore().AddAccount(u"Alice"_s, u"pass word"_s));
        QVERIFY(AccountStore().AddAccount(u"张三"_s, u"密码"_s));
    }
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, name);
    TypeText(page.PasswordEdit, password);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    // The answer comes from another thread; until then the page is as it was.
    QVERIFY(SignInChecking());
    // Guarded pointers are compared here, so equality means the very same control objects, not a
    // page rebuilt to look alike.
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    QTRY_VERIFY(!SignInChecking());

    if (matches) {
        QVERIFY(MemberPageOpen());
        QVERIFY(!LoginPage);
        QVERIFY(boxes.Texts().isEmpty());
        // Either state is right after a successful sign-in: most controls are deleted with the
        // page, while OkButton stays hidden for about a second more, as closingReleasesButtons
        // checks.
        for (const QPointer<QWidget> &control : ControlsOf(page))
            QVERIFY(!control || control->isHidden());
        return;
    }
    // Exactly one box, with the same words whether the name or the password was wrong, so the rows
    // with an unknown name expect this text too.
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
    QVERIFY(!MemberPage);
    QVERIFY(LoginPage);
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    for (const QPointer<QWidget> &control : ControlsOf(page))
        QVERIFY(control && control->isVisible());
    // A refusal leaves both entries as typed, so the user can correct them.
    QCOMPARE(page.AccountEdit->text(), name);
    QCOMPARE(page.PasswordEdit->text(), password);
}

void TestLoginPage::enterInPasswordEntry_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right pair") << u"pw"_s << true;
    QTest::newRow("wrong password") << u"px"_s << false;
}

void TestLoginPage::enterInPasswordEntry()
{
    QFETCH(QString, password);
    QFETCH(bool, matches);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, password);
    QTest::keyClick(page.PasswordEdit, Qt::Key_Return);
    QTRY_VERIFY(!SignInChecking());
    QCOMPARE(MemberPageOpen(), matches);
    // One flag settles both checks: "pw" must open the member page with no box, "px" must leave it
    // closed and raise one.
    QCOMPARE(boxes.Texts().isEmpty(), matches);
    if (!matches) {
        QCOMPARE(page.PasswordEdit->text(), password);
        return;
    }
    // The entry whose key closed the page goes with it.
    QTRY_VERIFY(!page.PasswordEdit);
}

void TestLoginPage::cancelClearsEntries()
{
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QTest::mouseClick(page.CancelButton, Qt::LeftButton);
    QCOMPARE(page.AccountEdit->text(), QString());
    QCOMPARE(page.PasswordEdit->text(), QString());
    // Besides emptying the entries, the button puts the keyboard back in the account entry, ready
    // for a new name.
    QCOMPARE(window->focusWidget(), page.AccountEdit.data());
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    QVERIFY(!MemberPage);
    QVERIFY(boxes.Texts().isEmpty());
    // The page goes on working after "取消".
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QTRY_VERIFY(MemberPageOpen());
}

void TestLoginPage::closingReleasesButtons_data()
{
    QTest::addColumn<bool>("byRegister");
    QTest::newRow("closed by 确定") << false;
    QTest::newRow("closed by 注册") << true;
}

void TestLoginPage::closingReleasesButtons()
{
    QFETCH(bool, byRegister);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QPushButton *clicked = byRegister ? page.RegisterButton : page.OkButton;
    QTest::mouseClick(clicked, Qt::LeftButton);
    // A click on RegisterButton closes the page before it returns, so this wait passes at its
    // first look and runs no events. That keeps the queued release of the button pending for the
    // check below.
    QTRY_VERIFY(!LoginPage);
    QElapsedTimer sinceClose;
    sinceClose.start();

    QVERIFY(!LoginPage);
    QVERIFY(byRegister ? bool(RegisterPage) : MemberPageOpen());
    QVERIFY(!page.TitleLabel && !page.AccountEdit && !page.PasswordEdit && !page.CancelButton);
    if (byRegister) {
        // Its handler has returned; the release was queued, not done under it.
        QVERIFY(page.RegisterButton && page.RegisterButton->isHidden());
        QTRY_VERIFY(!page.RegisterButton);
    } else {
        // On this path RegisterButton is not the one whose handler closed the page, so it is
        // already gone with the other controls.
        QVERIFY(!page.RegisterButton);
    }
    QVERIFY(page.OkButton && page.OkButton->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!page.OkButton, WindowBudget);
    // Qt may fire a one-second timer up to 5 % early.
    QVERIFY2(sinceClose.elapsed() >= 900, qPrintable(QString::number(sinceClose.elapsed())));
}

void TestLoginPage::registerAndBackWithinOneSecond_data()
{
    QTest::addColumn<QString>("last");
    QTest::newRow("then 确定") << u"确定"_s;
    QTest::newRow("then 注册") << u"注册"_s;
}

void TestLoginPage::registerAndBackWithinOneSecond()
{
    QFETCH(QString, last);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    // A guarded pointer, because the test must see both that this button outlives its page and
    // that it is deleted later.
    const QPointer<QPushButton> firstOk = LoginPage->OkButton;
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    QTest::mouseClick(RegisterPage->ReturnButton, Qt::LeftButton);
    QVERIFY(LoginPage);
    QVERIFY2(firstOk, "the first page's 确定 went before its second was up");
    const TLoginPage second = *LoginPage;
    // Both buttons are alive at this moment, so differing addresses prove that the second page has
    // a button of its own.
    QVERIFY(second.OkButton != firstOk);
    // Waits until the first page's delayed release has happened; the checks after it then show
    // that it took only the old button and left the second page whole.
    QTRY_VERIFY_WITH_TIMEOUT(!firstOk, WindowBudget);

    for (const QPointer<QWidget> &control : ControlsOf(second))
        QVERIFY(control && control->isVisible());
    // "取消" works.
    TypeText(second.AccountEdit, u"bob"_s);
    TypeText(second.PasswordEdit, u"pw"_s);
    QTest::mouseClick(second.CancelButton, Qt::LeftButton);
    QCOMPARE(second.AccountEdit->text(), QString());
    // "确定" works, with a wrong pair and with the right one.
    TypeText(second.AccountEdit, u"bob"_s);
    TypeText(second.PasswordEdit, u"wrong"_s);
    QTest::mouseClick(second.OkButton, Qt::LeftButton);
    QTRY_COMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
    QVERIFY(LoginPage);
    if (last == u"确定"_s) {
        // The refused password is still in the entry, so it is cleared before the right one is
        // typed.
        second.PasswordEdit->clear();
        TypeText(second.PasswordEdit, u"pw"_s);
        QTest::mouseClick(second.OkButton, Qt::LeftButton);
        QTRY_VERIFY(MemberPageOpen());
    } else {
        QTest::mouseClick(second.RegisterButton, Qt::LeftButton);
        QVERIFY(RegisterPage && RegisterPage->TitleLabel->isVisible());
    }
    QVERIFY(!LoginPage);
    // The single box is the one from the wrong pair; the last step must add none.
    QCOMPARE(boxes.Texts().size(), 1);
}

void TestLoginPage::windowGoesOnDuringTheCheck()
{
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    // Events of the window keep coming while the password is checked.
    int ticksDuringCheck = 0;
    QTimer ticker;
    // SignInChecking() adds 1 or 0, so ticks before or after the check don't count. The counter is
    // declared before the timer and so outlives it, which the capture by reference relies on.
    QObject::connect(&ticker, &QTimer::timeout, &ticker,
                     [&] { ticksDuringCheck += SignInChecking(); });
    ticker.start(5);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QVERIFY(SignInChecking());
    // A second "确定" meanwhile starts no second check and changes nothing.
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    QCOMPARE(page.PasswordEdit->text(), u"pw"_s);
    QTRY_VERIFY(MemberPageOpen());
    QVERIFY2(ticksDuringCheck > 0, "the window stood still while the password was checked");
    QVERIFY(boxes.Texts().isEmpty());
}

void TestLoginPage::answerForALeftPageIsDropped()
{
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    TypeText(LoginPage->AccountEdit, u"bob"_s);
    TypeText(LoginPage->PasswordEdit, u"pw"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    // Clicked without waiting for the answer, so the page is left while its check is still under
    // way.
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    // The answer finds the registration page and leaves it alone.
    QTRY_VERIFY(!SignInChecking() && SignInAnswersPending() == 0);
    // Waiting for pending answers to reach 0, not just for the check to end, matters: otherwise
    // these lines could pass before the late answer arrived.
    QVERIFY(RegisterPage && RegisterPage->TitleLabel->isVisible());
    // The pair typed was right, so an answer that was acted on would show up here as an open
    // member page.
    QVERIFY(!MemberPage);
    QVERIFY(boxes.Texts().isEmpty());
}
ZIVODE_TEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"

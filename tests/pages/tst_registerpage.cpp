// SPDX-License-Identifier: GPL-3.0-or-later
// The registration page on the real window: recording an account that a later sign-in (also after a
// restart) accepts, the refusals, and the two ways back (its form, shared with the sign-in page:
// tst_accountform).
#include <QTest>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

// From the sign-in page that start-up opens to the registration page.
bool OpenRegistration(MainWindow &window)
{
    // Start-up opens the sign-in page with a delay, so LoginPage must not be dereferenced before
    // this wait succeeds.
    if (!window.WaitForLoginPage())
        return false;
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    // No wait here: the page has to exist as soon as the click returns.
    return RegisterPage.has_value();
}

// Returns false in three cases: no sign-in page is open, the check gives no answer within 10
// seconds, or the answer leaves the member page closed. A test expecting a refusal therefore also
// compares the box texts, which tell a wrong password from the other two.
bool SignIn(const QString &name, const QString &password)
{
    if (!LoginPage)
        return false;
    TypeText(LoginPage->AccountEdit, name);
    TypeText(LoginPage->PasswordEdit, password);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    // The password is checked away from the window; its answer comes a moment later.
    if (!QTest::qWaitFor([] { return !SignInChecking(); }, 10000))
        return false;
    return MemberPageOpen();
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data". The tests share
// the global page objects, but each makes its own WorkDir, so an account recorded in one is
// unknown to the next.
class TestRegisterPage : public QObject
{
    Q_OBJECT

private slots:
    void registerReturnSignIn();
    void enterInPasswordEntryRegisters();
    void windowAnswersWhileRecording();
    void refusals_data();
    void refusals();
    void returnWithoutRecording_data();
    void returnWithoutRecording();
    void clickedButtonReleasedAfterItsHandler_data();
    void clickedButtonReleasedAfterItsHandler();
};

void TestRegisterPage::registerReturnSignIn()
{
    // Declared outside the inner block so that the folder outlives the first window and the second
    // one reads the same accounts.
    WorkDir dir;
    {
        MainWindow window;
        QVERIFY(OpenRegistration(window));
        BoxWatcher boxes;
        TypeText(RegisterPage->AccountEdit, u"张三 li"_s);
        TypeText(RegisterPage->PasswordEdit, u"春天 spring"_s);
        QTest::mouseClick(RegisterPage->OkButton, Qt::LeftButton);
        // The account is recorded off the window's thread; the sign-in page follows.
        QTRY_VERIFY_WITH_TIMEOUT(!RegisterPage, WindowBudget);
        QVERIFY(LoginPage);
        // The new account is not filled in for the user: both entries start empty.
        QCOMPARE(LoginPage->AccountEdit->text(), QString());
        QCOMPARE(LoginPage->PasswordEdit->text(), QString());
        QVERIFY(SignIn(u"张三 li"_s, u"春天 spring"_s));
        QVERIFY(boxes.Texts().isEmpty());
    }
    // A restart on the same folder: a new window finds the account on disk.
    QVERIFY(!LoginPage && !RegisterPage && !MemberPage);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    // "春天" is only the part of the password before the space, so this fails unless the password is
    // compared whole.
    QVERIFY(!SignIn(u"张三 li"_s, u"春天"_s));
    // The refused attempt leaves the page open; without clearing, the next SignIn would type into
    // entries already filled.
    LoginPage->AccountEdit->clear();
    LoginPage->PasswordEdit->clear();
    QVERIFY(SignIn(u"张三 li"_s, u"春天 spring"_s));
    // Exactly one box, from the refused attempt; the accepted one adds none.
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
}

void TestRegisterPage::enterInPasswordEntryRegisters()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    TypeText(RegisterPage->AccountEdit, u"bob"_s);
    TypeText(RegisterPage->PasswordEdit, u"pw"_s);
    // Key_Enter is the keypad's key, and "确定" is never clicked here.
    QTest::keyClick(RegisterPage->PasswordEdit, Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(!RegisterPage, WindowBudget);
    QVERIFY(SignIn(u"bob"_s, u"pw"_s));
}

void TestRegisterPage::windowAnswersWhileRecording()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    BoxWatcher boxes;
    // A copy, because RegisterPage becomes empty when the page closes, while the clicks below
    // still need the controls.
    const TRegisterPage page = *RegisterPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    // Events of the window keep coming while the password is hashed.
    int ticksWhileRecording = 0;
    // A timer fires only when this thread's event loop runs. Each tick adds 1 while the
    // registration page is still open and 0 afterwards, so a count above zero shows that the loop
    // ran before the page closed.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker,
                     [&] { ticksWhileRecording += RegisterPage && RegisterPage->OkButton; });
    ticker.start(5);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    // A second "确定" and a "返回登陆" meanwhile change nothing: one account is recorded.
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QTest::mouseClick(page.ReturnButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(LoginPage && !RegisterPage, WindowBudget);
    QVERIFY2(ticksWhileRecording > 0, "the window stood still while the account was recorded");
    QVERIFY(boxes.Texts().isEmpty());
    // One account leaves two line feeds in the file; a second record would raise the count.
    QCOMPARE(ReadBytes(dir.FilePath(u"账号.txt"_s)).count('\n'), 2);
    QVERIFY(SignIn(u"bob"_s, u"pw"_s));
}

void TestRegisterPage::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << QString() << u"pw"_s << u"请输入账号名称。没有记录任何账号。"_s;
    QTest::newRow("empty password") << u"new"_s << QString() << u"请输入密码。没有记录任何账号。"_s;
    // With both entries empty the name is reported and the password is not mentioned, so a single
    // box appears.
    QTest::newRow("both empty") << QString() << QString()
                                << u"请输入账号名称。没有记录任何账号。"_s;
    // Relies on the account "bob" that refusals() records first. The password differs from the
    // recorded one, so the name alone causes the refusal.
    QTest::newRow("name already recorded")
            << u"bob"_s << u"other"_s << u"账号“bob”已经存在，请换一个账号名称。"_s;
}

void TestRegisterPage::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
    // Kept to show at the end that a refusal leaves the file identical byte for byte.
    const QByteArray before = ReadBytes(dir.FilePath(u"账号.txt"_s));
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    BoxWatcher boxes;
    const TRegisterPage page = *RegisterPage;
    TypeText(page.AccountEdit, name);
    TypeText(page.PasswordEdit, password);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);

    // Comparing the whole list also catches a second box or a different message.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts(), QStringList{ message }, WindowBudget);
    QVERIFY(RegisterPage);
    // The same control objects must still be there: a page closed and built anew would look alike
    // but fail here.
    QCOMPARE(ControlsOf(*RegisterPage), ControlsOf(page));
    for (const QPointer<QWidget> &control : ControlsOf(page))
        QVERIFY(control && control->isVisible());
    QCOMPARE(page.AccountEdit->text(), name);
    QCOMPARE(page.PasswordEdit->text(), password);
    QVERIFY(!LoginPage);
    QCOMPARE(ReadBytes(dir.FilePath(u"账号.txt"_s)), before);
    // The row with the name "bob" and the password "other" must not have replaced the old
    // password.
    QVERIFY(AccountStore().MatchAccount(u"bob"_s, u"pw"_s).ValueOrRaise());
}

void TestRegisterPage::returnWithoutRecording_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("取消") << u"取消"_s;
    QTest::newRow("返回登陆") << u"返回登陆"_s;
}

void TestRegisterPage::returnWithoutRecording()
{
    QFETCH(QString, button);
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    BoxWatcher boxes;
    TypeText(RegisterPage->AccountEdit, u"bob"_s);
    TypeText(RegisterPage->PasswordEdit, u"pw"_s);
    QPushButton *clicked = button == u"取消"_s ? RegisterPage->CancelButton.data()
                                               : RegisterPage->ReturnButton.data();
    // Guards the mapping above: the button picked must really carry the text the row names.
    QCOMPARE(clicked->text(), button);
    QTest::mouseClick(clicked, Qt::LeftButton);

    // Checked without waiting, unlike after "确定": going back records nothing, so the page closes
    // within the click.
    QVERIFY(!RegisterPage);
    QVERIFY(LoginPage && LoginPage->TitleLabel->isVisible());
    QCOMPARE(LoginPage->AccountEdit->text(), QString());
    QCOMPARE(LoginPage->PasswordEdit->text(), QString());
    // Not even an empty accounts file may be created.
    QVERIFY(!QFile::exists(dir.FilePath(u"账号.txt"_s)));
    QVERIFY(!SignIn(u"bob"_s, u"pw"_s));
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
    // A second visit shows new, empty entries.
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    QCOMPARE(RegisterPage->AccountEdit->text(), QString());
    QCOMPARE(RegisterPage->PasswordEdit->text(), QString());
}

void TestRegisterPage::clickedButtonReleasedAfterItsHandler_data()
{
    // The position of the button in the list ControlsOf returns; reordering that list means
    // changing these numbers.
    QTest::addColumn<int>("index");
    QTest::newRow("确定") << 3;
    QTest::newRow("取消") << 4;
    QTest::newRow("返回登陆") << 5;
}

void TestRegisterPage::clickedButtonReleasedAfterItsHandler()
{
    QFETCH(int, index);
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    TypeText(RegisterPage->AccountEdit, u"bob"_s);
    TypeText(RegisterPage->PasswordEdit, u"pw"_s);
    // Taken while the page is open. QPointer turns null when its widget is deleted, which lets the
    // checks below tell deleted controls from living ones.
    const QList<QPointer<QWidget>> controls = ControlsOf(*RegisterPage);
    QTest::mouseClick(qobject_cast<QPushButton *>(controls[index]), Qt::LeftButton);
    // "确定" closes the page once the account is recorded, off the window's thread.
    QTRY_VERIFY_WITH_TIMEOUT(!RegisterPage, WindowBudget);
    QVERIFY(LoginPage);
    for (int i = 0; i < controls.size(); ++i) {
        // The other controls are already gone when the page closes; the failure text gives the
        // index of one that is not.
        if (i != index)
            QVERIFY2(!controls[i], qPrintable(QString::number(i)));
    }
    // The clicked button is only hidden at first, because deleting it inside its own click handler
    // would destroy an object still in use. The event loop deletes it later, hence the wait on the
    // next line.
    QVERIFY(controls[index] && controls[index]->isHidden());
    QTRY_VERIFY(!controls[index]);
}

ZIVODE_TEST_MAIN(TestRegisterPage)
#include "tst_registerpage.moc"

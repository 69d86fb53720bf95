// The sign-in page on the real window: its controls, signing in against AccountStore, "取消",
// Enter, and the release of its buttons when it closes.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

QList<QPointer<QWidget>> ControlsOf(const TLoginPage &page)
{
    return { page.TitleLabel.data(), page.AccountEdit.data(),  page.PasswordEdit.data(),
             page.OkButton.data(),   page.CancelButton.data(), page.RegisterButton.data() };
}

bool MemberPageOpen()
{
    return MemberPage && MemberPage->TitleLabel && MemberPage->TitleLabel->isVisible()
            && MemberPage->TitleLabel->text() == u"会员页面"_s;
}

// The window's shown controls, apart from its own scroll bar.
int ShownControls()
{
    int count = 0;
    for (QWidget *child : Form1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        count += child != Form1->VertScrollBar() && child->isVisible();
    return count;
}

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    void pageLayout();
    void tabOrderFollowsRecordOrder();
    void passwordNeverShown();
    void signIn_data();
    void signIn();
    void enterInPasswordEntry_data();
    void enterInPasswordEntry();
    void cancelClearsEntries();
    void closingReleasesButtons_data();
    void closingReleasesButtons();
    void registerAndBackWithinOneSecond_data();
    void registerAndBackWithinOneSecond();
    void damagedAccountFile_data();
    void damagedAccountFile();
    void windowGoesOnDuringTheCheck();
    void answerForALeftPageIsDropped();
};

void TestLoginPage::pageLayout()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    const TLoginPage page = *LoginPage;
    const QList<QPointer<QWidget>> controls = ControlsOf(page);
    const QStringList texts{ u"登录页面"_s, QString(), QString(), u"确定"_s, u"取消"_s, u"注册"_s };

    QCOMPARE(page.TitleLabel->text(), texts[0]);
    QCOMPARE(page.AccountEdit->text(), QString());
    QCOMPARE(page.PasswordEdit->text(), QString());
    QCOMPARE(page.AccountEdit->placeholderText(), QString());
    QCOMPARE(page.PasswordEdit->placeholderText(), QString());
    QCOMPARE(page.OkButton->text(), texts[3]);
    QCOMPARE(page.CancelButton->text(), texts[4]);
    QCOMPARE(page.RegisterButton->text(), texts[5]);

    int top = 0;
    for (const QPointer<QWidget> &control : controls) {
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), window.Get());
        QVERIFY(control->isVisible());
        QCOMPARE(control->x(), 0);
        QCOMPARE(control->y(), top);
        QCOMPARE(control->font(), window->font());
        QVERIFY(control->height() > 0);
        top += control->height();
    }
    QCOMPARE(window->font().family(), u"宋体"_s);
    QCOMPARE(page.TitleLabel->size(), page.TitleLabel->sizeHint());
    for (QLineEdit *edit : { page.AccountEdit.data(), page.PasswordEdit.data() }) {
        QCOMPARE(edit->width(), 242);
        QCOMPARE(edit->height(), edit->sizeHint().height());
    }
    for (QPushButton *button :
         { page.OkButton.data(), page.CancelButton.data(), page.RegisterButton.data() })
        QCOMPARE(button->size(), QSize(75, 25));
    QCOMPARE(ShownControls(), 6);
}

void TestLoginPage::tabOrderFollowsRecordOrder()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    // A second sign-in page, so that the first one's controls were in the chain before it.
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    QTest::mouseClick(RegisterPage->ReturnButton, Qt::LeftButton);
    QVERIFY(LoginPage);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Get()));
    const TLoginPage page = *LoginPage;
    page.AccountEdit->setFocus();
    QTRY_VERIFY(page.AccountEdit->hasFocus());
    for (QWidget *next : std::initializer_list<QWidget *>{
                 page.PasswordEdit, page.OkButton, page.CancelButton, page.RegisterButton }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestLoginPage::passwordNeverShown()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    QLineEdit *password = LoginPage->PasswordEdit;
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    TypeText(password, u"abc123"_s);
    QCOMPARE(password->text(), u"abc123"_s);
    QCOMPARE(password->displayText().size(), 6);
    for (QChar c : u"abc123"_s)
        QVERIFY(!password->displayText().contains(c));
    QCOMPARE(LoginPage->AccountEdit->echoMode(), QLineEdit::Normal);
}

void TestLoginPage::signIn_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("no account, empty entries") << false << QString() << QString() << false;
    QTest::newRow("no account, a pair typed") << false << u"Alice"_s << u"pass word"_s << false;
    QTest::newRow("empty entries") << true << QString() << QString() << false;
    QTest::newRow("right name, wrong password") << true << u"Alice"_s << u"pass"_s << false;
    QTest::newRow("right name, empty password") << true << u"Alice"_s << QString() << false;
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
        AccountStore().AddAccount(u"Alice"_s, u"pass word"_s);
        AccountStore().AddAccount(u"张三"_s, u"密码"_s);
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
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    QTRY_VERIFY(!SignInChecking());

    if (matches) {
        QVERIFY(MemberPageOpen());
        QVERIFY(!LoginPage);
        QVERIFY(boxes.Texts().isEmpty());
        for (const QPointer<QWidget> &control : ControlsOf(page))
            QVERIFY(!control || control->isHidden());
        return;
    }
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
    QVERIFY(!MemberPage);
    QVERIFY(LoginPage);
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    for (const QPointer<QWidget> &control : ControlsOf(page))
        QVERIFY(control && control->isVisible());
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
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, password);
    QTest::keyClick(page.PasswordEdit, Qt::Key_Return);
    QTRY_VERIFY(!SignInChecking());
    QCOMPARE(MemberPageOpen(), matches);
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
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QTest::mouseClick(page.CancelButton, Qt::LeftButton);
    QCOMPARE(page.AccountEdit->text(), QString());
    QCOMPARE(page.PasswordEdit->text(), QString());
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
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QPushButton *clicked = byRegister ? page.RegisterButton : page.OkButton;
    QTest::mouseClick(clicked, Qt::LeftButton);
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
        QVERIFY(!page.RegisterButton);
    }
    QVERIFY(page.OkButton && page.OkButton->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!page.OkButton, 3000);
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
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const QPointer<QPushButton> firstOk = LoginPage->OkButton;
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    QTest::mouseClick(RegisterPage->ReturnButton, Qt::LeftButton);
    QVERIFY(LoginPage);
    QVERIFY2(firstOk, "the first page's 确定 went before its second was up");
    const TLoginPage second = *LoginPage;
    QVERIFY(second.OkButton != firstOk);
    QTRY_VERIFY_WITH_TIMEOUT(!firstOk, 3000);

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
        second.PasswordEdit->clear();
        TypeText(second.PasswordEdit, u"pw"_s);
        QTest::mouseClick(second.OkButton, Qt::LeftButton);
        QTRY_VERIFY(MemberPageOpen());
    } else {
        QTest::mouseClick(second.RegisterButton, Qt::LeftButton);
        QVERIFY(RegisterPage && RegisterPage->TitleLabel->isVisible());
    }
    QVERIFY(!LoginPage);
    QCOMPARE(boxes.Texts().size(), 1);
}

void TestLoginPage::damagedAccountFile_data()
{
    QTest::addColumn<QByteArray>("hashLine");
    QTest::newRow("not a hash") << "not a hash"_ba;
    // What a sign-in against it would cost: 4 GiB and a hundred passes.
    QTest::newRow("hash asking for 4 GiB")
            << "$argon2id$v=19$m=4194304,t=100,p=1$AAAAAAAAAAAAAAAAAAAAAA$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_ba;
}

void TestLoginPage::damagedAccountFile()
{
    QFETCH(QByteArray, hashLine);
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    const QByteArray damaged = "\xEF\xBB\xBF"
                               "bob\r\n"_ba
            + hashLine + "\r\n"_ba;
    WriteBytes(path, damaged);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"not a hash"_s);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.Texts().at(0).contains(u"已损坏"_s), qPrintable(boxes.Texts().at(0)));
    QVERIFY(!MemberPage);
    QCOMPARE(ControlsOf(*LoginPage), ControlsOf(page));
    QCOMPARE(page.PasswordEdit->text(), u"not a hash"_s);
    QCOMPARE(ReadBytes(path), damaged);
}

void TestLoginPage::windowGoesOnDuringTheCheck()
{
    WorkDir dir;
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    const TLoginPage page = *LoginPage;
    TypeText(page.AccountEdit, u"bob"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    // Events of the window keep coming while the password is checked.
    int ticksDuringCheck = 0;
    QTimer ticker;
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
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    MainWindow window;
    QVERIFY(window.WaitForLoginPage());
    BoxWatcher boxes;
    TypeText(LoginPage->AccountEdit, u"bob"_s);
    TypeText(LoginPage->PasswordEdit, u"pw"_s);
    QTest::mouseClick(LoginPage->OkButton, Qt::LeftButton);
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    // The answer finds the registration page and leaves it alone.
    QTRY_VERIFY(!SignInChecking() && SignInAnswersPending() == 0);
    QVERIFY(RegisterPage && RegisterPage->TitleLabel->isVisible());
    QVERIFY(!MemberPage);
    QVERIFY(boxes.Texts().isEmpty());
}

ZIVODE_TEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"

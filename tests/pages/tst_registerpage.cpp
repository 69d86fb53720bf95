// The registration page on the real window: its controls, recording an account that a later sign-in
// (also after a restart) accepts, the refusals, and the two ways back.
#include <QTest>

#include "common/fixture.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

QList<QPointer<QWidget>> ControlsOf(const TRegisterPage &page)
{
    return { page.TitleLabel.data(), page.AccountEdit.data(),  page.PasswordEdit.data(),
             page.OkButton.data(),   page.CancelButton.data(), page.ReturnButton.data() };
}

bool MemberPageOpen()
{
    return MemberPage && MemberPage->TitleLabel && MemberPage->TitleLabel->isVisible()
            && MemberPage->TitleLabel->text() == u"会员页面"_s;
}

// From the sign-in page that start-up opens to the registration page.
bool OpenRegistration(MainWindow &window)
{
    if (!window.WaitForLoginPage())
        return false;
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    return RegisterPage.has_value();
}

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

class TestRegisterPage : public QObject
{
    Q_OBJECT

private slots:
    void pageLayout();
    void tabOrderFollowsRecordOrder();
    void registerReturnSignIn();
    void enterInPasswordEntryRegisters();
    void refusals_data();
    void refusals();
    void returnWithoutRecording_data();
    void returnWithoutRecording();
    void damagedAccountFile();
    void clickedButtonReleasedAfterItsHandler_data();
    void clickedButtonReleasedAfterItsHandler();
};

void TestRegisterPage::pageLayout()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    const TRegisterPage page = *RegisterPage;
    QCOMPARE(page.TitleLabel->text(), u"注册页面"_s);
    QCOMPARE(page.AccountEdit->text(), QString());
    QCOMPARE(page.PasswordEdit->text(), QString());
    QCOMPARE(page.AccountEdit->placeholderText(), QString());
    QCOMPARE(page.PasswordEdit->placeholderText(), QString());
    QCOMPARE(page.PasswordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(page.AccountEdit->echoMode(), QLineEdit::Normal);
    QCOMPARE(page.OkButton->text(), u"确定"_s);
    QCOMPARE(page.CancelButton->text(), u"取消"_s);
    QCOMPARE(page.ReturnButton->text(), u"返回登陆"_s);

    int top = 0;
    for (const QPointer<QWidget> &control : ControlsOf(page)) {
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), window.Get());
        QVERIFY(control->isVisible());
        QCOMPARE(control->x(), 0);
        QCOMPARE(control->y(), top);
        QCOMPARE(control->font(), window->font());
        top += control->height();
    }
    QCOMPARE(page.TitleLabel->size(), page.TitleLabel->sizeHint());
    for (QLineEdit *edit : { page.AccountEdit.data(), page.PasswordEdit.data() }) {
        QCOMPARE(edit->width(), 242);
        QCOMPARE(edit->height(), edit->sizeHint().height());
    }
    for (QPushButton *button :
         { page.OkButton.data(), page.CancelButton.data(), page.ReturnButton.data() })
        QCOMPARE(button->size(), QSize(75, 25));

    TypeText(page.PasswordEdit, u"xyz"_s);
    QCOMPARE(page.PasswordEdit->displayText().size(), 3);
    for (QChar c : u"xyz"_s)
        QVERIFY(!page.PasswordEdit->displayText().contains(c));
}

void TestRegisterPage::tabOrderFollowsRecordOrder()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Get()));
    const TRegisterPage page = *RegisterPage;
    page.AccountEdit->setFocus();
    QTRY_VERIFY(page.AccountEdit->hasFocus());
    for (QWidget *next : std::initializer_list<QWidget *>{ page.PasswordEdit, page.OkButton,
                                                           page.CancelButton, page.ReturnButton }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestRegisterPage::registerReturnSignIn()
{
    WorkDir dir;
    {
        MainWindow window;
        QVERIFY(OpenRegistration(window));
        BoxWatcher boxes;
        TypeText(RegisterPage->AccountEdit, u"张三 li"_s);
        TypeText(RegisterPage->PasswordEdit, u"春天 spring"_s);
        QTest::mouseClick(RegisterPage->OkButton, Qt::LeftButton);
        QVERIFY(!RegisterPage);
        QVERIFY(LoginPage);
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
    QVERIFY(!SignIn(u"张三 li"_s, u"春天"_s));
    LoginPage->AccountEdit->clear();
    LoginPage->PasswordEdit->clear();
    QVERIFY(SignIn(u"张三 li"_s, u"春天 spring"_s));
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
}

void TestRegisterPage::enterInPasswordEntryRegisters()
{
    WorkDir dir;
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    TypeText(RegisterPage->AccountEdit, u"bob"_s);
    TypeText(RegisterPage->PasswordEdit, u"pw"_s);
    QTest::keyClick(RegisterPage->PasswordEdit, Qt::Key_Enter);
    QVERIFY(!RegisterPage);
    QVERIFY(SignIn(u"bob"_s, u"pw"_s));
}

void TestRegisterPage::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << QString() << u"pw"_s << u"请输入账号名称。没有记录任何账号。"_s;
    QTest::newRow("empty password") << u"new"_s << QString() << u"请输入密码。没有记录任何账号。"_s;
    QTest::newRow("both empty") << QString() << QString()
                                << u"请输入账号名称。没有记录任何账号。"_s;
    QTest::newRow("name already recorded")
            << u"bob"_s << u"other"_s << u"账号“bob”已经存在，请换一个账号名称。"_s;
}

void TestRegisterPage::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    WorkDir dir;
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    const QByteArray before = ReadBytes(dir.FilePath(u"账号.txt"_s));
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    BoxWatcher boxes;
    const TRegisterPage page = *RegisterPage;
    TypeText(page.AccountEdit, name);
    TypeText(page.PasswordEdit, password);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);

    QCOMPARE(boxes.Texts(), QStringList{ message });
    QVERIFY(RegisterPage);
    QCOMPARE(ControlsOf(*RegisterPage), ControlsOf(page));
    for (const QPointer<QWidget> &control : ControlsOf(page))
        QVERIFY(control && control->isVisible());
    QCOMPARE(page.AccountEdit->text(), name);
    QCOMPARE(page.PasswordEdit->text(), password);
    QVERIFY(!LoginPage);
    QCOMPARE(ReadBytes(dir.FilePath(u"账号.txt"_s)), before);
    QVERIFY(AccountStore().MatchAccount(u"bob"_s, u"pw"_s));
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
    QCOMPARE(clicked->text(), button);
    QTest::mouseClick(clicked, Qt::LeftButton);

    QVERIFY(!RegisterPage);
    QVERIFY(LoginPage && LoginPage->TitleLabel->isVisible());
    QCOMPARE(LoginPage->AccountEdit->text(), QString());
    QCOMPARE(LoginPage->PasswordEdit->text(), QString());
    QVERIFY(!QFile::exists(dir.FilePath(u"账号.txt"_s)));
    QVERIFY(!SignIn(u"bob"_s, u"pw"_s));
    QCOMPARE(boxes.Texts(), QStringList{ u"账号或密码错误。"_s });
    // A second visit shows new, empty entries.
    QTest::mouseClick(LoginPage->RegisterButton, Qt::LeftButton);
    QVERIFY(RegisterPage);
    QCOMPARE(RegisterPage->AccountEdit->text(), QString());
    QCOMPARE(RegisterPage->PasswordEdit->text(), QString());
}

void TestRegisterPage::damagedAccountFile()
{
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    AccountStore().AddAccount(u"bob"_s, u"pw"_s);
    // The last record cut off in the middle of its hash.
    const QByteArray damaged = ReadBytes(path).chopped(12);
    WriteBytes(path, damaged);
    MainWindow window;
    QVERIFY(OpenRegistration(window));
    BoxWatcher boxes;
    const TRegisterPage page = *RegisterPage;
    TypeText(page.AccountEdit, u"new"_s);
    TypeText(page.PasswordEdit, u"pw"_s);
    QTest::mouseClick(page.OkButton, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.Texts().at(0).contains(u"已损坏"_s), qPrintable(boxes.Texts().at(0)));
    QVERIFY2(boxes.Texts().at(0).contains(u"不会改写"_s), qPrintable(boxes.Texts().at(0)));
    QCOMPARE(ControlsOf(*RegisterPage), ControlsOf(page));
    QCOMPARE(page.AccountEdit->text(), u"new"_s);
    QCOMPARE(ReadBytes(path), damaged);
    QCOMPARE(QDir(dir.Path()).entryList({ u"账号*"_s }, QDir::Files | QDir::Hidden),
             QStringList{ u"账号.txt"_s });
}

void TestRegisterPage::clickedButtonReleasedAfterItsHandler_data()
{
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
    const QList<QPointer<QWidget>> controls = ControlsOf(*RegisterPage);
    QTest::mouseClick(qobject_cast<QPushButton *>(controls[index]), Qt::LeftButton);
    QVERIFY(!RegisterPage);
    QVERIFY(LoginPage);
    for (int i = 0; i < controls.size(); ++i) {
        if (i != index)
            QVERIFY2(!controls[i], qPrintable(QString::number(i)));
    }
    QVERIFY(controls[index] && controls[index]->isHidden());
    QTRY_VERIFY(!controls[index]);
}

ZIVODE_TEST_MAIN(TestRegisterPage)
#include "tst_registerpage.moc"

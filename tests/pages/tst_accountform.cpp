// SPDX-License-Identifier: GPL-3.0-or-later
// The form that the sign-in and registration pages share, on both pages alike: its controls and
// their placement, the masked password, the tab order, and a damaged account file left as it is.
#include <QClipboard>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include "common/fixture.h"
#include "pages/accountform.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

// The form of the page that is open: the registration page, else the sign-in page.
AccountForm ShownForm()
{
    // The two pages differ only in the sixth control, ReturnButton here and RegisterButton below.
    // The tests reach either one as ThirdButton and need not know which page is open.
    if (RegisterPage) {
        const TRegisterPage &page = *RegisterPage;
        return { page.TitleLabel, page.AccountEdit,  page.PasswordEdit,
                 page.OkButton,   page.CancelButton, page.ReturnButton };
    }
    if (LoginPage) {
        const TLoginPage &page = *LoginPage;
        return { page.TitleLabel, page.AccountEdit,  page.PasswordEdit,
                 page.OkButton,   page.CancelButton, page.RegisterButton };
    }
    // With neither page open every control is null, which is what the last check in Reach turns
    // into false.
    return {};
}

// The order is the one from top to bottom that pageLayout adds heights up in. The elements are
// QPointers, so they turn null once their page is destroyed: comparing a list taken before a click
// with one taken after it shows whether the same widgets are still there, not just equal ones.
QList<QPointer<QWidget>> ControlsOf(const AccountForm &form)
{
    return { form.TitleLabel.data(), form.AccountEdit.data(),  form.PasswordEdit.data(),
             form.OkButton.data(),   form.CancelButton.data(), form.ThirdButton.data() };
}

// From the sign-in page that start-up opens, clicks the buttons of the route one after the other,
// as a user reaches the page of the row.
bool Reach(MainWindow &window, const QStringList &route)
{
    if (!window.WaitForLoginPage())
        return false;
    // The form is fetched anew for each step, because a click replaces the page. For the route 注册,
    // 返回登陆 the first step finds 注册 on the sign-in page and the second finds 返回登陆 on the
    // registration page. Nothing waits between steps, so the page must have changed by the time
    // mouseClick returns; otherwise the caption does not match and the result is false.
    for (const QString &text : route) {
        const AccountForm form = ShownForm();
        QPushButton *button = form.ThirdButton && form.ThirdButton->text() == text
                ? form.ThirdButton.data()
                : nullptr;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    return ShownForm().TitleLabel;
}

// The window's shown controls, apart from its own scroll bar.
int ShownControls()
{
    int count = 0;
    // Direct children only, so that widgets inside a control are not counted. The condition adds 1
    // or 0 for each child.
    for (QWidget *child : Form1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        count += child != Form1->VertScrollBar() && child->isVisible();
    return count;
}

// The two pages of the form as a user reaches them.
void AddPageRows(const char *login, const char *registration)
{
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("third");
    // An empty route stays on the page that start-up opens. The route of the other row is the
    // caption expected of this row's third button, since that is the button Reach clicks.
    QTest::newRow(login) << QStringList{} << u"登录页面"_s << u"注册"_s;
    QTest::newRow(registration) << QStringList{ u"注册"_s } << u"注册页面"_s << u"返回登陆"_s;
}

} // namespace

// QtTest runs each test once for every row of its _data partner. Each run makes its own WorkDir
// and then its own MainWindow, so rows share neither files nor pages, and the window is destroyed
// before the folder it works in.
class TestAccountForm : public QObject
{
    Q_OBJECT

private slots:
    void pageLayout_data();
    void pageLayout();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void tabOrderFollowsRecordOrder_data();
    void tabOrderFollowsRecordOrder();
    void damagedAccountFile_data();
    void damagedAccountFile();
    void longEntriesTakenWholeOrRefused_data();
    void longEntriesTakenWholeOrRefused();
};

void TestAccountForm::pageLayout_data()
{
    AddPageRows("sign-in", "registration");
}

void TestAccountForm::pageLayout()
{
    QFETCH(QStringList, route);
    QFETCH(QString, title);
    QFETCH(QString, third);
    WorkDir dir;
    MainWindow window;
    QVERIFY(Reach(window, route));
    const AccountForm form = ShownForm();

    QCOMPARE(form.TitleLabel->text(), title);
    QCOMPARE(form.AccountEdit->text(), QString());
    QCOMPARE(form.PasswordEdit->text(), QString());
    QCOMPARE(form.AccountEdit->placeholderText(), QString());
    QCOMPARE(form.PasswordEdit->placeholderText(), QString());
    QCOMPARE(form.OkButton->text(), u"确定"_s);
    QCOMPARE(form.CancelButton->text(), u"取消"_s);
    QCOMPARE(form.ThirdButton->text(), third);

    int top = 0;
    // Each control must start exactly where the one above it ends: with a title 16 high,
    // AccountEdit has to be at y 16 and PasswordEdit at 16 plus the height of AccountEdit.
    for (const QPointer<QWidget> &control : ControlsOf(form)) {
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), window.Get());
        QVERIFY(control->isVisible());
        QCOMPARE(control->x(), 0);
        QCOMPARE(control->y(), top);
        QCOMPARE(control->font(), window->font());
        // A control of height 0 would leave `top` unchanged and still pass the position checks
        // while showing nothing.
        QVERIFY(control->height() > 0);
        top += control->height();
    }
    QCOMPARE(window->font().family(), u"宋体"_s);
    QCOMPARE(form.TitleLabel->size(), form.TitleLabel->sizeHint());
    for (QLineEdit *edit : { form.AccountEdit.data(), form.PasswordEdit.data() }) {
        QCOMPARE(edit->width(), 242);
        QCOMPARE(edit->height(), edit->sizeHint().height());
    }
    for (QPushButton *button :
         { form.OkButton.data(), form.CancelButton.data(), form.ThirdButton.data() })
        QCOMPARE(button->size(), QSize(75, 25));
    // The loop above sees only the controls it knows of; this count fails when the page shows one
    // more.
    QCOMPARE(ShownControls(), 6);
}

void TestAccountForm::passwordNeverShown_data()
{
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QString>("password");
    QTest::newRow("sign-in") << QStringList{} << u"abc123"_s;
    QTest::newRow("registration") << QStringList{ u"注册"_s } << u"xyz"_s;
}

void TestAccountForm::passwordNeverShown()
{
    QFETCH(QStringList, route);
    QFETCH(QString, password);
    WorkDir dir;
    MainWindow window;
    QVERIFY(Reach(window, route));
    const AccountForm form = ShownForm();
    QCOMPARE(form.PasswordEdit->echoMode(), QLineEdit::Password);
    TypeText(form.PasswordEdit, password);
    // Checked before the mask, because an entry that took no typing would show an empty text and
    // pass the search for each character below.
    QCOMPARE(form.PasswordEdit->text(), password);
    QCOMPARE(form.PasswordEdit->displayText().size(), password.size());
    for (QChar c : password)
        QVERIFY(!form.PasswordEdit->displayText().contains(c));
    QCOMPARE(form.AccountEdit->echoMode(), QLineEdit::Normal);
}

void TestAccountForm::tabOrderFollowsRecordOrder_data()
{
    QTest::addColumn<QStringList>("route");
    // A second sign-in page, so that the first one's controls were in the chain before it.
    QTest::newRow("sign-in, second visit") << QStringList{ u"注册"_s, u"返回登陆"_s };
    QTest::newRow("registration") << QStringList{ u"注册"_s };
}

void TestAccountForm::tabOrderFollowsRecordOrder()
{
    QFETCH(QStringList, route);
    WorkDir dir;
    MainWindow window;
    QVERIFY(Reach(window, route));
    // A widget has focus only in the active window, so without this hasFocus() below would stay
    // false.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.Get()));
    const AccountForm form = ShownForm();
    form.AccountEdit->setFocus();
    QTRY_VERIFY(form.AccountEdit->hasFocus());
    // The list's type is spelled out because the elements are pointers to different widget
    // classes, from which no common type could be deduced.
    for (QWidget *next : std::initializer_list<QWidget *>{ form.PasswordEdit, form.OkButton,
                                                           form.CancelButton, form.ThirdButton }) {
        // The key goes to the widget that has the focus now, so each Tab starts where the last one
        // landed and the first wrong stop ends the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestAccountForm::damagedAccountFile_data()
{
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<bool>("cutOff");
    QTest::addColumn<QByteArray>("hashLine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("told");
    // The password typed is the very text of the damaged line, so a sign-in that compared the two
    // as plain text would let bob in and fail this row.
    QTest::newRow("sign-in, a line that is no hash")
            << QStringList{} << false << "not a hash"_ba << u"bob"_s << u"not a hash"_s
            << QStringList{ u"已损坏"_s };
    // What a sign-in against it would cost: 4 GiB and a hundred passes.
    QTest::newRow("sign-in, a hash asking for 4 GiB")
            << QStringList{} << false
            << "$argon2id$v=19$m=4194304,t=100,p=1$AAAAAAAAAAAAAAAAAAAAAA$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_ba
            << u"bob"_s << u"pw"_s << QStringList{ u"已损坏"_s };
    // The hash line is empty because this row does not use it: with cutOff set, the bytes come
    // from a record the store wrote. Two texts are expected, as a registration must also say that
    // it leaves the file alone.
    QTest::newRow("registration, the last record cut off")
            << QStringList{ u"注册"_s } << true << QByteArray() << u"new"_s << u"pw"_s
            << QStringList{ u"已损坏"_s, u"不会改写"_s };
}

void TestAccountForm::damagedAccountFile()
{
    QFETCH(QStringList, route);
    QFETCH(bool, cutOff);
    QFETCH(QByteArray, hashLine);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QStringList, told);
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    // One record is two lines, the name and then its hash, after the byte order mark.
    QByteArray damaged = Bom + "bob\r\n"_ba + hashLine + "\r\n"_ba;
    if (cutOff) {
        // The last record cut off in the middle of its hash.
        QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
        // Starting from a record of the store's own making leaves the missing 12 bytes as the only
        // damage.
        damaged = ReadBytes(path).chopped(12);
    }
    WriteBytes(path, damaged);
    MainWindow window;
    QVERIFY(Reach(window, route));
    BoxWatcher boxes;
    const AccountForm form = ShownForm();
    TypeText(form.AccountEdit, name);
    TypeText(form.PasswordEdit, password);
    QTest::mouseClick(form.OkButton, Qt::LeftButton);

    // The sign-in answers once its check, away from the window, is done.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    for (const QString &text : told)
        QVERIFY2(boxes.Texts().at(0).contains(text), qPrintable(boxes.Texts().at(0)));
    QVERIFY(!MemberPage);
    // The same widgets must still be there: a page built anew after the message would fail even
    // with the same texts in it.
    QCOMPARE(ControlsOf(ShownForm()), ControlsOf(form));
    QCOMPARE(form.AccountEdit->text(), name);
    QCOMPARE(form.PasswordEdit->text(), password);
    QCOMPARE(ReadBytes(path), damaged);
    // The pattern and the Hidden filter also catch a backup or temporary copy left beside the
    // account file under a name that starts with 账号.
    QCOMPARE(QDir(dir.Path()).entryList({ u"账号*"_s }, QDir::Files | QDir::Hidden),
             QStringList{ u"账号.txt"_s });
}

void TestAccountForm::longEntriesTakenWholeOrRefused_data()
{
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<bool>("longName");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("told");
    QTest::newRow("sign-in, a password one over the limit")
            << QStringList{} << false << LongestAccountEntry + 1 << u"密码太长"_s;
    // The cast is needed because QtTest requires the type streamed in to be that of the column,
    // and a bare 40000 is an int.
    QTest::newRow("sign-in, a name of 40000")
            << QStringList{} << true << qsizetype(40000) << u"账号名称太长"_s;
    QTest::newRow("registration, a password of 40000")
            << QStringList{ u"注册"_s } << false << qsizetype(40000) << u"密码太长"_s;
    QTest::newRow("registration, a name one over the limit")
            << QStringList{ u"注册"_s } << true << LongestAccountEntry + 1 << u"账号名称太长"_s;
    // As long as may be: recorded whole, and the same paste signs in.
    QTest::newRow("registration, a password at the limit")
            << QStringList{ u"注册"_s } << false << LongestAccountEntry << QString();
}

void TestAccountForm::longEntriesTakenWholeOrRefused()
{
    QFETCH(QStringList, route);
    QFETCH(bool, longName);
    QFETCH(qsizetype, length);
    QFETCH(QString, told);
    WorkDir dir;
    MainWindow window;
    QVERIFY(Reach(window, route));
    BoxWatcher boxes;
    const AccountForm form = ShownForm();
    // Pasted, as such a text arrives.
    QString pasted;
    // The alphabet repeats, so index 27 gives 27 % 26 = 1, a 'b'.
    for (qsizetype i = 0; i < length; ++i)
        pasted.append(QChar(char16_t(u'a' + i % 26)));
    // Ctrl+V sends the text through the entry's own paste handling, which setText() would bypass.
    const auto paste = [&](QLineEdit *edit, const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    };
    // Only one entry is long in each row; the other gets a short valid text, so a refusal can only
    // be about the long one.
    paste(form.AccountEdit, longName ? pasted : u"li"_s);
    paste(form.PasswordEdit, longName ? u"pw"_s : pasted);
    // QLineEdit cuts text at 32767 characters by default, so the rows of 40000 fail here unless
    // the page raises that limit. A silent cut would otherwise record a password the user never
    // chose.
    QCOMPARE((longName ? form.AccountEdit : form.PasswordEdit)->text(), pasted);
    QTest::mouseClick(form.OkButton, Qt::LeftButton);

    // An empty `told` marks the row that must be accepted. Registering leads back to the sign-in
    // page, and the match against the full text proves that the stored password was not shortened.
    if (told.isEmpty()) {
        QTRY_VERIFY(LoginPage);
        QVERIFY(AccountStore().MatchAccount(u"li"_s, pasted).ValueOrRaise());
        QVERIFY(boxes.boxes.isEmpty());
        return;
    }
    QTRY_COMPARE(boxes.boxes.size(), 1);
    const QString text = boxes.Texts().at(0);
    // The message has to give both the length entered and the limit, for example 40000 beside
    // LongestAccountEntry, so that the user can tell how much to cut.
    QVERIFY2(text.contains(told) && text.contains(QString::number(length))
                     && text.contains(QString::number(LongestAccountEntry)),
             qPrintable(text));
    // The page stays as it was, the whole paste in its entry, and no account is recorded.
    QCOMPARE(ControlsOf(ShownForm()), ControlsOf(form));
    QCOMPARE((longName ? form.AccountEdit : form.PasswordEdit)->text(), pasted);
    QVERIFY(!MemberPage);
    QVERIFY(!QFile::exists(dir.FilePath(u"账号.txt"_s)));
}

ZIVODE_TEST_MAIN(TestAccountForm)
#include "tst_accountform.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/loginpage.h"

#include <QDir>

#include "pages/accountform.h"
#include "pages/memberpage.h"
#include "pages/offthread.h"
#include "pages/registerpage.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/accountstore.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TLoginPage> LoginPage;

namespace {

void AnswerSignIn(const OffThreadAnswer &answer, const QPointer<QPushButton> &okButton)
{
    // The page was left in the meantime (by "注册"): the answer has nobody to go to.
    if (!LoginPage || LoginPage->OkButton != okButton)
        return;
    LoginPage->Checking = false;
    if (!okButton)
        return;
    if (answer.error)
        std::rethrow_exception(answer.error);
    if (answer.value) {
        CloseLoginPage();
        OpenMemberPage();
        return;
    }
    ShowMessageBox(QMessageBox::Warning, u"zivode"_s, u"账号或密码错误。"_s, Form1);
}

} // namespace

void OpenLoginPage()
{
    const AccountForm form = CreateAccountForm(u"登录页面"_s, u"注册"_s, LoginOkClick,
                                               LoginCancelClick, LoginRegisterClick);
    LoginPage.emplace(TLoginPage{ form.TitleLabel, form.AccountEdit, form.PasswordEdit,
                                  form.OkButton, form.CancelButton, form.ThirdButton });
}

void CloseLoginPage()
{
    if (!LoginPage)
        return;
    const TLoginPage page = *LoginPage;
    ClosePageControls({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton,
                        page.CancelButton, page.RegisterButton },
                      page.OkButton);
    // Bound to this page's own button, so a sign-in page opened in the meantime keeps its "确定";
    // ReleaseControl waits for the button's own click should that still be under way (a modal box).
    RunAfter(1000, [okButton = page.OkButton] { ReleaseControl(okButton); });
    LoginPage.reset();
}

void LoginOkClick()
{
    if (!LoginPage || SignInChecking())
        return;
    const QString name = LoginPage->AccountEdit->text();
    const QString password = LoginPage->PasswordEdit->text();
    CheckAccountEntries(name, password);
    const QPointer<QPushButton> okButton = LoginPage->OkButton;
    // The file of this folder, whatever the working directory is by the time the thread reads it.
    const QString accounts = QDir::current().absoluteFilePath(AccountFileName());
    LoginPage->Checking = true;
    // A check costs a password hash, which must not hold up the window.
    RunOffThread(
            Form1,
            [accounts, name, password] {
                return AccountStore(accounts).MatchAccount(name, password).ValueOrRaise();
            },
            [okButton](const OffThreadAnswer &answer) { AnswerSignIn(answer, okButton); });
}

int SignInAnswersPending()
{
    return OffThreadAnswersPending();
}

bool SignInChecking()
{
    return LoginPage && LoginPage->Checking && LoginPage->OkButton;
}

void LoginCancelClick()
{
    if (!LoginPage)
        return;
    LoginPage->AccountEdit->clear();
    LoginPage->PasswordEdit->clear();
    LoginPage->AccountEdit->setFocus();
}

void LoginRegisterClick()
{
    CloseLoginPage();
    OpenRegisterPage();
}

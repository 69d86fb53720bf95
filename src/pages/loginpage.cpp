#include "pages/loginpage.h"

#include <QMessageBox>

#include "pages/accountform.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

std::optional<TLoginPage> LoginPage;

void OpenLoginPage()
{
    const AccountForm form = CreateAccountForm(
        u"登录页面"_s, u"注册"_s, LoginOkClick, LoginCancelClick, LoginRegisterClick);
    LoginPage.emplace(TLoginPage { form.TitleLabel, form.AccountEdit, form.PasswordEdit,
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
    if (!LoginPage)
        return;
    const QString name = LoginPage->AccountEdit->text();
    const QString password = LoginPage->PasswordEdit->text();
    if (AccountStore().MatchAccount(name, password)) {
        CloseLoginPage();
        OpenMemberPage();
        return;
    }
    QMessageBox::warning(Form1, u"zivode"_s, u"账号或密码错误。"_s);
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

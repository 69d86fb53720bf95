#include "pages/registerpage.h"

#include "pages/accountform.h"
#include "pages/loginpage.h"
#include "platform/application.h"
#include "shell/pagecontrols.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

std::optional<TRegisterPage> RegisterPage;

void OpenRegisterPage()
{
    const AccountForm form = CreateAccountForm(u"注册页面"_s, u"返回登陆"_s, RegisterOkClick,
                                               RegisterReturnClick, RegisterReturnClick);
    RegisterPage.emplace(TRegisterPage{ form.TitleLabel, form.AccountEdit, form.PasswordEdit,
                                        form.OkButton, form.CancelButton, form.ThirdButton });
}

void CloseRegisterPage()
{
    if (!RegisterPage)
        return;
    const TRegisterPage page = *RegisterPage;
    ClosePageControls({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton,
                        page.CancelButton, page.ReturnButton });
    RegisterPage.reset();
}

void RegisterOkClick()
{
    if (!RegisterPage)
        return;
    const QString name = RegisterPage->AccountEdit->text();
    const QString password = RegisterPage->PasswordEdit->text();
    CheckAccountEntries(name, password);
    AccountStore().AddAccount(name, password);
    CloseRegisterPage();
    OpenLoginPage();
}

void RegisterReturnClick()
{
    CloseRegisterPage();
    OpenLoginPage();
}

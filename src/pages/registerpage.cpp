#include "pages/registerpage.h"

#include "pages/accountstore.h"
#include "pages/loginpage.h"
#include "platform/application.h"
#include "shell/pagecontrols.h"

using namespace Qt::StringLiterals;

std::optional<TRegisterPage> RegisterPage;

void OpenRegisterPage()
{
    RegisterPage.emplace();
    TRegisterPage& page = *RegisterPage;
    page.TitleLabel = CreateTitleLabel(u"注册页面"_s);
    page.AccountEdit = CreateEdit(HeightOf({ page.TitleLabel }), 2 * StandardEditWidth);
    page.PasswordEdit
        = CreateEdit(HeightOf({ page.TitleLabel, page.AccountEdit }), 2 * StandardEditWidth);
    page.PasswordEdit->setEchoMode(QLineEdit::Password);
    QObject::connect(page.PasswordEdit, &QLineEdit::returnPressed, page.PasswordEdit,
        [] { RunGuarded(RegisterOkClick); });
    page.OkButton = CreateButton(u"确定"_s, 0,
        HeightOf({ page.TitleLabel, page.AccountEdit, page.PasswordEdit }), RegisterOkClick);
    page.CancelButton = CreateButton(u"取消"_s, 0,
        HeightOf({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton }),
        RegisterReturnClick);
    page.ReturnButton = CreateButton(u"返回登陆"_s, 0,
        HeightOf({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton,
            page.CancelButton }),
        RegisterReturnClick);
    // Earlier pages' controls may still sit in the focus chain, so the order is set, not assumed.
    QWidget::setTabOrder(page.AccountEdit, page.PasswordEdit);
    QWidget::setTabOrder(page.PasswordEdit, page.OkButton);
    QWidget::setTabOrder(page.OkButton, page.CancelButton);
    QWidget::setTabOrder(page.CancelButton, page.ReturnButton);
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
    AccountStore().AddAccount(
        RegisterPage->AccountEdit->text(), RegisterPage->PasswordEdit->text());
    CloseRegisterPage();
    OpenLoginPage();
}

void RegisterReturnClick()
{
    CloseRegisterPage();
    OpenLoginPage();
}

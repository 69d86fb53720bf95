// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/registerpage.h"

#include <QDir>

#include "pages/accountform.h"
#include "pages/loginpage.h"
#include "pages/offthread.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/accountstore.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TRegisterPage> RegisterPage;

namespace {

bool Recording()
{
    return RegisterPage && RegisterPage->Recording && RegisterPage->OkButton;
}

} // namespace

void OpenRegisterPage()
{
    const AccountForm form = CreateAccountForm(u"注册页面"_s, u"返回登陆"_s, RegisterOkClick,
                                               RegisterReturnClick, RegisterReturnClick);
    RegisterPage.emplace(TRegisterPage{ form.TitleLabel, form.AccountEdit, form.PasswordEdit,
                                        form.OkButton, form.CancelButton, form.ThirdButton });
}

void CloseRegisterPage()
{
    CloseRegisterPageKeeping(nullptr);
}

void CloseRegisterPageKeeping(QPushButton *kept)
{
    if (!RegisterPage)
        return;
    const TRegisterPage page = *RegisterPage;
    ClosePageControls({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton,
                        page.CancelButton, page.ReturnButton },
                      kept);
    // As the sign-in page's "确定": ReleaseControl waits for its own click should that still be
    // under way (a modal box).
    if (kept)
        RunAfter(1000, [button = QPointer<QPushButton>(kept)] { ReleaseControl(button); });
    RegisterPage.reset();
}

void RegisterOkClick()
{
    if (!RegisterPage || Recording())
        return;
    const QString name = RegisterPage->AccountEdit->text();
    const QString password = RegisterPage->PasswordEdit->text();
    CheckAccountEntries(name, password);
    const QPointer<QPushButton> okButton = RegisterPage->OkButton;
    // The file of this folder, whatever the working directory is by the time the thread writes it.
    const QString accounts = QDir::current().absoluteFilePath(AccountFileName());
    RegisterPage->Recording = true;
    // The record costs a password hash, which must not hold up the window.
    RunOffThread(
            Form1,
            [accounts, name, password] {
                AccountStore(accounts).AddAccount(name, password).OrRaise();
                return true;
            },
            [okButton](const OffThreadAnswer &answer) {
                // The page was left in the meantime: the answer has nobody to go to.
                if (!RegisterPage || RegisterPage->OkButton != okButton)
                    return;
                RegisterPage->Recording = false;
                if (!okButton)
                    return;
                if (answer.error)
                    std::rethrow_exception(answer.error);
                CloseRegisterPageKeeping(okButton);
                OpenLoginPage();
            });
}

void RegisterReturnClick()
{
    // While the account is being recorded the page stays: whether it was recorded is its answer.
    if (Recording())
        return;
    CloseRegisterPage();
    OpenLoginPage();
}

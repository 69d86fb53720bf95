#include "pages/loginpage.h"

#include "shell/pagecontrols.h"

using namespace Qt::StringLiterals;

std::optional<TLoginPage> LoginPage;

void OpenLoginPage()
{
    LoginPage.emplace();
    LoginPage->TitleLabel = CreateTitleLabel(u"登录页面"_s);
}

void CloseLoginPage()
{
    if (!LoginPage)
        return;
    ClosePageControls({ LoginPage->TitleLabel });
    LoginPage.reset();
}

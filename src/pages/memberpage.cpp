#include "pages/memberpage.h"

#include "shell/pagecontrols.h"

using namespace Qt::StringLiterals;

std::optional<TMemberPage> MemberPage;
bool MemberPageShown = false;

void OpenMemberPage()
{
    MemberPage.emplace();
    MemberPage->TitleLabel = CreateTitleLabel(u"会员页面"_s);
}

void CloseMemberPage()
{
    MemberPageShown = false;
    if (!MemberPage)
        return;
    ClosePageControls({ MemberPage->TitleLabel, MemberPage->PublishButton });
    MemberPage.reset();
}

void LayoutArticlePanels() { }

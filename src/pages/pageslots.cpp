#include "pages/pageslots.h"

#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"

void EmptyPageSlots()
{
    ArticlePage.reset();
    LoginPage.reset();
    MemberPage.reset();
    ArticlePanels = {};
    RegisterPage.reset();
    MemberPageShown = false;
}

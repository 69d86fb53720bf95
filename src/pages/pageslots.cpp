#include "pages/pageslots.h"

#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"

void EmptyPageSlots()
{
    ArticlePage.reset();
    LoginPage.reset();
    MemberPage.reset();
    MemberPageShown = false;
}

#include "pages/pageslots.h"

#include "pages/loginpage.h"
#include "pages/memberpage.h"

void EmptyPageSlots()
{
    LoginPage.reset();
    MemberPage.reset();
    MemberPageShown = false;
}

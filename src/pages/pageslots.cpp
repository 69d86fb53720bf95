// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/pageslots.h"

#include "pages/articlefind.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"

void LayoutOpenPage()
{
    if (MemberPageShown)
        LayoutArticlePanels();
}

void EmptyPageSlots()
{
    ArticlePage.reset();
    LoginPage.reset();
    MemberPage.reset();
    ArticlePanels = {};
    // This drops only the publish page's guarded pointers; no widget is deleted here.
    PublishPage.reset();
    RegisterPage.reset();
    // With the flag down, a resize that still arrives while the window goes makes LayoutOpenPage
    // do nothing, instead of laying out panels just cleared.
    MemberPageShown = false;
    StopArticleSearch();
}

void AttachPages(TForm1 &window)
{
    window.SetFirstPage(OpenLoginPage);
    window.SetResizeHook(LayoutOpenPage);
    window.SetTeardownHook(EmptyPageSlots);
}

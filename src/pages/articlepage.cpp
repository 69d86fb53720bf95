#include "pages/articlepage.h"

#include <QUrl>

#include "pages/memberpage.h"
#include "platform/processes.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TArticlePage> ArticlePage;

QString CurrentArticleFile;
QString CurrentArticlePath;

void ShowCurrentArticle()
{
    CurrentArticlePath = ArticleFilePath(CurrentArticleFile);
    OpenArticlePage();
    // A file address keeps "#", "?" and "%" in a title part of the file name.
    ArticlePage->WebView->Navigate(QUrl::fromLocalFile(CurrentArticlePath));
}

void OpenArticlePage()
{
    ArticlePage.emplace();
    TArticlePage &page = *ArticlePage;
    page.TitleLabel = CreateTitleLabel(u"文章页面"_s);
    page.BackButton =
            CreateButton(u"返回文章"_s, 0, HeightOf({ page.TitleLabel }), ArticleBackClick);
    page.ReadAloudButton =
            CreateButton(u"阅读文字"_s, 0, HeightOf({ page.TitleLabel, page.BackButton }),
                         ArticleReadAloudClick);
    page.WebView = CreateWebViewPane(
            Form1, HeightOf({ page.TitleLabel, page.BackButton, page.ReadAloudButton }),
            ReadOnlyScript);
    page.WebView->setAccessibleName(u"文章"_s);
    page.WebView->setFocus(Qt::OtherFocusReason);
}

void CloseArticlePage()
{
    if (!ArticlePage)
        return;
    ClosePageControls({ ArticlePage->TitleLabel, ArticlePage->BackButton,
                        ArticlePage->ReadAloudButton, ArticlePage->WebView });
    ArticlePage.reset();
}

void ArticleBackClick()
{
    CloseArticlePage();
    OpenMemberPage();
}

void ArticleReadAloudClick()
{
    // A reader that cannot be started is not reported.
    StartReaderProgram(CurrentArticlePath);
}

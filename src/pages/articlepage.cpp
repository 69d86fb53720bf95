// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlepage.h"

#include <QFileInfo>
#include <QUrl>

#include "pages/articlelinks.h"
#include "pages/memberpage.h"
#include "platform/processes.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TArticlePage> ArticlePage;

QString CurrentArticleFile;
QString CurrentArticlePath;
QString CurrentArticleFind;

namespace {

// A page of our own that says why the article cannot be shown; the engine's own page for a file it
// cannot load is filled in by scripts, which an article's pane does not run.
QUrl MessagePage(const QString &text)
{
    const QByteArray html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                            u"<p>%1</p></body></html>"_s.arg(text.toHtmlEscaped())
                                    .toUtf8();
    return QUrl(u"data:text/html;charset=utf-8;base64,"_s + QString::fromLatin1(html.toBase64()));
}

} // namespace

QUrl ArticleAddress()
{
    const QFileInfo file(CurrentArticlePath);
    const QString name = ArticlesFolderName() + u'/' + CurrentArticleFile;
    if (!file.exists())
        return MessagePage(u"文章的文件“%1”不存在，无法显示。"_s.arg(name));
    if (!file.isFile() || !file.isReadable())
        return MessagePage(u"文章的文件“%1”无法读取，无法显示。"_s.arg(name));
    // A file address keeps "#", "?" and "%" in a title part of the file name.
    return QUrl::fromLocalFile(CurrentArticlePath);
}

void ShowCurrentArticle()
{
    ShowCurrentArticleFrom(MemberPlace{});
}

void ShowCurrentArticleFrom(const MemberPlace &back)
{
    CurrentArticlePath = ArticleFilePath(CurrentArticleFile);
    OpenArticlePage();
    ArticlePage->Back = back;
    WebViewPane *pane = ArticlePage->WebView;
    const QUrl address = ArticleAddress();
    if (!CurrentArticleFind.isEmpty() && address.isLocalFile()) {
        QObject::connect(
                pane, &WebViewPane::LoadScriptDone, pane,
                [pane, address, find = CurrentArticleFind](const QUrl &url) {
                    if (url == address)
                        pane->FindText(find);
                },
                Qt::SingleShotConnection);
    }
    pane->Navigate(address);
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
            ReadOnlyScript, DocumentUse::Read);
    QObject::connect(page.WebView, &WebViewPane::NavigationAsked, page.WebView,
                     ArticleNavigationAsked);
    page.WebView->setAccessibleName(u"文章"_s);
    page.WebView->setFocus(Qt::OtherFocusReason);
    CaptionCurrentArticle();
}

void CaptionCurrentArticle()
{
    // By the title its file is named after.
    QString title = CurrentArticleFile;
    if (title.endsWith(u".html"_s))
        title.chop(5);
    Form1->SetArticleCaption(title);
}

void CloseArticlePage()
{
    if (!ArticlePage)
        return;
    ClosePageControls({ ArticlePage->TitleLabel, ArticlePage->BackButton,
                        ArticlePage->ReadAloudButton, ArticlePage->WebView });
    ArticlePage.reset();
    if (Form1)
        Form1->SetArticleCaption(QString());
}

void ArticleBackClick()
{
    const MemberPlace back = ArticlePage ? ArticlePage->Back : MemberPlace{};
    CloseArticlePage();
    OpenMemberPageAt(back);
}

void ArticleReadAloudClick()
{
    // A reader that cannot be started is not reported.
    StartReaderProgram(CurrentArticlePath);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlepage.h"

#include <QFileInfo>
#include <QShortcut>
#include <QUrl>

#include "pages/articlelinks.h"
#include "pages/memberpage.h"
#include "pages/noticeline.h"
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

// The article, in the pane, with every place of the find marked once it is there.
void NavigateToCurrentArticle(WebViewPane *pane)
{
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

// An article that ends every render process it is shown in is not shown again without end.
constexpr int MaxReshown = 3;

// The render process died and the article with it, leaving the pane blank: the page says so and
// shows the article again in a new one.
void ArticleRenderProcessEnded()
{
    if (!ArticlePage || !ArticlePage->WebView)
        return;
    if (++ArticlePage->Reshown > MaxReshown) {
        ShowNotice(ArticlePage->NoticeLabel,
                   u"显示文章的进程又意外结束了，文章没有再打开。请返回文章列表后重新打开它。"_s);
        return;
    }
    ShowNotice(ArticlePage->NoticeLabel, u"显示文章的进程意外结束了，文章已经重新打开。"_s);
    NavigateToCurrentArticle(ArticlePage->WebView);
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
    NavigateToCurrentArticle(ArticlePage->WebView);
}

void ShowArticleVersionFrom(const QString &title, const QString &path, const QString &told,
                            const MemberPlace &back)
{
    CurrentArticleFile = ArticleFileName(title);
    CurrentArticleFind.clear();
    CurrentArticlePath = path;
    OpenArticlePage();
    ArticlePage->Back = back;
    ShowNotice(ArticlePage->NoticeLabel, told);
    NavigateToCurrentArticle(ArticlePage->WebView);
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
    QObject::connect(page.WebView, &WebViewPane::RenderProcessEnded, page.WebView,
                     [] { ArticleRenderProcessEnded(); });
    QObject::connect(page.WebView, &WebViewPane::BackAsked, page.WebView, ArticleGoBack);
    QObject::connect(page.WebView, &WebViewPane::ForwardAsked, page.WebView, ArticleGoForward);
    // Wherever the focus is on the page; the shortcuts go with the pane.
    auto *back = new QShortcut(page.WebView);
    back->setKeys({ QKeySequence(Qt::AltModifier | Qt::Key_Left), QKeySequence(Qt::Key_Back) });
    QObject::connect(back, &QShortcut::activated, page.WebView, ArticleGoBack);
    auto *forward = new QShortcut(page.WebView);
    forward->setKeys(
            { QKeySequence(Qt::AltModifier | Qt::Key_Right), QKeySequence(Qt::Key_Forward) });
    QObject::connect(forward, &QShortcut::activated, page.WebView, ArticleGoForward);
    page.WebView->setAccessibleName(u"文章"_s);
    page.WebView->setFocus(Qt::OtherFocusReason);
    page.NoticeLabel = CreateNoticeLabel(page.ReadAloudButton);
    page.Reading = std::make_unique<ArticleReading>(page.WebView);
    QObject::connect(page.WebView, &WebViewPane::LoadScriptDone, page.WebView, [] {
        if (ArticlePage && ArticlePage->Reading)
            ArticlePage->Reading->PrepareDocument();
    });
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
                        ArticlePage->ReadAloudButton, ArticlePage->WebView,
                        ArticlePage->NoticeLabel });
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
    if (ArticlePage && ArticlePage->Reading)
        ArticlePage->Reading->Start(CurrentArticlePath);
    else
        StartReaderProgram(CurrentArticlePath); // a reader that cannot be started is not reported
}

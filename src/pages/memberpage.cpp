#include "pages/memberpage.h"

#include "pages/articlepage.h"
#include "pages/publishpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TMemberPage> MemberPage;
bool MemberPageShown = false;
QList<TPanel*> ArticlePanels;

namespace {

constexpr qsizetype MaxTitleLength = 1000;

int PanelsTop() { return HeightOf({ MemberPage->TitleLabel, MemberPage->PublishButton }); }

void CreateArticlePanels()
{
    const qsizetype count = ArticleList.size();
    const int top = PanelsTop() - Form1->VertScrollPosition();
    const int width = Form1->ClientWidth();
    ArticlePanels.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        auto* panel = new TPanel(Form1);
        // Placed before it is shown, so that showing it is its only change on the window.
        panel->setGeometry(0, top + ArticlePanelHeight * int(i), width, ArticlePanelHeight);
        panel->SetCaption(ArticlePanelCaption(int(i) + 1, ArticleList[i].Title));
        panel->Tag = ArticleList[i].Number;
        panel->OnDblClick = ArticlePanelDblClick;
        panel->OnMouseEnter = ArticlePanelMouseEnter;
        panel->OnMouseLeave = ArticlePanelMouseLeave;
        panel->show();
        // Behind the button and every earlier panel. Showing a panel looks for the control under
        // the mouse from the top of the stack down, so this also keeps that search short.
        panel->lower();
        ArticlePanels.append(panel);
    }
    // Docking each panel brought the window to the front; once per opening does the same.
    if (count > 0) {
        Form1->raise();
        Form1->activateWindow();
    }
}

// The control whose own click closes the page is left to that click's handler to release.
void ClosePageKeeping(const QWidget* kept)
{
    MemberPageShown = false;
    if (!MemberPage)
        return;
    if (MemberPage->TitleLabel)
        MemberPage->TitleLabel->hide();
    if (MemberPage->PublishButton)
        MemberPage->PublishButton->hide();
    for (TPanel* panel : std::as_const(ArticlePanels)) {
        if (panel)
            panel->hide();
    }
    ReleaseControl(MemberPage->TitleLabel);
    if (MemberPage->PublishButton != kept)
        ReleaseControl(MemberPage->PublishButton);
    // Last one first: it lies first among the window's children, so each is found at once.
    for (auto it = ArticlePanels.crbegin(); it != ArticlePanels.crend(); ++it)
        ReleaseControl(*it);
    ArticlePanels = {};
    MemberPage.reset();
    if (Form1)
        Form1->ResetScrollIfEmpty();
}

} // namespace

QString ArticlePanelCaption(int position, const QString& title)
{
    const QString digits = QString::number(position).rightJustified(3, u'0');
    QString caption;
    caption.reserve(3 + digits.size() + 4 + title.size());
    caption.append(u"序号：").append(digits).append(u" 标题：").append(title);
    return caption;
}

QString TitleOfArticlePanelCaption(const QString& caption)
{
    QStringView text(caption);
    while (!text.isEmpty() && text.front().unicode() <= 0x20)
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= 0x20)
        text.chop(1);
    // "序号：", the position's digits (three, or more from the thousandth on), " 标题：".
    qsizetype start = 3;
    while (start < text.size() && text[start] >= u'0' && text[start] <= u'9')
        ++start;
    start += 4;
    if (start >= text.size())
        return QString();
    return text.sliced(start).left(MaxTitleLength).toString();
}

void OpenMemberPage()
{
    MemberPage.emplace();
    ArticlePanels = {};
    MemberPage->TitleLabel = CreateTitleLabel(u"会员页面"_s);
    MemberPage->PublishButton
        = CreateButton(u"发表"_s, 0, HeightOf({ MemberPage->TitleLabel }), MemberPublishClick);
    LoadArticleList();
    CreateArticlePanels();
    MemberPageShown = true;
    LayoutArticlePanels();
}

void CloseMemberPage() { ClosePageKeeping(nullptr); }

void LayoutArticlePanels()
{
    if (ArticlePanels.isEmpty() || !MemberPage || !Form1)
        return;
    int y = PanelsTop();
    const int scroll = Form1->VertScrollPosition();
    const int width = Form1->ClientWidth();
    for (TPanel* panel : std::as_const(ArticlePanels)) {
        if (panel)
            panel->setGeometry(0, y - scroll, width, ArticlePanelHeight);
        y += ArticlePanelHeight;
    }
    Form1->UpdateScrollRange();
}

void MemberPublishClick()
{
    const QPointer<QPushButton> button = MemberPage ? MemberPage->PublishButton : nullptr;
    ClosePageKeeping(button);
    OpenPublishPage();
    RunAfter(300, [button] { ReleaseControl(button); });
}

void ArticlePanelDblClick(TPanel* panel)
{
    CurrentArticleFile = ArticleFileName(TitleOfArticlePanelCaption(panel->Caption()));
    CloseMemberPage();
    RunAfter(100, ShowCurrentArticle);
}

void ArticlePanelMouseEnter(TPanel* panel) { panel->SetFontColor(QColor(255, 0, 0)); }

void ArticlePanelMouseLeave(TPanel* panel) { panel->SetFontColor(QColor(0, 0, 0)); }

#include "pages/memberpage.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <QCursor>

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
QList<TPanel *> ArticlePanels;

namespace {

constexpr qsizetype MaxTitleLength = 1000;
// A page of up to this many articles has a panel for each; a longer one has panels for the rows in
// view and around them, re-captioned as rows scroll past, so opening and scrolling cost the same
// at any length.
constexpr int MinimumPanelCount = 64;

// The rows of the open page: the count of ArticleList when it opened, and the row that the first
// panel of ArticlePanels shows (each further panel the next row).
qsizetype ArticleRows = 0;
qsizetype FirstPanelRow = 0;

// The one panel whose caption is red: the one under the pointer, if any.
QPointer<TPanel> RedPanel;

void MarkRedPanel(TPanel *panel)
{
    if (RedPanel != panel && RedPanel)
        RedPanel->SetFontColor(QColor(0, 0, 0));
    RedPanel = panel;
    if (panel)
        panel->SetFontColor(QColor(255, 0, 0));
}

// The panel of this page under the pointer now. The window hears of the pointer only when it
// moves: a panel that has come under a still pointer (made there, scrolled there, or showing
// another row) has heard nothing, so the pointer's place is asked for.
TPanel *PanelUnderPointer()
{
    if (!Form1 || !Form1->underMouse())
        return nullptr;
    auto *panel = qobject_cast<TPanel *>(Form1->childAt(Form1->mapFromGlobal(QCursor::pos())));
    return panel && ArticlePanels.contains(panel) ? panel : nullptr;
}

void MarkPanelUnderPointer()
{
    MarkRedPanel(PanelUnderPointer());
}

int PanelsTop()
{
    return HeightOf({ MemberPage->TitleLabel, MemberPage->PublishButton });
}

// The top of a row on the window, in the scrolled client area.
int RowTop(qsizetype row)
{
    return int(PanelsTop() + qint64(ArticlePanelHeight) * row - Form1->VertScrollPosition());
}

// Rows in view at the window's present height, and one more for a row cut at either end.
int RowsInView()
{
    return Form1->ClientHeight() / ArticlePanelHeight + 2;
}

int PanelCount()
{
    return int(std::min<qsizetype>(ArticleRows, std::max(MinimumPanelCount, 3 * RowsInView())));
}

// The first row for the panels: the rows in view in their middle, as far as the list allows.
qsizetype WantedFirstRow()
{
    const qint64 scrolledInto = qint64(Form1->VertScrollPosition()) - PanelsTop();
    const qsizetype topInView = scrolledInto > 0 ? qsizetype(scrolledInto / ArticlePanelHeight) : 0;
    const qsizetype margin = (ArticlePanels.size() - RowsInView()) / 2;
    return std::clamp<qsizetype>(topInView - margin, 0, ArticleRows - ArticlePanels.size());
}

void ShowRow(TPanel *panel, qsizetype row, int width)
{
    panel->setGeometry(0, RowTop(row), width, ArticlePanelHeight);
    const ArticleRecord &record = ArticleList.at(row);
    panel->SetCaption(ArticlePanelCaption(int(row) + 1, record.Title));
    panel->Tag = record.Number;
}

TPanel *CreateArticlePanel()
{
    auto *panel = new TPanel(Form1);
    // Placed below the client area before it is shown, so that showing it paints nothing.
    panel->setGeometry(0, Form1->ClientHeight(), Form1->ClientWidth(), ArticlePanelHeight);
    panel->OnDblClick = ArticlePanelDblClick;
    panel->OnMouseEnter = ArticlePanelMouseEnter;
    panel->OnMouseLeave = ArticlePanelMouseLeave;
    panel->show();
    // Behind the button and every earlier panel.
    panel->lower();
    return panel;
}

// Gives the panels the rows around the view. Only panels whose rows changed are placed again,
// unless `placeAll`: scrolling has already moved the others with the content.
void ShowRowsInView(bool placeAll)
{
    const int width = Form1->ClientWidth();
    const qsizetype first = WantedFirstRow();
    const qsizetype count = ArticlePanels.size();
    const qsizetype shift = first - FirstPanelRow;
    if (shift == 0 && !placeAll)
        return;
    if (shift != 0 && std::abs(shift) < count) {
        // The panels of rows that left the range go to its other end, keeping the list in row
        // order.
        if (shift > 0) {
            for (qsizetype k = 0; k < shift; ++k)
                ArticlePanels.append(ArticlePanels.takeFirst());
        } else {
            for (qsizetype k = 0; k < -shift; ++k)
                ArticlePanels.prepend(ArticlePanels.takeLast());
        }
    }
    const qsizetype lastFirst = FirstPanelRow;
    FirstPanelRow = first;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype row = first + k;
        const bool kept = row >= lastFirst && row < lastFirst + count;
        if (placeAll || !kept)
            ShowRow(ArticlePanels[k], row, width);
    }
}

void CreateArticlePanels()
{
    ArticleRows = ArticleList.size();
    FirstPanelRow = 0;
    if (ArticleRows == 0)
        return;
    // The scroll range covers every row before any panel is made, so that the panels take the
    // client width that the scroll bar leaves.
    Form1->SetContentExtent(
            int(std::min<qint64>(PanelsTop() + qint64(ArticlePanelHeight) * ArticleRows,
                                 std::numeric_limits<int>::max() / 2)));
    const int count = PanelCount();
    ArticlePanels.reserve(count);
    for (int k = 0; k < count; ++k)
        ArticlePanels.append(CreateArticlePanel());
    FirstPanelRow = WantedFirstRow();
    const int width = Form1->ClientWidth();
    for (int k = 0; k < count; ++k)
        ShowRow(ArticlePanels[k], FirstPanelRow + k, width);
    QObject::connect(Form1, &TForm1::ContentScrolled, MemberPage->TitleLabel, [] {
        if (!MemberPageShown)
            return;
        ShowRowsInView(false);
        MarkPanelUnderPointer();
    });
    // Docking each panel brought the window to the front; once per opening does the same.
    Form1->raise();
    Form1->activateWindow();
}

// The control whose own click closes the page is left to that click's handler to release.
void ClosePageKeeping(const QWidget *kept)
{
    MemberPageShown = false;
    if (!MemberPage)
        return;
    if (MemberPage->TitleLabel)
        MemberPage->TitleLabel->hide();
    if (MemberPage->PublishButton)
        MemberPage->PublishButton->hide();
    for (TPanel *panel : std::as_const(ArticlePanels)) {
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
    RedPanel = nullptr;
    ArticleRows = 0;
    FirstPanelRow = 0;
    MemberPage.reset();
    if (Form1) {
        Form1->SetContentExtent(0);
        Form1->ResetScrollIfEmpty();
    }
}

} // namespace

QString ArticlePanelCaption(int position, const QString &title)
{
    const QString digits = QString::number(position).rightJustified(3, u'0');
    QString caption;
    caption.reserve(3 + digits.size() + 4 + title.size());
    caption.append(u"序号：").append(digits).append(u" 标题：").append(title);
    return caption;
}

QString TitleOfArticlePanelCaption(const QString &caption)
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
    MemberPage->PublishButton =
            CreateButton(u"发表"_s, 0, HeightOf({ MemberPage->TitleLabel }), MemberPublishClick);
    LoadArticleList();
    CreateArticlePanels();
    MemberPageShown = true;
    LayoutArticlePanels();
}

void CloseMemberPage()
{
    ClosePageKeeping(nullptr);
}

void LayoutArticlePanels()
{
    if (ArticlePanels.isEmpty() || !MemberPage || !Form1)
        return;
    // A taller window shows more rows: the panels grow to cover them (and never shrink while the
    // page is open).
    const int wanted = PanelCount();
    while (ArticlePanels.size() < wanted)
        ArticlePanels.append(CreateArticlePanel());
    ShowRowsInView(true);
    Form1->UpdateScrollRange();
    MarkPanelUnderPointer();
}

void MemberPublishClick()
{
    const QPointer<QPushButton> button = MemberPage ? MemberPage->PublishButton : nullptr;
    ClosePageKeeping(button);
    OpenPublishPage();
    RunAfter(300, [button] { ReleaseControl(button); });
}

void ArticlePanelDblClick(TPanel *panel)
{
    CurrentArticleFile = ArticleFileName(TitleOfArticlePanelCaption(panel->Caption()));
    CloseMemberPage();
    RunAfter(100, ShowCurrentArticle);
}

void ArticlePanelMouseEnter(TPanel *panel)
{
    MarkRedPanel(panel);
}

// The pointer has gone elsewhere: onto another panel, whose enter follows, or off the panels. The
// panel that was red need not be this one, when the rows moved under a still pointer since it came.
void ArticlePanelMouseLeave(TPanel *panel)
{
    panel->SetFontColor(QColor(0, 0, 0));
    MarkRedPanel(nullptr);
}

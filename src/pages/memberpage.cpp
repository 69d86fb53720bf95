// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/memberpage.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>

#include "pages/articlefind.h"
#include "pages/articlehistory.h"
#include "pages/articlelinkers.h"
#include "pages/articlelistaccess.h"
#include "pages/articleexport.h"
#include "pages/articlepage.h"
#include "pages/memberimport.h"
#include "pages/navigation.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/panel.h"
#include "search/articlesearch.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TMemberPage> MemberPage;
bool MemberPageShown = false;
QList<TPanel *> ArticlePanels;

namespace {

// A page of up to this many articles has a panel for each; a longer one has panels for the rows in
// view and around them, re-captioned as rows scroll past, so opening and scrolling cost the same
// at any length.
constexpr int MinimumPanelCount = 64;

constexpr int FindEditWidth = 240;
constexpr int FindGap = 8;

// The one panel whose caption is red: the one under the pointer, if any.
void MarkRedPanel(TPanel *panel)
{
    // No panel is red once the page is gone: one left to the end of its own event still hears the
    // pointer leave.
    if (!MemberPage)
        return;
    if (MemberPage->RedPanel != panel && MemberPage->RedPanel)
        MemberPage->RedPanel->SetFontColor(QColor(0, 0, 0));
    MemberPage->RedPanel = panel;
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
    return int(std::min<qsizetype>(MemberPage->ArticleRows,
                                   std::max(MinimumPanelCount, 3 * RowsInView())));
}

// The first row for the panels: the rows in view in their middle, as far as the list allows.
qsizetype WantedFirstRow()
{
    const qint64 scrolledInto = qint64(Form1->VertScrollPosition()) - PanelsTop();
    const qsizetype topInView = scrolledInto > 0 ? qsizetype(scrolledInto / ArticlePanelHeight) : 0;
    const qsizetype margin = (ArticlePanels.size() - RowsInView()) / 2;
    return std::clamp<qsizetype>(topInView - margin, 0,
                                 MemberPage->ArticleRows - ArticlePanels.size());
}

TPanel *PanelOfRow(qsizetype row)
{
    const qsizetype k = row - MemberPage->FirstPanelRow;
    return k >= 0 && k < ArticlePanels.size() ? ArticlePanels[k] : nullptr;
}

// The focus belongs to a row, not to a panel: when the panels are given other rows, it goes to the
// panel that shows its row now. Only that panel is a stop of Tab, the keys move along the rows from
// there. A row that has left the kept range gives way to the nearest one kept.
void FollowFocusRow()
{
    if (ArticlePanels.isEmpty())
        return;
    MemberPage->FocusRow =
            std::clamp<qsizetype>(MemberPage->FocusRow, MemberPage->FirstPanelRow,
                                  MemberPage->FirstPanelRow + ArticlePanels.size() - 1);
    TPanel *target = PanelOfRow(MemberPage->FocusRow);
    for (TPanel *panel : std::as_const(ArticlePanels))
        panel->setFocusPolicy(panel == target ? Qt::StrongFocus : Qt::ClickFocus);
    auto *focused = qobject_cast<TPanel *>(Form1->focusWidget());
    if (focused && focused != target && ArticlePanels.contains(focused))
        target->setFocus(Qt::OtherFocusReason);
}

// Scrolls the window as little as will show the whole row; the first row shows the page's top.
void ScrollRowIntoView(qsizetype row)
{
    QScrollBar *bar = Form1->VertScrollBar();
    const int top = RowTop(row);
    if (row == 0)
        bar->setValue(0);
    else if (top < 0)
        bar->setValue(bar->value() + top);
    else if (top + ArticlePanelHeight > Form1->ClientHeight())
        bar->setValue(bar->value() + top + ArticlePanelHeight - Form1->ClientHeight());
}

void FocusArticleRow(qsizetype row)
{
    MemberPage->FocusRow = row;
    ScrollRowIntoView(row);
    FollowFocusRow();
    if (TPanel *panel = PanelOfRow(MemberPage->FocusRow))
        panel->setFocus(Qt::OtherFocusReason);
}

// The position in ArticleList of the article that a row shows: a found article keeps the caption
// and position it has in the whole list.
qsizetype ArticleOfRow(qsizetype row)
{
    return MemberPage->FoundArticles ? MemberPage->FoundArticles->at(row) : row;
}

void ShowRow(TPanel *panel, qsizetype row, int width)
{
    panel->setGeometry(0, RowTop(row), width, ArticlePanelHeight);
    const qsizetype article = ArticleOfRow(row);
    const ArticleRecord &record = ArticleList.at(article);
    panel->SetCaption(ArticlePanelCaption(int(article) + 1, record.Title));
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
    panel->OnContextMenu = ArticlePanelContextMenu;
    panel->OnKeyDown = ArticlePanelKeyDown;
    panel->OnEnter = ArticlePanelEnter;
    panel->setFocusPolicy(Qt::ClickFocus);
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
    const qsizetype shift = first - MemberPage->FirstPanelRow;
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
    const qsizetype lastFirst = MemberPage->FirstPanelRow;
    MemberPage->FirstPanelRow = first;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype row = first + k;
        const bool kept = row >= lastFirst && row < lastFirst + count;
        if (placeAll || !kept)
            ShowRow(ArticlePanels[k], row, width);
    }
    FollowFocusRow();
}

// As many panels as the rows need: those a shorter list leaves over wait hidden.
void FitPanelCount()
{
    const int wanted = PanelCount();
    while (ArticlePanels.size() > wanted) {
        TPanel *panel = ArticlePanels.takeLast();
        panel->hide();
        MemberPage->SparePanels.append(panel);
    }
    while (ArticlePanels.size() < wanted) {
        if (MemberPage->SparePanels.isEmpty()) {
            ArticlePanels.append(CreateArticlePanel());
            continue;
        }
        TPanel *panel = MemberPage->SparePanels.takeLast();
        panel->setGeometry(0, Form1->ClientHeight(), Form1->ClientWidth(), ArticlePanelHeight);
        panel->show();
        panel->lower();
        ArticlePanels.append(panel);
    }
}

void SetRowsExtent()
{
    // The line at the bottom about unlisted articles covers no row scrolled to the end.
    const int line = MemberPage->UnlistedLine ? MemberPage->UnlistedLine->sizeHint().height() : 0;
    Form1->SetContentExtent(int(std::min<qint64>(
            PanelsTop() + qint64(ArticlePanelHeight) * MemberPage->ArticleRows + line,
            std::numeric_limits<int>::max() / 2)));
}

void CreateArticlePanels()
{
    // Every opening lists every article; what a former one kept went with its page.
    MemberPage->ArticleRows = ArticleList.size();
    if (MemberPage->ArticleRows == 0)
        return;
    // The scroll range covers every row before any panel is made, so that the panels take the
    // client width that the scroll bar leaves.
    SetRowsExtent();
    const int count = PanelCount();
    ArticlePanels.reserve(count);
    for (int k = 0; k < count; ++k)
        ArticlePanels.append(CreateArticlePanel());
    MemberPage->FirstPanelRow = WantedFirstRow();
    const int width = Form1->ClientWidth();
    for (int k = 0; k < count; ++k)
        ShowRow(ArticlePanels[k], MemberPage->FirstPanelRow + k, width);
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
    if (MemberPage->FindEdit)
        MemberPage->FindEdit->hide();
    if (MemberPage->FindNote)
        MemberPage->FindNote->hide();
    if (MemberPage->NoticeLabel)
        MemberPage->NoticeLabel->hide();
    if (MemberPage->UndoButton)
        MemberPage->UndoButton->hide();
    if (MemberPage->UnlistedLine)
        MemberPage->UnlistedLine->hide();
    ReleaseControl(MemberPage->TitleLabel);
    if (MemberPage->PublishButton != kept)
        ReleaseControl(MemberPage->PublishButton);
    ReleaseControl(MemberPage->FindEdit);
    ReleaseControl(MemberPage->FindNote);
    ReleaseControl(MemberPage->NoticeLabel);
    ReleaseControl(MemberPage->UndoButton);
    // Last one first: it lies first among the window's children, so each is found at once.
    for (auto it = ArticlePanels.crbegin(); it != ArticlePanels.crend(); ++it)
        ReleaseControl(*it);
    for (TPanel *panel : std::as_const(MemberPage->SparePanels))
        ReleaseControl(panel);
    ArticlePanels = {};
    MemberPage.reset();
    if (Form1) {
        Form1->SetContentExtent(0);
        Form1->ResetScrollIfEmpty();
    }
}

// The find entry: Escape hides it, Down and Enter go on to the first article it found, and left
// empty it goes away.
class FindEntry final : public QLineEdit
{
public:
    explicit FindEntry(QWidget *parent) : QLineEdit(parent) { }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            HideMemberFind();
            return;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (MemberPageShown && MemberPage->ArticleRows > 0)
                FocusArticleRow(0);
            return;
        default:
            QLineEdit::keyPressEvent(event);
        }
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // Another window or a menu taking the keyboard for a while is no leaving.
        if (event->reason() == Qt::ActiveWindowFocusReason
            || event->reason() == Qt::PopupFocusReason)
            return;
        QMetaObject::invokeMethod(
                this,
                [this] {
                    if (MemberPageShown && isVisible() && text().isEmpty() && !hasFocus())
                        HideMemberFind();
                },
                Qt::QueuedConnection);
    }
};

// The line beside the entry: titles alone are searched until the texts are ready, or while their
// index cannot be made, which it says with why; a find that found nothing says so.
void UpdateFindNote()
{
    if (!MemberPage || !MemberPage->FindNote || !MemberPage->FindEdit)
        return;
    QLabel *note = MemberPage->FindNote;
    const ArticleSearch *search = ArticleSearchOfFolder();
    QString text;
    if (MemberPage->FindEdit->isVisible()) {
        if (search && !search->TextSearchReady() && !search->TextSearchFailure().isEmpty())
            text = QString::fromUtf16(FindUnavailableNote).arg(search->TextSearchFailure());
        else if (!search || !search->TextSearchReady())
            text = QString::fromUtf16(FindPreparingNote);
        else if (MemberPage->FoundArticles && MemberPage->FoundArticles->isEmpty())
            text = QString::fromUtf16(FindNothingNote);
    }
    note->setText(text);
    note->adjustSize();
    const QWidget *edit = MemberPage->FindEdit;
    note->move(edit->x() + edit->width() + FindGap,
               edit->y() + std::max(0, (edit->height() - note->height()) / 2));
    note->setVisible(!text.isEmpty());
}

// Shows the rows of what the find found for the text (every article for an empty one), from the
// top; the same rows found again change nothing.
void ShowFound(const QString &text)
{
    if (!MemberPageShown || !MemberPage)
        return;
    std::optional<QList<qsizetype>> found;
    if (!text.isEmpty()) {
        // The search starts with the page's first opening and goes only with the window.
        ArticleSearch *search = ArticleSearchOfFolder();
        found = search ? search->FindArticles(ArticleList, text) : QList<qsizetype>();
    }
    if (found == MemberPage->FoundArticles) {
        UpdateFindNote();
        return;
    }
    // Scrolled to the top while the panels still show the old rows, so that what the scroll moves
    // is consistent; then the new rows.
    Form1->VertScrollBar()->setValue(0);
    MemberPage->FoundArticles = std::move(found);
    MemberPage->ArticleRows =
            MemberPage->FoundArticles ? MemberPage->FoundArticles->size() : ArticleList.size();
    MemberPage->FocusRow = 0;
    MemberPage->FirstPanelRow = 0;
    FitPanelCount();
    SetRowsExtent();
    ShowRowsInView(true);
    Form1->UpdateScrollRange();
    MarkPanelUnderPointer();
    UpdateFindNote();
}

// The search tells of texts ready or taken in anew: the rows are found again.
void FindAgain()
{
    if (MemberPageShown && MemberPage && MemberPage->FindEdit && MemberPage->FindEdit->isVisible())
        ShowFound(MemberPage->FindEdit->text());
    else
        UpdateFindNote();
}

// The entry on the row of "发表", which the top of the page shows.
void ShowFindEntry()
{
    QLineEdit *edit = MemberPage->FindEdit;
    if (edit->isVisible())
        return;
    Form1->VertScrollBar()->setValue(0);
    const QPushButton *button = MemberPage->PublishButton;
    edit->setGeometry(button->x() + button->width() + FindGap, button->y(), FindEditWidth,
                      button->height());
    edit->show();
    // Files changed outside zivode are taken in; the rows follow when they are.
    if (ArticleSearch *search = ArticleSearchOfFolder())
        search->Refresh();
}

void ShowNotice(QLabel *notice, const QString &text);
MemberPlace PlaceOf(qsizetype article);
qsizetype FocusedArticle();

void CreateNotice()
{
    auto *notice = new QLabel(Form1);
    notice->setFont(Form1->font());
    notice->move(MemberPage->TitleLabel->width() + 10, 0);
    notice->setMinimumHeight(MemberPage->TitleLabel->height());
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // It stays at the top of the view over the rows scrolled under it (the page comes back
    // scrolled to the article just published), and the pointer reaches the row beneath.
    notice->setAutoFillBackground(true);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->hide();
    QObject::connect(Form1, &TForm1::ContentScrolled, notice, [notice] {
        notice->move(notice->x(), 0);
        notice->raise();
    });
    MemberPage->NoticeLabel = notice;
    auto *undo = new QPushButton(u"撤销(&U)"_s, Form1);
    undo->setFont(Form1->font());
    undo->setFocusPolicy(Qt::TabFocus);
    undo->hide();
    QObject::connect(undo, &QPushButton::clicked, undo, [] { RunGuarded(MemberUndoClick); });
    QObject::connect(Form1, &TForm1::ContentScrolled, undo, [undo] {
        undo->move(undo->x(), 0);
        undo->raise();
    });
    MemberPage->UndoButton = undo;
    auto *shortcut = new QShortcut(QKeySequence::Undo, MemberPage->TitleLabel);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, MemberPage->TitleLabel,
                     [] { RunGuarded(MemberUndoClick); });
    // What was deleted, also with no article left to open a menu on.
    auto *deleted = new QShortcut(DeletedArticlesKey, MemberPage->TitleLabel);
    deleted->setContext(Qt::WindowShortcut);
    QObject::connect(deleted, &QShortcut::activated, MemberPage->TitleLabel,
                     [] { RunGuarded(MemberDeletedShortcut); });
}

// After a delete or a rename the notice line says what it was, after `told`, with "撤销" beside
// it; nothing when there is none to take back.
void OfferUndo(const QString &told)
{
    const QString change = UndoableChange();
    if (change.isEmpty() || !MemberPage || !MemberPage->UndoButton)
        return;
    ShowNotice(MemberPage->NoticeLabel, told.isEmpty() ? change : told + u' ' + change);
    QLabel *notice = MemberPage->NoticeLabel;
    QPushButton *undo = MemberPage->UndoButton;
    undo->adjustSize();
    undo->setGeometry(notice->x() + notice->width() + 10, notice->y(), undo->width(),
                      std::max(notice->height(), MemberPage->TitleLabel->height()));
    undo->show();
    undo->raise();
}

void ShowNotice(QLabel *notice, const QString &text)
{
    notice->setText(text);
    notice->adjustSize();
    notice->show();
    notice->raise();
}

// The place of the open page, to come back to with the article at that position (-1: none).
MemberPlace PlaceOf(qsizetype article)
{
    MemberPlace place;
    place.Article = article;
    place.ScrollPosition = Form1->VertScrollPosition();
    if (MemberPage && MemberPage->FindEdit && MemberPage->FindEdit->isVisible()
        && !MemberPage->FindEdit->text().isEmpty())
        place.Find = MemberPage->FindEdit->text();
    return place;
}

// The article of the row that has the keyboard, or -1 when there are no rows.
qsizetype FocusedArticle()
{
    if (!MemberPage || MemberPage->ArticleRows == 0)
        return -1;
    return ArticleOfRow(
            std::clamp<qsizetype>(MemberPage->FocusRow, 0, MemberPage->ArticleRows - 1));
}

void CreateFind()
{
    auto *shortcut = new QShortcut(QKeySequence::Find, MemberPage->TitleLabel);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, MemberPage->TitleLabel,
                     [] { RunGuarded(MemberFindShortcut); });
    auto *edit = new FindEntry(Form1);
    edit->setAccessibleName(u"查找文章"_s);
    edit->setPlaceholderText(u"查找文章"_s);
    edit->hide();
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [](const QString &text) { RunGuarded([&text] { MemberFindChanged(text); }); });
    MemberPage->FindEdit = edit;
    auto *note = new QLabel(Form1);
    note->hide();
    MemberPage->FindNote = note;
    if (ArticleSearch *search = ArticleSearchOfFolder()) {
        // Texts that become ready are followed by IndexUpdated, which finds again once for both.
        QObject::connect(search, &ArticleSearch::TextSearchReadyChanged, edit, [](bool ready) {
            if (!ready)
                FindAgain();
        });
        QObject::connect(search, &ArticleSearch::IndexUpdated, edit, [] { FindAgain(); });
        QObject::connect(search, &ArticleSearch::TextSearchFailed, edit, [] { UpdateFindNote(); });
    }
}

// The article of one row, as the page showed it when its menu opened: the row's panel may show
// another row by the time an item is chosen.
struct MenuArticle
{
    ArticleRecord Record;
    // Its place in the whole list, which is the row's only while no find is shown.
    qsizetype Position = 0;
};

// `article` is its position in the whole list, which the page comes back to.
void OpenArticleAt(qsizetype article)
{
    // Opened from what the find found: the article page looks for the same text in it.
    CurrentArticleFind =
            MemberPage && MemberPage->FoundArticles ? MemberPage->FindEdit->text() : QString();
    CurrentArticleFile = ArticleFileName(ArticleList.at(article).Title);
    const MemberPlace place = PlaceOf(article);
    CloseMemberPage();
    RunAfter(100, [place] { ShowCurrentArticleFrom(place); });
}

void OpenMenuArticle(const MenuArticle &article)
{
    OpenArticleAt(article.Position);
}

void EditMenuArticle(const MenuArticle &article)
{
    const QString path = ArticlePathOf(article.Record.Title);
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile() || !file.isReadable()) {
        ShowErrorBox(u"无法编辑文章“%1”：它的文件“%2”不存在或无法读取。"_s.arg(article.Record.Title,
                                                                               path));
        return;
    }
    // An edit starts only from the whole file: what it stores takes the file's place.
    QFile source(path);
    QByteArray original;
    if (source.open(QIODevice::ReadOnly))
        original = source.readAll();
    if (source.error() != QFileDevice::NoError || original.size() != source.size()) {
        ShowErrorBox(u"无法编辑文章“%1”：它的文件“%2”无法完整读出（%3）。文章没有改动。"_s.arg(
                article.Record.Title, path, source.errorString()));
        return;
    }
    source.close();
    const MemberPlace place = PlaceOf(article.Position);
    CloseMemberPage();
    OpenPublishPageToEdit(article.Record, article.Position, original, place);
}

// What the delete question adds about the way back that does not depend on the trash.
QString KeptWhenDeleted()
{
    return u"\n它的页面也会保留为一个旧版本：删除后可以马上点“撤销”（Ctrl+Z），以后也可以从“已删除的文章…”（%1）恢复。"_s
            .arg(QKeySequence(DeletedArticlesKey).toString(QKeySequence::NativeText));
}

// Asks first, naming the articles that link to it (`linkers`); then the store moves the file to
// the trash and takes the record out of the index, or, when either cannot be done, neither. A file
// that another article also opens stays for that one: only the record goes.
void DeleteArticle(const MenuArticle &article, const QString &linkers)
{
    const QString title = article.Record.Title;
    const QString question = ArticleFileShared(article.Record, article.Position)
            ? u"要删除文章“%1”吗？\n另一篇文章也使用它的文件“%2”，所以只从文章列表中去掉这一篇，文件留在原处。"_s
                      .arg(title, ArticlesFolderName() + u'/' + ArticleFileName(title))
            : u"要删除文章“%1”吗？\n%2它的文件会移到回收站，需要时可以从回收站恢复。%3"_s.arg(
                    title, linkers.isEmpty() ? QString() : linkers + u'\n', KeptWhenDeleted());
    if (!AskInBox(u"删除文章"_s, question, u"删除"_s, u"取消"_s))
        return;
    Result<ArticleOperation> operation = ArticleOperation::Delete(article.Record, article.Position);
    if (!operation) {
        ShowErrorBox(operation.Message());
        return;
    }
    if (const Result<ArticleStored> deleted = operation->Commit(); !deleted) {
        ShowErrorBox(deleted.Message());
        return;
    }
    CloseMemberPage();
    OpenMemberPage();
    // The keyboard stays where the article was: on the one that took its place (the page opens
    // listing every article, a row for each position).
    if (MemberPage->ArticleRows > 0)
        FocusArticleRow(std::min(article.Position, MemberPage->ArticleRows - 1));
}

// A file that goes takes the links to it along: the articles that have one are named first, read
// off the window's thread. A file that stays for another record keeps its links.
void DeleteMenuArticle(const MenuArticle &article)
{
    if (ArticleFileShared(article.Record, article.Position)) {
        DeleteArticle(article, QString());
        return;
    }
    // One question at a time: a second "删除" while the articles are read is the same wish.
    if (MemberPage->DeleteLook)
        return;
    MemberPage->DeleteLook = std::make_unique<QObject>();
    FindArticlesLinkingTo(MemberPage->DeleteLook.get(), article.Record,
                          [article](const QString &linkers) {
                              // It goes once its answer is handed over, which this is.
                              MemberPage->DeleteLook.release()->deleteLater();
                              DeleteArticle(article, linkers);
                          });
}

void HistoryMenuArticle(const MenuArticle &article)
{
    ShowArticleHistory(article.Record, article.Position, PlaceOf(article.Position));
}

void DeletedMenuArticles(const MenuArticle &)
{
    ShowDeletedArticles(PlaceOf(FocusedArticle()));
}

// The items of an article's menu, in their order: more are added here.
struct ArticleMenuItem
{
    QString Text;
    void (*Action)(const MenuArticle &);
};

void ExportMenuArticle(const MenuArticle &article)
{
    ArticleRecord record = article.Record;
    record.Title = ArticleFileTitle(record.Title);
    // Told on the line of this opening of the page only: the PDF may be done after it closed.
    const QPointer<QLabel> notice = MemberPage->NoticeLabel;
    ExportArticleToPdf(record, [notice, title = article.Record.Title](const QString &target) {
        if (notice)
            ShowNotice(notice, u"文章“%1”已经导出为“%2”。"_s.arg(title, target));
    });
}

const QList<ArticleMenuItem> &ArticleMenuItems()
{
    static const QList<ArticleMenuItem> items{
        { u"打开(&O)"_s, OpenMenuArticle },         { u"编辑(&E)"_s, EditMenuArticle },
        { u"删除(&D)"_s, DeleteMenuArticle },       { u"导出为 PDF(&P)…"_s, ExportMenuArticle },
        { u"历史版本(&H)…"_s, HistoryMenuArticle }, { u"已删除的文章(&R)…"_s, DeletedMenuArticles },
    };
    return items;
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

void OpenMemberPage()
{
    MemberPage.emplace();
    ArticlePanels = {};
    MemberPage->TitleLabel = CreateTitleLabel(u"会员页面"_s);
    MemberPage->PublishButton =
            CreateButton(u"发表"_s, 0, HeightOf({ MemberPage->TitleLabel }), MemberPublishClick);
    CreateNotice();
    InstallArticleListAccess();
    // The search of the folder starts with the first opening, after sign-in.
    StartArticleSearch();
    CreateFind();
    // A list cut short by a damaged line is the error box's to tell: the page does not open.
    if (const Outcome listed = LoadArticleList(); !listed)
        Raise(listed.Error());
    InstallMemberImport();
    CreateArticlePanels();
    MemberPageShown = true;
    LayoutArticlePanels();
    // The keyboard starts on the first article, or on "发表" when there is none.
    if (TPanel *first = PanelOfRow(0))
        first->setFocus(Qt::OtherFocusReason);
    else
        MemberPage->PublishButton->setFocus(Qt::OtherFocusReason);
    OfferUndo(QString());
}

void OpenMemberPageAt(const MemberPlace &place)
{
    OpenMemberPage();
    if (!place.Notice.isEmpty()) {
        ShowNotice(MemberPage->NoticeLabel, place.Notice);
        OfferUndo(place.Notice);
    }
    if (place.Find) {
        ShowFindEntry();
        MemberPage->FindEdit->setText(*place.Find);
    }
    const qsizetype article = place.LastArticle ? ArticleList.size() - 1 : place.Article;
    qsizetype row = article;
    if (MemberPage->FoundArticles && article >= 0) {
        row = MemberPage->FoundArticles->indexOf(article);
        // The article that was opened, edited or published is what the user comes back to: when
        // the find no longer lists it, every article is listed.
        if (row < 0) {
            HideMemberFind();
            row = article;
        }
    }
    if (MemberPage->ArticleRows == 0) {
        if (MemberPage->FindEdit->isVisible())
            MemberPage->FindEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Where it was when it is still in view there, else scrolled into view.
    Form1->VertScrollBar()->setValue(place.ScrollPosition);
    FocusArticleRow(std::clamp<qsizetype>(row, 0, MemberPage->ArticleRows - 1));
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
    const MemberPlace place = PlaceOf(FocusedArticle());
    ClosePageKeeping(button);
    OpenPublishPageFrom(place);
    RunAfter(300, [button] { ReleaseControl(button); });
}

void MemberUndoClick()
{
    if (!MemberPageShown || UndoableChange().isEmpty())
        return;
    const QString told = UndoneChange();
    const qsizetype focused = FocusedArticle();
    Result<ArticleOperation> operation = ArticleOperation::Undo();
    if (!operation) {
        ShowErrorBox(operation.Message());
        return;
    }
    const Result<ArticleStored> undone = operation->Commit();
    if (!undone) {
        ShowErrorBox(undone.Message());
        return;
    }
    CloseMemberPage();
    OpenMemberPage();
    ShowNotice(MemberPage->NoticeLabel, u"已经撤销。%1"_s.arg(told));
    if (MemberPage->ArticleRows > 0)
        FocusArticleRow(std::clamp<qsizetype>(focused, 0, MemberPage->ArticleRows - 1));
    if (!undone->Warning.isEmpty())
        ShowErrorBox(undone->Warning);
}

void MemberDeletedShortcut()
{
    if (MemberPageShown)
        ShowDeletedArticles(PlaceOf(FocusedArticle()));
}

void MemberFindShortcut()
{
    if (!MemberPageShown || !MemberPage || !MemberPage->FindEdit)
        return;
    QLineEdit *edit = MemberPage->FindEdit;
    ShowFindEntry();
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
    UpdateFindNote();
}

void MemberFindChanged(const QString &text)
{
    ShowFound(text);
}

void HideMemberFind()
{
    if (!MemberPageShown || !MemberPage || !MemberPage->FindEdit)
        return;
    QLineEdit *edit = MemberPage->FindEdit;
    const bool hadFocus = edit->hasFocus();
    // Emptied, the entry lists every article again.
    edit->clear();
    edit->hide();
    UpdateFindNote();
    if (!hadFocus)
        return;
    if (TPanel *panel = PanelOfRow(MemberPage->FocusRow))
        panel->setFocus(Qt::OtherFocusReason);
    else
        MemberPage->PublishButton->setFocus(Qt::OtherFocusReason);
}

void ArticlePanelDblClick(TPanel *panel)
{
    const qsizetype index = ArticlePanels.indexOf(panel);
    // The row's record names the file, whatever the caption shows.
    if (MemberPageShown && index >= 0) {
        const qsizetype row = MemberPage->FirstPanelRow + index;
        if (row < MemberPage->ArticleRows)
            OpenArticleAt(ArticleOfRow(row));
    }
}

void ArticlePanelContextMenu(TPanel *panel, QPoint at)
{
    const qsizetype index = ArticlePanels.indexOf(panel);
    if (!MemberPageShown || index < 0
        || MemberPage->FirstPanelRow + index >= MemberPage->ArticleRows)
        return;
    // The row's place in the whole list, which the find may show a part of.
    const qsizetype position = ArticleOfRow(MemberPage->FirstPanelRow + index);
    const MenuArticle article{ ArticleList.at(position), position };
    // The menu belongs to the page's title label, so it goes when the page closes.
    auto *menu = new QMenu(Form1);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, menu, &QMenu::close);
    for (const ArticleMenuItem &item : ArticleMenuItems()) {
        QObject::connect(menu->addAction(item.Text), &QAction::triggered, menu,
                         [action = item.Action, article] {
                             // Chosen after the page closed (it cannot, the menu closes with it).
                             if (!MemberPageShown)
                                 return;
                             // The action closes the page and with it the menu: it works on a
                             // copy of its own.
                             const MenuArticle chosen = article;
                             RunGuarded([action, chosen] { action(chosen); });
                         });
    }
    menu->popup(at);
}

bool ArticlePanelKeyDown(TPanel *panel, int key)
{
    const qsizetype index = ArticlePanels.indexOf(panel);
    if (!MemberPageShown || index < 0)
        return false;
    const qsizetype row = MemberPage->FirstPanelRow + index;
    // A page moves by the rows wholly in view, less one that stays in sight.
    const qsizetype pageRows = std::max(1, Form1->ClientHeight() / ArticlePanelHeight - 1);
    qsizetype next = row;
    switch (key) {
    case Qt::Key_Up:
        next = row - 1;
        break;
    case Qt::Key_Down:
        next = row + 1;
        break;
    case Qt::Key_PageUp:
        next = row - pageRows;
        break;
    case Qt::Key_PageDown:
        next = row + pageRows;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = MemberPage->ArticleRows - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ArticlePanelDblClick(panel);
        return true;
    default:
        return false;
    }
    FocusArticleRow(std::clamp<qsizetype>(next, 0, MemberPage->ArticleRows - 1));
    return true;
}

void ArticlePanelEnter(TPanel *panel, Qt::FocusReason reason)
{
    const qsizetype index = ArticlePanels.indexOf(panel);
    if (!MemberPageShown || index < 0)
        return;
    MemberPage->FocusRow = MemberPage->FirstPanelRow + index;
    FollowFocusRow();
    // Tab brings the row into view; a click leaves the content where it is, so that the second
    // click of a double-click lands on the same row.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        FocusArticleRow(MemberPage->FocusRow);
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

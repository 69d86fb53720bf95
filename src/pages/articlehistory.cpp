// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/articlehistory.h"

#include <algorithm>
#include <functional>

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pages/articlepage.h"
#include "pages/memberpage.h"
#include "platform/application.h"
#include "platform/textlines.h"
#include "shell/form1.h"
#include "shell/runafter.h"
#include "storage/articlestore.h"
#include "storage/articleversions.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Pages beyond this are no article anyone typed: the list compares no more of them.
constexpr qint64 MaxComparedBytes = qint64(64) << 20;

// A page that cannot be read counts as empty, so one bad file does not keep the list from opening.
QByteArray BytesOf(const QString &path)
{
    Result<QByteArray> read = ReadTextBytesUpTo(path, MaxComparedBytes);
    return read ? std::move(read).Value() : QByteArray();
}

// Used for the rows and for the notices alike, so a version named in a notice can be matched with
// its row.
QString TimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// The traditional format counts in steps of 1024 with one decimal, so 1536 bytes show as 1.5 in
// the kilobyte unit.
QString SizeText(qint64 bytes)
{
    return QLocale(QLocale::Chinese)
            .formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Takes the versions of all articles, not just the listed ones, because the limit is on their
// total.
QString BoundsText(const QList<ArticleVersion> &all)
{
    return u"旧版本共占 %1，最多占 %2（与文章本身一样多，至少 16 MB）。30 天内的版本全部保留，更早的每篇文章每月保留一个。"_s
            .arg(SizeText(VersionsSize(all)), SizeText(VersionsLimit()));
}

// The dialog of a list of versions: the list with the keyboard in it, the buttons under it, what
// the bounds are at the foot.
struct VersionDialog
{
    // Plain pointers to widgets that belong to the dialog: they are good only until it closes and
    // is deleted.
    QDialog *Dialog = nullptr;
    QTreeWidget *List = nullptr;
    QHBoxLayout *Buttons = nullptr;
};

// The changes run parallel to the versions by index, and "all" is used only for the line on the
// bounds. The buttons are left to the caller, which adds them to the row returned here.
VersionDialog MakeDialog(const QString &caption, const QString &empty,
                         const QList<ArticleVersion> &versions, const QList<ArticleVersion> &all,
                         const QStringList &changes)
{
    VersionDialog made;
    auto *dialog = new QDialog(Form1);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(caption);
    dialog->setFont(Form1->font());
    auto *layout = new QVBoxLayout(dialog);
    auto *list = new QTreeWidget(dialog);
    list->setAccessibleName(caption);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({ u"时间"_s, u"标题"_s, u"大小"_s, u"改动的文字"_s });
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const ArticleVersion &v = versions.at(i);
        // value(i) gives an empty text when there is no entry for a row, where at(i) would fail.
        auto *item = new QTreeWidgetItem(
                list, { TimeText(v.Time), v.Title, SizeText(v.Size), changes.value(i) });
        // The row carries its index into the versions, and the buttons and row actions hand that
        // index back to the caller's function. It counts in the list passed in here, so the caller
        // must look it up in the same list.
        item->setData(0, Qt::UserRole, qlonglong(i));
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With the first row chosen from the start, the buttons have a version to act on at once.
    if (!versions.isEmpty())
        list->setCurrentItem(list->topLevelItem(0));
    layout->addWidget(list);
    if (versions.isEmpty())
        layout->addWidget(new QLabel(empty, dialog));
    auto *bounds = new QLabel(BoundsText(all), dialog);
    bounds->setWordWrap(true);
    layout->addWidget(bounds);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    made.Dialog = dialog;
    made.List = list;
    made.Buttons = buttons;
    // A main window 1200 wide gives a dialog 900 wide; one 800 wide would give 600, so 640 is
    // used.
    dialog->resize(std::max(640, Form1->width() * 3 / 4), std::max(360, Form1->height() / 2));
    return made;
}

// A button that acts on the version chosen in the list, and that nothing can press without one.
void AddVersionButton(const VersionDialog &made, const QString &text,
                      std::function<void(qsizetype)> action)
{
    auto *button = new QPushButton(text, made.Dialog);
    // This is set once, from the rows there are now, so the list must be filled before a button is
    // added.
    button->setEnabled(made.List->topLevelItemCount() > 0);
    made.Buttons->addWidget(button);
    // The list's pointer is copied out because "made" is only a reference to the caller's local,
    // which is gone by the time of a click.
    QTreeWidget *list = made.List;
    QObject::connect(button, &QPushButton::clicked, made.Dialog, [list, action] {
        if (const QTreeWidgetItem *item = list->currentItem())
            RunGuarded([&] { action(item->data(0, Qt::UserRole).toLongLong()); });
    });
}

// Call it after the other buttons: the stretch pushes what follows it to the far end of the row.
void AddCloseButton(const VersionDialog &made)
{
    made.Buttons->addStretch();
    auto *close = new QPushButton(u"关闭(&C)"_s, made.Dialog);
    made.Buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, made.Dialog, &QDialog::close);
}

// Enter and a double-click on a row do what the first button does.
void ActOnRows(const VersionDialog &made, std::function<void(qsizetype)> action)
{
    QObject::connect(made.List, &QTreeWidget::itemActivated, made.Dialog,
                     [action](QTreeWidgetItem *item) {
                         RunGuarded([&] { action(item->data(0, Qt::UserRole).toLongLong()); });
                     });
}

void ShowDialog(const VersionDialog &made)
{
    // It closes with the page that opened it.
    if (MemberPage && MemberPage->TitleLabel)
        QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, made.Dialog, &QDialog::close);
    // open() returns at once and leaves the dialog modal to its window. The actions therefore run
    // later from the event loop, after the function that built the dialog has returned, and must
    // hold what they need by value.
    made.Dialog->open();
    made.List->setFocus(Qt::OtherFocusReason);
}

// After a failure is told, the caller gets an empty list and goes on to show its dialog without
// rows.
QList<ArticleVersion> LoadedOrTold()
{
    Result<QList<ArticleVersion>> versions = LoadVersions();
    if (!versions) {
        ShowErrorBox(versions.Message());
        return {};
    }
    return std::move(versions).Value();
}

// The store's change done: the member page again, at its place, telling it.
void BackToMemberPage(QDialog *dialog, MemberPlace place, const Result<ArticleStored> &stored,
                      const QString &told)
{
    // On failure the dialog and the member page both stay as they were, so another version can be
    // chosen.
    if (!stored) {
        ShowErrorBox(stored.Message());
        return;
    }
    // Closing deletes the dialog only later, from the event loop, so the click handler that is
    // still running keeps its captures until it returns.
    dialog->close();
    place.Notice = told;
    CloseMemberPage();
    OpenMemberPageAt(place);
    // The warning comes last, over the reopened page: the change itself is stored, and this only
    // adds to it.
    if (!stored->Warning.isEmpty())
        ShowErrorBox(stored->Warning);
}

} // namespace

// Lists one article's versions to view or restore. The position is where the article stands in the
// member page, so that a restore can lead back to it.
QDialog *ShowArticleHistory(const ArticleRecord &record, qsizetype position,
                            const MemberPlace &back)
{
    const QList<ArticleVersion> all = LoadedOrTold();
    const QList<ArticleVersion> history = HistoryOf(all, record.Title);
    // Each version against the page that came after it: the next newer one, or the article now.
    QStringList changes;
    // With the article now C and the versions B and then A, B's row compares B with C and A's row
    // compares A with B. Carrying the bytes over reads each file once; a version that cannot be
    // read counts as empty in its own row and in the next older one.
    QByteArray newer = BytesOf(ArticlePathOf(record.Title));
    for (const ArticleVersion &v : history) {
        const QByteArray older = BytesOf(VersionFilePath(v));
        changes.append(ChangedWords(older, newer));
        newer = older;
    }
    const VersionDialog made = MakeDialog(u"文章“%1”的历史版本"_s.arg(record.Title),
                                          u"这篇文章还没有旧版本。"_s, history, all, changes);
    QDialog *dialog = made.Dialog;
    // The path and the notice are worked out first and handed on by value, since the delayed call
    // runs when the dialog and its captures may be gone.
    const auto view = [dialog, history, back, title = record.Title](qsizetype i) {
        const QString path = VersionFilePath(history.at(i));
        const QString told = u"这是文章“%1”在 %2 的旧版本，只供查看。"_s.arg(
                title, TimeText(history.at(i).Time));
        dialog->close();
        CloseMemberPage();
        RunAfter(100,
                 [title, path, told, back] { ShowArticleVersionFrom(title, path, told, back); });
    };
    const auto restore = [dialog, history, back, record, position](qsizetype i) {
        const ArticleVersion &version = history.at(i);
        Result<ArticleOperation> operation = ArticleOperation::RestoreVersion(record, version);
        // The captured place is const inside the lambda, so a copy takes the article's position.
        MemberPlace place = back;
        place.Article = position;
        // Commit runs only when the operation could be made; otherwise its error is wrapped as a
        // failed store, so both kinds of failure are told in the same place. Either way the
        // outcome is known before the dialog closes.
        BackToMemberPage(dialog, place,
                         operation ? operation->Commit() : Result<ArticleStored>(operation.Error()),
                         u"文章“%1”已经恢复为 %2 的版本，换下的文字也保留为一个版本。"_s.arg(
                                 record.Title, TimeText(version.Time)));
    };
    AddVersionButton(made, u"查看(&V)"_s, view);
    AddVersionButton(made, u"恢复此版本(&R)"_s, restore);
    AddCloseButton(made);
    // Rows view and do not restore, so a double-click here changes nothing in the store.
    ActOnRows(made, view);
    ShowDialog(made);
    return dialog;
}

QDialog *ShowDeletedArticles(const MemberPlace &back)
{
    const QList<ArticleVersion> all = LoadedOrTold();
    const QList<ArticleVersion> deleted = DeletedArticles(all);
    // Each page is compared with an empty one, so the column shows the words that went with the
    // delete.
    QStringList words;
    for (const ArticleVersion &v : deleted)
        words.append(ChangedWords(BytesOf(VersionFilePath(v)), QByteArray()));
    const VersionDialog made =
            MakeDialog(u"已删除的文章"_s, u"现在没有已删除的文章。"_s, deleted, all, words);
    QDialog *dialog = made.Dialog;
    const auto restore = [dialog, deleted, back](qsizetype i) {
        const ArticleVersion &version = deleted.at(i);
        Result<ArticleOperation> operation = ArticleOperation::RestoreDeleted(version);
        MemberPlace place = back;
        // A deleted article has no position to come back to, so the page is asked to open at the
        // last article.
        place.LastArticle = true;
        BackToMemberPage(dialog, place,
                         operation ? operation->Commit() : Result<ArticleStored>(operation.Error()),
                         u"文章“%1”已经恢复。"_s.arg(version.Title));
    };
    AddVersionButton(made, u"恢复(&R)"_s, restore);
    AddCloseButton(made);
    // Unlike in the history, activating a row here restores the article straight away.
    ActOnRows(made, restore);
    ShowDialog(made);
    // The dialog is already open and deletes itself on closing, so the caller must not use the
    // pointer after that.
    return dialog;
}

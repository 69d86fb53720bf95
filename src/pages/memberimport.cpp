// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/memberimport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "pages/memberpage.h"
#include "pages/navigation.h"
#include "pages/noticeline.h"
#include "pages/offthread.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "storage/articleimport.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/storednames.h"
#include "storage/unlistedfiles.h"

using namespace Qt::StringLiterals;

namespace {

// How often the progress box shows where the conversion is.
constexpr int ProgressInterval = 50;
// A short import ends before its box would be seen.
constexpr int ProgressDelay = 400;

// What the conversion off the window's thread shares with the window: where it is, whether the
// user cancelled, and what it gave.
struct ImportRun
{
    // Set on the window's thread by the box's cancel button; handed to the conversion, and read
    // once more in FinishImport.
    std::atomic<bool> cancel = false;
    std::atomic<int> done = 0;
    // Stays 0 until the conversion reports its first step; so long the timer leaves the box in its
    // "preparing" state.
    std::atomic<int> total = 0;
    // Guards `file` alone: a string cannot be read while the other thread assigns it, whereas the
    // counters are atomic.
    std::mutex fileLock;
    QString file;
    // Filled by the conversion's thread before it returns and read on the window's thread only
    // after the answer has come, so it needs no lock. It stays empty when the conversion throws,
    // which the answer's handler rethrows before anything reads this.
    std::optional<Result<std::shared_ptr<ImportBatch>>> result;
};

// The local files and folders among the dragged addresses. A web address is skipped, so a drag of
// one file and one web link gives one path; no data or no local address gives an empty list, by
// which the event filter knows that the drag is not for it.
QStringList LocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The import, once the event that asked for it has been handled to its end (a drop, a chooser
// that closes): its progress box is then the only one.
void ImportSoon(const QStringList &paths)
{
    // The title label is the timer's context: if it is destroyed before the event loop comes
    // round, the call is dropped.
    QTimer::singleShot(0, MemberPage->TitleLabel,
                       [paths] { RunGuarded([&paths] { ImportIntoCollection(paths); }); });
}

// Lays the line across the bottom of the view. Scrolling moves the window's children along with
// the content, so this runs again after each scroll and resize, and checks each time that the line
// is still there.
void PlaceUnlistedLine()
{
    if (!MemberPage || !MemberPage->UnlistedLine || !Form1)
        return;
    QWidget *line = MemberPage->UnlistedLine;
    // First, since the position below is reckoned from the height: a client height of 600 and a
    // line of 30 put its top at 570.
    line->adjustSize();
    line->setGeometry(0, Form1->ClientHeight() - line->height(), Form1->ClientWidth(),
                      line->height());
    line->raise();
}

// The window's part in the open page: files and folders dropped anywhere on it, the page's menu
// outside the panels (which have their own), and the unlisted line kept at the bottom.
class PageEvents : public QObject
{
public:
    PageEvents(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
    {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }
    ~PageEvents() override
    {
        // The pointer may already be null here, when the window's own destruction is what takes
        // the title label and this object along.
        if (m_window)
            m_window->setAcceptDrops(false);
    }

protected:
    // Also called while the window itself is going: only its own pointer is compared then.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The flag is set last when the page opens and cleared first when it closes, so past this
        // check the page's state is there to use.
        if (watched != m_window.data() || !MemberPageShown)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two.
            auto *drag = static_cast<QDropEvent *>(event);
            if (LocalPaths(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = LocalPaths(drop->mimeData());
            if (paths.isEmpty())
                return false;
            drop->acceptProposedAction();
            // After the drop has ended: the import's box is no part of the drag.
            ImportSoon(paths);
            return true;
        }
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            // Opened by the keyboard, the menu has no pointer position to go by and appears at the
            // window's top left corner.
            const QPoint at = menu->reason() == QContextMenuEvent::Mouse
                    ? menu->globalPos()
                    : m_window->mapToGlobal(QPoint(0, 0));
            RunGuarded([at] { MemberPageContextMenu(at); });
            return true;
        }
        case QEvent::Resize:
            PlaceUnlistedLine();
            // Not consumed: the window has its own work to do on a resize.
            return false;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_window;
};

// Takes the offered files into the list and opens the page anew on its last article. A failure in
// either step returns before the page is closed, so the line stays and can be used again.
void ListUnlisted()
{
    const QStringList offered = OfferedUnlistedFiles();
    if (offered.isEmpty())
        return;
    Result<ArticleOperation> operation = ArticleOperation::ListFiles(offered);
    if (!operation) {
        ShowErrorBox(operation.Message());
        return;
    }
    if (const Result<ArticleStored> listed = operation->Commit(); !listed) {
        ShowErrorBox(listed.Message());
        return;
    }
    MemberPlace place;
    place.LastArticle = true;
    place.Notice = u"列出了 %1 篇文章。"_s.arg(offered.size());
    // Closing comes first, because opening replaces the page's state without releasing the old
    // controls. The button whose click runs this survives it: its line is only deleted later, once
    // the title label is gone.
    CloseMemberPage();
    OpenMemberPageAt(place);
}

void LeaveUnlisted()
{
    if (const Outcome left = LeaveUnlistedFiles(OfferedUnlistedFiles()); !left) {
        ShowErrorBox(left.Message());
        return;
    }
    // Only hidden here; it is deleted with the page.
    if (MemberPage && MemberPage->UnlistedLine)
        MemberPage->UnlistedLine->hide();
}

// Needs the open page's title label, and a count above zero, which the caller checks.
void CreateUnlistedLine(qsizetype count)
{
    auto *line = new QWidget(Form1);
    line->setObjectName(u"unlistedLine"_s);
    // Without a background of its own the rows scrolled beneath would show through.
    line->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *text = new QLabel(QString::fromUtf16(UnlistedLineText).arg(count), line);
    auto *list = new QPushButton(u"列出它们"_s, line);
    auto *leave = new QPushButton(u"不再提示"_s, line);
    layout->addWidget(text);
    layout->addWidget(list);
    layout->addWidget(leave);
    layout->addStretch();
    for (QWidget *widget : { static_cast<QWidget *>(text), static_cast<QWidget *>(list),
                             static_cast<QWidget *>(leave) })
        widget->setFont(Form1->font());
    QObject::connect(list, &QPushButton::clicked, list, [] {
        // Between the page's closing and the line's deferred deletion the button still exists, so
        // a click is checked against the page.
        if (MemberPageShown)
            RunGuarded(ListUnlisted);
    });
    QObject::connect(leave, &QPushButton::clicked, leave, [] {
        if (MemberPageShown)
            RunGuarded(LeaveUnlisted);
    });
    // It goes with the page.
    QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, line, &QObject::deleteLater);
    QObject::connect(Form1, &TForm1::ContentScrolled, line, [] { PlaceUnlistedLine(); });
    // Known to the page before CreateArticlePanels sets the scroll range, which adds this line's
    // height so that the last row can be scrolled clear of it.
    MemberPage->UnlistedLine = line;
    line->show();
    PlaceUnlistedLine();
    // Again once the page's rows have set the scroll range, which may narrow the client area.
    QTimer::singleShot(0, line, [] { PlaceUnlistedLine(); });
}

// One chooser for both shortcuts; it does not open while an import has its progress box.
void OpenChooser(QFileDialog::FileMode mode)
{
    if (!MemberPageShown || MemberPage->ImportProgress)
        return;
    const bool folder = mode == QFileDialog::Directory;
    auto *dialog = new QFileDialog(Form1, folder ? u"导入文件夹"_s : u"导入文件"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    if (folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    else
        dialog->setNameFilters({ u"网页、Markdown 和文本 (*.html *.htm *.xhtml *.md *.txt)"_s,
                                 u"所有文件 (*)"_s });
    QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, dialog, &QWidget::close);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [](const QStringList &paths) {
        if (!MemberPage)
            return;
        // After the chooser has closed, so that the progress box is the only one.
        ImportSoon(paths);
    });
    // Returns at once; the choice arrives through filesSelected, and closing the chooser deletes
    // it.
    dialog->open();
}

// Runs on the window's thread after the conversion. The order of the checks matters: an error, a
// cancel and an empty batch each return with the page still open and nothing stored; only then
// does the store take the batch in and the page open again.
void FinishImport(ImportRun &run)
{
    if (!MemberPageShown)
        return;
    const Result<std::shared_ptr<ImportBatch>> &result = *run.result;
    if (!result) {
        ShowErrorBox(result.Message());
        return;
    }
    const std::shared_ptr<ImportBatch> &batch = *result;
    // Cancelled as the conversion ended: nothing is moved in all the same.
    if (batch->Cancelled || run.cancel.load()) {
        ShowNotice(MemberPage->NoticeLabel, QString::fromUtf16(ImportCancelledNotice));
        return;
    }
    const QString summary = ImportSummary(*batch);
    if (batch->Articles.isEmpty()) {
        ShowNotice(MemberPage->NoticeLabel, summary);
        return;
    }
    Result<ArticleOperation> operation = ArticleOperation::Import(batch);
    if (!operation) {
        ShowErrorBox(operation.Message());
        return;
    }
    if (const Result<ArticleStored> stored = operation->Commit(); !stored) {
        ShowErrorBox(stored.Message());
        return;
    }
    MemberPlace place;
    place.LastArticle = true;
    place.Notice = summary;
    CloseMemberPage();
    OpenMemberPageAt(place);
}

} // namespace

// Called while the page is being opened, after the article list is loaded and before the panels
// are made. What it creates hangs on the title label, directly or by its destroyed signal, and so
// needs no cleaning up elsewhere.
void InstallMemberImport()
{
    QLabel *owner = MemberPage->TitleLabel;
    const auto addShortcut = [owner](const QKeySequence &keys, void (*action)()) {
        auto *shortcut = new QShortcut(keys, owner);
        // The keys work wherever the focus is in the window; the label that owns the shortcut does
        // not take it.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, owner, [action] { RunGuarded(action); });
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), MemberImportFilesShortcut);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), MemberImportFolderShortcut);
    new PageEvents(Form1, owner);
    if (const qsizetype unlisted = OfferedUnlistedFiles().size(); unlisted > 0)
        CreateUnlistedLine(unlisted);
}

void MemberImportFilesShortcut()
{
    OpenChooser(QFileDialog::ExistingFiles);
}

void MemberImportFolderShortcut()
{
    OpenChooser(QFileDialog::Directory);
}

void MemberPageContextMenu(QPoint at)
{
    if (!MemberPageShown)
        return;
    auto *menu = new QMenu(Form1);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, menu, &QMenu::close);
    QAction *files = menu->addAction(u"导入文件(&I)…"_s);
    files->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    QAction *folder = menu->addAction(u"导入文件夹(&F)…"_s);
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    menu->addSeparator();
    QAction *deleted = menu->addAction(u"已删除的文章(&R)…"_s);
    deleted->setShortcut(QKeySequence(DeletedArticlesKey));
    QObject::connect(files, &QAction::triggered, menu,
                     [] { RunGuarded(MemberImportFilesShortcut); });
    QObject::connect(folder, &QAction::triggered, menu,
                     [] { RunGuarded(MemberImportFolderShortcut); });
    QObject::connect(deleted, &QAction::triggered, menu, [] { RunGuarded(MemberDeletedShortcut); });
    // Returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->popup(at);
}

// Three parties share one ImportRun: the conversion writes its progress there, a timer copies that
// into the box, and the cancel button raises a flag. The last one to let go frees it, so the
// conversion can outlive the box.
void ImportIntoCollection(const QStringList &paths)
{
    if (!MemberPageShown || paths.isEmpty() || MemberPage->ImportProgress)
        return;
    // The titles in their file name form, copied for the conversion so that its thread does not
    // touch ArticleList.
    QSet<QString> taken;
    for (const ArticleRecord &record : std::as_const(ArticleList))
        taken.insert(ArticleFileTitle(record.Title));
    auto run = std::make_shared<ImportRun>();

    auto *progress = new QProgressDialog(Form1);
    progress->setWindowTitle(u"导入"_s);
    progress->setLabelText(u"正在准备导入…"_s);
    progress->setCancelButtonText(u"取消"_s);
    progress->setWindowModality(Qt::WindowModal);
    // By default the box would close itself when the value reaches the total; it has to stay until
    // the answer is in.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(ProgressDelay);
    // An empty range shows a busy bar while the total is unknown.
    progress->setRange(0, 0);
    progress->setValue(0);
    QObject::connect(MemberPage->TitleLabel, &QObject::destroyed, progress, &QObject::deleteLater);
    QObject::connect(progress, &QProgressDialog::canceled, progress, [run] { run->cancel = true; });
    auto *timer = new QTimer(progress);
    QObject::connect(timer, &QTimer::timeout, progress, [progress, run] {
        // A cancelled box gets no more values, which could bring it up again.
        if (run->cancel.load() || run->total.load() == 0)
            return;
        QString file;
        {
            // Held just for the copy, so the conversion does not wait while the box repaints.
            const std::lock_guard lock(run->fileLock);
            file = run->file;
        }
        progress->setRange(0, run->total.load());
        progress->setValue(run->done.load());
        // With 3 done of 12 this reads "正在导入（3/12）：" and the file. The file's name goes in last,
        // so a "%2" inside it is not taken for a placeholder.
        progress->setLabelText(QString::fromUtf16(ImportProgressText)
                                       .arg(run->done.load())
                                       .arg(run->total.load())
                                       .arg(file));
    });
    timer->start(ProgressInterval);
    // Set before the conversion starts: from here on a second import or chooser is turned away.
    MemberPage->ImportProgress = progress;

    RunOffThread(
            progress,
            [run, paths, taken] {
                // Called on the conversion's thread, so it touches only the shared run and no
                // widget.
                const ImportStep step = [&run](int done, int total, const QString &file) {
                    run->done = done;
                    run->total = total;
                    const std::lock_guard lock(run->fileLock);
                    run->file = file;
                };
                run->result.emplace(ConvertForImport(paths, taken, step, run->cancel));
                // The value merely says that the conversion ended; what it gave, failure included,
                // lies in the run.
                return true;
            },
            [run, progress](const OffThreadAnswer &answer) {
                // Out of sight before FinishImport may show an error box or open the page again.
                progress->hide();
                progress->deleteLater();
                if (answer.error)
                    std::rethrow_exception(answer.error);
                FinishImport(*run);
            });
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/form1.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/processes.h"
#include "platform/result.h"
#include "shell/runafter.h"
#include "storage/activitylog.h"
#include "storage/articleindex.h"
#include "storage/folderlock.h"

using namespace Qt::StringLiterals;

// Holds the application's main window: it starts the program on the first show and scrolls its own
// child controls. All scrolling goes through the scroll bar's value: wheel steps, drags and range
// changes alter it, and ScrollContentTo then moves the children and records the offset. Children
// therefore sit at scrolled positions, and the offset is added back when their extent is measured.
// A resize refits the anchored controls first, then the scroll range. FormShow must hold the
// working folder's lock before it loads or writes anything there.
QPointer<TForm1> Form1;

namespace {
constexpr int LineStep = 8;
constexpr int WheelNotch = 120;
constexpr QSize DesignSize(1200, 800);
// How long the start's work waits for the first frame of a window that the system does not draw
// (one shown minimized, or on a display that is gone).
constexpr int FirstFrameWaitMs = 500;
} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(u"Form1"_s);
    // The application's one window is the one that the pages and the shell's controls are built on.
    Form1 = this;
    SetMainForm(this);
    m_vertScrollBar = new QScrollBar(Qt::Vertical, this);
    m_vertScrollBar->setSingleStep(LineStep);
    m_vertScrollBar->setTracking(true);
    m_vertScrollBar->setRange(0, 0);
    m_vertScrollBar->hide();
    connect(m_vertScrollBar, &QScrollBar::valueChanged, this, &TForm1::ScrollContentTo);
    FitToScreen();
}

TForm1::~TForm1()
{
    ActivityLog.reset();
    if (m_teardownHook)
        m_teardownHook();
    // A refused start never took the lock, so there is none to give back.
    if (m_folderLocked)
        ReleaseWorkingFolder();
}

int TForm1::ClientWidth() const
{
    return width() - (m_vertScrollBar->isHidden() ? 0 : m_vertScrollBar->width());
}

int TForm1::ClientHeight() const
{
    return height();
}

int TForm1::VertScrollPosition() const
{
    return m_contentOffset;
}

void TForm1::AnchorAllSides(QWidget *control)
{
    // The margins are taken from the client size of this moment, so place the control first. At a
    // client width of 1200, a control at x 10 and 1180 wide keeps a right margin of 10; at 1000 it
    // becomes 980 wide.
    m_anchored.push_back({ control, ClientWidth() - (control->x() + control->width()),
                           ClientHeight() - (control->y() + control->height()) });
}

bool TForm1::IsContent(const QWidget *child) const
{
    // Dialogs are children too, but their positions are on the screen, so they must not stretch
    // the range.
    return child != m_vertScrollBar && !child->isWindow() && !child->isHidden();
}

void TForm1::FitToScreen()
{
    const QScreen *s = screen();
    if (!s) {
        resize(DesignSize);
        return;
    }
    // The frame counts: a window whose title bar or scroll bar lies off the screen cannot be
    // closed or scrolled there. Its margins are known once the window system has framed it.
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QSize room = area.size().shrunkBy(margins);
    resize(std::max(1, std::min(DesignSize.width(), room.width())),
           std::max(1, std::min(DesignSize.height(), room.height())));
    const QSize outer = size().grownBy(margins);
    move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
         area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

void TForm1::FitIfBeyondScreen()
{
    const QScreen *s = screen();
    if (s && !s->availableGeometry().contains(frameGeometry()))
        FitToScreen();
}

void TForm1::UpdateScrollRange()
{
    // Cleared first, so an update already queued finds nothing to do, while children added from
    // here on queue a new one.
    m_scrollRangePending = false;
    int extent = m_contentExtent;
    for (const QObject *object : children()) {
        const auto *child = qobject_cast<const QWidget *>(object);
        // With an offset of 200, a child at y 700 and 300 high ends at 1200; a client height of
        // 800 then gives a maximum of 400.
        if (child && IsContent(child))
            extent = std::max(extent, child->y() + child->height() + m_contentOffset);
    }
    const int maximum = std::max(0, extent - ClientHeight());
    // isHidden tells the bar's own state even while the window is not yet shown, when isVisible
    // would be false.
    const bool wasShown = !m_vertScrollBar->isHidden();
    m_vertScrollBar->setPageStep(std::max(1, ClientHeight()));
    // A shrinking range pulls the value down with it, which scrolls the content back through
    // ScrollContentTo.
    m_vertScrollBar->setRange(0, maximum);
    if ((maximum > 0) != wasShown) {
        m_vertScrollBar->setVisible(maximum > 0);
        // The bar needs its width before ClientSizeChanged, which subtracts it from the client
        // width.
        PlaceScrollBar();
        ClientSizeChanged();
    }
}

void TForm1::ResetScrollIfEmpty()
{
    for (const QObject *object : children()) {
        const auto *child = qobject_cast<const QWidget *>(object);
        if (child && IsContent(child))
            return;
    }
    m_vertScrollBar->setValue(0);
}

void TForm1::SetArticleCaption(const QString &title)
{
    // Qt reads "[*]" in a caption as the place of a modified mark; doubled it stands for itself.
    QString caption = title;
    caption.replace(u"[*]"_s, u"[*][*]"_s);
    setWindowTitle(title.isEmpty() ? u"zivode"_s : caption + u" — zivode"_s);
}

void TForm1::SetContentExtent(int extent)
{
    if (extent == m_contentExtent)
        return;
    // A lower bound for the range: children ending further down still extend it.
    m_contentExtent = extent;
    UpdateScrollRange();
}

void TForm1::ScrollContentTo(int position)
{
    const int dy = m_contentOffset - position;
    m_contentOffset = position;
    if (dy == 0)
        return;
    scroll(0, dy);
    // QWidget::scroll moves every child, the bar included, so it is put back at the edge.
    PlaceScrollBar();
    emit ContentScrolled();
}

void TForm1::PlaceScrollBar()
{
    const int barWidth = m_vertScrollBar->sizeHint().width();
    m_vertScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
}

void TForm1::ClientSizeChanged()
{
    // Controls destroyed since they were anchored are dropped before the loop uses their pointers.
    std::erase_if(m_anchored, [](const Anchored &a) { return a.control.isNull(); });
    for (const Anchored &a : m_anchored) {
        QWidget *control = a.control;
        control->resize(std::max(0, ClientWidth() - a.rightMargin - control->x()),
                        std::max(0, ClientHeight() - a.bottomMargin - control->y()));
    }
    RunGuarded([this] { FormResize(); });
}

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && m_firstFrameWait) {
        // Queued: the frame is handed to the window system once its painting is done.
        QMetaObject::invokeMethod(m_firstFrameWait, &QEventLoop::quit, Qt::QueuedConnection);
    }
    if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        && !m_scrollRangePending) {
        // Many controls come and go in one handler; the range is fitted once after it.
        m_scrollRangePending = true;
        QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_scrollRangePending)
                        UpdateScrollRange();
                },
                Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Where the platform frames the window as it is made, its frame is known now and fitted in
    // too. A screen that shrinks or changes, or another screen, does not leave the window beyond
    // its edges either.
    FitToScreen();
    if (QWindow *handle = windowHandle()) {
        const auto watchScreen = [this](QScreen *s) {
            if (!s)
                return;
            connect(s, &QScreen::availableGeometryChanged, this, &TForm1::FitIfBeyondScreen,
                    Qt::UniqueConnection);
        };
        watchScreen(handle->screen());
        connect(handle, &QWindow::screenChanged, this, [this, watchScreen](QScreen *s) {
            watchScreen(s);
            FitIfBeyondScreen();
        });
    }
    // The folder is taken before the window is mapped: a copy that is refused says so before its
    // window is ever drawn. One that takes it is named before it is mapped: the design caption is
    // never seen on a start that goes well.
    bool taken = false;
    RunGuarded([this, &taken] { taken = TakeWorkingFolder(); });
    if (taken)
        setWindowTitle(u"zivode"_s);
}

void TForm1::setVisible(bool visible)
{
    const bool first = visible && !m_shown;
    QWidget::setVisible(visible);
    if (!first || !m_shown || m_refused)
        return;
    WaitForFirstFrame();
    RunGuarded([this] { FormShow(); });
}

void TForm1::WaitForFirstFrame()
{
    // The window is drawn before the start reads and writes the working folder: a person sees it
    // at once. Nothing the user does is taken before the start's work has run.
    QEventLoop wait;
    m_firstFrameWait = &wait;
    QTimer::singleShot(FirstFrameWaitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A window manager frames the window only after it is shown: its title bar may then reach
    // beyond the screen's edge.
    if (m_shown && !m_framed && frameGeometry() != geometry()) {
        m_framed = true;
        FitIfBeyondScreen();
    }
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceScrollBar();
    ClientSizeChanged();
    UpdateScrollRange();
}

void TForm1::wheelEvent(QWheelEvent *event)
{
    // Fine-grained wheels send parts of a notch, which add up: two turns of 60 make one step, and
    // 300 makes two with 60 left over.
    m_wheelRemainder += event->angleDelta().y();
    for (; m_wheelRemainder >= WheelNotch; m_wheelRemainder -= WheelNotch)
        RunGuarded([this] { FormMouseWheelUp(); });
    for (; m_wheelRemainder <= -WheelNotch; m_wheelRemainder += WheelNotch)
        RunGuarded([this] { FormMouseWheelDown(); });
    event->accept();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    RunGuarded([this] { FormClose(); });
    event->accept();
}

bool TForm1::TakeWorkingFolder()
{
    if (m_folderLocked)
        return true;
    if (m_refused)
        return false;
    // Before anything is read or written: a second copy in the same folder would rewrite the
    // index and the accounts from what it read at its own start.
    if (const Outcome locked = LockWorkingFolder(); !locked) {
        m_refused = true;
        ShowMessageBox(QMessageBox::Warning, u"zivode"_s, locked.Message(), this);
        QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        return false;
    }
    m_folderLocked = true;
    return true;
}

void TForm1::FormShow()
{
    // The window is named as it is mapped; a start that ends before the caption's step keeps the
    // design caption.
    bool named = false;
    const auto keepDesignCaption = qScopeGuard([this, &named] {
        if (!named)
            setWindowTitle(u"Form1"_s);
    });
    if (!TakeWorkingFolder())
        return;
    SetWorkingNames();
    // What cannot be written does not end the start: what is stored can still be read, so the
    // sign-in page comes all the same, and one box at the end names everything that could not be
    // written. A disk that took neither the log nor the index is asked for nothing more.
    QStringList unwritten;
    const auto write = [&unwritten](const std::function<Outcome()> &step) {
        const Outcome done = step();
        if (done)
            return true;
        if (done.Error().Kind() != FailureKind::Write)
            Raise(done.Error());
        unwritten.append(done.Message());
        return false;
    };
    bool writable = write(LoadActivityLog);
    if (m_firstPage)
        RunAfter(1000, m_firstPage);
    try {
        // The index raises its failures as exceptions.
        writable = write([]() -> Outcome {
                       try {
                           LoadArticleIndex();
                       } catch (const WriteError &e) {
                           return Failure(e.Message(), FailureKind::Write);
                       }
                       return {};
                   })
                && writable;
    } catch (const AppError &e) {
        if (unwritten.isEmpty())
            throw;
        unwritten.append(e.Message());
        throw AppError(unwritten.join(u'\n'));
    }
    setFont(QFont(u"宋体"_s, 12));
    setWindowTitle(u"zivode"_s);
    named = true;
    // Each folder with its two lines, in the order of the log.
    const QString folders[][3] = {
        { ArticlesFolder, u"文章目录存在。"_s, u"文章目录不存在，已经创建。"_s },
        { PicturesFolder, u"图片目录存在。"_s, u"图片目录不存在，已经创建。"_s },
        { FilesFolder, u"文件目录存在。"_s, u"文件目录不存在，已经创建。"_s },
    };
    for (const auto &folder : folders)
        writable = writable
                && write([&folder] { return EnsureFolder(folder[0], folder[1], folder[2]); });
    if (writable)
        write(SaveActivityLog);
    if (!unwritten.isEmpty())
        throw WriteError(unwritten.join(u'\n'));
}

void TForm1::FormResize()
{
    if (m_resizeHook)
        m_resizeHook();
}

void TForm1::FormMouseWheelDown()
{
    // The slider action keeps the value within the range, so nothing moves while the content fits.
    m_vertScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TForm1::FormMouseWheelUp()
{
    m_vertScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void TForm1::FormClose()
{
    // Reached after a refused start as well, since FormShow then closes the window itself.
    StopReaderPrograms();
}

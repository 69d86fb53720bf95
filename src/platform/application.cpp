// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTranslator>

#include "platform/errors.h"
#include "platform/sessionbus.h"

using namespace Qt::StringLiterals;

namespace {

// The receivers whose events are being delivered, innermost last. Each thread has its own: events
// of threads with event loops of their own (the search's index, the engine's) pass notify() too.
thread_local std::vector<const QObject *> DispatchStack;
QPointer<QWidget> TheMainForm;

// Room for a title bar's buttons (close, maximize, minimize) on either side of a centred title.
constexpr int TitleButtonsRoom = 3 * 32;

// Qt's Chinese catalogues: its standard buttons and dialogs, and the web engine's context menus,
// which the engine's library translates through this application once it is loaded.
void InstallChineseTranslations(QCoreApplication *app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : { u"qtbase_zh_CN"_s, u"qtwebengine_zh_CN"_s }) {
        auto *translator = new QTranslator(app);
        if (translator->load(catalogue, folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

// The widest the title can be drawn: in the application's font or in the title bars' own, bold.
int TitleWidth(const QString &title)
{
    int width = 0;
    for (QFont font : { QApplication::font(), QApplication::font("QMdiSubWindowTitleBar") }) {
        font.setBold(true);
        width = std::max(width, QFontMetrics(font).horizontalAdvance(title));
    }
    return width;
}

// The box sizes itself to its layout: a row as wide as the title with the buttons' room on both
// sides keeps a title bar that centres the title from clipping it.
void MakeRoomForTitle(QMessageBox &box, const QString &title)
{
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(TitleWidth(title) + 2 * TitleButtonsRoom, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// The icon is for the window manager and the task bar, not the window's first frame: its lookup in
// the icon theme, and the pictures of every size that the window system is handed (the largest
// 256×256), wait until the first window has drawn, and then come to every window at once.
class IconAfterFirstFrame : public QObject
{
public:
    explicit IconAfterFirstFrame(QCoreApplication *app) : QObject(app)
    {
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            qApp->removeEventFilter(this);
            // Queued: the frame is handed to the window system when its painting is done.
            QMetaObject::invokeMethod(
                    this,
                    [this] {
                        QApplication::setWindowIcon(ZivodeIcon());
                        deleteLater();
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }
};

struct DispatchScope
{
    explicit DispatchScope(const QObject *receiver) { DispatchStack.push_back(receiver); }
    ~DispatchScope() { DispatchStack.pop_back(); }
};

QString MessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

QIcon ZivodeIcon()
{
    QIcon builtIn;
    for (const int size : { 16, 32, 48, 64, 128, 256 })
        builtIn.addFile(u":/zivode/icons/%1x%1/org.zivode.Zivode.png"_s.arg(size),
                        QSize(size, size));
    return QIcon::fromTheme(u"org.zivode.Zivode"_s, builtIn);
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv), m_sessionBus(ConnectSessionBusAhead())
{
    InstallChineseTranslations(this);
    new IconAfterFirstFrame(this);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        DispatchScope scope(receiver);
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowErrorBox(MessageOf(std::current_exception()));
        return false;
    }
}

void SetMainForm(QWidget *window)
{
    if (!TheMainForm)
        TheMainForm = window;
}

void ShowMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                    QWidget *parent)
{
    if (!parent)
        parent = TheMainForm ? TheMainForm.data() : QApplication::activeWindow();
    // A box on its window's top-level window is placed centred on that window when it is shown.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent ? parent->window() : nullptr);
    MakeRoomForTitle(box, title);
    box.exec();
}

bool AskInBox(const QString &title, const QString &text, const QString &confirm,
              const QString &cancel)
{
    QWidget *parent = TheMainForm ? TheMainForm.data() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                    parent ? parent->window() : nullptr);
    QPushButton *yes = box.addButton(confirm, QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(cancel, QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    MakeRoomForTitle(box, title);
    box.exec();
    return box.clickedButton() == yes;
}

void ShowErrorBox(const QString &message)
{
    ShowMessageBox(QMessageBox::Critical, u"zivode"_s, message);
}

void RunGuarded(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        ShowErrorBox(MessageOf(std::current_exception()));
    }
}

bool IsHandlingEvent(const QObject *object)
{
    // Receivers on the stack may be gone by now, so they are only compared, never followed.
    const auto onStack = [](const QObject *o) {
        return std::find(DispatchStack.begin(), DispatchStack.end(), o) != DispatchStack.end();
    };
    if (DispatchStack.empty())
        return false;
    if (onStack(object))
        return true;
    const QList<QObject *> descendants = object->findChildren<QObject *>();
    return std::any_of(descendants.begin(), descendants.end(), onStack);
}

#include "platform/application.h"

#include <algorithm>
#include <vector>

#include <QMessageBox>
#include <QPointer>

#include "platform/errors.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<const QObject *> DispatchStack;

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

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { }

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

void ShowErrorBox(const QString &message)
{
    QWidget *parent = QApplication::activeWindow();
    QMessageBox::critical(parent, u"zivode"_s, message);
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

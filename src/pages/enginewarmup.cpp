#include "pages/enginewarmup.h"

#include <QApplication>
#include <QTimer>

#include "pages/memberpage.h"
#include "shell/form1.h"
#include "webview/engineprobe.h"
#include "webview/webviewpane.h"

namespace {

class WarmUpAtFirstUse : public QObject
{
public:
    explicit WarmUpAtFirstUse(TForm1 &window) : QObject(&window), m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Text typed through an input method may reach the window as a commit, without a key.
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress
            || type == QEvent::InputMethod) {
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && widget->window() == &m_window)
                Start();
        } else if (type == QEvent::Show && MemberPage) {
            // The member page's controls appear (however the page was reached).
            Start();
        }
        return false;
    }

private:
    void Start()
    {
        qApp->removeEventFilter(this);
        if (m_started)
            return;
        m_started = true;
        EngineProbe &probe = EngineProbe::Instance();
        const auto warmUp = [this] {
            QTimer::singleShot(0, &m_window, [this] { WarmUpWebEngine(&m_window); });
        };
        if (WebEngineProven()) {
            warmUp();
            return;
        }
        connect(
                &probe, &EngineProbe::Answered, this,
                [warmUp] {
                    if (WebEngineProven())
                        warmUp();
                },
                Qt::SingleShotConnection);
        ProveWebEngine();
    }

    TForm1 &m_window;
    bool m_started = false;
};

} // namespace

void WarmUpWebEngineAtFirstUse(TForm1 &window)
{
    new WarmUpAtFirstUse(window);
}

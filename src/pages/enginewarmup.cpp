// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/enginewarmup.h"

#include <QApplication>

#include "pages/memberpage.h"
#include "shell/form1.h"
#include "webview/engine.h"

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
        if (std::exchange(m_started, true))
            return;
        WebEngine::Instance().WarmUp(&m_window);
    }

    TForm1 &m_window;
    bool m_started = false;
};

} // namespace

void WarmUpWebEngineAtFirstUse(TForm1 &window)
{
    new WarmUpAtFirstUse(window);
}

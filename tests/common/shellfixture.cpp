// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/shellfixture.h"

#include <QApplication>

#include "shell/form1.h"

using namespace Qt::StringLiterals;

BoxWatcher::BoxWatcher()
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible())
                continue;
            boxes.append(
                    { box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()) });
            box->done(QMessageBox::Ok);
        }
    });
    m_timer.start();
}

QStringList BoxWatcher::Texts() const
{
    QStringList texts;
    for (const Box &box : boxes)
        texts.append(box.text);
    return texts;
}

BareWindow::BareWindow() : m_window(std::make_unique<TForm1>()) { }

BareWindow::~BareWindow()
{
    m_window.reset();
}

TForm1 *BareWindow::operator->() const
{
    return m_window.get();
}

TForm1 *BareWindow::Get() const
{
    return m_window.get();
}

int BareWindow::PendingActions() const
{
    return int(m_window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fixture.h"

#include "common/waits.h"
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/pageslots.h"
#include "pages/publishpage.h"
#include "pages/registerpage.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

// Drives the application's window and pages as a user would and reads back what came of it. A
// MainWindow holds the window with its pages attached; from there the helpers go through the
// sign-in page to the member page and on to the publish page, whose engine view then takes scripts
// and text. The pages are reached through globals such as LoginPage and PublishPage, so order
// matters: ToPublishPage needs an open member page, and TypeAtEndOfBody an editor that is ready.
MainWindow::MainWindow(bool show) : m_window(std::make_unique<TForm1>())
{
    // Wired as the application's entry point wires it.
    AttachPages(*m_window);
    if (show) {
        m_window->show();
        // The result is not checked: a window that is never exposed does not fail here.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(m_window.get());
    }
}

MainWindow::~MainWindow()
{
    m_window.reset();
}

TForm1 *MainWindow::operator->() const
{
    return m_window.get();
}

TForm1 *MainWindow::Get() const
{
    return m_window.get();
}

bool MainWindow::WaitForLoginPage()
{
    return QTest::qWaitFor([] { return LoginPage && LoginPage->TitleLabel; }, WindowBudget);
}

int MainWindow::PendingActions() const
{
    return int(m_window->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size());
}

void TurnWheel(QWidget *control, int delta)
{
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel event built here counts as sent by the program until this mark is set.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify() itself, as sendEvent() would make the event a synthetic one that never propagates.
    qApp->notify(control, &wheel);
}

void ClickWindowAt(QWidget *window, QPoint at, int time)
{
    // The widget needs a native window of its own, as a shown top-level one has; an ordinary
    // child's handle is null.
    QWindow *handle = window->windowHandle();
    const QPointF global = window->mapToGlobal(QPointF(at));
    qt_handleMouseEvent(handle, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, time);
    // The button state is the one after the event: left is down at the press, nothing at the
    // release.
    qt_handleMouseEvent(handle, QPointF(at), global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, time);
    QCoreApplication::processEvents();
}

void QuickClicksAt(QWidget *window, QPoint at)
{
    // Well apart from any click before or after, which would make a double-click of their own.
    QTest::lastMouseTimestamp += 1000;
    ClickWindowAt(window, at, QTest::lastMouseTimestamp);
    ClickWindowAt(window, at, QTest::lastMouseTimestamp + 80);
    // From 5000, the clicks are stamped 6000 and 6080 and the counter ends at 7000, so a click
    // stamped from it comes 920 ms after the second.
    QTest::lastMouseTimestamp += 1000;
}

QWebEngineView *EngineViewOf(const WebViewPane *pane)
{
    return pane ? qobject_cast<QWebEngineView *>(pane->View()) : nullptr;
}

QVariant EvaluateScript(QWidget *widget, const QString &script)
{
    auto *view = qobject_cast<QWebEngineView *>(widget);
    if (!view)
        return QVariant();
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                [&](const QVariant &value) {
                                    result = value;
                                    done = true;
                                });
    // The callback runs only while events are processed, so the wait has to spin the event loop.
    // An invalid value also comes from a script that yields undefined, so it does not prove a
    // timeout.
    if (!QTest::qWaitFor([&] { return done; }, EngineBudget))
        return QVariant();
    return result;
}

void TypeText(QWidget *control, const QString &text)
{
    control->setFocus();
    // For "a文b" the a and b go in as key clicks and 文 between them as a commit, in the order of
    // the text.
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(control, QString(c));
            continue;
        }
        // Text never reaches a read-only entry.
        if (const auto *edit = qobject_cast<QLineEdit *>(control); edit && edit->isReadOnly())
            continue;
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(control, &commit);
    }
}

QString RunScript(QWidget *view, const QString &script)
{
    // An invalid result turns into an empty string here, so a script that gave nothing looks like
    // one that gave "".
    return EvaluateScript(view, script).toString();
}

QList<QPointer<QWidget>> ControlsOf(const TLoginPage &page)
{
    return { page.TitleLabel.data(), page.AccountEdit.data(),  page.PasswordEdit.data(),
             page.OkButton.data(),   page.CancelButton.data(), page.RegisterButton.data() };
}

QList<QPointer<QWidget>> ControlsOf(const TRegisterPage &page)
{
    return { page.TitleLabel.data(), page.AccountEdit.data(),  page.PasswordEdit.data(),
             page.OkButton.data(),   page.CancelButton.data(), page.ReturnButton.data() };
}

void ChooseInPanelMenu(QWidget *panel, const QString &item)
{
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Menu);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    for (QAction *action : menu->actions()) {
        // The whole text must match, including any "&" that marks a mnemonic.
        if (action->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(u"no item "_s + item));
}

bool MemberPageOpen()
{
    return MemberPage && MemberPage->TitleLabel && MemberPage->TitleLabel->isVisible()
            && MemberPage->TitleLabel->text() == u"会员页面"_s;
}

MemberPageOn::MemberPageOn(const std::function<void()> &fill)
{
    // The files must be there before the window is made. The working directory already is, since
    // m_dir is declared ahead of m_window.
    fill();
    m_window.emplace();
}

MemberPageOn::MemberPageOn(const QByteArray &index)
    : MemberPageOn([this, &index] { WriteBytes(m_dir.FilePath(u"内容.txt"_s), index); })
{
}

bool MemberPageOn::Open()
{
    if (!m_window->WaitForLoginPage())
        return false;
    CloseLoginPage();
    RunGuarded(OpenMemberPage);
    // True says only that the sign-in page came; whether the member page opened is for
    // MemberPageOpen() to tell.
    return true;
}

void ToMemberPage(MainWindow &window)
{
    // A failed check marks the test as failed but returns from this helper only; the calling test
    // runs on unless it looks.
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    OpenMemberPage();
    QVERIFY(MemberPageShown);
}

void ToPublishPage()
{
    QVERIFY(MemberPage && MemberPage->PublishButton);
    QTest::mouseClick(MemberPage->PublishButton, Qt::LeftButton);
    QVERIFY(PublishPage);
    QTRY_VERIFY_WITH_TIMEOUT(PublishPage->WebView->View(), EngineBudget);
    // A view can exist before its document has loaded, so the editor counts as ready only once the
    // body reports itself editable.
    QTRY_COMPARE_WITH_TIMEOUT(
            EvaluateScript(PublishPage->WebView->View(), u"document.body.isContentEditable"_s),
            QVariant(true), EngineBudget);
}

QWebEngineView *EditorView()
{
    return PublishPage && PublishPage->WebView ? EngineViewOf(PublishPage->WebView) : nullptr;
}

void TypeAtEndOfBody(const QString &text)
{
    // Without an editor view each script gives an invalid value, and the comparison at the end
    // fails.
    QWebEngineView *view = EditorView();
    // Puts the caret after the last child of the body: with three child nodes the offset is 3.
    EvaluateScript(view,
                   u"document.body.focus();"
                   "getSelection().collapse(document.body, document.body.childNodes.length);"_s);
    // The text is pasted between single quotes, so it must be valid inside such a script literal.
    // The engine hands it back as a double-quoted one: 你好 becomes "你好", quotes included, ready for
    // the next script.
    const QString quoted = EvaluateScript(view, u"JSON.stringify('%1')"_s.arg(text)).toString();
    QCOMPARE(EvaluateScript(view, u"document.execCommand('insertText', false, %1)"_s.arg(quoted)),
             QVariant(true));
}

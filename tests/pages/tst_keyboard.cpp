// SPDX-License-Identifier: GPL-3.0-or-later
// The window from the keyboard and through a screen reader's eyes: where the focus lands at each
// page change and after each key, Enter on buttons and panels, the article list's keys over a long
// list, and the accessible names and roles of every page's controls.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWebEngineView>

#include "common/fixture.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "pages/registerpage.h"
#include "platform/panel.h"
#include "shell/form1.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int EngineTimeout = 15000;

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Keys as the window system delivers them: to the window, which hands them to its focus.
void Press(TForm1 *window, const QList<Key> &keys)
{
    for (const Key &k : keys)
        QTest::keyClick(window->windowHandle(), k.key, k.modifiers);
}

void Type(TForm1 *window, const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

const WebViewPane *OpenPane()
{
    if (ArticlePage && ArticlePage->WebView)
        return ArticlePage->WebView;
    if (PublishPage && PublishPage->WebView)
        return PublishPage->WebView;
    return nullptr;
}

// What the window's keyboard focus is on, as a user would name it: a panel by its caption, a
// button by its text, an entry or a web view by its accessible name.
QString Focus(const TForm1 *window)
{
    QWidget *focus = window->focusWidget();
    if (!focus)
        return u"(none)"_s;
    if (const auto *panel = qobject_cast<TPanel *>(focus))
        return panel->Caption();
    if (const auto *button = qobject_cast<QPushButton *>(focus))
        return u"button "_s + button->text();
    if (const WebViewPane *pane = OpenPane(); pane && (pane == focus || pane->isAncestorOf(focus)))
        return u"view "_s + pane->accessibleName();
    if (!focus->accessibleName().isEmpty())
        return focus->accessibleName();
    return QString::fromLatin1(focus->metaObject()->className());
}

// The panel with the keyboard focus lies whole in the client area.
bool FocusedPanelInView(const TForm1 *window)
{
    const auto *panel = qobject_cast<TPanel *>(window->focusWidget());
    return panel && panel->isVisible() && panel->y() >= 0
            && panel->y() + panel->height() <= window->ClientHeight();
}

QByteArray IndexOf(const QStringList &titles)
{
    QStringList lines;
    for (const QString &title : titles)
        lines += IndexGroup(QString::number(lines.size() / 4), title,
                            u"/x/文章/"_s + title + u".html"_s);
    return TextFileBytes(lines);
}

// The index and a file for each article, in the working directory.
void WriteArticles(const QStringList &titles)
{
    QDir().mkpath(u"文章"_s);
    for (const QString &title : titles)
        WriteBytes(
                u"文章/"_s + title + u".html"_s,
                u"<html><body contenteditable=\"true\"><p>%1的正文</p></body></html>"_s.arg(title)
                        .toUtf8());
    WriteBytes(u"内容.txt"_s, IndexOf(titles));
}

QString Caption(int position, const QString &title)
{
    return ArticlePanelCaption(position, title);
}

struct Step
{
    const char *name;
    QList<Key> keys;
    QString typed;
    QString lands;
};

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        CurrentArticleFile.clear();
        CurrentArticlePath.clear();
    }

    // From the sign-in page to an article and back to the list, with keys alone; each step lands
    // where the table says.
    void signInReadAndBackByKeys()
    {
        WorkDir dir;
        QVERIFY(AccountStore().AddAccount(u"bob"_s, u"pw"_s));
        WriteArticles({ u"春天"_s, u"游记"_s, u"秋天"_s });
        MainWindow window;
        BoxWatcher watcher;
        QVERIFY(window.WaitForLoginPage());
        TForm1 *form = window.Get();

        const QList<Step> steps{
            { "sign-in page opens on the account", {}, {}, u"账号"_s },
            { "account typed", {}, u"bob"_s, u"账号"_s },
            { "Tab to the password", { { Qt::Key_Tab } }, u"pw"_s, u"密码"_s },
            { "Tab to 确定", { { Qt::Key_Tab } }, {}, u"button 确定"_s },
            { "Enter signs in, the first article",
              { { Qt::Key_Return } },
              {},
              Caption(1, u"春天"_s) },
            { "Down", { { Qt::Key_Down } }, {}, Caption(2, u"游记"_s) },
            { "Down, Down stops at the last",
              { { Qt::Key_Down }, { Qt::Key_Down } },
              {},
              Caption(3, u"秋天"_s) },
            { "Home", { { Qt::Key_Home } }, {}, Caption(1, u"春天"_s) },
            { "Up at the first stays", { { Qt::Key_Up } }, {}, Caption(1, u"春天"_s) },
            { "End", { { Qt::Key_End } }, {}, Caption(3, u"秋天"_s) },
            { "Page Up", { { Qt::Key_PageUp } }, {}, Caption(1, u"春天"_s) },
            { "Page Down", { { Qt::Key_PageDown } }, {}, Caption(3, u"秋天"_s) },
            { "Up", { { Qt::Key_Up } }, {}, Caption(2, u"游记"_s) },
            { "Shift+Tab to 发表", { { Qt::Key_Tab, Qt::ShiftModifier } }, {}, u"button 发表"_s },
            { "Tab back to the same article", { { Qt::Key_Tab } }, {}, Caption(2, u"游记"_s) },
            { "Enter opens it, the view has the keys", { { Qt::Key_Return } }, {}, u"view 文章"_s },
            { "Shift+Tab to 阅读文字",
              { { Qt::Key_Tab, Qt::ShiftModifier } },
              {},
              u"button 阅读文字"_s },
            { "Shift+Tab to 返回文章",
              { { Qt::Key_Tab, Qt::ShiftModifier } },
              {},
              u"button 返回文章"_s },
            { "Enter returns to the list, on the article that was opened",
              { { Qt::Key_Enter } },
              {},
              Caption(2, u"游记"_s) },
        };
        for (const Step &step : steps) {
            Press(form, step.keys);
            Type(form, step.typed);
            QTRY_COMPARE_WITH_TIMEOUT(Focus(form), step.lands, EngineTimeout);
            if (step.lands == u"view 文章"_s) {
                // The article itself is shown in the view that has the keys.
                QVERIFY(ArticlePage);
                QTRY_VERIFY_WITH_TIMEOUT(
                        RunScript(ArticlePage->WebView->View(), u"document.body.innerText"_s)
                                        .trimmed()
                                == u"游记的正文"_s,
                        EngineTimeout);
            }
            QVERIFY2(!qobject_cast<TPanel *>(form->focusWidget()) || FocusedPanelInView(form),
                     step.name);
        }
        QVERIFY(MemberPageOpen());
        QVERIFY(!LoginPage && !ArticlePage);
        QCOMPARE(watcher.Texts(), QStringList());
    }

    // Every page puts the keys on its first entry as it opens.
    void focusAtEveryPageChange_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("lands");
        QTest::newRow("sign-in") << u"sign-in"_s << u"账号"_s;
        QTest::newRow("registration") << u"registration"_s << u"账号"_s;
        QTest::newRow("sign-in after registration") << u"back to sign-in"_s << u"账号"_s;
        QTest::newRow("member page") << u"member"_s << Caption(1, u"春天"_s);
        QTest::newRow("member page without articles") << u"empty member"_s << u"button 发表"_s;
        QTest::newRow("article page") << u"article"_s << u"view 文章"_s;
        QTest::newRow("publish page") << u"publish"_s << u"标题"_s;
    }

    void focusAtEveryPageChange()
    {
        QFETCH(QString, page);
        QFETCH(QString, lands);
        WorkDir dir;
        WriteArticles(page == u"empty member"_s ? QStringList() : QStringList{ u"春天"_s });
        MainWindow window;
        BoxWatcher watcher;
        QVERIFY(window.WaitForLoginPage());
        if (page == u"registration"_s || page == u"back to sign-in"_s) {
            LoginPage->RegisterButton->click();
            QVERIFY(RegisterPage);
        }
        if (page == u"back to sign-in"_s) {
            RegisterPage->ReturnButton->click();
            QVERIFY(LoginPage);
        }
        if (page == u"member"_s || page == u"empty member"_s || page == u"article"_s
            || page == u"publish"_s) {
            CloseLoginPage();
            RunGuarded(OpenMemberPage);
            QVERIFY(MemberPageOpen());
        }
        if (page == u"article"_s) {
            ArticlePanelDblClick(ArticlePanels.first());
            // The page opens a moment after the double-click and may have loaded by the time
            // it is seen, so its load is told by what the document shows: the text, read-only.
            QTRY_VERIFY_WITH_TIMEOUT(ArticlePage && ArticlePage->WebView->View(), EngineTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(
                    RunScript(
                            ArticlePage->WebView->View(),
                            u"document.body.innerText.trim() + ' ' + document.body.isContentEditable"_s),
                    u"春天的正文 false"_s, EngineTimeout);
            // The engine's own view takes the name that the pane has.
            QCOMPARE(ArticlePage->WebView->View()->accessibleName(), u"文章"_s);
        }
        if (page == u"publish"_s) {
            MemberPage->PublishButton->click();
            QVERIFY(PublishPage);
            QCOMPARE(Focus(window.Get()), lands);
            // Still there once the editor's engine runs and its empty page has come.
            QSignalSpy done(PublishPage->WebView.data(), &WebViewPane::LoadScriptDone);
            QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), EngineTimeout);
            QCOMPARE(PublishPage->WebView->View()->accessibleName(), u"文章内容"_s);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Focus(window.Get()), lands, EngineTimeout);
        QCOMPARE(watcher.Texts(), QStringList());
    }

    // Enter presses the button that has the keys, as Space does.
    void enterPressesFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterPressesFocusedButton()
    {
        QFETCH(int, key);
        WorkDir dir;
        MainWindow window;
        BoxWatcher watcher;
        QVERIFY(window.WaitForLoginPage());
        LoginPage->RegisterButton->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(RegisterPage);
        QCOMPARE(Focus(window.Get()), u"账号"_s);
        RegisterPage->ReturnButton->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(LoginPage && !RegisterPage);
        QCOMPARE(watcher.Texts(), QStringList());
    }

    // Over a list far longer than its panels, the keys move along the rows, the window scrolls to
    // keep the focused row in view, and the focus stays with its row while the panels are given
    // other rows.
    void longListByKeys()
    {
        QStringList titles;
        for (int i = 1; i <= 3000; ++i)
            titles.append(u"第%1篇"_s.arg(i));
        MemberPageOn page([&titles] { WriteArticles(titles); });
        QVERIFY(page.Open());
        QVERIFY(MemberPageOpen());
        TForm1 *form = page.Window();
        QVERIFY(ArticlePanels.size() < titles.size());
        QCOMPARE(Focus(form), Caption(1, titles[0]));
        const int pageRows = form->ClientHeight() / 60 - 1;

        const struct
        {
            Key key;
            int position;
        } moves[]{
            { { Qt::Key_End }, 3000 },
            { { Qt::Key_Up }, 2999 },
            { { Qt::Key_PageUp }, 2999 - pageRows },
            { { Qt::Key_Home }, 1 },
            { { Qt::Key_PageDown }, 1 + pageRows },
            { { Qt::Key_PageDown }, 1 + 2 * pageRows },
            { { Qt::Key_Down }, 2 + 2 * pageRows },
        };
        for (const auto &move : moves) {
            Press(form, { move.key });
            QCOMPARE(Focus(form), Caption(move.position, titles[move.position - 1]));
            QVERIFY(FocusedPanelInView(form));
            auto *panel = qobject_cast<TPanel *>(form->focusWidget());
            QCOMPARE(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name),
                     panel->Caption());
        }
        QCOMPARE(form->VertScrollPosition() > 0, true);

        // Scrolled by the bar a little way: the panels take other rows, the focus stays on its
        // own, and the next key brings it back into view.
        const int focused = 2 + 2 * pageRows;
        form->VertScrollBar()->setValue(form->VertScrollPosition() + 20 * 60);
        QCOMPARE(Focus(form), Caption(focused, titles[focused - 1]));
        Press(form, { { Qt::Key_Down } });
        QCOMPARE(Focus(form), Caption(focused + 1, titles[focused]));
        QVERIFY(FocusedPanelInView(form));

        // Scrolled so far that no panel is left for the focused row: the focus goes to the
        // nearest row that has one, never to a panel showing a row other than its own, and the
        // keys go on from there.
        form->VertScrollBar()->setValue(form->VertScrollPosition() + 1000 * 60);
        const auto *panel = qobject_cast<TPanel *>(form->focusWidget());
        QVERIFY(panel);
        const int panelsTop =
                MemberPage->TitleLabel->height() + MemberPage->PublishButton->height();
        const int row = (panel->y() + form->VertScrollPosition() - panelsTop) / 60;
        QCOMPARE(panel->Caption(), Caption(row + 1, titles[row]));
        QVERIFY(row > focused + 20);
        Press(form, { { Qt::Key_Down } });
        QCOMPARE(Focus(form), Caption(row + 2, titles[row + 1]));
        QVERIFY(FocusedPanelInView(form));

        Press(form, { { Qt::Key_Return } });
        QVERIFY(!MemberPageShown);
        QCOMPARE(CurrentArticleFile, titles[row + 1] + u".html"_s);
        QTRY_VERIFY(ArticlePage);
    }

    // Only the focused row is a stop of Tab: the list is one stop between "发表" and the rest.
    void tabEntersAndLeavesTheList()
    {
        MemberPageOn page([] { WriteArticles({ u"春天"_s, u"游记"_s, u"秋天"_s }); });
        QVERIFY(page.Open());
        QVERIFY(MemberPageOpen());
        TForm1 *form = page.Window();
        Press(form, { { Qt::Key_Down } });
        QCOMPARE(Focus(form), Caption(2, u"游记"_s));
        Press(form, { { Qt::Key_Tab } });
        QCOMPARE(Focus(form), u"button 发表"_s);
        Press(form, { { Qt::Key_Tab } });
        QCOMPARE(Focus(form), Caption(2, u"游记"_s));
        Press(form, { { Qt::Key_Tab, Qt::ShiftModifier } });
        QCOMPARE(Focus(form), u"button 发表"_s);
    }

    // The names and roles that a screen reader reads for each control of each page.
    void accessibleNamesAndRoles_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        const auto row = [](const QByteArray &name, const QString &page, int control,
                            QAccessible::Role role, const QString &text) {
            QTest::newRow(name.constData()) << page << control << int(role) << text;
        };
        for (const QString &page : { u"sign-in"_s, u"registration"_s }) {
            const bool in = page == u"sign-in"_s;
            const QByteArray p = page.toUtf8();
            row(p + " title", page, 0, QAccessible::StaticText, in ? u"登录页面"_s : u"注册页面"_s);
            row(p + " account", page, 1, QAccessible::EditableText, u"账号"_s);
            row(p + " password", page, 2, QAccessible::EditableText, u"密码"_s);
            row(p + " ok", page, 3, QAccessible::Button, u"确定"_s);
            row(p + " cancel", page, 4, QAccessible::Button, u"取消"_s);
            row(p + " third", page, 5, QAccessible::Button, in ? u"注册"_s : u"返回登陆"_s);
        }
        row("member title", u"member"_s, 0, QAccessible::StaticText, u"会员页面"_s);
        row("member publish", u"member"_s, 1, QAccessible::Button, u"发表"_s);
        row("member first panel", u"member"_s, 2, QAccessible::ListItem, Caption(1, u"春天"_s));
        row("member second panel", u"member"_s, 3, QAccessible::ListItem, Caption(2, u"游记"_s));
        row("article title", u"article"_s, 0, QAccessible::StaticText, u"文章页面"_s);
        row("article back", u"article"_s, 1, QAccessible::Button, u"返回文章"_s);
        row("article read aloud", u"article"_s, 2, QAccessible::Button, u"阅读文字"_s);
        row("article view", u"article"_s, 3, QAccessible::Client, u"文章"_s);
        row("publish title", u"publish"_s, 0, QAccessible::StaticText, u"发表页面"_s);
        row("publish publish", u"publish"_s, 1, QAccessible::Button, u"发表文章"_s);
        row("publish back", u"publish"_s, 2, QAccessible::Button, u"返回会员页面"_s);
        row("publish title entry", u"publish"_s, 3, QAccessible::EditableText, u"标题"_s);
        row("publish editor", u"publish"_s, 4, QAccessible::Client, u"文章内容"_s);
    }

    void accessibleNamesAndRoles()
    {
        QFETCH(QString, page);
        QFETCH(int, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        WorkDir dir;
        WriteArticles({ u"春天"_s, u"游记"_s });
        MainWindow window;
        BoxWatcher watcher;
        QVERIFY(window.WaitForLoginPage());
        QList<QWidget *> controls;
        if (page == u"sign-in"_s) {
            for (const QPointer<QWidget> &c : ControlsOf(*LoginPage))
                controls.append(c);
        } else if (page == u"registration"_s) {
            LoginPage->RegisterButton->click();
            for (const QPointer<QWidget> &c : ControlsOf(*RegisterPage))
                controls.append(c);
        } else {
            CloseLoginPage();
            RunGuarded(OpenMemberPage);
            QVERIFY(MemberPageOpen());
            if (page == u"member"_s) {
                controls = { MemberPage->TitleLabel, MemberPage->PublishButton };
                for (TPanel *panel : std::as_const(ArticlePanels))
                    controls.append(panel);
            } else if (page == u"article"_s) {
                ArticlePanelDblClick(ArticlePanels.first());
                QTRY_VERIFY(ArticlePage);
                controls = { ArticlePage->TitleLabel, ArticlePage->BackButton,
                             ArticlePage->ReadAloudButton, ArticlePage->WebView };
            } else {
                MemberPage->PublishButton->click();
                QVERIFY(PublishPage);
                controls = { PublishPage->TitleLabel, PublishPage->PublishButton,
                             PublishPage->BackButton, PublishPage->TitleEdit,
                             PublishPage->WebView };
            }
        }
        QVERIFY(control < controls.size());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(controls[control]);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(int(accessible->role()), role);
        if (role == QAccessible::ListItem) {
            // Each panel is an item of one list, in row order.
            QAccessibleInterface *list = accessible->parent();
            QVERIFY(list);
            QCOMPARE(list->role(), QAccessible::List);
            QCOMPARE(list->childCount(), 2);
            QCOMPARE(list->child(control - 2), accessible);
            QCOMPARE(list->indexOfChild(accessible), control - 2);
            // Walked down from the window, the panels are found in the list, not beside it.
            QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window.Get());
            QCOMPARE(list->parent(), top);
            QVERIFY(top->indexOfChild(list) >= 0);
            QCOMPARE(top->child(top->indexOfChild(list)), list);
            QCOMPARE(top->indexOfChild(accessible), -1);
            for (int k = 0; k < top->childCount(); ++k)
                QVERIFY(top->child(k)->role() != QAccessible::ListItem);
        }
        QCOMPARE(watcher.Texts(), QStringList());
    }

    // A screen reader opens the article of a panel with the panel's press action.
    void panelPressActionOpensArticle()
    {
        MemberPageOn page([] { WriteArticles({ u"春天"_s, u"游记"_s }); });
        QVERIFY(page.Open());
        QVERIFY(MemberPageOpen());
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(ArticlePanels[1]);
        QAccessibleActionInterface *actions = item->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!MemberPageShown);
        QCOMPARE(CurrentArticleFile, u"游记.html"_s);
        QTRY_VERIFY(ArticlePage);
    }
};

ZIVODE_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"

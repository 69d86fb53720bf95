// SPDX-License-Identifier: GPL-3.0-or-later
// The publish page's formatting commands, from the keys and from the editor's menu, as they land in
// the stored article; and undo, one typing burst at a time.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"

using namespace Qt::StringLiterals;

namespace {

QWidget *EditorInput()
{
    QWidget *view = PublishPage->WebView->View();
    return view->focusProxy() ? view->focusProxy() : view;
}

QString Body()
{
    return RunScript(EditorView(), u"document.body.innerHTML"_s);
}

QString BodyText()
{
    return RunScript(EditorView(), u"document.body.innerText"_s);
}

// Types into the editor as the keyboard does, and waits until the editor holds it.
void TypeIntoEditor(const QString &text, const QString &before = QString())
{
    EditorInput()->setFocus(Qt::MouseFocusReason);
    if (before.isEmpty())
        EvaluateScript(EditorView(), u"document.body.focus();"_s);
    QTest::keyClicks(EditorInput(), text);
    QTRY_COMPARE_WITH_TIMEOUT(BodyText(), before + text, EngineBudget);
}

void SelectAllInEditor(const QString &text)
{
    QTest::keyClick(EditorInput(), Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(EditorView(), u"getSelection().toString()"_s), text,
                              EngineBudget);
}

// What the stored article's body holds, its tags as stored.
QByteArray StoredBody(const QString &title)
{
    const QByteArray stored = ReadBytes(u"文章/"_s + title + u".html"_s);
    const qsizetype start = stored.indexOf("<body contenteditable=\"true\">");
    const qsizetype end = stored.lastIndexOf("</body>");
    if (start < 0 || end < start)
        return "not an article: " + stored;
    return stored.mid(start + 29, end - start - 29);
}

void PublishAs(const QString &title)
{
    TypeText(PublishPage->TitleEdit, title);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage; }, EngineBudget));
}

// Opens the editor's menu with the menu key and chooses the item of its "格式(&O)" part.
void ChooseFormat(const QString &item)
{
    QTest::keyClick(EditorInput(), Qt::Key_Menu);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()),
                             WindowBudget);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QMenu *format = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == u"格式(&O)"_s)
            format = action->menu();
    }
    QVERIFY(format);
    QAction *chosen = nullptr;
    for (QAction *action : format->actions()) {
        if (action->text() == item)
            chosen = action;
    }
    QVERIFY2(chosen, qPrintable(item));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(format->menuAction()).center());
    QTRY_VERIFY_WITH_TIMEOUT(format->isVisible(), WindowBudget);
    QTest::mouseClick(format, Qt::LeftButton, {}, format->actionGeometry(chosen).center());
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WindowBudget);
}

} // namespace

class TestEditorCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandStored_data();
    void commandStored();
    void menuCommandStored();
    void menuByItsLetters();
    void undoByBursts();
};

void TestEditorCommands::init()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void TestEditorCommands::commandStored_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QByteArray>("body");
    const auto row = [](const char *name, QKeyCombination keys, const QByteArray &body) {
        QTest::newRow(name) << QKeySequence(keys) << body;
    };
    row("bold", Qt::CTRL | Qt::Key_B, "<b>spring</b>");
    row("italic", Qt::CTRL | Qt::Key_I, "<i>spring</i>");
    row("underline", Qt::CTRL | Qt::Key_U, "<u>spring</u>");
    row("heading 1", Qt::CTRL | Qt::Key_1, "<h1>spring</h1>");
    row("heading 2", Qt::CTRL | Qt::Key_2, "<h2>spring</h2>");
    row("heading 3", Qt::CTRL | Qt::Key_3, "<h3>spring</h3>");
    row("bulleted list", Qt::CTRL | Qt::SHIFT | Qt::Key_8, "<ul><li>spring</li></ul>");
    row("numbered list", Qt::CTRL | Qt::SHIFT | Qt::Key_7, "<ol><li>spring</li></ol>");
    row("quote", Qt::CTRL | Qt::SHIFT | Qt::Key_Q, "<blockquote>spring</blockquote>");
    row("code block", Qt::CTRL | Qt::SHIFT | Qt::Key_C, "<pre><code>spring</code></pre>");
    row("horizontal line", Qt::CTRL | Qt::SHIFT | Qt::Key_H, "<hr>");
}

// The command on the whole text, by its keys, and the article published: the element is stored
// as a plain tag, with no style of the editor's own.
void TestEditorCommands::commandStored()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QByteArray, body);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    TypeIntoEditor(u"spring"_s);
    SelectAllInEditor(u"spring"_s);
    QTest::keySequence(EditorInput(), keys);
    QTRY_COMPARE_WITH_TIMEOUT(Body(), QString::fromLatin1(body), EngineBudget);
    PublishAs(u"春"_s);
    QCOMPARE(StoredBody(u"春"_s), body);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

// A heading, then back to a paragraph, through the editor's menu.
void TestEditorCommands::menuCommandStored()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    TypeIntoEditor(u"spring"_s);
    ChooseFormat(u"二级标题(&2)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Body(), u"<h2>spring</h2>"_s, EngineBudget);
    QTest::keyClick(EditorInput(), Qt::Key_Return);
    TypeIntoEditor(u"rain"_s, u"spring\n"_s);
    ChooseFormat(u"正文段落(&P)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Body(), u"<h2>spring</h2><p>rain</p>"_s, EngineBudget);
    PublishAs(u"春"_s);
    QCOMPARE(StoredBody(u"春"_s), "<h2>spring</h2><p>rain</p>"_ba);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

// The editor's own items are reached by their letters alone: the menu key, "O" for the format
// part, "2" for the heading.
void TestEditorCommands::menuByItsLetters()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    TypeIntoEditor(u"spring"_s);
    QTest::keyClick(EditorInput(), Qt::Key_Menu);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()),
                             WindowBudget);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->text());
    QVERIFY2(texts.contains(u"链接到文章(&K)…"_s), qPrintable(texts.join(u'|')));
    QTest::keyClick(menu, Qt::Key_O);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() != menu, WindowBudget);
    auto *format = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(format);
    texts.clear();
    for (const QAction *action : format->actions())
        texts.append(action->text());
    QCOMPARE(texts,
             (QStringList{ u"粗体(&B)"_s, u"斜体(&I)"_s, u"下划线(&U)"_s, u"一级标题(&1)"_s,
                           u"二级标题(&2)"_s, u"三级标题(&3)"_s, u"正文段落(&P)"_s,
                           u"项目列表(&L)"_s, u"编号列表(&N)"_s, u"引用(&Q)"_s, u"代码块(&C)"_s,
                           u"水平线(&H)"_s }));
    QTest::keyClick(format, Qt::Key_2);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WindowBudget);
    QTRY_COMPARE_WITH_TIMEOUT(Body(), u"<h2>spring</h2>"_s, EngineBudget);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

// Typing that paused is undone in two steps, each one burst, and redone the same way.
void TestEditorCommands::undoByBursts()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    TypeIntoEditor(u"spring"_s);
    // The pause that ends a burst, as the editor measures it.
    QTRY_VERIFY_WITH_TIMEOUT(
            EvaluateScript(EditorView(), u"window.zivodeEditor.pauseOver()"_s).toBool(),
            EngineBudget);
    TypeIntoEditor(u" rain"_s, u"spring"_s);
    QTest::keyClick(EditorInput(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(BodyText(), u"spring"_s, EngineBudget);
    QTest::keyClick(EditorInput(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(BodyText(), QString(), EngineBudget);
    QTest::keyClick(EditorInput(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(BodyText(), u"spring"_s, EngineBudget);
    PublishAs(u"春"_s);
    QCOMPARE(StoredBody(u"春"_s), "spring"_ba);
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

ZIVODE_TEST_MAIN(TestEditorCommands)
#include "tst_editorcommands.moc"

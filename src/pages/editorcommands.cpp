// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/editorcommands.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMenu>

#include "pages/linkchooser.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the engine's own editing command on the editor's selection, as plain elements (<b>, <i>,
// <u>, <h2>, <ul>…) rather than inline styles; the typing burst is not ended by it.
QString ExecCommandScript(const QString &name, const QString &value = QString())
{
    // The name and the value are put between single quotes as they are, so they must hold no quote
    // or backslash; the fixed words from EditorCommandScript meet this. The body gets the focus
    // first when nothing in the document has it, as the command works on the focused editor.
    // Switching styleWithCSS off just before the command is what makes the engine write elements.
    return u"(function () {"
           u"  if (!document.body) return;"
           u"  if (!document.activeElement || document.activeElement === document.documentElement)"
           u"    document.body.focus();"
           u"  if (window.zivodeEditor) window.zivodeEditor.commandRan();"
           u"  document.execCommand('styleWithCSS', false, false);"
           u"  document.execCommand('%1', false, '%2');"
           u"})();"_s.arg(name, value);
}

// A code block holds the lines of the selection, or of the paragraph at the caret, as they read:
// one undo step, like the engine's own commands.
const QString CodeBlockScript = uR"JS((function () {
  if (!document.body) return;
  if (window.zivodeEditor) window.zivodeEditor.commandRan();
  const s = document.getSelection();
  if (!s || !s.rangeCount) return;
  if (s.isCollapsed) {
    let block = s.anchorNode;
    while (block && block !== document.body
           && !(block.nodeType === Node.ELEMENT_NODE
                && getComputedStyle(block).display !== 'inline'))
      block = block.parentNode;
    if (!block || block === document.body) {
      s.modify('move', 'backward', 'paragraphboundary');
      s.modify('extend', 'forward', 'paragraphboundary');
    } else {
      s.selectAllChildren(block);
    }
  }
  const text = s.toString();
  const code = document.createElement('code');
  code.textContent = text === '' ? '\n' : text;
  const pre = document.createElement('pre');
  pre.append(code);
  document.execCommand('insertHTML', false, pre.outerHTML);
})();)JS"_s;

// Links the selection to the address, or puts the link's text at the caret; either way the caret
// ends after the link.
QString LinkScript(const ChosenLink &link)
{
    // A JSON array is also a JavaScript array literal, so the two values arrive quoted and
    // escaped, and apply hands them over in this order as address and text.
    const QByteArray values =
            QJsonDocument(QJsonArray{ link.Address, link.Text }).toJson(QJsonDocument::Compact);
    // Both values go in with one arg call, which does not search what it has put in. An address
    // with "%20" in it therefore stays whole.
    return uR"JS((function (address, text) {
  if (!document.body) return;
  if (window.zivodeEditor) window.zivodeEditor.commandRan();
  if (!document.activeElement || document.activeElement === document.documentElement)
    document.body.focus();
  const s = document.getSelection();
  if (!s || !s.rangeCount) return;
  if (s.isCollapsed) {
    const a = document.createElement('a');
    a.setAttribute('href', address);
    a.textContent = text;
    document.execCommand('insertHTML', false, a.outerHTML);
  } else {
    document.execCommand('createLink', false, address);
  }
  s.collapseToEnd();
}).apply(null, %1);)JS"_s.arg(QString::fromUtf8(values));
}

} // namespace

// Turns a command into script text without running it. Headings, plain paragraphs and quotes are
// all the same engine command, formatBlock, with another element name; the code block has a script
// of its own, because its content is built from the selected text.
QString EditorCommandScript(EditorCommand command)
{
    switch (command) {
    case EditorCommand::Bold:
        return ExecCommandScript(u"bold"_s);
    case EditorCommand::Italic:
        return ExecCommandScript(u"italic"_s);
    case EditorCommand::Underline:
        return ExecCommandScript(u"underline"_s);
    case EditorCommand::Heading1:
        return ExecCommandScript(u"formatBlock"_s, u"h1"_s);
    case EditorCommand::Heading2:
        return ExecCommandScript(u"formatBlock"_s, u"h2"_s);
    case EditorCommand::Heading3:
        return ExecCommandScript(u"formatBlock"_s, u"h3"_s);
    case EditorCommand::Paragraph:
        return ExecCommandScript(u"formatBlock"_s, u"p"_s);
    case EditorCommand::BulletList:
        return ExecCommandScript(u"insertUnorderedList"_s);
    case EditorCommand::NumberedList:
        return ExecCommandScript(u"insertOrderedList"_s);
    case EditorCommand::Quote:
        return ExecCommandScript(u"formatBlock"_s, u"blockquote"_s);
    case EditorCommand::CodeBlock:
        return CodeBlockScript;
    case EditorCommand::HorizontalLine:
        return ExecCommandScript(u"insertHorizontalRule"_s);
    }
    // Reached only by a value that is none of the commands listed; the script is then empty.
    return QString();
}

// The pane is the parent, so the commands and their actions are deleted along with it.
EditorCommands::EditorCommands(WebViewPane *pane) : QObject(pane), m_pane(pane)
{
    struct Item
    {
        QString text;
        QKeySequence keys;
        EditorCommand command;
    };
    // The order here is also the order in the menu, since the actions are added to it as they are
    // listed.
    const Item format[] = {
        { u"粗体(&B)"_s, QKeySequence(Qt::CTRL | Qt::Key_B), EditorCommand::Bold },
        { u"斜体(&I)"_s, QKeySequence(Qt::CTRL | Qt::Key_I), EditorCommand::Italic },
        { u"下划线(&U)"_s, QKeySequence(Qt::CTRL | Qt::Key_U), EditorCommand::Underline },
        { u"一级标题(&1)"_s, QKeySequence(Qt::CTRL | Qt::Key_1), EditorCommand::Heading1 },
        { u"二级标题(&2)"_s, QKeySequence(Qt::CTRL | Qt::Key_2), EditorCommand::Heading2 },
        { u"三级标题(&3)"_s, QKeySequence(Qt::CTRL | Qt::Key_3), EditorCommand::Heading3 },
        { u"正文段落(&P)"_s, QKeySequence(Qt::CTRL | Qt::Key_0), EditorCommand::Paragraph },
        { u"项目列表(&L)"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8),
          EditorCommand::BulletList },
        { u"编号列表(&N)"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7),
          EditorCommand::NumberedList },
        { u"引用(&Q)"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q), EditorCommand::Quote },
        { u"代码块(&C)"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
          EditorCommand::CodeBlock },
        { u"水平线(&H)"_s, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
          EditorCommand::HorizontalLine },
    };
    // The command is copied into the lambda because the array ends with the constructor, while the
    // action may be triggered at any time later.
    for (const Item &item : format)
        m_format.append(
                MakeAction(item.text, item.keys, [this, command = item.command] { Run(command); }));
    // Kept apart from the list so that it stands in the editor's menu itself, beside the submenu.
    m_link = MakeAction(u"链接到文章(&K)…"_s, QKeySequence(Qt::CTRL | Qt::Key_K),
                        [this] { ChooseLink(); });
    connect(pane, &WebViewPane::EditMenuOpening, this, &EditorCommands::AddToMenu);
}

QAction *EditorCommands::MakeAction(const QString &text, const QKeySequence &keys,
                                    std::function<void()> run)
{
    auto *action = new QAction(text, this);
    action->setShortcut(keys);
    // The shortcut works while the focus is in the widget that holds the action or in one of its
    // children. This needs the action to be added to the pane below; being a child of this object
    // alone would not bring the keys to life. The pane only lists the action and does not own it.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, std::move(run));
    if (m_pane)
        m_pane->addAction(action);
    return action;
}

void EditorCommands::Run(EditorCommand command)
{
    if (m_pane)
        m_pane->ExecuteScript(EditorCommandScript(command));
}

void EditorCommands::ChooseLink()
{
    if (!m_pane)
        return;
    // Noted before the dialog opens, as the dialog takes the focus. The pointer is guarded because
    // the widget may be deleted in the meantime.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<EditorCommands> self(this);
    // On the heap: the window that owns it may go while it is open, and the chooser with it.
    const QPointer<LinkChooser> chooser = new LinkChooser(m_pane->window());
    // This runs an event loop of its own, so any of the objects used here can be deleted before it
    // returns. Nothing after it may be used without looking at its guarded pointer first.
    const bool chosen = chooser->exec() == QDialog::Accepted;
    // The link is copied out before the chooser is deleted. If the chooser went with its window,
    // the link stays empty; exec then counts as rejected, so the empty link is not used.
    const ChosenLink link = chooser ? chooser->Chosen() : ChosenLink{};
    delete chooser.data();
    // The page, and these commands with its pane, may have gone while the chooser was open.
    if (!self || !m_pane)
        return;
    // The keys go back to where they were, the editor's text most often.
    m_pane->window()->activateWindow();
    // The focus goes back after a cancelled choice too; only the script depends on the choice.
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (chosen)
        m_pane->ExecuteScript(LinkScript(link));
}

void EditorCommands::AddToMenu(QMenu *menu)
{
    // The menu takes up the actions without owning them, so the same ones can be added again each
    // time an edit menu opens.
    menu->addSeparator();
    QMenu *format = menu->addMenu(u"格式(&O)"_s);
    format->addActions(m_format);
    if (m_link)
        menu->addAction(m_link);
}

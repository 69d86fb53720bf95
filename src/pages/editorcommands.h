// SPDX-License-Identifier: GPL-3.0-or-later
// The formatting commands of the publish page's editor, from the keys and from the editor's menu.
#pragma once

#include <functional>

#include <QKeySequence>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class WebViewPane;

enum class EditorCommand {
    Bold,
    Italic,
    Underline,
    Heading1,
    Heading2,
    Heading3,
    Paragraph,
    BulletList,
    NumberedList,
    Quote,
    CodeBlock,
    HorizontalLine,
};

// The script that carries the command out at the editor's caret or selection.
QString EditorCommandScript(EditorCommand command);

// The commands of one editor: its keys while the editor has the focus, and a "格式" part of its
// menu (the engine's own part of the menu undoes and redoes, as its keys do). It belongs to the
// pane.
class EditorCommands : public QObject
{
public:
    explicit EditorCommands(WebViewPane *pane);
    void Run(EditorCommand command);
    // "链接到文章(&K)…": the chooser, then the link made of the selection, or of a new text at the
    // caret.
    void ChooseLink();

private:
    void AddToMenu(QMenu *menu);
    QAction *MakeAction(const QString &text, const QKeySequence &keys, std::function<void()> run);

    QPointer<WebViewPane> m_pane;
    QList<QAction *> m_format;
    QAction *m_link = nullptr;
};

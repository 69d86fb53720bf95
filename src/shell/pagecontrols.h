// SPDX-License-Identifier: GPL-3.0-or-later
// The controls that pages are built of, created on the main window by the shared placement rules
// (left edge 0, each top the sum of the heights above, the window's font), and their release.
#pragma once

#include <functional>

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

constexpr int StandardButtonWidth = 75;
constexpr int StandardButtonHeight = 25;
constexpr int StandardEditWidth = 121;

// A label at the top of the page, sized to its text.
QLabel *CreateTitleLabel(const QString &text);
// A push button whose click runs the handler as an event handler of its own (errors go to the box).
QPushButton *CreateButton(const QString &text, int left, int top, std::function<void()> onClick,
                          int width = StandardButtonWidth);
// A single-line entry as high as the window's font requires.
QLineEdit *CreateEdit(int top, int width = StandardEditWidth);
// The sum of the controls' heights, read now.
int HeightOf(std::initializer_list<const QWidget *> controls);

// Releases a control now, or once its own event handler has returned when that is running.
void ReleaseControl(QWidget *control);
// Hides the page's controls in order, then releases them in order; skips those already gone. A kept
// control is hidden with the others and left for its owner to release.
void ClosePageControls(const QList<QWidget *> &controls, const QWidget *kept = nullptr);

// SPDX-License-Identifier: GPL-3.0-or-later
// A page's notice line: where a page says what befell its work (a draft restored, a render process
// that died), beside its controls and hidden until it has something to say.
#pragma once

#include <QString>

class QLabel;
class QWidget;

// On the main window, 10 pixels right of the control, as high as it, in the window's font.
QLabel *CreateNoticeLabel(const QWidget *beside);
// The line says the text, in place of what it said before, and is shown.
void ShowNotice(QLabel *notice, const QString &text);
// The text follows what the line says already.
void AddNotice(QLabel *notice, const QString &text);

// SPDX-License-Identifier: GPL-3.0-or-later
// The shape that the sign-in and registration pages share: a title, an account entry, a masked
// password entry and three buttons, one below the other.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

struct AccountForm
{
    QPointer<QLabel> TitleLabel;
    QPointer<QLineEdit> AccountEdit;
    QPointer<QLineEdit> PasswordEdit;
    QPointer<QPushButton> OkButton;
    QPointer<QPushButton> CancelButton;
    QPointer<QPushButton> ThirdButton;
};

// The most characters an account name or a password may have: far more than anyone types, and
// what the entries took before they stopped cutting, so every recorded account can still sign in.
inline constexpr qsizetype LongestAccountEntry = 32767;

// Builds the form on the main window; Enter in the password entry acts as "确定". The entries take
// whatever is typed or pasted whole: nothing is cut off at their end.
AccountForm CreateAccountForm(const QString &title, const QString &thirdText, void (*onOk)(),
                              void (*onCancel)(), void (*onThird)());

// Raises the refusal when the name or the password is longer than LongestAccountEntry: it is
// refused whole, never shortened into something the user did not type.
void CheckAccountEntries(const QString &name, const QString &password);

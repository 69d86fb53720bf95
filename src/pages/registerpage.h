// SPDX-License-Identifier: GPL-3.0-or-later
// The registration page: records an account in AccountStore and returns to the sign-in page.
#pragma once

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

struct TRegisterPage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QLineEdit> AccountEdit;
    QPointer<QLineEdit> PasswordEdit;
    QPointer<QPushButton> OkButton;
    QPointer<QPushButton> CancelButton;
    QPointer<QPushButton> ReturnButton;
    // "确定" was clicked and the account is being recorded: the page stays as it is, its buttons
    // refusing clicks, until the answer.
    bool Recording = false;
};

extern std::optional<TRegisterPage> RegisterPage;

void OpenRegisterPage();
void CloseRegisterPage();
// The same, with the button hidden and released a second later, as after the click of a "确定"
// whose answer closes the page.
void CloseRegisterPageKeeping(QPushButton *kept);

// "确定" (and Enter in the password entry): records the account, then back to sign-in. A refused
// account raises, so the page stays as it was and the error box says why.
void RegisterOkClick();
// "取消" and "返回登陆": back to sign-in, recording nothing.
void RegisterReturnClick();

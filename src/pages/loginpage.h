// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in page: the first page, shown one second after start; "确定" leads to the member page
// when the entries match a recorded account, "注册" to the registration page.
#pragma once

#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

struct TLoginPage
{
    QPointer<QLabel> TitleLabel;
    QPointer<QLineEdit> AccountEdit;
    QPointer<QLineEdit> PasswordEdit;
    QPointer<QPushButton> OkButton;
    QPointer<QPushButton> CancelButton;
    QPointer<QPushButton> RegisterButton;
    // "确定" was clicked and the entries are being checked: the page stays as it is until the
    // answer.
    bool Checking = false;
};

extern std::optional<TLoginPage> LoginPage;

void OpenLoginPage();
void CloseLoginPage();

// "确定" (and Enter in the password entry): checks the entries against the accounts away from the
// window's thread; on a match to the member page, otherwise a message. Until the answer comes the
// page stays as it is and a second "确定" does nothing.
void LoginOkClick();
// True while the open sign-in page waits for the answer of its "确定".
bool SignInChecking();
// Answers of checks that have not reached the window yet, whichever page they were for.
int SignInAnswersPending();
// "取消": empties both entries and puts the cursor back into the account entry.
void LoginCancelClick();
// "注册": to the registration page.
void LoginRegisterClick();

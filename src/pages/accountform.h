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

// Builds the form on the main window; Enter in the password entry acts as "确定".
AccountForm CreateAccountForm(const QString &title, const QString &thirdText, void (*onOk)(),
                              void (*onCancel)(), void (*onThird)());

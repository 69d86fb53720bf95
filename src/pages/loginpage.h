// The sign-in page: the first page, shown one second after start.
#pragma once

#include <optional>

#include <QLabel>
#include <QPointer>

struct TLoginPage {
    QPointer<QLabel> TitleLabel;
};

extern std::optional<TLoginPage> LoginPage;

void OpenLoginPage();
void CloseLoginPage();

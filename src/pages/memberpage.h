// The member page: the stored articles as a column of panels.
#pragma once

#include <optional>

#include <QLabel>
#include <QPointer>
#include <QPushButton>

struct TMemberPage {
    QPointer<QLabel> TitleLabel;
    QPointer<QPushButton> PublishButton;
};

extern std::optional<TMemberPage> MemberPage;
extern bool MemberPageShown;

void OpenMemberPage();
void CloseMemberPage();
void LayoutArticlePanels();

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/noticeline.h"

#include <QLabel>

#include "shell/form1.h"

QLabel *CreateNoticeLabel(const QWidget *beside)
{
    auto *notice = new QLabel(Form1);
    notice->setFont(Form1->font());
    notice->move(beside->x() + beside->width() + 10, beside->y());
    notice->setMinimumHeight(beside->height());
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    notice->hide();
    return notice;
}

void ShowNotice(QLabel *notice, const QString &text)
{
    if (!notice)
        return;
    // The text goes in before the size is fitted, as adjustSize measures what the label holds at
    // that moment.
    notice->setText(text);
    notice->adjustSize();
    notice->show();
}

void AddNotice(QLabel *notice, const QString &text)
{
    // An empty line takes the text alone; otherwise one space joins them: "A" then "B" reads "A
    // B".
    if (notice)
        ShowNotice(notice, notice->text().isEmpty() ? text : notice->text() + u' ' + text);
}

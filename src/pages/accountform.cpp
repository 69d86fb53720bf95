// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/accountform.h"

#include <limits>

#include "platform/application.h"
#include "platform/result.h"
#include "shell/pagecontrols.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

// The controls are made from top to bottom, each placed by HeightOf over those already above it. A
// control put in between must be added to the lists of all that follow it, and to the tab order.
AccountForm CreateAccountForm(const QString &title, const QString &thirdText, void (*onOk)(),
                              void (*onCancel)(), void (*onThird)())
{
    AccountForm form;
    form.TitleLabel = CreateTitleLabel(title);
    form.AccountEdit = CreateEdit(HeightOf({ form.TitleLabel }), 2 * StandardEditWidth);
    form.PasswordEdit =
            CreateEdit(HeightOf({ form.TitleLabel, form.AccountEdit }), 2 * StandardEditWidth);
    form.PasswordEdit->setEchoMode(QLineEdit::Password);
    // An entry's own limit would cut a long paste without a word; the length is checked at "确定".
    for (QLineEdit *edit : { form.AccountEdit.data(), form.PasswordEdit.data() })
        edit->setMaxLength(std::numeric_limits<int>::max());
    // The entry is both sender and context, so the connection ends with it. The call goes through
    // RunGuarded because an exception must not leave a Qt slot.
    QObject::connect(form.PasswordEdit, &QLineEdit::returnPressed, form.PasswordEdit,
                     [onOk] { RunGuarded(onOk); });
    form.OkButton = CreateButton(
            u"确定"_s, 0, HeightOf({ form.TitleLabel, form.AccountEdit, form.PasswordEdit }), onOk);
    form.CancelButton = CreateButton(
            u"取消"_s, 0,
            HeightOf({ form.TitleLabel, form.AccountEdit, form.PasswordEdit, form.OkButton }),
            onCancel);
    form.ThirdButton = CreateButton(thirdText, 0,
                                    HeightOf({ form.TitleLabel, form.AccountEdit, form.PasswordEdit,
                                               form.OkButton, form.CancelButton }),
                                    onThird);
    // Earlier pages' controls may still sit in the focus chain, so the order is set, not assumed.
    QWidget::setTabOrder(form.AccountEdit, form.PasswordEdit);
    QWidget::setTabOrder(form.PasswordEdit, form.OkButton);
    QWidget::setTabOrder(form.OkButton, form.CancelButton);
    QWidget::setTabOrder(form.CancelButton, form.ThirdButton);
    form.AccountEdit->setAccessibleName(u"账号"_s);
    form.PasswordEdit->setAccessibleName(u"密码"_s);
    form.AccountEdit->setFocus(Qt::OtherFocusReason);
    return form;
}

// Lengths are UTF-16 code units, so a character outside the basic plane counts as two. Exactly
// 32767 units still pass. The name is checked first, so when both are too long only the name is
// reported.
void CheckAccountEntries(const QString &name, const QString &password)
{
    // A password of 40000 units gives a message with "密码", 40000 and 32767 in it; the entry's own
    // text is never put into the message.
    const auto refuse = [](const QString &what, qsizetype length) {
        Raise(Failure(
                u"%1太长：它有 %2 个字符，最多只能有 %3 个字符。输入的内容没有被截断，也没有被使用；请改短后再试。"_s
                        .arg(what)
                        .arg(length)
                        .arg(LongestAccountEntry),
                FailureKind::Refused));
    };
    if (name.size() > LongestAccountEntry)
        refuse(u"账号名称"_s, name.size());
    if (password.size() > LongestAccountEntry)
        refuse(u"密码"_s, password.size());
}

#include "pages/accountform.h"

#include "platform/application.h"
#include "shell/pagecontrols.h"

using namespace Qt::StringLiterals;

AccountForm CreateAccountForm(const QString &title, const QString &thirdText, void (*onOk)(),
                              void (*onCancel)(), void (*onThird)())
{
    AccountForm form;
    form.TitleLabel = CreateTitleLabel(title);
    form.AccountEdit = CreateEdit(HeightOf({ form.TitleLabel }), 2 * StandardEditWidth);
    form.PasswordEdit =
            CreateEdit(HeightOf({ form.TitleLabel, form.AccountEdit }), 2 * StandardEditWidth);
    form.PasswordEdit->setEchoMode(QLineEdit::Password);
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

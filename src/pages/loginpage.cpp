#include "pages/loginpage.h"

#include <exception>
#include <thread>
#include <vector>

#include <QDir>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include "pages/accountform.h"
#include "pages/memberpage.h"
#include "pages/registerpage.h"
#include "platform/application.h"
#include "shell/form1.h"
#include "shell/pagecontrols.h"
#include "shell/runafter.h"
#include "storage/accountstore.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::optional<TLoginPage> LoginPage;

namespace {

// The answer of one check of the entries against the accounts.
struct SignInAnswer
{
    bool matched = false;
    std::exception_ptr error;
};

// The checks under way, each on a thread of its own: a check costs a password hash, which must
// not hold up the window. A thread that outlives the window is waited for when the program ends.
struct SignInCheck
{
    QFuture<SignInAnswer> answer;
    std::jthread thread;
};
std::vector<SignInCheck> SignInChecks;

// The "确定" of the page whose check is under way; that page stays as it is until the answer.
QPointer<QPushButton> CheckedPageOk;
int AnswersOnTheirWay = 0;

void AnswerSignIn(const SignInAnswer &answer, const QPointer<QPushButton> &okButton)
{
    if (CheckedPageOk == okButton)
        CheckedPageOk.clear();
    // The page was left in the meantime (by "注册"): the answer has nobody to go to.
    if (!LoginPage || LoginPage->OkButton != okButton || !okButton)
        return;
    if (answer.error)
        std::rethrow_exception(answer.error);
    if (answer.matched) {
        CloseLoginPage();
        OpenMemberPage();
        return;
    }
    ShowMessageBox(QMessageBox::Warning, u"zivode"_s, u"账号或密码错误。"_s, Form1);
}

} // namespace

void OpenLoginPage()
{
    const AccountForm form = CreateAccountForm(u"登录页面"_s, u"注册"_s, LoginOkClick,
                                               LoginCancelClick, LoginRegisterClick);
    LoginPage.emplace(TLoginPage{ form.TitleLabel, form.AccountEdit, form.PasswordEdit,
                                  form.OkButton, form.CancelButton, form.ThirdButton });
}

void CloseLoginPage()
{
    if (!LoginPage)
        return;
    const TLoginPage page = *LoginPage;
    ClosePageControls({ page.TitleLabel, page.AccountEdit, page.PasswordEdit, page.OkButton,
                        page.CancelButton, page.RegisterButton },
                      page.OkButton);
    // Bound to this page's own button, so a sign-in page opened in the meantime keeps its "确定";
    // ReleaseControl waits for the button's own click should that still be under way (a modal box).
    RunAfter(1000, [okButton = page.OkButton] { ReleaseControl(okButton); });
    LoginPage.reset();
}

void LoginOkClick()
{
    if (!LoginPage || SignInChecking())
        return;
    const QString name = LoginPage->AccountEdit->text();
    const QString password = LoginPage->PasswordEdit->text();
    CheckAccountEntries(name, password);
    const QPointer<QPushButton> okButton = LoginPage->OkButton;
    // The file of this folder, whatever the working directory is by the time the thread reads it.
    const QString accounts = QDir::current().absoluteFilePath(AccountFileName());
    CheckedPageOk = okButton;

    std::erase_if(SignInChecks, [](const SignInCheck &check) { return check.answer.isFinished(); });
    QPromise<SignInAnswer> promise;
    SignInCheck check{ promise.future(), {} };
    auto *watcher = new QFutureWatcher<SignInAnswer>(Form1);
    ++AnswersOnTheirWay;
    QObject::connect(watcher, &QObject::destroyed, qApp, [] { --AnswersOnTheirWay; });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, okButton] {
        const SignInAnswer answer = watcher->result();
        watcher->deleteLater();
        RunGuarded([&] { AnswerSignIn(answer, okButton); });
    });
    watcher->setFuture(check.answer);
    check.thread = std::jthread([promise = std::move(promise), accounts, name, password]() mutable {
        promise.start();
        SignInAnswer answer;
        try {
            answer.matched = AccountStore(accounts).MatchAccount(name, password);
        } catch (...) {
            answer.error = std::current_exception();
        }
        promise.addResult(answer);
        promise.finish();
    });
    SignInChecks.push_back(std::move(check));
}

int SignInAnswersPending()
{
    return AnswersOnTheirWay;
}

bool SignInChecking()
{
    return LoginPage && CheckedPageOk && CheckedPageOk == LoginPage->OkButton;
}

void LoginCancelClick()
{
    if (!LoginPage)
        return;
    LoginPage->AccountEdit->clear();
    LoginPage->PasswordEdit->clear();
    LoginPage->AccountEdit->setFocus();
}

void LoginRegisterClick()
{
    CloseLoginPage();
    OpenRegisterPage();
}

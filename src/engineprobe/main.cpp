// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the web engine once on a blank page and says on stdout whether it works: "works", or
// "failed" and the reason; before that "sandbox-off" and the reason when the engine must run
// without its sandbox here. Chromium ends its process on some failures instead of reporting them.
#include <cstdio>

#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "webengine/terminationreason.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int AnswerBound = 20000;

void Say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The setuid helper that Chromium takes when user namespaces are not there.
bool SetuidSandboxPresent()
{
    const QByteArray helper = qgetenv("CHROME_DEVEL_SANDBOX");
    struct stat info
    {
    };
    return !helper.isEmpty() && ::stat(helper.constData(), &info) == 0 && info.st_uid == 0
            && (info.st_mode & S_ISUID) != 0;
}

// What Chromium's namespace sandbox makes for each of its processes.
bool UserNamespacesWork()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Chromium refuses to start with its sandbox as root, and cannot start it where the kernel offers
// none; everywhere else the sandbox stays on.
QByteArray WhySandboxCannotRun()
{
    if (::geteuid() == 0)
        return "running as root";
    if (!UserNamespacesWork() && !SetuidSandboxPresent())
        return "the system offers no sandbox (no user namespaces, no setuid sandbox helper)";
    return QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of this program is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        const QByteArray why = WhySandboxCannotRun();
        if (!why.isEmpty()) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            Say("sandbox-off " + why);
        }
    }
    QApplication app(argc, argv);
    // Off the record: the check leaves nothing on disk.
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    const auto fail = [](const QByteArray &reason) {
        Say("failed " + reason);
        QCoreApplication::exit(2);
    };
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &app,
                     [fail](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         fail(TerminationReason(status, exitCode).toUtf8());
                     });
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&page, fail](bool ok) {
        if (!ok) {
            fail("The web engine could not show a blank page");
            return;
        }
        page.runJavaScript(u"6 * 7"_s, [fail](const QVariant &result) {
            if (result.toInt() != 42) {
                fail("The web engine does not run its pages");
                return;
            }
            Say("works");
            QCoreApplication::exit(0);
        });
    });
    QTimer::singleShot(AnswerBound, &app, [fail] { fail("The web engine did not start in time"); });
    page.setHtml(u"<p>zivode</p>"_s);
    return app.exec();
}

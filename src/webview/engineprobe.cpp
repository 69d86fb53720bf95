/*
 * Runs the engine check in a child process and turns its output and its way of ending into a
 * result, a failure text and a sandbox note. Start launches the child with the options this
 * process will use later, Finished reads the answer and emits Answered, and PrepareEngineInProcess
 * carries those options and the sandbox note into this process's environment. One child runs at a
 * time: m_process is set just while its answer is awaited.
 */
#include "webview/engineprobe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include "platform/processes.h"

using namespace Qt::StringLiterals;

namespace {

// The child answers within its own bound; this one is for a child that hangs before it can.
constexpr int AnswerBound = 30000;
constexpr qint64 OutputBound = 64 * 1024;

QPointer<EngineProbe> TheProbe;

} // namespace

QByteArray EngineOptions(const QByteArray &userOptions)
{
    // WebRTC opens its own sockets, which no request interceptor sees: it may use UDP only through
    // a proxy, and the only proxy is one that refuses every connection (port 0), loopback included.
    const QByteArray ours = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"
                            " --proxy-server=127.0.0.1:0 --proxy-bypass-list=<-loopback>";
    return userOptions.trimmed().isEmpty() ? ours : userOptions.trimmed() + ' ' + ours;
}

EngineProbe::EngineProbe(QObject *parent) : QObject(parent) { }

EngineProbe &EngineProbe::Instance()
{
    // The QPointer turns null when the application object deletes the probe, so no dangling
    // pointer is followed here.
    if (!TheProbe)
        TheProbe = new EngineProbe(QCoreApplication::instance());
    return *TheProbe;
}

void EngineProbe::Start()
{
    if (m_result == Result::Works || m_process)
        return;
    m_result = Result::Unknown;
    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s,
                       QString::fromLocal8Bit(EngineOptions(
                               environment.value(u"QTWEBENGINE_CHROMIUM_FLAGS"_s).toLocal8Bit())));
    m_process->setProcessEnvironment(environment);
    // The engine's own messages go where this process's go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::finished, this, &EngineProbe::Finished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess sends no finished signal after a failed start, but does after a crash, so just
        // this error is passed on.
        if (error == QProcess::FailedToStart)
            Finished();
    });
    // With the process as context the timer dies with it, and the captured pointer keeps a late
    // kill from hitting the child of a newer start.
    QTimer::singleShot(AnswerBound, m_process, [process = m_process] { process->kill(); });
    m_process->start(EngineProbePath(), {});
}

void EngineProbe::Finished()
{
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    const QList<QByteArray> lines = process->read(OutputBound).split('\n');
    QString answer;
    m_sandboxOff.clear();
    for (const QByteArray &line : lines) {
        if (line.startsWith("sandbox-off "))
            m_sandboxOff = QString::fromUtf8(line.mid(12));
        else if (line == "works" || line.startsWith("failed "))
            answer = QString::fromUtf8(line);
    }
    // Asked first, since a process that never started still shows a normal exit with code 0. A
    // child that prints "works" and then crashes falls through to the crash text.
    if (process->error() == QProcess::FailedToStart) {
        m_failure = u"The web engine check (%1) could not be started"_s.arg(EngineProbePath());
    } else if (answer == u"works"_s && process->exitStatus() == QProcess::NormalExit
               && process->exitCode() == 0) {
        m_failure.clear();
    } else if (answer.startsWith(u"failed "_s)) {
        m_failure = answer.mid(7);
    } else if (process->exitStatus() == QProcess::CrashExit) {
        m_failure = u"The web engine ended while starting (it crashed or was killed)"_s;
    } else {
        m_failure =
                u"The web engine ended while starting (exit code %1)"_s.arg(process->exitCode());
    }
    m_result = m_failure.isEmpty() ? Result::Works : Result::Failed;
    // The process may be emitting the signal that led here, so its deletion waits. Answered goes
    // last, with m_process already null, so a handler can call Start again.
    process->deleteLater();
    emit Answered();
}

void EngineProbe::PrepareEngineInProcess()
{
    // A second pass would append our options again to the variable that already holds them.
    if (m_prepared)
        return;
    m_prepared = true;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", EngineOptions(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    if (!m_sandboxOff.isEmpty() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "zivode: the web engine runs without its sandbox: %s\n",
                     m_sandboxOff.toLocal8Bit().constData());
    }
}

#include "platform/processes.h"

#include <chrono>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<pid_t> RunningReaders()
{
    const QByteArray name = QString::fromUtf16(ReaderProgramName).toUtf8();
    std::vector<pid_t> pids;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == getpid())
            continue;
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(u"/proc/"_s + entry), &info) != 0 || info.st_uid != getuid())
            continue;
        QFile comm(u"/proc/%1/comm"_s.arg(entry));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            pids.push_back(pid);
    }
    return pids;
}

bool WaitUntilGone(const std::vector<pid_t> &pids, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (std::all_of(pids.begin(), pids.end(), IsProcessGone))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

bool IsProcessGone(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Where what comes with zivode lies: zivode's own folder under lib, then beside the executable.
QStringList CompanionCandidates(const QString &name, const QString &ownFolder)
{
    const QDir own(ownFolder);
    return { own.filePath(u"../lib/zivode/"_s + name), own.filePath(name) };
}

QString CompanionProgramPath(const QString &name, const QString &ownFolder)
{
    for (const QString &candidate : CompanionCandidates(name, ownFolder)) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

QString CompanionProgramPath(const QString &name)
{
    return CompanionProgramPath(name, QCoreApplication::applicationDirPath());
}

QString CompanionLibraryPath(const QString &name)
{
    const QStringList candidates =
            CompanionCandidates(name, QCoreApplication::applicationDirPath());
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return QDir::cleanPath(candidates.first());
}

QString ReaderProgramPath()
{
    return CompanionProgramPath(QString::fromUtf16(ReaderProgramName));
}

QString EngineProbePath()
{
    return CompanionProgramPath(QString::fromUtf16(EngineProbeName));
}

bool StartReaderProgram(const QString &articlePath)
{
    return QProcess::startDetached(ReaderProgramPath(), { articlePath });
}

void StopReaderPrograms()
{
    const std::vector<pid_t> pids = RunningReaders();
    if (pids.empty())
        return;
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    if (WaitUntilGone(pids, std::chrono::seconds(3)))
        return;
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    WaitUntilGone(pids, std::chrono::seconds(2));
}

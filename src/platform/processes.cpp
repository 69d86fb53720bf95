// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes.h"

#include <chrono>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The readers this process started that have not yet been seen to end. Each is a child of ours,
// and a child's id passes to no other process before its parent has waited for it, so a stop
// through these reaches our own readers and nothing else: not another copy's, not another
// program of the same name.
std::vector<QProcess *> OwnReaders;

void Forget(QProcess *reader)
{
    std::erase(OwnReaders, reader);
}

} // namespace

bool IsProcessGone(qint64 pid)
{
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    return !stat || stat->state == 'Z';
}

std::optional<ProcessStat> ReadProcessStat(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.read(4096);
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStat{ pid, fields[1].toLongLong(),
                        QString::fromUtf8(line.mid(open + 1, close - open - 1)), fields[0][0] };
}

QList<ProcessStat> RunningProcesses()
{
    QList<ProcessStat> processes;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        if (std::optional<ProcessStat> stat = ReadProcessStat(pid))
            processes.append(*stat);
    }
    return processes;
}

QList<qint64> ProcessTree(qint64 root)
{
    const QList<ProcessStat> processes = RunningProcesses();
    QList<qint64> tree{ root };
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const ProcessStat &process : processes) {
            if (process.parent == tree[i] && process.pid != root)
                tree.append(process.pid);
        }
    }
    return tree;
}

void LowerDescendantsPriority(int niceValue)
{
    const QList<qint64> tree = ProcessTree(::getpid());
    for (qsizetype i = 1; i < tree.size(); ++i) {
        // The nice value belongs to each thread; a thread started later takes its starter's.
        const QStringList tasks =
                QDir(u"/proc/%1/task"_s.arg(tree[i])).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const id_t id = id_t(task.toLongLong());
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, id);
            if (errno == 0 && current < niceValue)
                ::setpriority(PRIO_PROCESS, id, niceValue);
        }
    }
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

namespace {

QProcess *StartReader(const QStringList &arguments, QProcess::ProcessChannelMode channels,
                      bool takesInput)
{
    auto *reader = new QProcess;
    reader->setProgram(ReaderProgramPath());
    reader->setArguments(arguments);
    reader->setProcessChannelMode(channels);
    if (!takesInput)
        reader->setStandardInputFile(QProcess::nullDevice());
    reader->start();
    if (!reader->waitForStarted()) {
        delete reader;
        return nullptr;
    }
    OwnReaders.push_back(reader);
    // A reader that ends by itself is waited for at once, so no ended process is left behind.
    QObject::connect(reader, &QProcess::finished, reader, [reader] {
        Forget(reader);
        reader->deleteLater();
    });
    return reader;
}

// A line of the reader's that is not a position (a reader of another make, damage) is passed by.
std::optional<ReaderPosition> ParsePosition(const QByteArray &line)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QJsonValue offset = object.value(u"offset"_s);
    const QJsonValue length = object.value(u"length"_s);
    const QJsonValue text = object.value(u"text"_s);
    if (!offset.isDouble() || !length.isDouble() || !text.isString() || offset.toDouble() < 0
        || length.toDouble() < 0 || offset.toDouble() > 1e15 || length.toDouble() > 1e15)
        return std::nullopt;
    return ReaderPosition{ qsizetype(offset.toDouble()), qsizetype(length.toDouble()),
                           text.toString() };
}

// Sentences end at line ends, and the longest the reader takes is its 16 MB article; a line
// beyond that is no position and is dropped.
constexpr qint64 MaxPositionLine = 64 * 1024 * 1024;

} // namespace

bool StartReaderProgram(const QString &articlePath)
{
    // It says what it has to say where zivode does, and reads nothing of zivode's input.
    return StartReader({ articlePath }, QProcess::ForwardedChannels, false) != nullptr;
}

QProcess *StartFollowedReader(const QString &articlePath, QObject *context,
                              std::function<void(const ReaderPosition &)> onPosition)
{
    const QStringList arguments{ u"--positions"_s, u"--from-input"_s, articlePath };
    // Its messages go where zivode's do; its output is the positions.
    QProcess *reader = StartReader(arguments, QProcess::ForwardedErrorChannel, true);
    if (!reader)
        return nullptr;
    // Once nobody follows it, what it tells is not kept.
    QObject::connect(context, &QObject::destroyed, reader,
                     [reader] { reader->closeReadChannel(QProcess::StandardOutput); });
    QObject::connect(reader, &QProcess::readyReadStandardOutput, context,
                     [reader, onPosition = std::move(onPosition)] {
                         while (reader->canReadLine()) {
                             const QByteArray line = reader->readLine(MaxPositionLine);
                             if (const std::optional<ReaderPosition> position = ParsePosition(line))
                                 onPosition(*position);
                         }
                         if (reader->bytesAvailable() > MaxPositionLine)
                             reader->readAll();
                     });
    return reader;
}

void MoveReader(QProcess *reader, qsizetype place)
{
    if (!reader || reader->state() != QProcess::Running)
        return;
    const QJsonObject request{ { u"from"_s, double(place) } };
    reader->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

void StopReaderPrograms()
{
    const std::vector<QProcess *> readers = std::exchange(OwnReaders, {});
    for (QProcess *reader : readers) {
        QObject::disconnect(reader, nullptr, nullptr, nullptr);
        // Asked first: the reader ends at once and leaves its sound device in order.
        reader->terminate();
    }
    // Each wait ends as soon as its reader has: the time taken is the readers' own.
    QDeadlineTimer asked(std::chrono::seconds(3));
    for (QProcess *reader : readers)
        reader->waitForFinished(int(asked.remainingTime()));
    QDeadlineTimer killed(std::chrono::seconds(2));
    for (QProcess *reader : readers) {
        if (reader->state() == QProcess::NotRunning)
            continue;
        reader->kill();
        reader->waitForFinished(int(killed.remainingTime()));
    }
    for (QProcess *reader : readers)
        delete reader;
}

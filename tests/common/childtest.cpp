// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/childtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// One test function runs in a child process and hands its result back through a file. The parent
// puts the path of child.json into an environment variable, the child finds it there and writes
// its JSON to it, and the parent parses the file after the child has gone.
constexpr char ChildOutVariable[] = "ZIVODE_CHILD_TEST_OUT";

} // namespace

ChildRun RunChildTest(const WorkDir &dir, const QString &function, ChildTestOptions options)
{
    const QString outFile = dir.FilePath(u"child.json"_s);
    // A file left by an earlier run in the same folder would pass for this child's result if the
    // child wrote nothing.
    QFile::remove(outFile);
    options.environment.insert(QString::fromLatin1(ChildOutVariable), outFile);
    QProcess child;
    child.setProcessEnvironment(options.environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.workingDirectory.isEmpty())
        child.setWorkingDirectory(options.workingDirectory);
    if (options.modifier)
        child.setChildProcessModifier(options.modifier);
    const QStringList self{ options.program.isEmpty() ? QCoreApplication::applicationFilePath()
                                                      : options.program,
                            function };
    // With wrapper "env" and arguments {"A=1"}, the command becomes: env A=1 program function.
    if (options.wrapper.isEmpty())
        child.start(self.first(), self.mid(1));
    else
        child.start(options.wrapper, options.wrapperArguments + self);
    ChildRun run;
    run.ended = child.waitForFinished(options.budget) && child.exitStatus() == QProcess::NormalExit
            && child.exitCode() == 0;
    // Still running here means the budget ran out; the second wait lets the killed child end
    // before its output is read.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    run.messages = child.readAll();
    run.result = QJsonDocument::fromJson(ReadBytes(outFile));
    if (!run.ended)
        qWarning("%s", run.messages.constData());
    return run;
}

QString ChildResultFile()
{
    return qEnvironmentVariable(ChildOutVariable);
}

bool WriteChildResult(const QJsonDocument &result)
{
    QFile out(ChildResultFile());
    return out.open(QIODevice::WriteOnly) && out.write(result.toJson()) >= 0;
}

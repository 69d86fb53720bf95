// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the reader program on an article, and stopping the copies of it that we started.
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

class QObject;
class QProcess;

// The reader program's name; it is found as every program that comes with zivode is.
inline constexpr char16_t ReaderProgramName[] = u"sp";

// Where a program that comes with zivode lies: first in zivode's own folder ../lib/zivode from our
// executable's (installed: no program of another package on PATH can take its place there), then
// beside our executable (the build folder), then on PATH. Gives the name itself when none holds
// it, so that starting it fails as for any missing program.
QString CompanionProgramPath(const QString &name);
// The same lookup from the given folder in place of the one of our own executable.
QString CompanionProgramPath(const QString &name, const QString &ownFolder);
QString ReaderProgramPath();
// Where a library that comes with zivode lies: in zivode's own folder ../lib/zivode from our
// executable's, then beside our executable; never on the system's library path. Gives the first
// place when neither holds it, so that loading it fails as for any missing file.
QString CompanionLibraryPath(const QString &name);

// The program that proves the web engine in a process of its own: looked up as the reader program
// is.
inline constexpr char16_t EngineProbeName[] = u"zivode-engineprobe";

QString EngineProbePath();
// Starts the reader with the path as its one argument, through an argument list and never a shell,
// as a process of this one's own. Returns false when it could not be started.
bool StartReaderProgram(const QString &articlePath);

// A sentence the reader says it is reading: where it lies in the article's text as the reader
// extracted it, and its text.
struct ReaderPosition
{
    qsizetype offset = 0;
    qsizetype length = 0;
    QString text;
};
// Starts the reader as above, asked to tell where it is and to start at the paragraph that holds
// the place MoveReader() tells it first (it loads meanwhile). Each position it tells goes to
// onPosition on the UI thread while the context lives. Returns the reader's process, which is
// destroyed once the reader has ended however it ended, or nullptr when it could not be started.
QProcess *StartFollowedReader(const QString &articlePath, QObject *context,
                              std::function<void(const ReaderPosition &)> onPosition);
// Asks a reader started so to read on from the paragraph that holds the place.
void MoveReader(QProcess *reader, qsizetype place);
// True once the process has ended, also while its parent has not yet reaped it.
bool IsProcessGone(qint64 pid);

// What /proc/<pid>/stat says of a process: "pid (name) state ppid ...", where the name may hold
// blanks and parentheses.
struct ProcessStat
{
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    char state = '?';
};
std::optional<ProcessStat> ReadProcessStat(qint64 pid);
// Every process of the system that could be read.
QList<ProcessStat> RunningProcesses();
// The processes below the given one, itself first.
QList<qint64> ProcessTree(qint64 root);
// Lowers the CPU priority (raises the nice value to at least the given one) of every thread of
// every process below this one, not of this one itself; a process forked later by one of them
// inherits it. What cannot be changed (a process that has just gone) is left.
void LowerDescendantsPriority(int niceValue);
// Stops the readers that this process started and that still run, and returns once they are gone;
// readers started by anyone else, and other programs of the same name, are left alone.
void StopReaderPrograms();

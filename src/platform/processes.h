// Starting the reader program on an article, and stopping every running copy of it.
#pragma once

#include <QString>

// The reader program's name: looked up next to our own executable first, then on PATH.
inline constexpr char16_t ReaderProgramName[] = u"sp";

QString ReaderProgramPath();
// Starts the reader with the path as its one argument, through an argument list and never a shell.
// Returns false when it could not be started.
bool StartReaderProgram(const QString& articlePath);
// True once the process has ended, also while its parent has not yet reaped it.
bool IsProcessGone(qint64 pid);
// Stops every running reader program of this user and returns once they are gone.
void StopReaderPrograms();

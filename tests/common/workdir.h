// SPDX-License-Identifier: GPL-3.0-or-later
// Files and folders for every test: a fresh working directory and HOME for each case, and the exact
// bytes of a file.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/processes.h"
#include "platform/result.h"

// A temporary folder made the working directory and HOME (with its own Downloads) for one case; the
// user's data and state folders (the trash, the drafts) lie in that HOME too.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }
    QString Downloads() const;
    // $XDG_DATA_HOME/Trash and $XDG_STATE_HOME/zivode of the case.
    QString Trash() const;
    QString StateFolder() const;
    bool IsValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QByteArray m_oldHome;
    QByteArray m_oldDataHome;
    QByteArray m_oldStateHome;
};

// Reads a whole file's bytes (empty when it is missing).
QByteArray ReadBytes(const QString &path);
// Writes bytes to a file, making it if needed.
void WriteBytes(const QString &path, const QByteArray &bytes);

// The byte-order mark that every stored text file starts with.
inline const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");
// A stored text file's bytes as the application writes them: the mark, then each line and CR LF.
QByteArray TextFileBytes(const QStringList &lines);
// One article's four lines in the index: its number, "文章", its title and its path.
QStringList IndexGroup(const QString &number, const QString &title, const QString &path);

// A process that runs on this machine: its id, its parent's and its name (RunningProcesses()).
using RunningProcess = ProcessStat;
// The names of the running processes that descend from this one.
QStringList DescendantNames(qint64 root);

// A copy of this test program in "bin" of the folder, with the engine probe beside it and, when
// asked, a file that is no library where the engine's library is looked for; empty when it could
// not be made. The engine's library is looked for beside the program that runs.
QString CopyOfTestProgram(const WorkDir &dir, bool brokenEngineLibrary);
// The same with the given file where the engine's library is looked for.
QString CopyOfTestProgram(const WorkDir &dir, const QString &engineLibrary);

// The kind of the failure, or nothing when the call did not fail.
template<class T>
std::optional<FailureKind> FailedAs(const Result<T> &result)
{
    return result.Ok() ? std::nullopt : std::optional<FailureKind>(result.Error().Kind());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/workdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <utility>

using namespace Qt::StringLiterals;

// Each test gets a folder of its own as working directory and home, and the former ones come back
// when the object goes. The old values are saved before anything is changed, so nested objects
// must end in reverse order. Directory and environment belong to the whole process, and child
// processes started meanwhile inherit them. The free functions read and write test files, list
// descendant processes and set up a copy of the test program.
WorkDir::WorkDir()
    : m_oldCwd(QDir::currentPath()),
      m_oldHome(qgetenv("HOME")),
      m_oldDataHome(qgetenv("XDG_DATA_HOME")),
      m_oldStateHome(qgetenv("XDG_STATE_HOME"))
{
    QDir(m_dir.path()).mkpath(u"home/Downloads"_s);
    QDir::setCurrent(m_dir.path());
    qputenv("HOME", QFile::encodeName(m_dir.filePath(u"home"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"home/.local/share"_s)));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(u"home/.local/state"_s)));
    // Without these variables, programs following the XDG rules fall back to .config and .cache in
    // HOME, which is now the test's own.
    qunsetenv("XDG_CONFIG_HOME");
    // The search's index goes to the cache in that home.
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_DOWNLOAD_DIR");
}

WorkDir::~WorkDir()
{
    // Members are destroyed after this body, so the process has left the folder by the time m_dir
    // goes.
    QDir::setCurrent(m_oldCwd);
    qputenv("HOME", m_oldHome);
    for (const auto &[name, value] : { std::pair{ "XDG_DATA_HOME", m_oldDataHome },
                                       std::pair{ "XDG_STATE_HOME", m_oldStateHome } }) {
        // qgetenv() gives an empty value for an unset variable too, so empty is put back as unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

QString WorkDir::Trash() const
{
    return m_dir.filePath(u"home/.local/share/Trash"_s);
}

QString WorkDir::StateFolder() const
{
    return m_dir.filePath(u"home/.local/state/zivode"_s);
}

QString WorkDir::Downloads() const
{
    return m_dir.filePath(u"home/Downloads"_s);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray TextFileBytes(const QStringList &lines)
{
    QByteArray bytes = Bom;
    // The lines {"a", "b"} become the Bom, then "a\r\nb\r\n"; an empty list leaves the Bom alone.
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

QStringList IndexGroup(const QString &number, const QString &title, const QString &path)
{
    return { number, u"文章"_s, title, path };
}

QStringList DescendantNames(qint64 root)
{
    const QList<RunningProcess> processes = RunningProcesses();
    QHash<qint64, qint64> parents;
    for (const RunningProcess &process : processes)
        parents.insert(process.pid, process.parent);
    QStringList names;
    for (const RunningProcess &process : processes) {
        // Each process climbs its chain of parents. With root 100, a process whose parent is 110,
        // itself a child of 100, goes 110, 100 and matches. The climb ends at process 1, or at 0
        // for a parent not in the list; the root itself is not named.
        for (qint64 up = process.parent; up > 1; up = parents.value(up, 0)) {
            if (up == root) {
                names.append(process.name);
                break;
            }
        }
    }
    return names;
}

QString CopyOfTestProgram(const WorkDir &dir, bool brokenEngineLibrary)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString copy = dir.FilePath(u"bin/"_s + QFileInfo(self).fileName());
    // A true copy is needed, as applicationFilePath() resolves links on Linux and a linked program
    // would take the original folder for its own. QFile::copy() never overwrites, so a second call
    // on the same folder returns an empty path.
    if (!QDir().mkpath(dir.FilePath(u"bin"_s)) || !QFile::copy(self, copy)
        || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner)
        || !QFile::link(QCoreApplication::applicationDirPath() + u"/zivode-engineprobe"_s,
                        dir.FilePath(u"bin/zivode-engineprobe"_s)))
        return QString();
    if (brokenEngineLibrary)
        WriteBytes(dir.FilePath(u"bin/libzivode-webengine.so"_s), "not a library");
    return copy;
}

QString CopyOfTestProgram(const WorkDir &dir, const QString &engineLibrary)
{
    // Passing false keeps the library's name free, since QFile::link() fails when the name is
    // taken.
    const QString copy = CopyOfTestProgram(dir, false);
    if (copy.isEmpty()
        || !QFile::link(engineLibrary, dir.FilePath(u"bin/libzivode-webengine.so"_s)))
        return QString();
    return copy;
}

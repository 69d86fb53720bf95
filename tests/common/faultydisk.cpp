// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/faultydisk.h"

#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A folder gets its fault by one of three routes: permission bits for a read-only folder without
// root, a read-only bind mount for the same as root, and a filled tmpfs for a full disk, which
// needs root. Make() records its progress in flags, and Lift(), which the destructor also runs,
// reads them to decide what to undo. Both mount routes first need the mount namespace.
bool OwnMountNamespace()
{
    // Static, so the namespace is made at most once and later calls get the first outcome. The
    // recursive MS_PRIVATE keeps the mounts made here from spreading back to the namespace this
    // one was copied from.
    static const bool own = geteuid() == 0 && unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

FaultyDisk::FaultyDisk(Fault fault, const QString &folder)
    : m_folder(folder), m_fault(fault), m_isWorkingDirectory(QDir(folder) == QDir::current())
{
}

FaultyDisk::~FaultyDisk()
{
    Lift();
}

QString FaultyDisk::Make()
{
    const QByteArray path = QFile::encodeName(m_folder);
    if (m_fault == Fault::ReadOnly && geteuid() != 0) {
        m_chmodded =
                QFile::setPermissions(m_folder,
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        return m_chmodded ? QString() : u"cannot take away the folder's write permission"_s;
    }
    if (!OwnMountNamespace())
        return geteuid() != 0
                ? u"a full disk is a small tmpfs mounted for the test, which needs root"_s
                : u"cannot make a mount namespace of this test's own (no CAP_SYS_ADMIN?)"_s;
    if (m_fault == Fault::ReadOnly) {
        // Linux ignores MS_RDONLY on the first bind, so the folder is bound onto itself and then
        // remounted read-only. The flag is set in between so that Lift() unmounts even when the
        // remount fails.
        if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            return u"cannot bind-mount the working directory"_s;
        m_mounted = true;
        if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)
            != 0)
            return u"cannot make the bind mount read-only"_s;
    } else {
        // Its files move onto a small tmpfs over it, and a filler takes the rest of the space.
        const QByteArray saved = QFile::encodeName(m_folder + u".saved"_s);
        // The real folder steps aside under a ".saved" name, and an empty one takes its place as
        // the mount point.
        if (rename(path.constData(), saved.constData()) != 0 || !QDir().mkdir(m_folder))
            return u"cannot set the working directory aside"_s;
        m_setAside = true;
        if (mount("zivode-full", path.constData(), "tmpfs", 0, "size=256k") != 0)
            return u"cannot mount a tmpfs"_s;
        m_mounted = true;
        const QDir from(QString::fromLocal8Bit(saved));
        for (const QFileInfo &entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = m_folder + u'/' + entry.fileName();
            if (entry.isDir() ? !QDir().mkdir(target) : !QFile::copy(entry.filePath(), target))
                return u"cannot copy the files onto the tmpfs"_s;
        }
        QFile filler(m_folder + u"/filler"_s);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return u"cannot fill the tmpfs"_s;
        const QByteArray block(4096, 'x');
        // Unbuffered, a full disk shows at once as a short or failed write, which ends the loop;
        // 256k holds at most 64 of these 4096-byte blocks.
        while (filler.write(block) == block.size()) { }
    }
    // The process still stands in the directory that was covered or renamed; only entering the
    // path again leads to the mount.
    if (m_isWorkingDirectory)
        QDir::setCurrent(m_folder);
    return QString();
}

void FaultyDisk::Lift()
{
    if (m_chmodded)
        QFile::setPermissions(
                m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_chmodded = false;
    if (!m_mounted && !m_setAside)
        return;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(u"/"_s);
    const QByteArray path = QFile::encodeName(m_folder);
    const QString saved = m_folder + u".saved"_s;
    // The tmpfs loses its content when unmounted, so its files are copied out first, without the
    // filler. A read-only bind mount needs none of this, as it shows the folder itself.
    if (m_fault == Fault::Full && m_mounted) {
        QDir(saved).removeRecursively();
        QDir().mkdir(saved);
        const QDir from(m_folder);
        for (const QFileInfo &entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry.fileName() == u"filler"_s)
                continue;
            const QString target = saved + u'/' + entry.fileName();
            entry.isDir() ? QDir().mkdir(target) : QFile::copy(entry.filePath(), target);
        }
    }
    if (m_mounted)
        umount2(path.constData(), MNT_DETACH);
    if (m_setAside) {
        // The mount point has to go before the saved folder can take its name back.
        QDir(m_folder).removeRecursively();
        rename(QFile::encodeName(saved).constData(), path.constData());
    }
    m_mounted = m_setAside = false;
    QDir::setCurrent(m_isWorkingDirectory ? m_folder : cwd);
}

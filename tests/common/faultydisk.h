// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of a disk for the tests, made for real: a read-only folder or a full disk under a folder.
#pragma once

#include <QString>

// Permissions do not stop root, so as root the faults are real mounts, in a mount namespace of this
// test's own, where they are seen by nobody else and vanish with the process. Called first thing in
// main(), before any thread starts, the namespace is the whole program's, web engine included;
// later, only the calling thread's.
bool OwnMountNamespace();

enum class Fault { ReadOnly, Full };

// Puts a fault under a folder for as long as it lives: read-only, or a full disk. When the folder
// is the working directory, that is entered anew so that relative names reach the mount.
class FaultyDisk
{
public:
    FaultyDisk(Fault fault, const QString &folder);
    ~FaultyDisk();

    // Empty when the fault is in place, otherwise why this run cannot make it.
    QString Make();
    // Takes the fault away; what the faulty disk holds now is what the folder keeps afterwards.
    void Lift();

private:
    void EnterAgain(const QString &cwd);

    QString m_folder;
    Fault m_fault;
    bool m_chmodded = false;
    bool m_mounted = false;
    bool m_setAside = false;
    bool m_isWorkingDirectory = false;
};

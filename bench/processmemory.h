// SPDX-License-Identifier: GPL-3.0-or-later
// What a process holds in memory, for the benchmarks that print memory: this one's, and that of a
// process with all it started.
#pragma once

#include "platform/processes.h"

#include <malloc.h>
#include <sys/types.h>

#include <vector>

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// Resident pages of this process, in bytes.
inline long ResidentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4096 : 0;
}

// Bytes that malloc has handed out and not taken back.
inline long HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

// Proportional set size of the process and all below it, in bytes.
inline double TreePss(pid_t root)
{
    double total = 0;
    for (const qint64 pid : ProcessTree(root)) {
        QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toDouble() * 1024;
        }
    }
    return total;
}

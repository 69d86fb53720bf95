// What a process holds in memory, for the benchmarks that print memory: this one's, and that of a
// process with all it started.
#pragma once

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

// The processes below the given one, itself included.
inline std::vector<pid_t> ProcessTree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1)
            parents.push_back({ pid, pid_t(fields[1].toInt()) });
    }
    std::vector<pid_t> tree{ root };
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// Proportional set size of the process and all below it, in bytes.
inline double TreePss(pid_t root)
{
    double total = 0;
    for (const pid_t pid : ProcessTree(root)) {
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

// What this process holds in memory, for the benchmarks that print memory per article.
#pragma once

#include <malloc.h>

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

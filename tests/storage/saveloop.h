// SPDX-License-Identifier: GPL-3.0-or-later
// What the saving program writes, shared with the test that kills it: the n-th article's title and
// the n-th account, so the test can tell every state the files may be in.
#pragma once

#include <QByteArray>
#include <QString>

inline QString SaveLoopTitle(qsizetype n)
{
    return QStringLiteral("第%1篇 春天的游记").arg(n);
}

inline QString SaveLoopName(qsizetype n)
{
    return QStringLiteral("用户%1").arg(n);
}

inline QString SaveLoopPassword(qsizetype n)
{
    return QStringLiteral("密码-%1").arg(n);
}

// The n-th page that the versions' loop stores in place of its article.
inline QByteArray SaveLoopPage(qsizetype n)
{
    return QByteArrayLiteral("<p>page ") + QByteArray::number(n) + QByteArrayLiteral("</p>");
}

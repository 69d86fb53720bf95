// SPDX-License-Identifier: GPL-3.0-or-later
// What every benchmark shares: its figures (median, minimum) and the index of many articles it
// opens the member page on.
#pragma once

#include <algorithm>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

// The middle one of the figures (the upper of the two middle ones); 0 for none.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double Min(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// An index of that many articles in the folder's "内容.txt" (with a byte order mark, CRLF lines),
// titled "春天的第<n>篇游记", their files in the folder's "文章" (which the index only names).
inline bool WriteBenchIndex(const QString &folder, int articles)
{
    QFile file(folder + QStringLiteral("/内容.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("\xEF\xBB\xBF");
    const QByteArray kind = QStringLiteral("文章").toUtf8();
    const QString articlesFolder = folder + QStringLiteral("/文章/");
    QByteArray chunk;
    for (int i = 0; i < articles; ++i) {
        const QString title = QStringLiteral("春天的第%1篇游记").arg(i);
        chunk += QByteArray::number(i) + "\r\n" + kind + "\r\n" + title.toUtf8() + "\r\n"
                + (articlesFolder + title + QStringLiteral(".html")).toUtf8() + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

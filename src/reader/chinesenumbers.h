// SPDX-License-Identifier: GPL-3.0-or-later
// Written numbers in Chinese text, spelled out as a Chinese reader says them.
#pragma once

#include <QString>

// Rewrites every number in Arabic digits into Chinese words: integers as counts (一百零五, 十万),
// the digits after each point one by one (5.10 → 五点一零, 1.2.3 → 一点二点三), a percentage as
// 百分之…, a minus sign as 负, a four-digit year before 年 digit by digit, dates of digits
// (2027-01-03, 2027/1/3) as 二零二七年一月三日, times (14:30, 8:05:09) as 十四点三十分 and
// 八点零五分九秒, and numbers with a leading zero or of more than twelve digits digit by digit.
// Everything else is kept as it is.
QString SpellOutNumbers(QStringView text);

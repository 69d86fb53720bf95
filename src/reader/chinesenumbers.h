// SPDX-License-Identifier: GPL-3.0-or-later
// Written numbers in Chinese text, spelled out as a Chinese reader says them.
#pragma once

#include <QString>

// Rewrites every number in Arabic digits into Chinese words: integers as counts (一百零五, 十万),
// the digits after each point one by one (5.10 → 五点一零, 1.2.3 → 一点二点三), a percentage as
// 百分之…, a four-digit year before 年 digit by digit, and numbers with a leading zero or of more
// than twelve digits digit by digit. Everything else is kept as it is.
QString SpellOutNumbers(QStringView text);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/chinesenumbers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t Digits[] = u"零一二三四五六七八九";

// Beyond this a digit string is an identifier or a phone number rather than an amount, and
// counting it in 万 and 亿 would only garble it.
constexpr qsizetype MaxCountedDigits = 12;

QString DigitByDigit(QStringView digits)
{
    QString spoken;
    for (QChar digit : digits) {
        if (digit.isDigit())
            spoken.append(QChar(Digits[digit.unicode() - u'0']));
    }
    return spoken;
}

// 1 to 9999, as one group of four places before 万 or 亿.
QString GroupOfFour(int value)
{
    static constexpr char16_t Places[] = u"千百十";
    QString spoken;
    bool zeroBetween = false;
    for (int place = 0, divisor = 1000; place < 4; ++place, divisor /= 10) {
        const int digit = value / divisor % 10;
        if (digit == 0) {
            zeroBetween = !spoken.isEmpty();
            continue;
        }
        if (zeroBetween)
            spoken.append(u'零');
        zeroBetween = false;
        spoken.append(QChar(Digits[digit]));
        if (place < 3)
            spoken.append(QChar(Places[place]));
    }
    return spoken;
}

// espeak-ng's Mandarin voice counts in thousands as English does ("10000" becomes 十千, "105"
// 一百五, which means 150), so amounts are spelled out in 万 and 亿 here.
QString Count(QStringView digits)
{
    if (digits.size() > 1 && digits.front() == u'0')
        return DigitByDigit(digits);
    if (digits.size() > MaxCountedDigits)
        return DigitByDigit(digits);
    qint64 value = digits.toLongLong();
    if (value == 0)
        return u"零"_s;
    static constexpr char16_t Units[] = u"亿万";
    QString spoken;
    bool zeroPending = false;
    for (int unit = 0; unit < 3; ++unit) {
        const qint64 scale = unit == 0 ? 100000000 : unit == 1 ? 10000 : 1;
        const int group = int(value / scale % 10000);
        if (group == 0) {
            zeroPending = !spoken.isEmpty();
            continue;
        }
        if (!spoken.isEmpty() && (zeroPending || group < 1000))
            spoken.append(u'零');
        zeroPending = false;
        spoken.append(GroupOfFour(group));
        if (unit < 2)
            spoken.append(QChar(Units[unit]));
    }
    // A count that begins at ten is said 十五, 十万, never 一十五.
    if (spoken.startsWith(u"一十"))
        spoken.remove(0, 1);
    return spoken;
}

// Month and day of a date, hour and minute of a time, said as counts (一月三日, 八点零五分).
QString Small(QStringView digits)
{
    QStringView trimmed = digits;
    while (trimmed.size() > 1 && trimmed.front() == u'0')
        trimmed = trimmed.mid(1);
    return Count(trimmed);
}

// Dates written with digits only and times of day, said as a listener expects them: 2027-01-03
// and 2027/1/3 as 二零二七年一月三日, 14:30 as 十四点三十分, 8:05:09 as 八点零五分九秒. Anything
// that is no real month, day or time is left to the counting below.
QString SpellOutDatesAndTimes(QStringView text)
{
    static const QRegularExpression dateOrTime(
            uR"((?<![0-9])(?:([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2})|([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)(?![0-9]|[:.][0-9]))"_s);
    QString spoken;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : dateOrTime.globalMatch(text)) {
        QString words;
        if (match.capturedLength(1) > 0) {
            const int month = match.capturedView(3).toInt();
            const int day = match.capturedView(4).toInt();
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
                words = DigitByDigit(match.capturedView(1)) + u'年' + Small(match.capturedView(3))
                        + u'月' + Small(match.capturedView(4)) + u'日';
        } else {
            const int hour = match.capturedView(5).toInt();
            const int minute = match.capturedView(6).toInt();
            const bool hasSeconds = match.capturedLength(7) > 0;
            if (hour <= 24 && minute <= 59
                && (!hasSeconds || match.capturedView(7).toInt() <= 59)) {
                words = Small(match.capturedView(5)) + u'点';
                if (minute > 0 || hasSeconds)
                    words += (minute > 0 && minute < 10 ? u"零"_s : QString())
                            + Small(match.capturedView(6)) + u'分';
                if (hasSeconds)
                    words += Small(match.capturedView(7)) + u'秒';
            }
        }
        if (words.isEmpty())
            continue;
        spoken.append(text.mid(done, match.capturedStart() - done));
        spoken.append(words);
        done = match.capturedEnd();
    }
    spoken.append(text.mid(done));
    return spoken;
}

} // namespace

QString SpellOutNumbers(QStringView input)
{
    const QString dated = SpellOutDatesAndTimes(input);
    const QStringView text = dated;
    // A minus sign that is no dash between words or numbers, a whole part, grouped by commas in
    // threes or not, then any parts after points, then a percent sign. A point or comma not
    // followed by digits is punctuation and stays.
    static const QRegularExpression number(
            uR"(((?:(?<![0-9A-Za-z.])[-−])?)([0-9]{1,3}(?:,[0-9]{3}(?![0-9]))+|[0-9]+)((?:\.[0-9]+)*)([%％]?))"_s);
    QString spoken;
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : number.globalMatch(text)) {
        spoken.append(text.mid(done, match.capturedStart() - done));
        done = match.capturedEnd();
        const bool negative = !match.capturedView(1).isEmpty();
        const QString whole = match.captured(2).remove(u',');
        const QStringView fraction = match.capturedView(3);
        const bool percent = !match.capturedView(4).isEmpty();
        QString words;
        if (fraction.isEmpty() && !percent && !negative && match.capturedView(2).size() == 4
            && text.mid(done).startsWith(u'年'))
            words = DigitByDigit(whole); // a year: 二零二四年
        else
            words = Count(whole);
        for (QStringView part : fraction.split(u'.', Qt::SkipEmptyParts))
            words += u'点' + DigitByDigit(part);
        spoken.append((negative ? u"负"_s : QString()) + (percent ? u"百分之"_s + words : words));
    }
    spoken.append(text.mid(done));
    return spoken;
}

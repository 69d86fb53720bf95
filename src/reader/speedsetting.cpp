// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/speedsetting.h"

#include <cstdlib>

#include <QSettings>

#include "reader/synthesizer.h"

using namespace Qt::StringLiterals;

// Keeps the reading speed in an ini file, snapped to an offered step both when saved and when
// loaded, and converts it to words a minute.
int NearestSpeed(int percent)
{
    int nearest = 100;
    // A tie keeps the earlier candidate, 100 first: 55 gives 50, 95 gives 100.
    for (int speed : SpeedSteps) {
        if (std::abs(speed - percent) < std::abs(nearest - percent))
            nearest = speed;
    }
    return nearest;
}

int WordsPerMinute(int speedPercent)
{
    // The steps give 87 to 437, so the bounds act only on other percentages.
    return qBound(80, Synthesizer::DefaultRate * speedPercent / 100, 450);
}

// Kept in ~/.config/zivode/sp.ini.
int RememberedSpeed()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"zivode"_s, u"sp"_s);
    bool number = false;
    const int percent = settings.value(u"speed"_s).toInt(&number);
    return number ? NearestSpeed(percent) : 100;
}

void RememberSpeed(int percent)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"zivode"_s, u"sp"_s);
    settings.setValue(u"speed"_s, NearestSpeed(percent));
}

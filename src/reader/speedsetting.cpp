// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/speedsetting.h"

#include <QSettings>

#include "reader/readerwindow.h"

using namespace Qt::StringLiterals;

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

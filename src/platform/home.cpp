// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/home.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

// Fills an empty HOME from the real, not effective, user's passwd entry.
void TakeHomeFromPasswordDatabase()
{
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return;
    const passwd *entry = getpwuid(getuid());
    // With no entry or a blank directory, HOME stays as it was.
    if (entry && entry->pw_dir && *entry->pw_dir)
        qputenv("HOME", QByteArray(entry->pw_dir));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The working folders checked at every start and the activity log "日志.txt" that records the
// checks.
#pragma once

#include <memory>

#include <QString>

#include "platform/result.h"
#include "platform/textlines.h"

extern QString ArticlesFolder;
extern QString PicturesFolder;
extern QString FilesFolder;
extern QString LogBaseName;
extern std::unique_ptr<TextLines> ActivityLog;

// Sets the four bare names, resolved against the working directory whenever they are used.
void SetWorkingNames();
QString LogFileName();
// Reads the log, or writes the empty one when there is none. A File or Encoding failure for a log
// that cannot be read (ActivityLog is then empty and the file as it was), Write for one that cannot
// be made.
Outcome LoadActivityLog();
// Makes sure the folder exists and logs one of the two lines; a plain file of that name counts. A
// Write failure, and no line, when the folder cannot be made.
Outcome EnsureFolder(const QString &name, const QString &lineWhenExists,
                     const QString &lineWhenMissing);
// Writes the whole log; a Write failure leaves the old file whole.
Outcome SaveActivityLog();

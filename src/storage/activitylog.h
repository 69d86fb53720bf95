// SPDX-License-Identifier: GPL-3.0-or-later
// The working folders checked at every start and the activity log "日志.txt" that records the
// checks.
#pragma once

#include <memory>

#include <QString>

#include "platform/textlines.h"

extern QString ArticlesFolder;
extern QString PicturesFolder;
extern QString FilesFolder;
extern QString LogBaseName;
extern std::unique_ptr<TextLines> ActivityLog;

// Sets the four bare names, resolved against the working directory whenever they are used.
void SetWorkingNames();
QString LogFileName();
void LoadActivityLog();
// Makes sure the folder exists and logs one of the two lines; a plain file of that name counts.
void EnsureFolder(const QString &name, const QString &lineWhenExists,
                  const QString &lineWhenMissing);
void SaveActivityLog();

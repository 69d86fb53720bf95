// SPDX-License-Identifier: GPL-3.0-or-later
// Article files that lie in "文章" without a record (copied in, restored from the trash, left by a
// kill before their index line), and those of them the user chose to leave unlisted, remembered in
// the user's state folder beside the drafts.
#pragma once

#include <QStringList>

#include "platform/result.h"

// The ".html" files in "文章" that no record of the list names, in file-name order.
QStringList UnlistedArticleFiles();
// Of those, the ones the user has not chosen to leave.
QStringList OfferedUnlistedFiles();
// Remembers that the user leaves these files unlisted; the files themselves stay as they are.
Outcome LeaveUnlistedFiles(const QStringList &fileNames);

// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of zivode per working folder: the folder itself is locked for as long as a copy runs in
// it, so two copies never rewrite each other's index or accounts.
#pragma once

#include "platform/result.h"

// Takes the working directory for this run. Fails, saying in the user's words why this copy may
// not run there, when another copy holds the folder or the folder cannot be locked at all (a
// folder without read permission cannot be opened to lock it), in which case no copy could be kept
// from running beside this one. Nothing is written either way.
Outcome LockWorkingFolder();
// Gives the folder back; also done by the system when the process ends, however it ends.
void ReleaseWorkingFolder();

// SPDX-License-Identifier: GPL-3.0-or-later
// The user's home folder, for a process started with no HOME in its environment.
#pragma once

// Sets HOME from the password database when it is unset or empty. Qt takes the root folder for
// the home then, so the Downloads folder the engine writes to, the drafts and the search's cache
// would be looked for in "/". Called first thing, before anything asks where the home is.
void TakeHomeFromPasswordDatabase();

// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a file back out of the desktop's trash once zivode has brought it back itself, so that the
// trash does not keep a second copy of an article that is in the collection again.
#pragma once

#include <QString>

// Removes what the trash holds of the file that lay at `path` (now back there): the entry whose
// information file names that path and whose file has the same bytes as the one at `path` now,
// the file first, its information file after. Another file of the same name, from another folder
// or with other bytes, stays; so does everything when the trash no longer holds it. Best effort: a
// trash that cannot be changed is left as it is.
void TakeOutOfTrash(const QString &path);

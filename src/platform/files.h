// File operations the pages need beyond Qt's: a move that never replaces a file, the Downloads
// folder.
#pragma once

#include <QString>

// Moves a file to a name that must not exist yet, also across file systems. On failure returns
// false and says why in the user's language; the source is then where it was.
bool MoveFileNoReplace(const QString& source, const QString& target, QString* reason);
// The user's Downloads folder; an empty text when the system names none.
QString DownloadsFolder();

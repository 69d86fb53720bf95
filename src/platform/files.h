// SPDX-License-Identifier: GPL-3.0-or-later
// File operations the pages need beyond Qt's: a move that never replaces a file, the Downloads
// folder, the longest name a folder takes, what is a plain file, and syncing names to disk.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include "platform/result.h"

// Moves a file to a name that must not exist yet, also across file systems, where the copy is made
// under a temporary name beside the target and renamed into place, so the target's name never
// holds half a file. The file and both folders are synced to disk before it succeeds. A failure
// says why in the user's language (a reason, not a sentence); the source is then where it was.
Outcome MoveFileNoReplace(const QString &source, const QString &target);
// A rename within one file system that never replaces what is under the target's name (a file or
// a folder). Gives 0, or the errno of its failure: EEXIST when the name is taken.
int RenameNoReplace(const QByteArray &from, const QByteArray &to);
// Moves a file over another one, which keeps its old content whole until the new one is complete
// and synced under a name beside it; then the name goes over to the new one at once. Says why in
// the user's language when it fails; both files are then as they were.
Outcome ReplaceFile(const QString &source, const QString &target);
// Moves a file to the desktop's trash (the freedesktop trash, from which a file manager restores
// it). Says why when the trash cannot take it; the file is then where it was.
Outcome MoveFileToTrash(const QString &path);
// The user's Downloads folder; an empty text when the system names none.
QString DownloadsFolder();
// The longest file name, in bytes of its encoded form, that the folder's file system takes.
long MaxFileNameBytes(const QString &folder);
// A plain file and not a link (nor a link to a file): the only kind of thing the pages move or
// remove under a name they did not pick themselves.
bool IsPlainFile(const QString &path);
// Flushes the folder's own entries (names made, renamed or removed in it) to disk; best effort.
void SyncFolder(const QString &folder);
// A name beside others of its kind: stem (a path and the start of a name), random letters, ".tmp".
QByteArray TemporaryName(const QByteArray &stem);
// Makes a new file under such a name, for writing only, and never opens one already there (nor a
// link). Returns its descriptor and sets name; -1 with errno set when no file could be made.
int CreateTemporaryFile(const QByteArray &stem, mode_t mode, QByteArray &name);

// SPDX-License-Identifier: GPL-3.0-or-later
// Where the search keeps its index: a file in the user's cache per working folder, with the side
// files SQLite keeps beside it, and why none could be made there.
#pragma once

#include <QString>

// The index file of a working folder: in "zivode" of $XDG_CACHE_HOME (~/.cache when unset), named
// after a hash of the folder's canonical path.
QString IndexCacheFile(const QString &workingFolder);
// Removes the index's file and the side files SQLite keeps beside it.
void RemoveIndexFiles(const QString &path);
// The index's file in its folder as the folder really is: a cache moved elsewhere by a link is
// followed there, so that SQLite, which is told to follow no link, meets none on its way.
QString ResolvedIndexPath(const QString &indexPath);
// A link where the index or one of its side files belongs is taken away, never written through:
// it may point at anything of the user's, another database or a file yet to be made. False when
// one cannot be taken away.
bool RemoveIndexLinks(const QString &path);
// Why no index could be made in the folder, in a few words for the user: the nearest folder on
// the way that is there tells.
QString CacheProblem(const QString &folder);

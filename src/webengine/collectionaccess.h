// SPDX-License-Identifier: GPL-3.0-or-later
// What a document shown in a pane may read: the collection's own pictures, files and articles.
#pragma once

#include <QStringList>
#include <QUrl>

class QWebEngineProfile;

// Registers the scheme that articles are shown through; once, before the first engine object.
void RegisterCollectionScheme();

// Gives the profile the handler of that scheme and the watch over every request of its pages.
void GuardProfile(QWebEngineProfile *profile);

// The folders of the working folder whose files a document may read, by name.
void SetReadableFolders(const QStringList &folders);

// The address a file of the working folder is shown at: inside one of the readable folders, an
// address of the collection's scheme, which alone may read other files of the collection; any
// other address as it is.
QUrl ShownAddress(const QUrl &url);
// The file address of an address of the collection's scheme; any other address as it is.
QUrl FileAddress(const QUrl &url);
bool IsCollectionAddress(const QUrl &url);
// A local document's address: a file, a blank page, what a page builds itself, the collection; a
// pane loads nothing else.
bool IsLocalAddress(const QUrl &url);

// The canonical path of the file that a path inside the working folder names ("/图片/a.png"), once
// links are followed, when it is a file of a readable folder; else empty.
QString ReadableFile(const QString &pathInFolder);

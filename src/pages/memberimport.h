// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing pages into the collection from the member page: Ctrl+I (files), Ctrl+Shift+I (a
// folder), files or folders dropped on the page, a menu of the page outside its panels; and the
// line that offers to list the articles that lie in "文章" unlisted.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// Sets up the open member page's shortcuts, drops, page menu and unlisted line; they go with the
// page.
void InstallMemberImport();
// The platform's chooser of files (Ctrl+I) or of one folder with its subfolders (Ctrl+Shift+I).
void MemberImportFilesShortcut();
void MemberImportFolderShortcut();
// The page's menu, at a point of the screen: "导入文件…", "导入文件夹…".
void MemberPageContextMenu(QPoint at);
// Converts the files and folders off the window's thread behind a progress box, then has the
// store move them in, and opens the page again with the summary in its notice line.
void ImportIntoCollection(const QStringList &paths);

// The texts of the progress box and of the unlisted line (%1: how many).
inline constexpr char16_t ImportProgressText[] = u"正在导入（%1/%2）：%3";
inline constexpr char16_t ImportCancelledNotice[] = u"导入已取消，没有导入任何文章。";
inline constexpr char16_t UnlistedLineText[] = u"文章文件夹里有 %1 篇文章没有列出。";

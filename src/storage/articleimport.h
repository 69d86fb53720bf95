// SPDX-License-Identifier: GPL-3.0-or-later
// Pages from elsewhere made articles: HTML kept as it is, Markdown and plain text made HTML, each
// with what it uses copied beside the collection and its addresses rewritten. The conversion waits
// in a folder of its own in the working directory until the article store moves it in.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/result.h"

// One page made an article, waiting to be moved into "文章".
struct ImportedArticle
{
    QString Title;
    // The page it was made of, and its converted file in the waiting folder.
    QString Source;
    QString Converted;
    // Whether its title was taken and it got a "（n）".
    bool Renamed = false;
};

// What an import made of the files it was given. Its waiting folder goes when it goes, so that an
// import dropped before the store moved it in leaves nothing behind.
struct ImportBatch
{
    std::unique_ptr<QTemporaryDir> Waiting;
    QList<ImportedArticle> Articles;
    // Names of the pictures waiting in the folder's "图片", named by their content.
    QStringList Pictures;
    // The folder of "文件" for the style sheets, fonts and other files the pages use, waiting as
    // "文件/<name>" in the folder; empty when the pages use none.
    QString FilesFolder;
    // Files that did not become articles, each with why: "名字（原因）".
    QStringList Skipped;
    // Addresses that the pages use and that could not be found: "页面 的 地址".
    QStringList Missing;
    bool Cancelled = false;
};

// Told of each page as the conversion reaches it: how many are done, of how many, and its name.
using ImportStep = std::function<void(int done, int total, const QString &file)>;

// Converts the files and the files in the folders (with their subfolders) for an import into the
// working directory, off the window's thread: it reads the collection's folders but writes only
// its waiting folder. Titles in `takenFileTitles` (the file titles of the listed articles) and
// those of the files in "文章" are taken. Stops soon after `cancel` is set, with Cancelled set
// and nothing kept. A failure to write the waiting folder is a Write failure.
Result<std::shared_ptr<ImportBatch>> ConvertForImport(const QStringList &paths,
                                                      const QSet<QString> &takenFileTitles,
                                                      const ImportStep &step,
                                                      const std::atomic<bool> &cancel);

// What the import did, in one sentence or two: "导入了 25 篇文章，改名 2 篇，跳过 1 个文件：…。"
QString ImportSummary(const ImportBatch &batch);

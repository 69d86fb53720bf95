// SPDX-License-Identifier: GPL-3.0-or-later
// A program that saves one of the stored files (the index, the log or the accounts) over and over,
// as the application does, or moves one downloaded page into place; the crash test kills it midway.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/textlines.h"
#include "storage/accountstore.h"
#include "storage/activitylog.h"
#include "storage/articleindex.h"
#include "storage/saveloop.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void SaveIndexForever()
{
    LoadArticleIndex();
    for (;;) {
        LoadArticleList().OrRaise();
        AppendArticle(SaveLoopTitle(ArticleList.size())).OrRaise();
    }
}

// Each round is one start's folder checks and its save.
[[noreturn]] void SaveLogForever()
{
    SetWorkingNames();
    LoadActivityLog().OrRaise();
    for (;;) {
        EnsureFolder(ArticlesFolder, u"文章目录存在。"_s, u"文章目录不存在，已经创建。"_s)
                .OrRaise();
        EnsureFolder(PicturesFolder, u"图片目录存在。"_s, u"图片目录不存在，已经创建。"_s)
                .OrRaise();
        EnsureFolder(FilesFolder, u"文件目录存在。"_s, u"文件目录不存在，已经创建。"_s).OrRaise();
        SaveActivityLog().OrRaise();
    }
}

[[noreturn]] void AddAccountsForever()
{
    const AccountStore store;
    for (;;) {
        const qsizetype count =
                IsRegularFile(AccountFileName()) ? LoadTextFile(AccountFileName()).Count() / 2 : 0;
        store.AddAccount(SaveLoopName(count), SaveLoopPassword(count)).OrRaise();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString what = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    // One move of a downloaded page into place, for the test to kill in the middle of its copy.
    if (what == u"move"_s && argc == 4) {
        const Outcome moved =
                MoveFileNoReplace(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
        if (moved)
            return 0;
        fprintf(stderr, "%s\n", moved.Message().toUtf8().constData());
        return 1;
    }
    try {
        if (what == u"index"_s)
            SaveIndexForever();
        if (what == u"log"_s)
            SaveLogForever();
        if (what == u"accounts"_s)
            AddAccountsForever();
    } catch (const AppError &e) {
        fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    fprintf(stderr, "usage: saveloop index|log|accounts|move SOURCE TARGET\n");
    return 2;
}

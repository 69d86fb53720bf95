// SPDX-License-Identifier: GPL-3.0-or-later
// A program that saves one of the stored files (the index, the log or the accounts) over and over,
// as the application does, changes one article over and over with its versions kept, or moves one
// downloaded page into place; the crash test kills it midway.
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/textlines.h"
#include "storage/accountstore.h"
#include "storage/activitylog.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/articleversions.h"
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

void CommitOrRaise(Result<ArticleOperation> operation, const QString &source = QString())
{
    std::move(operation).ValueOrRaise().Commit(source).ValueOrRaise();
    LoadArticleList().OrRaise();
}

void WritePage(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw FileError(u"cannot write the page"_s);
}

// A kill may have left the article renamed or deleted, and a page beside it that was being moved
// into place: the test has looked at that page, the article is brought back as "春".
void BringBackSpring(const QString &download)
{
    const QString spring = ArticlePathOf(u"春"_s);
    const QString autumn = ArticlePathOf(u"秋"_s);
    if (ArticleList.isEmpty()) {
        QFile::remove(spring);
        const QList<ArticleVersion> deleted = DeletedArticles(LoadVersions().ValueOrRaise());
        if (deleted.isEmpty())
            throw AppError(u"no deleted version to bring back"_s);
        CommitOrRaise(ArticleOperation::RestoreDeleted(deleted.first()));
    } else if (ArticleList.first().Title == u"秋"_s) {
        QFile::remove(spring);
        QFile page(autumn);
        if (!page.open(QIODevice::ReadOnly))
            throw FileError(u"no page for 秋"_s);
        WritePage(download, page.readAll());
        CommitOrRaise(ArticleOperation::Rename(ArticleList.first(), 0, u"春"_s), download);
    } else {
        QFile::remove(autumn);
    }
}

// Edits, renames, deletes and undoes the one article "春" over and over.
[[noreturn]] void ChangeArticleForever()
{
    const QString download = u"下载/myPage.html"_s;
    LoadArticleIndex();
    LoadArticleList().OrRaise();
    BringBackSpring(download);
    // Each run writes pages of its own, so that the test can tell every page ever stored.
    for (qsizetype n = qsizetype(getpid()) * 100000;; ++n) {
        WritePage(download, SaveLoopPage(n));
        CommitOrRaise(ArticleOperation::Replace(ArticleList.first()), download);
        WritePage(download, SaveLoopPage(n));
        CommitOrRaise(ArticleOperation::Rename(ArticleList.first(), 0, u"秋"_s), download);
        CommitOrRaise(ArticleOperation::Undo());
        CommitOrRaise(ArticleOperation::Delete(ArticleList.first(), 0));
        CommitOrRaise(ArticleOperation::Undo());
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
        if (what == u"versions"_s)
            ChangeArticleForever();
    } catch (const AppError &e) {
        fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    fprintf(stderr, "usage: saveloop index|log|accounts|versions|move SOURCE TARGET\n");
    return 2;
}

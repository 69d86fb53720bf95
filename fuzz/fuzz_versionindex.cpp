// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reading of the versions' index "版本/版本.txt": any bytes either read as versions
// whose files all lie in "版本", or are refused with a message that names the file; reading never
// changes it, and the lists made of the versions hold only versions that were read. A delete taken
// back rewrites the index, which then reads as the same versions but for that one's reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "check.h"
#include "storage/articleversions.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Contains(const QList<ArticleVersion> &versions, const ArticleVersion &version)
{
    for (const ArticleVersion &v : versions) {
        if (v.File == version.File && v.Time == version.Time && v.Reason == version.Reason
            && v.Title == version.Title && v.NextTitle == version.NextTitle)
            return true;
    }
    return false;
}

void CheckListed(const QList<ArticleVersion> &listed, const QList<ArticleVersion> &versions)
{
    for (const ArticleVersion &v : listed)
        Check(Contains(versions, v), "a list holds a version that was not read");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Under /dev/shm when it is there: the index is read from a file, and a disk would slow each
    // run.
    static QTemporaryDir dir(QFile::exists(u"/dev/shm"_s) ? u"/dev/shm/zivode-fuzz-XXXXXX"_s
                                                          : QString());
    static const bool entered = QDir::setCurrent(dir.path()) && QDir().mkpath(VersionsFolderName());
    Check(entered, "cannot make the versions' folder");
    static const QString folder = QDir(dir.path()).absoluteFilePath(VersionsFolderName());
    static const QRegularExpression fileName(u"^[0-9]{8}-[0-9]{6}-[0-9]{3}-[a-z]{6}\\.html$"_s);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(VersionIndexPath());
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
        Check(file.write(bytes) == bytes.size(), "cannot write the input file");
    }

    const Result<QList<ArticleVersion>> read = LoadVersions();
    Check(ReadAll(VersionIndexPath()) == bytes, "reading changed the file");
    if (!read) {
        Check(read.Message().contains(u"版本记录“版本/版本.txt”"_s),
              "the failure does not name the file in Chinese");
        return 0;
    }
    const QList<ArticleVersion> &versions = *read;
    for (const ArticleVersion &v : versions) {
        Check(fileName.match(v.File).hasMatch(), "a version's file has another kind of name");
        const QFileInfo path(VersionFilePath(v));
        Check(path.absolutePath() == folder && path.fileName() == v.File,
              "a version's file lies outside the versions' folder");
        Check(v.Time.isValid(), "a version without a time");
        Check(v.Size == 0, "a version's size from a file that is not there");
    }
    for (const ArticleVersion &v : versions)
        CheckListed(HistoryOf(versions, v.Title), versions);
    const QList<ArticleVersion> deleted = DeletedArticles(versions);
    CheckListed(deleted, versions);
    for (const ArticleVersion &v : deleted)
        Check(v.Reason == QStringView(VersionDeleted), "a deleted article that was not deleted");

    if (deleted.isEmpty())
        return 0;
    Check(MarkDeleteTakenBack(deleted.first()).Ok(), "a delete taken back was not noted");
    const Result<QList<ArticleVersion>> again = LoadVersions();
    Check(again.Ok() && again->size() == versions.size(), "the index noted does not read again");
    // The first line of that file that is a delete, should a hostile index name it twice.
    bool marked = false;
    for (qsizetype k = 0; k < versions.size(); ++k) {
        ArticleVersion expected = versions.at(k);
        if (!marked && expected.File == deleted.first().File
            && expected.Reason == QStringView(VersionDeleted)) {
            expected.Reason = QString::fromUtf16(VersionDeleteTakenBack);
            marked = true;
        }
        const ArticleVersion &found = again->at(k);
        Check(found.File == expected.File && found.Time == expected.Time
                      && found.Reason == expected.Reason && found.Title == expected.Title
                      && found.NextTitle == expected.NextTitle,
              "the index noted reads as other versions");
    }
    return 0;
}

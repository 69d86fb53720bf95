// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articleversions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/files.h"
#include "platform/textlines.h"
#include "platform/wholefile.h"
#include "storage/articleindex.h"
#include "storage/articletext.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps the page an article change is about to replace as a whole file in one folder, and records
// it in a text index. Nothing holds the list in memory between calls: each operation loads the
// whole index, alters the list and writes it back. KeepVersion must run before the article's file
// is touched, since it copies from disk, and DropVersion takes that back if the change is not
// made. What lasts between calls is the clock and the running count of article sizes that sets the
// limit for pruning. Paths follow the working directory of the moment.
std::function<QDateTime()> Clock;

QDateTime Now()
{
    return Clock ? Clock() : QDateTime::currentDateTimeUtc();
}

// LinesOf writes these lines and LoadVersions reads them by position, so the number and the order
// must change in both together.
constexpr qsizetype LinesPerVersion = 5;
// Every version of these last days is kept; older ones, one a month of each article.
constexpr int KeptDays = 30;
// 16 times 2^20, that is 16777216 bytes.
constexpr qint64 LimitFloor = qint64(16) << 20;

// The only names the versions' files have: nothing in the index may lead out of the folder.
const QRegularExpression &VersionFileName()
{
    static const QRegularExpression name(u"^[0-9]{8}-[0-9]{6}-[0-9]{3}-[a-z]{6}\\.html$"_s);
    return name;
}

// Gives names such as "20240305-070809-042-abcdef.html": the time in UTC, then six random letters.
// The form must keep matching VersionFileName, or LoadVersions would refuse the whole index at
// that line.
QString NewVersionFileName(const QDateTime &time)
{
    QString letters;
    for (int i = 0; i < 6; ++i)
        letters += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return time.toUTC().toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-' + letters + u".html"_s;
}

QString FolderPath()
{
    return QDir::currentPath() + u'/' + VersionsFolderName();
}

// Size is not written: LoadVersions takes it from the file itself. Times go out in UTC with
// milliseconds, the form LoadVersions parses.
TextLines LinesOf(const QList<ArticleVersion> &versions)
{
    TextLines lines;
    for (const ArticleVersion &v : versions)
        lines.Append(QStringList{ v.File, v.Time.toUTC().toString(Qt::ISODateWithMs), v.Reason,
                                  v.Title, v.NextTitle });
    return lines;
}

// The line counts from 1, as a text editor shows it, so callers add one to their index.
Failure Damaged(qsizetype line, const QString &what)
{
    return Failure(
            u"版本记录“%1”第 %2 行%3，文件保持原样，这次没有保留旧版本，文章也没有改动。请用文本编辑器改正或删去这几行后再试。"_s
                    .arg(VersionIndexPath(), QString::number(line), what),
            FailureKind::Damaged, line);
}

// Which versions the bounds keep: all of the last days, the newest of each article's month before
// them; then, while the versions take more than the limit, the oldest go, except the newest of each
// article that still exists and the one just kept.
QList<ArticleVersion> Pruned(QList<ArticleVersion> versions, const QString &justKept)
{
    const QDateTime now = Now();
    const QDateTime recent = now.addDays(-KeptDays);
    std::set<std::pair<QString, QString>> monthsSeen;
    QList<ArticleVersion> kept;
    // Goes from the newest to the oldest, so the first version met in a month is that month's
    // newest; prepending puts the list back to oldest first. The month is marked as seen only when
    // the first two tests fail, so a recent version does not use up its month. On 15 March 2023
    // the cutoff is 13 February: versions of 20 and 10 February stay, one of 5 February goes.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        if (it->Time >= recent || it->File == justKept
            || monthsSeen.insert({ ArticleFileTitle(it->Title), it->Time.toString(u"yyyy-MM"_s) })
                       .second)
            kept.prepend(*it);
    }
    qint64 size = VersionsSize(kept);
    // The floor is the least limit: below it the articles need no counting.
    if (size <= LimitFloor)
        return kept;
    const qint64 limit = VersionsLimit();
    if (size <= limit)
        return kept;
    // Compared by file title, as everywhere here, so that titles that share one file count as one
    // article.
    std::set<QString> existing;
    for (const ArticleRecord &record : std::as_const(ArticleList))
        existing.insert(ArticleFileTitle(record.Title));
    std::set<QString> protectedFiles{ justKept };
    std::set<QString> newestSeen;
    // Again newest first, so the first version inserted for a title is its newest. Versions under
    // a title no longer in the list get no protection here.
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        const QString title = ArticleFileTitle(it->Title);
        if (existing.count(title) && newestSeen.insert(title).second)
            protectedFiles.insert(it->File);
    }
    QList<ArticleVersion> bounded;
    for (const ArticleVersion &v : std::as_const(kept)) {
        // Drops from the oldest on and stops as soon as the rest fits. With a limit of 20 MB and
        // versions of 4, 1 (protected), 3 and 18 MB, the size goes from 26 to 22, then 19, and the
        // last stays. Protected versions may by themselves leave the total above the limit.
        if (size > limit && !protectedFiles.count(v.File)) {
            size -= v.Size;
            continue;
        }
        bounded.append(v);
    }
    return bounded;
}

// The articles' bytes, counted once for a folder and then kept up to date file by file as the store
// tells what it changes: a count of the whole folder for every version kept would cost an edit in a
// large collection more than the rest of it.
struct ArticlesCount
{
    QString Folder;
    // The size last counted for each file name, needed to take the old size out of Total when the
    // file changes. Total is at all times the sum of these.
    std::unordered_map<QString, qint64> Sizes;
    qint64 Total = 0;
};

std::optional<ArticlesCount> Counted;

QString ArticlesFolderPath()
{
    return QDir::currentPath() + u'/' + ArticlesFolderName();
}

// A file that is gone counts as 0, which lets NoteArticleFileChanged treat a removal like any
// other change. The full count uses the same rule, so both agree on a name like "A.HTML", which
// the folder's filter lets through but which counts as 0.
qint64 ArticleFileSize(const QFileInfo &file)
{
    return file.isFile() && file.fileName().endsWith(u".html"_s) ? file.size() : 0;
}

const ArticlesCount &CountedArticles()
{
    const QString folder = ArticlesFolderPath();
    // A count made under another working directory is of other articles, so it is thrown away and
    // made anew.
    if (Counted && Counted->Folder == folder)
        return *Counted;
    Counted.emplace();
    Counted->Folder = folder;
    const QDir articles(folder);
    for (const QFileInfo &file : articles.entryInfoList({ u"*.html"_s }, QDir::Files)) {
        const qint64 size = ArticleFileSize(file);
        Counted->Sizes.emplace(file.fileName(), size);
        Counted->Total += size;
    }
    return *Counted;
}

// Files of the folder that no kept version names: pruned ones, ones a kill left before the index
// named them, and copies for a restore left for a day.
void RemoveUnlisted(const QList<ArticleVersion> &versions)
{
    std::set<QString> listed;
    for (const ArticleVersion &v : versions)
        listed.insert(v.File);
    const QDir folder(FolderPath());
    // The system's clock and not Now(), because it is compared with the modification times the
    // file system gives.
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    bool removed = false;
    // Hidden is needed for the copies, whose names start with a dot.
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = file.fileName();
        // A page with a version's name goes when it is not listed; a restore copy must also be a
        // day old, as a younger one may still be waiting to be moved. Other names, the index among
        // them, match neither form and stay.
        const bool ours = VersionFileName().match(name).hasMatch() ? !listed.count(name)
                                                                   : name.startsWith(u".restore-"_s)
                        && name.endsWith(u".tmp"_s) && file.lastModified() < dayAgo;
        if (ours && !file.isSymLink() && QFile::remove(file.absoluteFilePath()))
            removed = true;
    }
    if (removed)
        SyncFolder(FolderPath());
}

} // namespace

QString VersionsFolderName()
{
    return u"版本"_s;
}

QString VersionIndexPath()
{
    return VersionsFolderName() + u"/版本.txt"_s;
}

QString VersionFilePath(const ArticleVersion &version)
{
    return FolderPath() + u'/' + version.File;
}

void SetVersionClock(std::function<QDateTime()> clock)
{
    Clock = std::move(clock);
}

Result<QList<ArticleVersion>> LoadVersions()
{
    // Having no index yet is no failure, so that the first version can be kept.
    if (!IsRegularFile(VersionIndexPath()))
        return QList<ArticleVersion>();
    Result<TextLines> read = ReadTextFile(VersionIndexPath());
    if (!read)
        return Failure(u"版本记录“%1”无法读取，这次没有保留旧版本，文章也没有改动：%2"_s.arg(
                               VersionIndexPath(), read.Message()),
                       read.Error().Kind(), read.Error().Line());
    const TextLines &lines = *read;
    if (lines.Count() % LinesPerVersion != 0)
        return Damaged(lines.Count(), u"之后不完整（每个版本应有五行）"_s);
    QList<ArticleVersion> versions;
    versions.reserve(lines.Count() / LinesPerVersion);
    for (qsizetype i = 0; i < lines.Count(); i += LinesPerVersion) {
        ArticleVersion v;
        v.File = lines.At(i).toString();
        // Checked before VersionFilePath builds a path from it below.
        if (!VersionFileName().match(v.File).hasMatch())
            return Damaged(i + 1, u"不是版本的文件名"_s);
        v.Time = QDateTime::fromString(lines.At(i + 1).toString(), Qt::ISODateWithMs);
        if (!v.Time.isValid())
            return Damaged(i + 2, u"不是时间"_s);
        v.Reason = lines.At(i + 2).toString();
        v.Title = lines.At(i + 3).toString();
        v.NextTitle = lines.At(i + 4).toString();
        // A page missing from the folder gives 0; its version stays in the list.
        v.Size = QFileInfo(VersionFilePath(v)).size();
        versions.append(std::move(v));
    }
    return versions;
}

// Works in an order that lets each failure leave little behind: the page is read and the index
// loaded before the folder is made, then the new page is written, then the index, and only then
// are pruned pages removed.
Result<ArticleVersion> KeepVersion(const QString &path, const QString &title, QStringView reason,
                                   const QString &nextTitle)
{
    if (!IsPlainFile(path))
        return ArticleVersion{};
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Comparing the sizes also catches a file that was read short or changed its length meanwhile.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        return Failure(u"无法读出“%1”来保留它的旧版本（%2），文章没有改动。"_s.arg(
                               path, file.errorString()),
                       FailureKind::File);
    file.close();
    Result<QList<ArticleVersion>> versions = LoadVersions();
    if (!versions)
        return versions.Error();
    if (!QDir().mkpath(FolderPath()))
        return Failure(u"无法建立保存旧版本的文件夹“%1”，文章没有改动。"_s.arg(FolderPath()),
                       FailureKind::Write);
    ArticleVersion version;
    version.Time = Now();
    // A link whose target is gone does not count as existing, hence the second test.
    do
        version.File = NewVersionFileName(version.Time);
    while (QFileInfo::exists(VersionFilePath(version))
           || QFileInfo(VersionFilePath(version)).isSymLink());
    version.Reason = reason.toString();
    version.Title = title;
    version.NextTitle = nextTitle;
    version.Size = bytes.size();
    // The page first, then the index that names it: a kill between leaves a file no version names,
    // which the next pruning removes.
    if (const Outcome written = WriteWholeFile(VersionFilePath(version), bytes); !written)
        return Failure(
                u"无法保留文章“%1”的旧版本：%2 文章没有改动。"_s.arg(title, written.Message()),
                written.Error().Kind());
    // Goes last, as the end of the list is taken for the newest, whatever the clock says.
    versions->append(version);
    const QList<ArticleVersion> kept = Pruned(std::move(versions).Value(), version.File);
    if (const Outcome indexed = WriteTextFile(VersionIndexPath(), LinesOf(kept)); !indexed) {
        // The old index still stands and does not name this page.
        QFile::remove(VersionFilePath(version));
        return Failure(u"无法写入版本记录“%1”：%2 文章没有改动。"_s.arg(VersionIndexPath(),
                                                                        indexed.Message()),
                       indexed.Error().Kind());
    }
    // Only now that the new index is written may the pages it leaves out go.
    RemoveUnlisted(kept);
    return version;
}

// Gives no report: if the index cannot be read or written, the version simply stays. Versions that
// KeepVersion pruned on the way do not come back.
void DropVersion(const ArticleVersion &version)
{
    // KeepVersion returns an empty File when there was nothing to keep.
    if (version.File.isEmpty())
        return;
    Result<QList<ArticleVersion>> versions = LoadVersions();
    if (!versions)
        return;
    QList<ArticleVersion> kept;
    for (const ArticleVersion &v : std::as_const(*versions)) {
        if (v.File != version.File)
            kept.append(v);
    }
    // The page goes only once no line names it.
    if (kept.isEmpty()) {
        // An index without versions is removed rather than written empty, so that the folder can
        // go too.
        if (!QFile::remove(VersionIndexPath()))
            return;
    } else if (!WriteTextFile(VersionIndexPath(), LinesOf(kept))) {
        return;
    }
    QFile::remove(VersionFilePath(version));
    // Fails without harm while anything is left in the folder.
    QDir().rmdir(FolderPath());
    SyncFolder(FolderPath());
}

Outcome MarkDeleteTakenBack(const ArticleVersion &deleted)
{
    Result<QList<ArticleVersion>> versions = LoadVersions();
    if (!versions)
        return versions.Error();
    // The reason is matched too, so a second call finds nothing and succeeds without writing.
    const auto at = std::find_if(versions->begin(), versions->end(), [&](const ArticleVersion &v) {
        return v.File == deleted.File && v.Reason == QStringView(VersionDeleted);
    });
    if (at == versions->end())
        return {};
    // The new reason is what makes DeletedArticles skip this version and HistoryOf go on past it.
    at->Reason = QString::fromUtf16(VersionDeleteTakenBack);
    if (const Outcome written = WriteTextFile(VersionIndexPath(), LinesOf(*versions)); !written)
        return Failure(u"版本记录“%1”没有记下文章已经恢复：%2"_s.arg(VersionIndexPath(),
                                                                     written.Message()),
                       written.Error().Kind());
    return {};
}

QList<ArticleVersion> HistoryOf(const QList<ArticleVersion> &versions, const QString &title)
{
    QList<ArticleVersion> history;
    QString current = ArticleFileTitle(title);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString was = ArticleFileTitle(it->Title);
        // Follows a rename back to the title before it. For "A edited, A renamed to B, B edited",
        // the history of B takes the edit, then the rename, which makes A the current title, then
        // A's edit. A rename to B and back to A is followed the same way through both. A rename
        // that leaves the file title unchanged falls to the branch below and is kept there.
        if (it->Reason == QStringView(VersionRenamed) && ArticleFileTitle(it->NextTitle) == current
            && was != current) {
            history.append(*it);
            current = was;
        } else if (was == current) {
            // A delete that stands, or a rename away that was not taken back, was of another
            // article: this one was published under the title after it.
            if (it->Reason == QStringView(VersionDeleted)
                || (it->Reason == QStringView(VersionRenamed)
                    && ArticleFileTitle(it->NextTitle) != current))
                break;
            history.append(*it);
        }
    }
    return history;
}

QList<ArticleVersion> DeletedArticles(const QList<ArticleVersion> &versions)
{
    QList<ArticleVersion> deleted;
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        if (it->Reason == QStringView(VersionDeleted))
            deleted.append(*it);
    }
    return deleted;
}

QString ChangedWords(const QByteArray &older, const QByteArray &newer)
{
    constexpr qsizetype Shown = 24;
    // Runs of blanks and line breaks become one blank, so a change of layout alone counts as the
    // same text.
    const QString was = ExtractArticleText(older).Joined().simplified();
    const QString is = ExtractArticleText(newer).Joined().simplified();
    qsizetype at = 0;
    // Ends with the length of the beginning both texts share.
    while (at < was.size() && at < is.size() && was[at] == is[at])
        ++at;
    if (at == was.size() && at == is.size())
        return u"（文字相同）"_s;
    // From the start of the word it changed in, as far as a blank a few characters back.
    qsizetype start = at;
    // For "the old cat" against "the odd cat" the texts part at 5, and one step back reaches the
    // blank, so "old cat" is shown. The limit of 8 matters for text without blanks, such as
    // Chinese.
    while (start > 0 && at - start < 8 && !was[start - 1].isSpace())
        --start;
    // The older text is the whole beginning of the newer one and has no differing words to show,
    // so the added ones are taken from the newer.
    if (at == was.size())
        return u"（后来加了：%1）"_s.arg(is.mid(start, Shown));
    const QString words = was.mid(start, Shown);
    return start + Shown < was.size() ? words + u'…' : words;
}

// Writes a copy and leaves the version's own file in place, so the history still has it after the
// restore.
Result<QString> CopyOfVersion(const ArticleVersion &version)
{
    const QString path = VersionFilePath(version);
    QFile file(path);
    QByteArray bytes;
    if (IsPlainFile(path) && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // The test for an open file covers a path that is not a plain file: it was never opened, so
    // the file reports no error.
    if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() != file.size())
        return Failure(u"无法读出旧版本“%1”，文章没有改动。"_s.arg(path), FailureKind::File);
    const QByteArray copy = TemporaryName(QFile::encodeName(FolderPath() + u"/.restore-"_s));
    const QString copyPath = QFile::decodeName(copy);
    if (const Outcome written = WriteWholeFile(copyPath, bytes); !written)
        return Failure(u"无法取出旧版本：%1 文章没有改动。"_s.arg(written.Message()),
                       written.Error().Kind());
    return copyPath;
}

qint64 VersionsLimit()
{
    return std::max(CountedArticles().Total, LimitFloor);
}

// Call it after the change is on disk, as the new size is read from there.
void NoteArticleFileChanged(const QString &fileName)
{
    // Without a count for this folder there is nothing to correct: the next full count will find
    // the file as it is.
    if (!Counted || Counted->Folder != ArticlesFolderPath())
        return;
    // A new name starts at 0. If a file grows from 30 to 45 bytes, a total of 100 goes to 70 and
    // then 115; if it is removed, the total stays at 70.
    qint64 &size = Counted->Sizes[fileName];
    Counted->Total -= size;
    size = ArticleFileSize(QFileInfo(Counted->Folder + u'/' + fileName));
    Counted->Total += size;
}

qint64 VersionsSize(const QList<ArticleVersion> &versions)
{
    qint64 size = 0;
    for (const ArticleVersion &v : versions)
        size += v.Size;
    return size;
}

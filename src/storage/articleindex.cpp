// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articleindex.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "platform/errors.h"
#include "platform/memory.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::unique_ptr<TextLines> ArticleIndex;
QList<ArticleRecord> ArticleList;

namespace {

// The groups of appends whose write failed, oldest first: the next append writes them too.
QStringList UnsavedLines;

// The index as the file holds it now (none when there is no file), so that an append keeps
// whatever was written since the start. A file that cannot be read is never replaced.
TextLines ReadIndexFile()
{
    if (!IsRegularFile(ArticleIndexFileName()))
        return {};
    try {
        return LoadTextFile(ArticleIndexFileName());
    } catch (const AppError &e) {
        throw FileError(
                u"文章索引“%1”现在无法读取，为免覆盖其中已有的文章，这篇文章没有加入索引。%2"_s.arg(
                        ArticleIndexFileName(), e.Message()));
    }
}

// An optional sign and decimal digits, in the signed 32-bit range; nothing else, not even a blank.
std::optional<qint32> ToNumber(QStringView line)
{
    qsizetype i = 0;
    const bool negative = !line.isEmpty() && line[0] == u'-';
    if (!line.isEmpty() && (line[0] == u'-' || line[0] == u'+'))
        ++i;
    qint64 value = 0;
    const bool hasDigits = i < line.size();
    for (; i < line.size() && value <= qint64(1) << 32; ++i) {
        const char16_t c = line[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
    }
    if (negative)
        value = -value;
    if (!hasDigits || i != line.size() || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// How the user gets the articles before a damaged place back: the file is read only at start.
QString Remedy(const QString &mend, qsizetype articlesBefore)
{
    if (articlesBefore == 0)
        return u"请用文本编辑器%1，保存后重新启动 zivode。"_s.arg(mend);
    return u"在它之前的 %1 篇文章因此没有列出：请用文本编辑器%2，保存后重新启动 zivode，就能重新看到它们。"_s
            .arg(QString::number(articlesBefore), mend);
}

// The line `i` (from 0) should be the number of an article and is not.
[[noreturn]] void RefuseNumberLine(QStringView line, qsizetype i)
{
    constexpr qsizetype Shown = 40;
    const QString found = line.isEmpty() ? u"却是空行"_s
            : line.size() > Shown        ? u"却是“%1…”"_s.arg(line.left(Shown))
                                         : u"却是“%1”"_s.arg(line);
    throw ConversionError(u"%1 第 %2 行应当是文章的序号，%3。%4"_s.arg(
            ArticleIndexFileName(), QString::number(i + 1), found,
            Remedy(u"改正或删去这一行（多出的空行删去即可）"_s, i / 4)));
}

// The group that starts at line `i` (from 0) is cut off before its four lines end.
[[noreturn]] void RefuseCutGroup(qsizetype i, qsizetype count)
{
    static const QString fields[] = { u"序号"_s, u"种类"_s, u"标题"_s, u"路径"_s };
    throw IndexError(
            u"%1 第 %2 行应当是文章的%3，但文件只有 %4 行：从第 %5 行起的这篇文章不完整。%6"_s.arg(
                    ArticleIndexFileName(), QString::number(count + 1), fields[count - i],
                    QString::number(count), QString::number(i + 1),
                    Remedy(u"补全或删去第 %1 行起的这几行"_s.arg(i + 1), i / 4)));
}

// The group at line `i` (from 0): its number read, and its four lines there.
qint32 GroupNumber(const TextLines &lines, qsizetype i)
{
    const QStringView line = lines.At(i);
    const std::optional<qint32> number = ToNumber(line);
    if (!number)
        RefuseNumberLine(line, i);
    if (i + 3 >= lines.Count())
        RefuseCutGroup(i, lines.Count());
    return *number;
}

// The index file as it is now, raising what the member page's parse of it would meet.
TextLines ReadCheckedIndex()
{
    TextLines lines = ReadIndexFile();
    for (qsizetype i = 0; i < lines.Count(); i += 4)
        GroupNumber(lines, i);
    return lines;
}

} // namespace

void LoadArticleIndex()
{
    ArticleIndex = std::make_unique<TextLines>();
    ArticleList.clear();
    UnsavedLines.clear();
    if (!IsRegularFile(ArticleIndexFileName())) {
        SaveTextFile(ArticleIndexFileName(), *ArticleIndex);
        return;
    }
    try {
        *ArticleIndex = LoadTextFile(ArticleIndexFileName());
    } catch (const EncodingError &e) {
        // Named as the parse names a damaged line: no article can be listed until it is mended.
        throw EncodingError(
                u"%1 第 %2 行含有不是 UTF-8 编码的字节，文章索引因此无法读取，所有文章都没有列出；文件保持原样。请用文本编辑器改正这一行，以 UTF-8 编码保存后重新启动 zivode。"_s
                        .arg(ArticleIndexFileName(), QString::number(e.Line())),
                e.Line());
    }
}

Outcome LoadArticleList()
try {
    if (ArticleIndex->Count() == 0)
        return {};
    const qsizetype count = ArticleIndex->Count();
    ArticleList.clear();
    ArticleList.reserve(count / 4 + 1);
    PreferLargePages(ArticleList.constData(),
                     size_t(ArticleList.capacity()) * sizeof(ArticleRecord));
    static const QString kindArticle = u"文章"_s;
    for (qsizetype i = 0; i < count; i += 4) {
        ArticleRecord record;
        record.Number = GroupNumber(*ArticleIndex, i);
        const QStringView kind = ArticleIndex->At(i + 1);
        record.Kind = kind == kindArticle ? kindArticle : kind.toString();
        // Copies: the records outlive the lines, which a save from another state of the file
        // replaces. Sharing the lines' text would keep every replaced index for the whole run.
        record.Title = ArticleIndex->At(i + 2).toString();
        record.Path = ArticleIndex->At(i + 3).toString();
        ArticleList.append(std::move(record));
    }
    return {};
} catch (const AppError &e) {
    return FailureOf(e);
}

namespace {

// The groups of articles appended together take the numbers that follow one another.
QStringList NewGroups(const QStringList &titles)
{
    QStringList groups;
    for (qsizetype k = 0; k < titles.size(); ++k)
        groups << QString::number(ArticleList.size() + k) << u"文章"_s << titles.at(k)
               << ArticlePathOf(titles.at(k));
    return groups;
}

// After a save, the lines in memory give way to the file's only when it was changed from outside.
void TakeFileLines(TextLines lines)
{
    bool same = lines.Count() == ArticleIndex->Count();
    for (qsizetype i = 0; same && i < lines.Count(); ++i)
        same = lines.At(i) == ArticleIndex->At(i);
    if (same)
        return;
    ArticleIndex = std::make_unique<TextLines>(std::move(lines));
}

void RefuseFolderInPlace()
{
    if (QFileInfo(ArticleIndexFileName()).isDir())
        throw WriteError(
                u"无法写入文件“%1”：同名的文件夹占据了这个位置。"_s.arg(ArticleIndexFileName()));
}

// The index's text with the group appended: the file's lines, then those not written yet, then the
// group.
TextLines IndexWithGroup(const QStringList &group)
{
    RefuseFolderInPlace();
    TextLines lines = ReadCheckedIndex();
    lines.Append(UnsavedLines);
    lines.Append(group);
    return lines;
}

// What tells one state of the index file from another: a change from outside alters one of them.
std::array<qint64, 5> IndexFileStamp()
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(ArticleIndexFileName()).constData(), &st) != 0)
        return {};
    return { qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
             qint64(st.st_mtim.tv_nsec) };
}

} // namespace

Outcome AppendArticle(const QString &title)
{
    return AppendArticles({ title });
}

Outcome AppendArticles(const QStringList &titles)
try {
    TextLines lines = ReadCheckedIndex();
    const QStringList group = NewGroups(titles);
    UnsavedLines.append(group);
    // Until the file takes them, the lines in memory show the new article all the same.
    ArticleIndex->Append(group);
    lines.Append(UnsavedLines);
    SaveTextFile(ArticleIndexFileName(), lines);
    UnsavedLines.clear();
    TakeFileLines(std::move(lines));
    return {};
} catch (const AppError &e) {
    return FailureOf(e);
}

Result<ArticleAppend> ArticleAppend::Prepare(const QString &title)
{
    return Prepare(QStringList{ title });
}

Result<ArticleAppend> ArticleAppend::Prepare(const QStringList &titles)
try {
    ArticleAppend append;
    append.m_titles = titles;
    append.m_group = NewGroups(titles);
    append.m_stamp = IndexFileStamp();
    TextLines lines = IndexWithGroup(append.m_group);
    // Renamed over, a file the user marked read-only would be replaced all the same.
    const QFileInfo file(ArticleIndexFileName());
    if (file.exists() && !file.isWritable())
        throw WriteError(
                u"无法写入文件“%1”：文件是只读的，没有写入权限。"_s.arg(ArticleIndexFileName()));
    append.m_file = std::make_unique<PreparedTextFile>(ArticleIndexFileName(), lines);
    append.m_lines = std::make_unique<TextLines>(std::move(lines));
    return append;
} catch (const AppError &e) {
    return FailureOf(e);
}

ArticleAppend::~ArticleAppend() = default;
ArticleAppend::ArticleAppend(ArticleAppend &&) noexcept = default;
ArticleAppend &ArticleAppend::operator=(ArticleAppend &&) noexcept = default;

Outcome ArticleAppend::Commit()
{
    // Changed since it was read: the prepared text would drop what was written since, so the
    // append is made anew on what the file holds now.
    if (IndexFileStamp() != m_stamp) {
        m_file.reset();
        return AppendArticles(m_titles);
    }
    UnsavedLines.append(m_group);
    ArticleIndex->Append(m_group);
    try {
        m_file->Commit();
    } catch (const AppError &e) {
        return FailureOf(e);
    }
    UnsavedLines.clear();
    TakeFileLines(std::move(*m_lines));
    return {};
}

namespace {

// Where the record's four lines are among the lines, as the first line's index; -1 when nowhere.
qsizetype FindRecord(const QStringList &lines, const ArticleRecord &record, qsizetype position)
{
    const auto matches = [&](qsizetype i) {
        return i >= 0 && i + 3 < lines.size() && ToNumber(lines.at(i)) == record.Number
                && lines.at(i + 1) == record.Kind && lines.at(i + 2) == record.Title
                && lines.at(i + 3) == record.Path;
    };
    if (matches(position * 4))
        return position * 4;
    for (qsizetype i = 0; i + 3 < lines.size(); i += 4) {
        if (matches(i))
            return i;
    }
    return -1;
}

} // namespace

Result<ArticleRecordChange> ArticleRecordChange::Prepare(const ArticleRecord &record,
                                                         qsizetype position,
                                                         std::optional<QString> newTitle)
{
    return Build(record, position, std::move(newTitle), std::nullopt);
}

Result<ArticleRecordChange>
ArticleRecordChange::PrepareRestore(const std::optional<ArticleRecord> &record, qsizetype position,
                                    const QStringList &group)
{
    return Build(record, position, std::nullopt, group);
}

Result<ArticleRecordChange> ArticleRecordChange::Build(const std::optional<ArticleRecord> &record,
                                                       qsizetype position,
                                                       std::optional<QString> newTitle,
                                                       const std::optional<QStringList> &group)
try {
    ArticleRecordChange change;
    change.m_record = record;
    change.m_position = position;
    change.m_newTitle = newTitle;
    change.m_group = group;
    change.m_stamp = IndexFileStamp();
    RefuseFolderInPlace();
    QStringList lines = ReadCheckedIndex().ToStringList();
    lines.append(UnsavedLines);
    if (record) {
        const qsizetype at = FindRecord(lines, *record, position);
        if (at < 0)
            throw IndexError(
                    u"在文章索引“%1”里找不到文章“%2”：索引在会员页面打开以后被改动过。请回到会员页面再试一次。"_s
                            .arg(ArticleIndexFileName(), record->Title));
        change.m_found = lines.mid(at, 4);
        change.m_foundAt = at / 4;
        if (group) {
            lines.remove(at, 4);
            for (qsizetype k = 0; k < group->size(); ++k)
                lines.insert(at + k, group->at(k));
        } else if (newTitle) {
            lines[at + 2] = *newTitle;
            lines[at + 3] = ArticlePathOf(*newTitle);
        } else {
            lines.remove(at, 4);
        }
    } else if (group) {
        const qsizetype at = std::clamp<qsizetype>(position, 0, lines.size() / 4) * 4;
        for (qsizetype k = 0; k < group->size(); ++k)
            lines.insert(at + k, group->at(k));
    }
    auto changed = std::make_unique<TextLines>();
    changed->Append(lines);
    change.m_file = std::make_unique<PreparedTextFile>(ArticleIndexFileName(), *changed);
    change.m_lines = std::move(changed);
    return change;
} catch (const AppError &e) {
    return FailureOf(e);
}

ArticleRecordChange::~ArticleRecordChange() = default;
ArticleRecordChange::ArticleRecordChange(ArticleRecordChange &&) noexcept = default;
ArticleRecordChange &ArticleRecordChange::operator=(ArticleRecordChange &&) noexcept = default;

Outcome ArticleRecordChange::Commit()
{
    // Changed since it was read: the prepared text would drop what was written since, so the
    // change is made anew on what the file holds now.
    if (IndexFileStamp() != m_stamp) {
        m_file.reset();
        Result<ArticleRecordChange> again = Build(m_record, m_position, m_newTitle, m_group);
        if (!again)
            return again.Error();
        return again->Commit();
    }
    try {
        m_file->Commit();
    } catch (const AppError &e) {
        return FailureOf(e);
    }
    UnsavedLines.clear();
    TakeFileLines(std::move(*m_lines));
    return {};
}

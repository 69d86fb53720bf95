// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/articleindex.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// The index file's bytes as this run last read or wrote them, kept while they are exactly what
// the lines in memory encode to, every group in them reads, and no append waits to be written:
// an operation that finds the file still holding them changes them where its record lies instead
// of decoding, checking and encoding every line again. Groups holds where each group starts, then
// where the last one ends.
struct HeldIndex
{
    QByteArray Bytes;
    std::vector<qsizetype> Groups;
};
std::optional<HeldIndex> Held;
constexpr qsizetype HeldRoom = 1 << 20;

// A change of one record in the lines in memory, made since the list was last parsed from them.
struct ListEdit
{
    enum class Kind { Append, Remove, Change } What;
    qsizetype At = 0;
    ArticleRecord Record;
};
// While the list is the parse of the lines in memory with these edits still to make, a reload
// makes them instead of parsing every line again.
std::vector<ListEdit> ListEdits;
bool ListFollowsLines = false;
// The lines in memory that the list was last made to follow (none while they are dropped): lines
// put in their place from outside are read again.
const TextLines *FollowedIndex = nullptr;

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

// Where each group of four lines starts in bytes of the encoded form, then where the last ends.
std::vector<qsizetype> GroupStarts(const QByteArray &bytes, qsizetype lineCount)
{
    std::vector<qsizetype> starts;
    starts.reserve(size_t(lineCount / 4 + 1));
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    const char *p = begin + 3;
    for (qsizetype line = 0; p < end; ++line) {
        if (line % 4 == 0)
            starts.push_back(p - begin);
        p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))) + 1;
    }
    starts.push_back(bytes.size());
    return starts;
}

// Held again for the lines that the file holds in the bytes, when these are in the encoded form and
// every group reads (the lines were checked); else nothing is held.
void HoldBytes(QByteArray bytes, const TextLines &lines)
{
    Held.reset();
    if (!UnsavedLines.isEmpty() || lines.Count() % 4 != 0 || !IsEncodedForm(bytes, lines.Count()))
        return;
    std::vector<qsizetype> groups = GroupStarts(bytes, lines.Count());
    // Room for appends, so that one does not move the whole text to grow it.
    if (bytes.capacity() - bytes.size() < HeldRoom / 2)
        bytes.reserve(bytes.size() + HeldRoom);
    Held = HeldIndex{ std::move(bytes), std::move(groups) };
}

// Every group's number reads and no group is cut off.
bool GroupsRead(const TextLines &lines)
{
    try {
        for (qsizetype i = 0; i < lines.Count(); i += 4)
            GroupNumber(lines, i);
        return true;
    } catch (const AppError &) {
        return false;
    }
}

// The lines in memory: while the bytes are held they may have been dropped, and are decoded again.
TextLines &MemoryLines()
{
    if (!ArticleIndex) {
        ArticleIndex = std::make_unique<TextLines>(TextLines::Decode(Held->Bytes));
        FollowedIndex = ArticleIndex.get();
    }
    return *ArticleIndex;
}

// The index file still holds the bytes held; when it does not (or nothing is held), the file is
// read and checked line by line as before.
bool FileHoldsHeld()
{
    if (!Held)
        return false;
    const Result<bool> same = TextFileHolds(ArticleIndexFileName(), Held->Bytes);
    if (!same.Ok() || !*same)
        return false;
    // Its content is held here, and the file is about to be replaced: at these sizes the system's
    // copy of it would have to be pushed out, slowly, to make room for the new one.
    ForgetCachedText(ArticleIndexFileName());
    return true;
}

// The lines' encoded form without the byte-order mark; nothing when a line holds a line break,
// which the file could not keep as one line.
std::optional<QByteArray> EncodedGroup(const QStringList &group)
{
    for (const QString &line : group) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            return std::nullopt;
    }
    TextLines lines;
    lines.Append(group);
    return lines.Encode().sliced(3);
}

// The lines of the group at `group` of the held bytes; none when there is no such group.
QStringList HeldGroupLines(qsizetype group)
{
    if (group < 0 || group + 1 >= qsizetype(Held->Groups.size()))
        return {};
    const qsizetype start = Held->Groups[size_t(group)];
    const QByteArrayView bytes =
            QByteArrayView(Held->Bytes).sliced(start, Held->Groups[size_t(group) + 1] - start);
    QStringList lines;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        lines.append(QString::fromUtf8(bytes.sliced(at, end - at)));
        at = end + 2;
    }
    return lines;
}

// The record's four lines as the group at `group` of the held bytes holds them.
bool HeldGroupIs(qsizetype group, const ArticleRecord &record)
{
    const QStringList lines = HeldGroupLines(group);
    return lines.size() == 4 && ToNumber(lines[0]) == record.Number && lines[1] == record.Kind
            && lines[2] == record.Title && lines[3] == record.Path;
}

} // namespace

void LoadArticleIndex()
{
    ArticleIndex = std::make_unique<TextLines>();
    ArticleList.clear();
    UnsavedLines.clear();
    Held.reset();
    ListEdits.clear();
    ListFollowsLines = false;
    if (!IsRegularFile(ArticleIndexFileName())) {
        const QByteArray bytes = ArticleIndex->Encode();
        WriteWholeFile(ArticleIndexFileName(), bytes).OrRaise();
        HoldBytes(bytes, *ArticleIndex);
        return;
    }
    QByteArray bytes = ReadTextBytes(ArticleIndexFileName(), HeldRoom).ValueOrRaise();
    try {
        *ArticleIndex = DecodeTextFile(ArticleIndexFileName(), bytes).ValueOrRaise();
    } catch (const EncodingError &e) {
        // Named as the parse names a damaged line: no article can be listed until it is mended.
        throw EncodingError(
                u"%1 第 %2 行含有不是 UTF-8 编码的字节，文章索引因此无法读取，所有文章都没有列出；文件保持原样。请用文本编辑器改正这一行，以 UTF-8 编码保存后重新启动 zivode。"_s
                        .arg(ArticleIndexFileName(), QString::number(e.Line())),
                e.Line());
    }
    if (GroupsRead(*ArticleIndex))
        HoldBytes(std::move(bytes), *ArticleIndex);
}

Outcome LoadArticleList()
try {
    if (ListFollowsLines && ArticleIndex.get() != FollowedIndex) {
        // Lines put in place from outside: the list is read from them, and the bytes held no
        // longer tell what they are.
        ListFollowsLines = false;
        ListEdits.clear();
        Held.reset();
    }
    if (ListFollowsLines) {
        for (ListEdit &edit : ListEdits) {
            switch (edit.What) {
            case ListEdit::Kind::Append:
                ArticleList.append(std::move(edit.Record));
                break;
            case ListEdit::Kind::Remove:
                ArticleList.remove(edit.At);
                break;
            case ListEdit::Kind::Change:
                ArticleList[edit.At] = std::move(edit.Record);
                break;
            }
        }
        ListEdits.clear();
        return {};
    }
    const TextLines &lines = MemoryLines();
    if (lines.Count() == 0) {
        ListFollowsLines = ArticleList.isEmpty();
        FollowedIndex = ArticleIndex.get();
        return {};
    }
    const qsizetype count = lines.Count();
    ArticleList.clear();
    ArticleList.reserve(count / 4 + 1);
    PreferLargePages(ArticleList.constData(),
                     size_t(ArticleList.capacity()) * sizeof(ArticleRecord));
    static const QString kindArticle = u"文章"_s;
    for (qsizetype i = 0; i < count; i += 4) {
        ArticleRecord record;
        record.Number = GroupNumber(lines, i);
        const QStringView kind = lines.At(i + 1);
        record.Kind = kind == kindArticle ? kindArticle : kind.toString();
        // Copies: the records outlive the lines, which a save from another state of the file
        // replaces. Sharing the lines' text would keep every replaced index for the whole run.
        record.Title = lines.At(i + 2).toString();
        record.Path = lines.At(i + 3).toString();
        ArticleList.append(std::move(record));
    }
    ListFollowsLines = true;
    ListEdits.clear();
    // The held bytes give the lines again should they be needed: the list is what is read.
    if (Held)
        ArticleIndex.reset();
    FollowedIndex = ArticleIndex.get();
    return {};
} catch (const AppError &e) {
    return FailureOf(e);
}

// A change of one record in the held bytes: the bytes from From to To give way to Piece (an append
// puts it at the end), made for held bytes of that size; and the same change for the list.
struct IndexSplice
{
    qsizetype From = 0;
    qsizetype To = 0;
    QByteArray Piece;
    qsizetype HeldSize = 0;
    ListEdit Edit;
};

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

ArticleRecord NewRecord(const QStringList &group)
{
    return { group.at(0).toInt(), group.at(1), group.at(2), group.at(3) };
}

// Lines in memory that changed otherwise than by a known edit of one record: the list is parsed
// from them again at the next reload.
void ListLeftBehind()
{
    ListFollowsLines = false;
    ListEdits.clear();
}

void NoteListEdit(ListEdit edit)
{
    if (ListFollowsLines)
        ListEdits.push_back(std::move(edit));
}

// After a save, the lines in memory are those the file now holds.
void TakeFileLines(TextLines lines)
{
    ArticleIndex = std::make_unique<TextLines>(std::move(lines));
    ListLeftBehind();
}

// After the file took the splice's bytes, the held bytes and where their groups start take the same
// change.
void TakeSplice(const IndexSplice &splice)
{
    QByteArray &bytes = Held->Bytes;
    std::vector<qsizetype> &groups = Held->Groups;
    const qsizetype shift = splice.Piece.size() - (splice.To - splice.From);
    const size_t group = size_t(splice.Edit.At);
    switch (splice.Edit.What) {
    case ListEdit::Kind::Append:
        bytes.append(splice.Piece);
        groups.push_back(bytes.size());
        break;
    case ListEdit::Kind::Remove:
        bytes.remove(splice.From, splice.To - splice.From);
        groups.erase(groups.begin() + qsizetype(group));
        for (size_t g = group; g < groups.size(); ++g)
            groups[g] += shift;
        break;
    case ListEdit::Kind::Change:
        bytes.replace(splice.From, splice.To - splice.From, splice.Piece);
        for (size_t g = group + 1; g < groups.size(); ++g)
            groups[g] += shift;
        break;
    }
    if (splice.Edit.What == ListEdit::Kind::Append && ArticleIndex) {
        const ArticleRecord &record = splice.Edit.Record;
        ArticleIndex->Append(QStringList{ QString::number(record.Number), record.Kind, record.Title,
                                          record.Path });
    } else {
        ArticleIndex.reset();
        FollowedIndex = nullptr;
    }
    NoteListEdit(splice.Edit);
}

// The index's new text written beside the file: the held bytes with the splice made in them.
std::unique_ptr<PreparedTextFile> PrepareSpliced(const IndexSplice &splice)
{
    const QByteArrayView held(Held->Bytes);
    const QByteArrayView pieces[] = { held.first(splice.From), splice.Piece,
                                      held.sliced(splice.To) };
    return std::make_unique<PreparedTextFile>(ArticleIndexFileName(), pieces);
}

// The splice was made for the bytes held now.
bool StillHeld(const IndexSplice &splice)
{
    return Held && Held->Bytes.size() == splice.HeldSize;
}

// An append not yet written, or whose write failed: the lines in memory show it all the same, and
// the next append writes it too.
void KeepUnsaved(const QStringList &group)
{
    if (Held) {
        MemoryLines();
        Held.reset();
    }
    UnsavedLines.append(group);
    ArticleIndex->Append(group);
    NoteListEdit({ ListEdit::Kind::Append, 0, NewRecord(group) });
}

std::unique_ptr<IndexSplice> SpliceAppend(const QStringList &group)
{
    // The held bytes follow one record at a time: articles appended together take the lines' way.
    if (group.size() != 4)
        return nullptr;
    std::optional<QByteArray> encoded = EncodedGroup(group);
    if (!encoded || !FileHoldsHeld())
        return nullptr;
    auto splice = std::make_unique<IndexSplice>();
    splice->From = splice->To = splice->HeldSize = Held->Bytes.size();
    splice->Piece = std::move(*encoded);
    splice->Edit = { ListEdit::Kind::Append, qsizetype(Held->Groups.size()) - 1, NewRecord(group) };
    return splice;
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

// Renamed over, a file the user marked read-only would be replaced all the same.
void RefuseReadOnlyIndex()
{
    const QFileInfo file(ArticleIndexFileName());
    if (file.exists() && !file.isWritable())
        throw WriteError(
                u"无法写入文件“%1”：文件是只读的，没有写入权限。"_s.arg(ArticleIndexFileName()));
}

} // namespace

Outcome AppendArticle(const QString &title)
{
    return AppendArticles({ title });
}

Outcome AppendArticles(const QStringList &titles)
try {
    const QStringList group = NewGroups(titles);
    if (std::unique_ptr<IndexSplice> splice = SpliceAppend(group)) {
        try {
            PrepareSpliced(*splice)->Commit();
        } catch (const AppError &) {
            KeepUnsaved(group);
            throw;
        }
        TakeSplice(*splice);
        return {};
    }
    TextLines lines = ReadCheckedIndex();
    // Until the file takes them, the lines in memory show the new article all the same.
    KeepUnsaved(group);
    lines.Append(UnsavedLines);
    QByteArray bytes = lines.Encode();
    WriteWholeFile(ArticleIndexFileName(), bytes).OrRaise();
    UnsavedLines.clear();
    TakeFileLines(std::move(lines));
    HoldBytes(std::move(bytes), *ArticleIndex);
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
    RefuseFolderInPlace();
    if (std::unique_ptr<IndexSplice> splice = SpliceAppend(append.m_group)) {
        RefuseReadOnlyIndex();
        append.m_file = PrepareSpliced(*splice);
        append.m_splice = std::move(splice);
        return append;
    }
    TextLines lines = IndexWithGroup(append.m_group);
    RefuseReadOnlyIndex();
    append.m_encoded = lines.Encode();
    const QByteArrayView encoded[] = { append.m_encoded };
    append.m_file = std::make_unique<PreparedTextFile>(ArticleIndexFileName(), encoded);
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
    // append is made anew on what the file holds now. So too when the bytes it was spliced into
    // are no longer those held.
    if (IndexFileStamp() != m_stamp || (m_splice && !StillHeld(*m_splice))) {
        m_file.reset();
        return AppendArticles(m_titles);
    }
    if (m_splice) {
        try {
            m_file->Commit();
        } catch (const AppError &e) {
            KeepUnsaved(m_group);
            return FailureOf(e);
        }
        TakeSplice(*m_splice);
        return {};
    }
    KeepUnsaved(m_group);
    try {
        m_file->Commit();
    } catch (const AppError &e) {
        return FailureOf(e);
    }
    UnsavedLines.clear();
    TakeFileLines(std::move(*m_lines));
    HoldBytes(std::move(m_encoded), *ArticleIndex);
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

// The change made on the held bytes when the file still holds them and the record is at its
// position there; else nothing, and the change is made on the file's lines.
std::unique_ptr<IndexSplice> SpliceChange(const ArticleRecord &record, qsizetype position,
                                          const std::optional<QString> &newTitle)
{
    std::optional<QByteArray> renamed;
    if (newTitle) {
        renamed = EncodedGroup({ *newTitle, ArticlePathOf(*newTitle) });
        if (!renamed)
            return nullptr;
    }
    if (!FileHoldsHeld() || !HeldGroupIs(position, record))
        return nullptr;
    auto splice = std::make_unique<IndexSplice>();
    splice->HeldSize = Held->Bytes.size();
    splice->From = Held->Groups[size_t(position)];
    splice->To = Held->Groups[size_t(position) + 1];
    if (renamed) {
        // The number and the kind stay; the title and the path lines are replaced.
        const qsizetype kind = Held->Bytes.indexOf('\n', splice->From) + 1;
        splice->From = Held->Bytes.indexOf('\n', kind) + 1;
        splice->Piece = std::move(*renamed);
        ArticleRecord changed = record;
        changed.Title = *newTitle;
        changed.Path = ArticlePathOf(*newTitle);
        splice->Edit = { ListEdit::Kind::Change, position, std::move(changed) };
    } else {
        splice->Edit = { ListEdit::Kind::Remove, position, {} };
    }
    return splice;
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
    // A record put back takes the lines' way; a record changed or removed at its place is spliced.
    std::unique_ptr<IndexSplice> splice =
            record && !group ? SpliceChange(*record, position, newTitle) : nullptr;
    if (splice) {
        change.m_found = HeldGroupLines(position);
        change.m_foundAt = position;
        change.m_file = PrepareSpliced(*splice);
        change.m_splice = std::move(splice);
        return change;
    }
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
    change.m_encoded = changed->Encode();
    const QByteArrayView encoded[] = { change.m_encoded };
    change.m_file = std::make_unique<PreparedTextFile>(ArticleIndexFileName(), encoded);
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
    // change is made anew on what the file holds now. So too when the bytes it was spliced into
    // are no longer those held.
    if (IndexFileStamp() != m_stamp || (m_splice && !StillHeld(*m_splice))) {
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
    if (m_splice) {
        TakeSplice(*m_splice);
        return {};
    }
    UnsavedLines.clear();
    TakeFileLines(std::move(*m_lines));
    HoldBytes(std::move(m_encoded), *ArticleIndex);
    return {};
}

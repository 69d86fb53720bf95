#include "storage/articleindex.h"

#include <limits>
#include <vector>

#include "platform/errors.h"
#include "platform/memory.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

std::unique_ptr<TextLines> ArticleIndex;
QList<ArticleRecord> ArticleList;

namespace {

// The records share the index's text instead of copying it, so an index's text is kept for the
// whole run even when a new one takes its place.
std::vector<std::unique_ptr<TextLines>> RetiredIndexes;

// Set when an existing index could not be read: its articles are on disk only, and an append must
// not write the file until they have been read.
bool IndexUnread = false;

// An optional sign and decimal digits, in the signed 32-bit range; nothing else, not even a blank.
qint32 ToNumber(QStringView line)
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
        throw ConversionError(u"“%1”不是有效的整数。"_s.arg(line));
    return qint32(value);
}

} // namespace

void LoadArticleIndex()
{
    if (ArticleIndex)
        RetiredIndexes.push_back(std::move(ArticleIndex));
    ArticleIndex = std::make_unique<TextLines>();
    ArticleList.clear();
    IndexUnread = false;
    if (!IsRegularFile(ArticleIndexFileName())) {
        SaveTextFile(ArticleIndexFileName(), *ArticleIndex);
        return;
    }
    try {
        *ArticleIndex = LoadTextFile(ArticleIndexFileName());
    } catch (...) {
        IndexUnread = true;
        throw;
    }
}

void LoadArticleList()
{
    if (ArticleIndex->Count() == 0)
        return;
    const qsizetype count = ArticleIndex->Count();
    ArticleList.clear();
    ArticleList.reserve(count / 4 + 1);
    PreferLargePages(ArticleList.constData(),
                     size_t(ArticleList.capacity()) * sizeof(ArticleRecord));
    static const QString kindArticle = u"文章"_s;
    for (qsizetype i = 0; i < count; i += 4) {
        ArticleRecord record;
        record.Number = ToNumber(ArticleIndex->At(i));
        const QStringView kind = ArticleIndex->At(i + 1);
        record.Kind = kind == kindArticle ? kindArticle : kind.toString();
        record.Title = ArticleIndex->Shared(i + 2);
        record.Path = ArticleIndex->Shared(i + 3);
        ArticleList.append(std::move(record));
    }
}

void AppendArticle(const QString& title)
{
    if (IndexUnread) {
        // Read the file again rather than replace the articles it holds with this one alone.
        try {
            TextLines lines = LoadTextFile(ArticleIndexFileName());
            RetiredIndexes.push_back(std::move(ArticleIndex));
            ArticleIndex = std::make_unique<TextLines>(std::move(lines));
            IndexUnread = false;
        } catch (const AppError& e) {
            throw FileError(
                u"文章索引“%1”在启动时未能读取，为免覆盖其中已有的文章，这篇文章没有发表。%2"_s.arg(
                    ArticleIndexFileName(), e.Message()));
        }
    }
    ArticleIndex->Append(
        { QString::number(ArticleList.size()), u"文章"_s, title, ArticlePathOf(title) });
    SaveTextFile(ArticleIndexFileName(), *ArticleIndex);
}

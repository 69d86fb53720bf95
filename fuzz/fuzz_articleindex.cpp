// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the parse of the article index's lines into the article list: only the conversion and the
// index error may come out, and the records are the complete groups before the first bad one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include <QByteArray>

#include "check.h"
#include "platform/errors.h"
#include "platform/textlines.h"
#include "storage/articleindex.h"

using namespace Qt::StringLiterals;

namespace {

// An optional sign, then decimal digits only, in the signed 32-bit range.
std::optional<qint32> Number(QStringView line)
{
    QStringView digits = line;
    bool negative = false;
    // One sign at most is taken off, so "+-5" fails at the second sign and a lone "-" fails as
    // having no digits.
    if (!digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-')) {
        negative = digits[0] == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The bound is 2147483648, one above the largest qint32, because the sign is not applied
        // yet: "-2147483648" must pass here, while "2147483648" is refused after the sign.
        // Stopping here also keeps a long run of digits from overflowing the qint64.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<TextLines> lines;
    try {
        lines = std::make_unique<TextLines>(TextLines::Decode(
                QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    } catch (const EncodingError &) {
        return 0;
    }
    // Copied before the lines are moved into the global index, since the expected records are
    // worked out from this text afterwards.
    const QStringList text = lines->ToStringList();
    ArticleIndex = std::move(lines);
    // A record from before the load, which shows whether the load left the list alone or replaced
    // it.
    ArticleList = { ArticleRecord{ 7, u"旧"_s, u"旧"_s, u"旧"_s } };

    enum { Complete, Conversion, Index } outcome = Complete;
    if (const Outcome listed = LoadArticleList(); !listed) {
        Check(listed.Error().Kind() == FailureKind::Conversion
                      || listed.Error().Kind() == FailureKind::Index,
              "a failure of another kind");
        outcome = listed.Error().Kind() == FailureKind::Conversion ? Conversion : Index;
        Check(!listed.Message().isEmpty(), "a failure without a message");
    }

    // An empty index leaves the list as it was.
    if (text.isEmpty()) {
        Check(outcome == Complete && ArticleList.size() == 1 && ArticleList[0].Number == 7,
              "an empty index touched the list");
        return 0;
    }
    // Counts the complete groups of four lines; after a break it is also the position of the bad
    // group.
    qsizetype group = 0;
    for (; 4 * group < text.size(); ++group) {
        const qsizetype first = 4 * group;
        // The number is judged before the group's length. With five lines, a fifth of "x" must
        // give Conversion, while "12" must give Index because its three text lines are missing.
        const std::optional<qint32> number = Number(text[first]);
        if (!number) {
            Check(outcome == Conversion, "a bad number was not reported as one");
            break;
        }
        if (first + 3 >= text.size()) {
            Check(outcome == Index, "a cut-off group was not reported");
            break;
        }
        Check(group < ArticleList.size(), "a complete group is missing from the list");
        const ArticleRecord &record = ArticleList[group];
        Check(record.Number == *number, "number differs");
        Check(record.Kind == text[first + 1] && record.Title == text[first + 2]
                      && record.Path == text[first + 3],
              "a text field differs from its line");
    }
    // Holds only when the loop ended without a break: eight good lines end with group 2, and 8 >=
    // 8.
    if (4 * group >= text.size())
        Check(outcome == Complete, "an error came from a whole index");
    // Also proves that the earlier record is gone and that no part of a bad group was kept.
    Check(ArticleList.size() == group, "the list holds more than the groups read");
    ArticleList.clear();
    ArticleIndex.reset();
    return 0;
}

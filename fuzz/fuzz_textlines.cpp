// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the text-file reader: the mark, the three line breaks and strict UTF-8, against a plain
// reference, and the writer's round trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

#include "check.h"
#include "platform/errors.h"
#include "platform/textlines.h"

using namespace Qt::StringLiterals;

namespace {

// The harness skips this mark once at the front of the input, and Written puts it back in front of
// the expected output.
const QByteArray Bom = "\xEF\xBB\xBF"_ba;

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int extra;
        uint32_t cp;
        // C0 and C1 are left out because they could only start overlong forms of ASCII, and F5 and
        // above would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        // The bytes left are counted before p[i] is read, so a sequence cut off by the end of the
        // input is refused, not read past.
        if (end - p < extra)
            return false;
        for (int i = 0; i < extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        p += extra;
        // Indexed by extra; entry 0 only fills the place, as ASCII never gets here. E0 80 80 gives
        // 0, below 0x800, and F4 90 80 80 gives 0x110000, so both are refused.
        const uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

// A line ends at CR LF, CR or LF; a break at the very end starts no further line.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            line.append(c);
            continue;
        }
        // Skipping the LF makes the pair one break: "a\r\n\rb" gives "a", an empty line and "b".
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lines.append(line);
        line.clear();
    }
    // Text after the last break is still a line; empty text gives no lines at all.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QByteArray Written(const QStringList &lines)
{
    QByteArray bytes = Bom;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n"_ba;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArrayView body(bytes);
    if (body.startsWith(Bom))
        body = body.sliced(3);
    const bool valid = IsValidUtf8(body);

    std::optional<TextLines> decoded;
    try {
        decoded.emplace(TextLines::Decode(bytes));
    } catch (const EncodingError &e) {
        Check(!valid, "valid UTF-8 refused");
        Check(!e.Message().isEmpty(), "encoding error without a message");
        return 0;
    }
    Check(valid, "invalid UTF-8 accepted");

    // Only the first mark is the file's; a second one is text.
    QStringDecoder keepMark(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless
                                    | QStringDecoder::Flag::ConvertInitialBom);
    // The body is known to be valid here, so the decoder puts in no replacement characters that
    // could hide a difference.
    const QStringList expected = SplitLines(keepMark.decode(body));
    const QStringList lines = decoded->ToStringList();
    Check(lines == expected, "lines differ from the reference split");
    for (qsizetype i = 0; i < decoded->Count(); ++i) {
        Check(!decoded->At(i).contains(u'\r') && !decoded->At(i).contains(u'\n'),
              "a line holds CR or LF");
    }
    // The index one past the end is tried even when there are no lines, where it is 0.
    try {
        (void)decoded->At(decoded->Count());
        Check(false, "reading past the last line raised nothing");
    } catch (const IndexError &) {
    }

    // The result is compared with the lines, not with the input: "a\nb" has no mark and is written
    // with one, and with CR LF after both lines.
    const QByteArray encoded = decoded->Encode();
    Check(encoded == Written(lines), "written bytes are not mark, lines and CR LF");
    const TextLines again = TextLines::Decode(encoded);
    Check(again.ToStringList() == lines, "lines change on a round trip");
    Check(again.Encode() == encoded, "writing twice gives other bytes");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the title taken back from a member page panel's caption: any caption is safe, and a
// caption made from a title gives that title back, less its trailing blanks, at most 1000 code
// units.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QString>

#include "check.h"
#include "pages/memberpage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    // Four bytes for the panel's position, the rest as UTF-16 code units, lone surrogates included.
    uint32_t raw;
    memcpy(&raw, data, 4);
    const int position = int(raw % 200000) + 1;
    QString text(qsizetype((size - 4) / 2), Qt::Uninitialized);
    memcpy(text.data(), data + 4, size_t(text.size()) * 2);

    const QString fromAny = TitleOfArticlePanelCaption(text);
    Check(fromAny.size() <= 1000, "a title longer than 1000 code units");
    Check(fromAny.isEmpty() || text.contains(fromAny), "a title that is not in the caption");

    const QString caption = ArticlePanelCaption(position, text);
    Check(caption.endsWith(text), "the caption does not end with the title");
    QStringView expected(text);
    while (!expected.isEmpty() && expected.back().unicode() <= 0x20)
        expected.chop(1);
    Check(TitleOfArticlePanelCaption(caption) == expected.left(1000),
          "the title did not come back");
    return 0;
}

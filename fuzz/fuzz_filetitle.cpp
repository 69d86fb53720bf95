// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the title an article's file is named by: any title is safe, and its file title is the
// title less its trailing blanks, at most 1000 code units, and its own file title.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QString>

#include "check.h"
#include "storage/storednames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first four bytes once gave a panel's position; the rest are UTF-16 code units, lone
    // surrogates included.
    if (size < 4)
        return 0;
    QString text(qsizetype((size - 4) / 2), Qt::Uninitialized);
    memcpy(text.data(), data + 4, size_t(text.size()) * 2);

    const QString fileTitle = ArticleFileTitle(text);
    Check(fileTitle.size() <= 1000, "a file title longer than 1000 code units");
    Check(text.startsWith(fileTitle), "a file title that does not start the title");
    Check(fileTitle.isEmpty() || fileTitle.back().unicode() > 0x20,
          "a file title that ends in a blank");
    Check(ArticleFileTitle(fileTitle) == fileTitle, "a file title that is not its own");
    Check(ArticleFileName(text) == fileTitle + QStringLiteral(".html"),
          "a file name of another title");
    QStringView expected(text);
    while (!expected.isEmpty() && expected.back().unicode() <= 0x20)
        expected.chop(1);
    if (expected.size() <= 1000)
        Check(fileTitle == expected, "the title less its trailing blanks did not come back");
    return 0;
}

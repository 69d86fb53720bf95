// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the closing of XHTML's self-closed tags that every shown article goes through: nothing but
// whole end tags is added, the rest of the document stays in order, and a document once closed has
// nothing left to close.
#include <cstdint>

#include <QByteArray>

#include "check.h"
#include "webengine/selfclosedtags.h"

namespace {

// Whether the output is the input with "/>" (or "//>") turned into ">" followed by "</name>" at
// some places: walking both, every difference must be such an insertion.
bool OnlyEndTagsAdded(const QByteArray &input, const QByteArray &output)
{
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < input.size() && o < output.size()) {
        if (input.at(i) == output.at(o)) {
            ++i;
            ++o;
            continue;
        }
        // A run of slashes and ">" became "></name>".
        qsizetype slashes = i;
        while (slashes < input.size() && input.at(slashes) == '/')
            ++slashes;
        if (slashes == i || slashes >= input.size() || input.at(slashes) != '>'
            || output.at(o) != '>' || o + 2 >= output.size() || output.at(o + 1) != '<'
            || output.at(o + 2) != '/')
            return false;
        const qsizetype end = output.indexOf('>', o + 3);
        if (end < 0)
            return false;
        i = slashes + 1;
        o = end + 1;
    }
    return i == input.size() && o == output.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input is tried as XHTML too: the declaration opens it to the closing.
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &input : { raw, "<?xml version=\"1.0\"?>" + raw }) {
        const QByteArray output = WithSelfClosedTagsClosed(input);
        Check(OnlyEndTagsAdded(input, output), "only end tags are added");
        Check(WithSelfClosedTagsClosed(output) == output, "closing twice changes nothing more");
    }
    return 0;
}

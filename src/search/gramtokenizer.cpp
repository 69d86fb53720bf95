// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/gramtokenizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

namespace {

struct GramTokenizer
{
    int width = 1;
};

int Utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

int CreateGramTokenizer(void *, const char **arguments, int count, Fts5Tokenizer **tokenizer)
{
    const int width = count > 0 ? std::atoi(arguments[0]) : 1;
    if (width != 1 && width != 2)
        return SQLITE_ERROR;
    *tokenizer = reinterpret_cast<Fts5Tokenizer *>(new GramTokenizer{ width });
    return SQLITE_OK;
}

void DeleteGramTokenizer(Fts5Tokenizer *tokenizer)
{
    delete reinterpret_cast<GramTokenizer *>(tokenizer);
}

// Every character a token; or every pair of neighbouring characters, overlapping, one after
// another, so that a phrase of the pairs of a text of two or more characters is that text. A query
// is cut the same way.
int Tokenize(Fts5Tokenizer *tokenizer, void *context, int, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int))
{
    const int width = reinterpret_cast<GramTokenizer *>(tokenizer)->width;
    int at = 0;
    while (at < size) {
        const int first = std::min(Utf8Length(static_cast<unsigned char>(text[at])), size - at);
        int length = first;
        if (width == 2) {
            if (at + first >= size)
                break;
            length += std::min(Utf8Length(static_cast<unsigned char>(text[at + first])),
                               size - at - first);
        }
        // Paragraphs are apart: no token holds their line break. In place of the two pairs
        // across a break there is one token of the break alone, which no query holds: the places
        // on either side are not neighbours, so a phrase never spans a break, even where the
        // characters around it repeat ("…用户组" "组管理…" holds no "用户组管理").
        const bool atBreak = std::memchr(text + at, '\n', std::size_t(length)) != nullptr;
        if (!atBreak || (width == 2 && text[at] != '\n')) {
            const int rc = atBreak ? token(context, 0, "\n", 1, at + first, at + first + 1)
                                   : token(context, 0, text + at, length, at, at + length);
            if (rc != SQLITE_OK)
                return rc;
        }
        at += first;
    }
    return SQLITE_OK;
}

} // namespace

bool RegisterTokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (!api)
        return false;
    fts5_tokenizer tokenizer{ CreateGramTokenizer, DeleteGramTokenizer, Tokenize };
    return api->xCreateTokenizer(api, "zivode_grams", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

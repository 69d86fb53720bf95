// SPDX-License-Identifier: GPL-3.0-or-later
// The search's own FTS5 tokenizer, "zivode_grams": every character a token, or every pair of
// neighbouring characters, with no token across a line break.
#pragma once

struct sqlite3;

// Makes the tokenizer known to the connection; false when SQLite offers no FTS5.
bool RegisterTokenizer(sqlite3 *db);

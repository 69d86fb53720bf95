// SPDX-License-Identifier: GPL-3.0-or-later
// SQLite's functions that the search calls, opened with the library at the first of them (see
// platform/lazylibrary.h). Without the library, every opening fails and nothing else is reached
// with a handle; what a caller may still call on a null handle does nothing.
#include <sqlite3.h>

#include "platform/lazylibrary.h"

namespace {

LazyLibrary &Sqlite()
{
    static LazyLibrary library(ZIVODE_SQLITE_SONAME);
    return library;
}

template<typename F>
F *Real(const char *name)
{
    return Sqlite().Function<F>(name);
}

} // namespace

int sqlite3_open_v2(const char *filename, sqlite3 **db, int flags, const char *vfs)
{
    static auto *const real = Real<decltype(sqlite3_open_v2)>("sqlite3_open_v2");
    if (real)
        return real(filename, db, flags, vfs);
    *db = nullptr;
    return SQLITE_CANTOPEN;
}

int sqlite3_close_v2(sqlite3 *db)
{
    static auto *const real = Real<decltype(sqlite3_close_v2)>("sqlite3_close_v2");
    return real ? real(db) : SQLITE_OK;
}

int sqlite3_busy_timeout(sqlite3 *db, int ms)
{
    static auto *const real = Real<decltype(sqlite3_busy_timeout)>("sqlite3_busy_timeout");
    return real ? real(db, ms) : SQLITE_MISUSE;
}

int sqlite3_errcode(sqlite3 *db)
{
    static auto *const real = Real<decltype(sqlite3_errcode)>("sqlite3_errcode");
    return real ? real(db) : SQLITE_CANTOPEN;
}

int sqlite3_exec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **),
                 void *argument, char **message)
{
    static auto *const real = Real<decltype(sqlite3_exec)>("sqlite3_exec");
    if (real)
        return real(db, sql, callback, argument, message);
    if (message)
        *message = nullptr;
    return SQLITE_MISUSE;
}

void sqlite3_interrupt(sqlite3 *db)
{
    static auto *const real = Real<decltype(sqlite3_interrupt)>("sqlite3_interrupt");
    if (real)
        real(db);
}

int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **statement,
                       const char **tail)
{
    static auto *const real = Real<decltype(sqlite3_prepare_v2)>("sqlite3_prepare_v2");
    if (real)
        return real(db, sql, bytes, statement, tail);
    *statement = nullptr;
    return SQLITE_MISUSE;
}

int sqlite3_step(sqlite3_stmt *statement)
{
    static auto *const real = Real<decltype(sqlite3_step)>("sqlite3_step");
    return real ? real(statement) : SQLITE_MISUSE;
}

int sqlite3_reset(sqlite3_stmt *statement)
{
    static auto *const real = Real<decltype(sqlite3_reset)>("sqlite3_reset");
    return real ? real(statement) : SQLITE_OK;
}

int sqlite3_finalize(sqlite3_stmt *statement)
{
    static auto *const real = Real<decltype(sqlite3_finalize)>("sqlite3_finalize");
    return real ? real(statement) : SQLITE_OK;
}

int sqlite3_bind_int64(sqlite3_stmt *statement, int index, sqlite3_int64 value)
{
    static auto *const real = Real<decltype(sqlite3_bind_int64)>("sqlite3_bind_int64");
    return real ? real(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_pointer(sqlite3_stmt *statement, int index, void *pointer, const char *type,
                         void (*destroy)(void *))
{
    static auto *const real = Real<decltype(sqlite3_bind_pointer)>("sqlite3_bind_pointer");
    return real ? real(statement, index, pointer, type, destroy) : SQLITE_MISUSE;
}

int sqlite3_bind_text(sqlite3_stmt *statement, int index, const char *text, int bytes,
                      void (*destroy)(void *))
{
    static auto *const real = Real<decltype(sqlite3_bind_text)>("sqlite3_bind_text");
    return real ? real(statement, index, text, bytes, destroy) : SQLITE_MISUSE;
}

int sqlite3_column_bytes(sqlite3_stmt *statement, int column)
{
    static auto *const real = Real<decltype(sqlite3_column_bytes)>("sqlite3_column_bytes");
    return real ? real(statement, column) : 0;
}

int sqlite3_column_int(sqlite3_stmt *statement, int column)
{
    static auto *const real = Real<decltype(sqlite3_column_int)>("sqlite3_column_int");
    return real ? real(statement, column) : 0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt *statement, int column)
{
    static auto *const real = Real<decltype(sqlite3_column_int64)>("sqlite3_column_int64");
    return real ? real(statement, column) : 0;
}

const unsigned char *sqlite3_column_text(sqlite3_stmt *statement, int column)
{
    static auto *const real = Real<decltype(sqlite3_column_text)>("sqlite3_column_text");
    return real ? real(statement, column) : nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers around SQLite: a statement run at once, and a prepared one that finalizes itself.
#pragma once

#include <sqlite3.h>

#include <QString>

// Runs the statements of sql; false when one fails.
bool Execute(sqlite3 *db, const char *sql);

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool Ok() const { return m_statement != nullptr; }
    sqlite3_stmt *Get() const { return m_statement; }
    void Bind(int index, const QString &text);
    void Bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    // One step of a statement that returns no rows; ready to run again.
    bool Run();
    QString Text(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};

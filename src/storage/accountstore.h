// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts that the registration page records and the sign-in page consults, kept in "账号.txt"
// of the working directory: two lines per account, the name and an Argon2id hash of the password.
#pragma once

#include <QString>

#include "platform/errors.h"
#include "storage/storednames.h"

// An account the store will not record (empty name or password, a line break, a name already
// there).
class AccountRefused : public AppError
{
    using AppError::AppError;
};

// The account file is there but is not what the store writes; it is left exactly as it is.
class AccountFileDamaged : public AppError
{
    using AppError::AppError;
};

// Reads the file at each use, so every window and every run sees the same accounts.
class AccountStore
{
public:
    // The file defaults to AccountFileName in the working directory.
    explicit AccountStore(QString path = AccountFileName());

    // Records the account and rewrites the file (atomically, owner-only). Raises AccountRefused,
    // AccountFileDamaged, FileError or EncodingError; the file is untouched whenever it raises.
    void AddAccount(const QString &name, const QString &password) const;
    // True when an account of exactly this name (character for character) has exactly this
    // password. Raises AccountFileDamaged, FileError or EncodingError.
    bool MatchAccount(const QString &name, const QString &password) const;

private:
    QString m_path;
};

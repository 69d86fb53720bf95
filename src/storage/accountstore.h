// SPDX-License-Identifier: GPL-3.0-or-later
// The accounts that the registration page records and the sign-in page consults, kept in "账号.txt"
// of the working directory: two lines per account, the name and an Argon2id hash of the password.
#pragma once

#include <QString>

#include "platform/result.h"
#include "storage/storednames.h"

// Reads the file at each use, so every window and every run sees the same accounts.
class AccountStore
{
public:
    // The file defaults to AccountFileName in the working directory.
    explicit AccountStore(QString path = AccountFileName());

    // Records the account and rewrites the file whole, readable by the user alone. Fails Refused
    // for an account it will not record (empty name or password, a line break, a name already
    // there), Damaged for a file that is not what the store writes, File or Write when the file
    // cannot be read or written; the file is untouched whenever it fails.
    Outcome AddAccount(const QString &name, const QString &password) const;
    // True when an account of exactly this name (character for character) has exactly this
    // password. Fails Damaged or File as AddAccount does.
    Result<bool> MatchAccount(const QString &name, const QString &password) const;

private:
    QString m_path;
};

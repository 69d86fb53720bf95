// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reading of the account file: any bytes either read as accounts or are refused as a
// damaged file, and the file is never changed by reading it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "check.h"
#include "platform/errors.h"
#include "platform/textlines.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the store writes: pairs of a name that is not empty and an Argon2id hash string of one lane
// whose cost is at most four times the interactive one (64 MiB, two passes) in memory, passes and
// their product.
bool IsHash(const QString &line)
{
    static const QRegularExpression hash(
            u"^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,3})"
            "\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$"_s);
    const QRegularExpressionMatch match = hash.match(line);
    if (!match.hasMatch())
        return false;
    const qint64 m = match.captured(1).toLongLong();
    const qint64 t = match.captured(2).toLongLong();
    return match.captured(3).toLongLong() == 1 && m >= 8 && m <= 4 * 65536 && t >= 1 && t <= 8
            && m * t <= 4 * 65536 * 2;
}

bool IsWellFormed(const QByteArray &bytes)
{
    const Result<TextLines> decoded = TextLines::Decoded(bytes);
    if (!decoded)
        return false;
    const QStringList lines = decoded->ToStringList();
    if (lines.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        if (lines[i].isEmpty() || !IsHash(lines[i + 1]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Under /dev/shm when it is there: the store reads a file, and a disk would slow each run.
    static QTemporaryDir dir(QFile::exists(u"/dev/shm"_s) ? u"/dev/shm/zivode-fuzz-XXXXXX"_s
                                                          : QString());
    const QString path = dir.filePath(u"账号.txt"_s);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
        Check(file.write(bytes) == bytes.size(), "cannot write the input file");
    }

    const AccountStore store(path);
    // A name with a line break is never in the file, so every account is read and no password is
    // hashed.
    const Result<bool> matched = store.MatchAccount(u"\n"_s, u"x"_s);
    const bool refused = !matched.Ok();
    if (refused) {
        Check(matched.Error().Kind() == FailureKind::Damaged, "the file was not called damaged");
        Check(matched.Message().contains(u"账号.txt"_s),
              "the damage message does not name the file");
    } else {
        Check(!*matched, "a name with a line break matched");
    }
    Check(refused != IsWellFormed(bytes), "the store and the file's rules disagree");
    Check(ReadAll(path) == bytes, "reading changed the file");
    return 0;
}

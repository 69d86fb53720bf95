// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/accountstore.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

#include "platform/textlines.h"

using namespace Qt::StringLiterals;

namespace {

struct Account
{
    QString name;
    QByteArray hash;
};

Outcome InitSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return Failure(u"密码库 libsodium 无法初始化，不能处理账号。"_s);
    return {};
}

// What crypto_pwhash_str writes: the parameters, a 16-byte salt and a 32-byte hash, unpadded
// base64. Only parameters that this program could have written are taken: every sign-in pays what
// the file asks for, in memory and time, so a crafted file could otherwise ask for gigabytes and
// minutes. The store writes the interactive cost; a few times that leaves room for a stronger
// setting of the library, never more, and always one lane.
bool IsPasswordHash(QStringView line)
{
    static const QRegularExpression pattern(
            u"^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,3})"
            "\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$"_s);
    const QRegularExpressionMatch match = pattern.match(line.toString());
    if (!match.hasMatch())
        return false;
    constexpr qint64 interactiveMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
    constexpr qint64 interactiveTime = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const qint64 memory = match.captured(1).toLongLong();
    const qint64 time = match.captured(2).toLongLong();
    const qint64 lanes = match.captured(3).toLongLong();
    return lanes == 1 && memory >= 8 && memory <= 4 * interactiveMemory && time >= 1
            && time <= 4 * interactiveTime
            && memory * time <= 4 * interactiveMemory * interactiveTime;
}

// What a name without an account is checked against, at the cost of a real account's hash, so the
// answer takes as long whether or not the name is recorded. No password matches it.
const char *const AbsentAccountHash = "$argon2id$v=19$m=65536,t=2,p=1$AAAAAAAAAAAAAAAAAAAAAA$"
                                      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// A name that AddAccount never records: it has no account, and there is nothing to hide about it.
bool CanBeRecorded(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'\n') && !name.contains(u'\r') && name.isValidUtf16();
}

// Holds the password's UTF-8 bytes and wipes them when done.
class PasswordBytes
{
public:
    explicit PasswordBytes(const QString &password) : m_bytes(password.toUtf8()) { }
    ~PasswordBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    PasswordBytes(const PasswordBytes &) = delete;
    PasswordBytes &operator=(const PasswordBytes &) = delete;
    const char *Data() const { return m_bytes.constData(); }
    unsigned long long Size() const { return (unsigned long long)m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// The file's accounts, or none when it does not exist. Anything the store would not have written
// fails Damaged, so a later save can never drop what the file holds.
Result<std::vector<Account>> LoadAccounts(const QString &path, TextLines &lines)
{
    std::vector<Account> accounts;
    if (!IsRegularFile(path))
        return accounts;
    const auto damaged = [&](const QString &what) {
        return Failure(
                u"账号文件“%1”已损坏：%2。为了不丢失已记录的账号，程序不会改写它；请修复或移走这个文件。"_s
                        .arg(QFileInfo(path).absoluteFilePath(), what),
                FailureKind::Damaged);
    };
    Result<TextLines> read = ReadTextFile(path);
    if (!read) {
        if (read.Error().Kind() == FailureKind::Encoding)
            return damaged(u"内容不是有效的 UTF-8 编码文本"_s);
        return read.Error();
    }
    lines = std::move(read).Value();
    if (lines.Count() % 2 != 0)
        return damaged(u"最后一个账号缺少密码散列（记录不完整）"_s);
    for (qsizetype i = 0; i < lines.Count(); i += 2) {
        const QStringView name = lines.At(i);
        const QStringView hash = lines.At(i + 1);
        if (name.isEmpty())
            return damaged(u"第 %1 行的账号名称是空的"_s.arg(i + 1));
        if (!IsPasswordHash(hash))
            return damaged(u"第 %1 行不是本程序写入的 Argon2id 密码散列"_s.arg(i + 2));
        accounts.push_back({ name.toString(), hash.toLatin1() });
    }
    return accounts;
}

} // namespace

AccountStore::AccountStore(QString path) : m_path(std::move(path)) { }

Outcome AccountStore::AddAccount(const QString &name, const QString &password) const
{
    const auto refused = [](const QString &why) { return Failure(why, FailureKind::Refused); };
    if (name.isEmpty())
        return refused(u"请输入账号名称。没有记录任何账号。"_s);
    if (name.contains(u'\n') || name.contains(u'\r'))
        return refused(u"账号名称不能包含换行符。没有记录任何账号。"_s);
    if (!name.isValidUtf16())
        return refused(u"账号名称含有无效的字符。没有记录任何账号。"_s);
    if (password.isEmpty())
        return refused(u"请输入密码。没有记录任何账号。"_s);

    TextLines lines;
    const Result<std::vector<Account>> accounts = LoadAccounts(m_path, lines);
    if (!accounts)
        return accounts.Error();
    for (const Account &account : *accounts) {
        if (account.name == name)
            return refused(u"账号“%1”已经存在，请换一个账号名称。"_s.arg(name));
    }

    if (Outcome sodium = InitSodium(); !sodium)
        return sodium;
    char hash[crypto_pwhash_STRBYTES];
    const PasswordBytes bytes(password);
    if (crypto_pwhash_str(hash, bytes.Data(), bytes.Size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return Failure(u"内存不足，无法计算密码散列。没有记录任何账号。"_s);

    lines.Append(name);
    lines.Append(QString::fromLatin1(hash));
    return WriteTextFile(m_path, lines, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Result<bool> AccountStore::MatchAccount(const QString &name, const QString &password) const
{
    TextLines lines;
    const Result<std::vector<Account>> accounts = LoadAccounts(m_path, lines);
    if (!accounts)
        return accounts.Error();
    if (!CanBeRecorded(name))
        return false;
    const char *hash = AbsentAccountHash;
    for (const Account &account : *accounts) {
        if (account.name == name)
            hash = account.hash.constData();
    }
    if (Outcome sodium = InitSodium(); !sodium)
        return sodium.Error();
    const PasswordBytes bytes(password);
    return crypto_pwhash_str_verify(hash, bytes.Data(), bytes.Size()) == 0
            && hash != AbsentAccountHash;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// AccountStore: accounts that last in "账号.txt", passwords only as Argon2id hashes, a damaged file
// reported and never replaced.
#include <sys/stat.h>

#include <QFileInfo>
#include <QTest>

#include <sodium.h>

#include "common/workdir.h"
#include "storage/accountstore.h"

using namespace Qt::StringLiterals;

namespace {

// A hash that crypto_pwhash_str wrote for the password "right".
QByteArray RealHashLine()
{
    // A folder of its own, because the data function calls this before any test has made its
    // WorkDir; the folder and its file are removed on return.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.txt"_s);
    AccountStore(path).AddAccount(u"x"_s, u"right"_s).OrRaise();
    QByteArray bytes = ReadBytes(path);
    // Splitting at line feeds gives the name line with the byte-order mark, the hash line and an
    // empty rest. Element 1 is therefore free of the mark, and chopping one byte takes off its
    // carriage return.
    return bytes.split('\n').at(1).chopped(1);
}

// The permission bits of the file, or 0 if stat fails, so that a missing file cannot pass for one
// with mode 0600. The mask drops the file type but keeps setuid, setgid and sticky, which an exact
// comparison then rules out as well.
mode_t ModeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

// Each test works in a WorkDir of its own, where a store made without a path finds "账号.txt". Most
// checks build a new AccountStore for each call, so what they see has come from the file and not
// from an object's memory.
class TestAccountStore : public QObject
{
    Q_OBJECT

private slots:
    void matchAccount_data();
    void matchAccount();
    void fileLayout();
    void accountsOutlastTheStore();
    void unusualNamesKeptAsTyped_data();
    void unusualNamesKeptAsTyped();
    void noPasswordBytesInFile_data();
    void noPasswordBytesInFile();
    void ownerOnlyMode();
    void refusals_data();
    void refusals();
    void damagedFile_data();
    void damagedFile();
    void hashWithinTheBound_data();
    void hashWithinTheBound();
    void missingFileMatchesNothing();
    void pipeInThePlaceOfTheFile();
    void folderInThePlaceOfTheFile();
};

// Most rows that must fail differ from a stored pair in one respect only, so a comparison that
// trims blanks, folds case or mixes up two accounts shows by its row name.
void TestAccountStore::matchAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right pair") << u"张三"_s << u"Secret 1"_s << true;
    QTest::newRow("second account") << u"li si"_s << u"另一个"_s << true;
    QTest::newRow("wrong password") << u"张三"_s << u"Secret 2"_s << false;
    QTest::newRow("password in other case") << u"张三"_s << u"secret 1"_s << false;
    QTest::newRow("password with trailing blank") << u"张三"_s << u"Secret 1 "_s << false;
    QTest::newRow("empty password") << u"张三"_s << QString() << false;
    QTest::newRow("name in other case") << u"LI SI"_s << u"另一个"_s << false;
    QTest::newRow("name with trailing blank") << u"张三 "_s << u"Secret 1"_s << false;
    QTest::newRow("name with leading blank") << u" 张三"_s << u"Secret 1"_s << false;
    QTest::newRow("other account's password") << u"张三"_s << u"另一个"_s << false;
    QTest::newRow("unknown name") << u"王五"_s << u"Secret 1"_s << false;
    // Empty input is a plain "no match" here, not a failure, whereas AddAccount refuses it.
    QTest::newRow("both empty") << QString() << QString() << false;
}

void TestAccountStore::matchAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, matches);
    WorkDir dir;
    const AccountStore store;
    QVERIFY(store.AddAccount(u"张三"_s, u"Secret 1"_s));
    QVERIFY(store.AddAccount(u"li si"_s, u"另一个"_s));
    QCOMPARE(store.MatchAccount(name, password).ValueOrRaise(), matches);
}

void TestAccountStore::fileLayout()
{
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"张三"_s, u"pw"_s));
    QVERIFY(AccountStore().AddAccount(u"李四"_s, u"pw"_s));
    QVERIFY(QFileInfo::exists(dir.FilePath(u"账号.txt"_s)));
    const QByteArray bytes = ReadBytes(dir.FilePath(u"账号.txt"_s));
    QVERIFY(bytes.startsWith(Bom));
    QVERIFY(bytes.endsWith("\r\n"));
    // Past the three bytes of the mark, two accounts give name, hash, name, hash and the empty
    // piece after the last line feed: five pieces, the first four still ending in a carriage
    // return.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[4].isEmpty());
    QCOMPARE(lines[0], "张三\r"_ba);
    QCOMPARE(lines[2], "李四\r"_ba);
    for (int i : { 1, 3 }) {
        // Argon2 counts m in KiB, so this is 64 MiB, two passes and one lane. The damaged-file
        // rows replace this same parameter text, so a change of cost has to be made there too.
        QVERIFY2(lines[i].startsWith("$argon2id$v=19$m=65536,t=2,p=1$"), lines[i].constData());
        QVERIFY(lines[i].endsWith('\r'));
    }
    QVERIFY(lines[1] != lines[3]); // each hash has its own salt
}

void TestAccountStore::accountsOutlastTheStore()
{
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"张三"_s, u"pw"_s));
    // A fresh store, as after a restart or in a second window, reads the same file.
    QVERIFY(AccountStore().MatchAccount(u"张三"_s, u"pw"_s).ValueOrRaise());
    QVERIFY(AccountStore(dir.FilePath(u"账号.txt"_s))
                    .MatchAccount(u"张三"_s, u"pw"_s)
                    .ValueOrRaise());
}

void TestAccountStore::unusualNamesKeptAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks around") << u"  a b  "_s;
    // Names and hashes alternate by line, so only its place in the file tells this name from a
    // hash.
    QTest::newRow("looks like a hash") << u"$argon2id$v=19$m=65536,t=2,p=1$x$y"_s;
    QTest::newRow("tab") << u"a\tb"_s;
    // A character outside the basic plane is a surrogate pair in UTF-16; the whole pair is
    // accepted, while half of one is refused in refusals_data.
    QTest::newRow("emoji") << u"😀用户"_s;
    QTest::newRow("one blank") << u" "_s;
}

void TestAccountStore::unusualNamesKeptAsTyped()
{
    QFETCH(QString, name);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(name, u"pw"_s));
    // An account after the unusual one shows that the name took exactly one line: had it taken
    // more or fewer, this pair would be read out of step.
    QVERIFY(AccountStore().AddAccount(u"other"_s, u"pw2"_s));
    QVERIFY(AccountStore().MatchAccount(name, u"pw"_s).ValueOrRaise());
    QVERIFY(AccountStore().MatchAccount(u"other"_s, u"pw2"_s).ValueOrRaise());
    QVERIFY(!AccountStore().MatchAccount(name, u"pw2"_s).ValueOrRaise());
}

void TestAccountStore::noPasswordBytesInFile_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("latin") << u"correct horse battery"_s;
    QTest::newRow("chinese") << u"我的密码很长"_s;
}

void TestAccountStore::noPasswordBytesInFile()
{
    QFETCH(QString, password);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"张三"_s, password));
    const QByteArray bytes = ReadBytes(dir.FilePath(u"账号.txt"_s));
    // Without this, an empty file would pass all the searches below.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.contains(password.toUtf8()));
    // The password as QString holds it in memory. The size counts 16-bit units, hence the
    // doubling: six Chinese characters are 12 bytes.
    QVERIFY(!bytes.contains(
            QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    // Padding is left out so that unpadded Base64 would be found too. The two rows are 21 and 18
    // bytes long, multiples of three, and encode to 28 and 24 characters without any padding.
    QVERIFY(!bytes.contains(password.toUtf8().toBase64(QByteArray::OmitTrailingEquals)));
    // Nothing of the password is in the working directory's other files either.
    const QStringList names = QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden);
    // The listing includes hidden files, so a temporary file left behind under a dot name is
    // searched as well.
    for (const QString &name : names)
        QVERIFY2(!ReadBytes(dir.FilePath(name)).contains(password.toUtf8()), qPrintable(name));
}

void TestAccountStore::ownerOnlyMode()
{
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    QVERIFY(AccountStore().AddAccount(u"a"_s, u"pw"_s));
    QCOMPARE(ModeOf(path), mode_t(0600));
    // A file someone left open to others is made owner-only by the next save.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QVERIFY(AccountStore().AddAccount(u"b"_s, u"pw"_s));
    QCOMPARE(ModeOf(path), mode_t(0600));
    QVERIFY(AccountStore().MatchAccount(u"a"_s, u"pw"_s).ValueOrRaise());
}

// The message column holds only a fragment that the full message must contain.
void TestAccountStore::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << QString() << u"pw"_s << u"请输入账号名称"_s;
    QTest::newRow("empty password") << u"new"_s << QString() << u"请输入密码"_s;
    // With both missing, the message about the name is expected, so the name has to be checked
    // before the password.
    QTest::newRow("both empty") << QString() << QString() << u"请输入账号名称"_s;
    QTest::newRow("name already recorded") << u"张三"_s << u"other"_s << u"已经存在"_s;
    // A line break inside a name would split it over two lines and shift every name and hash after
    // it.
    QTest::newRow("line feed in name") << u"a\nb"_s << u"pw"_s << u"换行"_s;
    QTest::newRow("carriage return in name") << u"a\rb"_s << u"pw"_s << u"换行"_s;
    // Half a surrogate pair has no valid UTF-8 form, so such a name could not be read back as it
    // was typed.
    QTest::newRow("lone surrogate in name") << QString(QChar(0xD800)) << u"pw"_s << u"无效"_s;
}

void TestAccountStore::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    WorkDir dir;
    QVERIFY(AccountStore().AddAccount(u"张三"_s, u"pw"_s));
    const QByteArray before = ReadBytes(dir.FilePath(u"账号.txt"_s));
    const Outcome added = AccountStore().AddAccount(name, password);
    QCOMPARE(FailedAs(added), FailureKind::Refused);
    QVERIFY2(added.Message().contains(message), qPrintable(added.Message()));
    QCOMPARE(ReadBytes(dir.FilePath(u"账号.txt"_s)), before);
    QVERIFY(AccountStore().MatchAccount(u"张三"_s, u"pw"_s).ValueOrRaise());
}

// The expected fragments say how the damage is reported: "第 2 行" names the second line, and "不完整"
// stands for a file whose lines do not pair up.
void TestAccountStore::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QByteArray hash = RealHashLine();
    QTest::newRow("invalid UTF-8") << Bom + "x\xFF\r\n" + hash + "\r\n" << u"UTF-8"_s;
    QTest::newRow("name without hash") << "x\r\n" + hash + "\r\ny\r\n" << u"不完整"_s;
    QTest::newRow("hash cut short") << "x\r\n" + hash.left(hash.size() - 10) << u"第 2 行"_s;
    QTest::newRow("plain password instead of hash") << "x\r\nright\r\n"_ba << u"第 2 行"_s;
    QTest::newRow("other algorithm")
            << "x\r\n$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$aGFzaA\r\n"_ba << u"第 2 行"_s;
    QTest::newRow("empty name") << "\r\n" + hash + "\r\n" << u"第 1 行"_s;
    // The extra blank line makes three lines, so the file is incomplete, although the pair before
    // it is intact.
    QTest::newRow("blank line added") << "x\r\n" + hash + "\r\n\r\n" << u"不完整"_s;
    // Parameters that this program never writes: each sign-in would pay what they ask for.
    const auto withParameters = [&](const char *parameters) {
        // Works on a copy, since replace changes the array in place. Salt and digest stay those of
        // a real hash, which leaves the parameters as the only fault.
        return "x\r\n"_ba + QByteArray(hash).replace("m=65536,t=2,p=1", parameters) + "\r\n"_ba;
    };
    QTest::newRow("4 GiB, 100 passes") << withParameters("m=4194304,t=100,p=1") << u"第 2 行"_s;
    // One KiB more than the largest memory that hashWithinTheBound accepts, with a single pass so
    // that the product of memory and passes stays low.
    QTest::newRow("memory beyond the bound") << withParameters("m=262145,t=1,p=1") << u"第 2 行"_s;
    // One pass more than the accepted eight, with so little memory that the product, 8192 × 9 =
    // 73728, is below even the store's own 65536 × 2 = 131072.
    QTest::newRow("passes beyond the bound") << withParameters("m=8192,t=9,p=1") << u"第 2 行"_s;
    // Memory and passes are each allowed by themselves; their product is not. 262144 × 3 is
    // 786432, while the accepted rows of hashWithinTheBound reach 524288.
    QTest::newRow("cost beyond the bound") << withParameters("m=262144,t=3,p=1") << u"第 2 行"_s;
    QTest::newRow("two lanes") << withParameters("m=65536,t=2,p=2") << u"第 2 行"_s;
    QTest::newRow("no passes") << withParameters("m=65536,t=0,p=1") << u"第 2 行"_s;
}

void TestAccountStore::damagedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    WorkDir dir;
    const QString path = dir.FilePath(u"账号.txt"_s);
    WriteBytes(path, bytes);
    // The name "x" stands in most of these files and "new" in none. Both must get the damage
    // reported, so a lookup may neither stop at an intact pair nor answer "no match" for an
    // unknown name.
    for (const QString &name : { u"x"_s, u"new"_s }) {
        const Result<bool> matched = AccountStore().MatchAccount(name, u"right"_s);
        QCOMPARE(FailedAs(matched), FailureKind::Damaged);
        QVERIFY2(matched.Message().contains(message), qPrintable(matched.Message()));
        QVERIFY2(matched.Message().contains(u"已损坏"_s), qPrintable(matched.Message()));
        QVERIFY2(matched.Message().contains(path), qPrintable(matched.Message()));
    }
    QCOMPARE(FailedAs(AccountStore().AddAccount(u"new"_s, u"pw"_s)), FailureKind::Damaged);
    QCOMPARE(ReadBytes(path), bytes);
    // Neither a backup nor a half-written temporary file may remain beside the damaged one.
    QCOMPARE(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{ u"账号.txt"_s });
}

// The upper edge of what is accepted: 262144 × 2 and 65536 × 8 both come to 524288. Keep these
// rows in step with the "beyond the bound" rows of damagedFile_data.
void TestAccountStore::hashWithinTheBound_data()
{
    QTest::addColumn<qulonglong>("passes");
    QTest::addColumn<qulonglong>("kibibytes");
    QTest::newRow("the store's own") << 2ULL << 65536ULL;
    QTest::newRow("four times the memory") << 2ULL << 262144ULL;
    QTest::newRow("four times the passes") << 8ULL << 65536ULL;
}

void TestAccountStore::hashWithinTheBound()
{
    QFETCH(qulonglong, passes);
    QFETCH(qulonglong, kibibytes);
    WorkDir dir;
    char hash[crypto_pwhash_STRBYTES];
    // libsodium takes the memory in bytes, hence the factor 1024, and the password's length
    // without its terminating null. A result other than 0 means that no hash was made, for
    // instance for lack of memory; the largest row needs 256 MiB.
    QCOMPARE(crypto_pwhash_str(hash, "right", 5, passes, size_t(kibibytes) * 1024), 0);
    // The hash is a null-terminated string, so it can be appended as it is. The file has no
    // byte-order mark here, and the store must read it all the same.
    WriteBytes(dir.FilePath(u"账号.txt"_s), "x\r\n"_ba + hash + "\r\n"_ba);
    QVERIFY(AccountStore().MatchAccount(u"x"_s, u"right"_s).ValueOrRaise());
    QVERIFY(!AccountStore().MatchAccount(u"x"_s, u"wrong"_s).ValueOrRaise());
}

void TestAccountStore::missingFileMatchesNothing()
{
    WorkDir dir;
    QVERIFY(!AccountStore().MatchAccount(QString(), QString()).ValueOrRaise());
    QVERIFY(!AccountStore().MatchAccount(u"a"_s, u"b"_s).ValueOrRaise());
    // Looking up an account must not create the file.
    QVERIFY(!QFileInfo::exists(dir.FilePath(u"账号.txt"_s)));
    // A file holding only the byte-order mark, or nothing, holds no accounts.
    WriteBytes(dir.FilePath(u"账号.txt"_s), Bom);
    QVERIFY(!AccountStore().MatchAccount(QString(), QString()).ValueOrRaise());
    QVERIFY(AccountStore().AddAccount(u"a"_s, u"b"_s));
    QVERIFY(AccountStore().MatchAccount(u"a"_s, u"b"_s).ValueOrRaise());
}

void TestAccountStore::pipeInThePlaceOfTheFile()
{
    WorkDir dir;
    // Opening a pipe for reading normally waits until someone opens it for writing, so a store
    // that simply opened the path would hang here instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.FilePath(u"账号.txt"_s)).constData(), 0600), 0);
    // A file error at once, for a sign-in as for a registration; the pipe stays.
    QCOMPARE(FailedAs(AccountStore().MatchAccount(u"a"_s, u"b"_s)), FailureKind::File);
    QCOMPARE(FailedAs(AccountStore().AddAccount(u"a"_s, u"b"_s)), FailureKind::File);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(dir.FilePath(u"账号.txt"_s)).constData(), &st), 0);
    // A save that renames a new file over the old name would have replaced the pipe.
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestAccountStore::folderInThePlaceOfTheFile()
{
    WorkDir dir;
    QVERIFY(QDir(dir.Path()).mkdir(u"账号.txt"_s));
    // Unlike the pipe, a folder counts as having no accounts when one is looked up; only the
    // attempt to save fails, and as a write error.
    QVERIFY(!AccountStore().MatchAccount(u"a"_s, u"b"_s).ValueOrRaise());
    QCOMPARE(FailedAs(AccountStore().AddAccount(u"a"_s, u"b"_s)), FailureKind::Write);
    QVERIFY(QFileInfo(dir.FilePath(u"账号.txt"_s)).isDir());
}

QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"

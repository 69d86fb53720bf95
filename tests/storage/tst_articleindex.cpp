// SPDX-License-Identifier: GPL-3.0-or-later
// The article index as it lands on disk and as the member page's parse reads it back.
#include <QDir>
#include <QtTest>

#include <sys/stat.h>

#include "common/faultydisk.h"
#include "common/workdir.h"
#include "platform/errors.h"
#include "storage/articleindex.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// One parse's result, copied out so that a data row can be compared with it. Entries of titles and
// numbers at the same position belong to the same record, and error stays empty when the parse
// succeeded.
struct Parsed
{
    QStringList titles;
    QList<qint32> numbers;
    QString error;
};

// Writes to a relative name, so the caller must have its WorkDir open first. LoadArticleIndex
// takes the file's lines into memory, then LoadArticleList parses those lines into the global
// ArticleList.
Parsed ParseIndexFile(const QByteArray &bytes)
{
    WriteBytes(u"内容.txt"_s, bytes);
    LoadArticleIndex();
    Parsed parsed;
    // The failure's kind goes in front of its message as a word, so one string comparison in a
    // data row checks both.
    if (const Outcome listed = LoadArticleList(); !listed) {
        if (listed.Error().Kind() == FailureKind::Conversion)
            parsed.error = u"conversion: "_s + listed.Message();
        else if (listed.Error().Kind() == FailureKind::Index)
            parsed.error = u"index: "_s + listed.Message();
        else
            parsed.error = u"other: "_s + listed.Message();
    }
    // Copied after a failure too: the groups in front of the damage stay in ArticleList, and the
    // rows with a broken second group expect the first one here.
    for (const ArticleRecord &record : ArticleList) {
        parsed.titles.append(record.Title);
        parsed.numbers.append(record.Number);
    }
    return parsed;
}

// What a FileError was caught as: a file that could not be read, or one that could not be written.
bool IsFileKind(FailureKind kind)
{
    // A refused append can fail while reading the old index or while writing the new one. The
    // tests accept either, and tell the cases apart by the message where it matters.
    return kind == FailureKind::File || kind == FailureKind::Write;
}

} // namespace

// Runs the index through its cycle: LoadArticleIndex brings the file's lines into memory,
// LoadArticleList turns them into ArticleList, and appends or record changes go back to disk. The
// lines and the list are shared by the whole process and outlive a test's WorkDir, so each test
// opens its own folder and loads the index before relying on either. Qt Test runs a slot once for
// each row of the _data slot of the same name.
class TestArticleIndex : public QObject
{
    Q_OBJECT
private slots:
    void missingIndexIsCreated();
    void parse_data();
    void parse();
    void brokenIndexMessageIsWhole();
    void brokenIndexRefusesAppends_data();
    void brokenIndexRefusesAppends();
    void indexThatCannotBeReplaced_data();
    void indexThatCannotBeReplaced();
    void preparedAppendKeepsWhatTheFileHoldsNow();
    void twoArticlesGiveTheEightLines();
    void appendsWithoutReloadShareANumber();
    void loneLfIndexIsResavedWithCrLf();
    void unreadIndexIsNeverReplaced();
    void unwritableIndexKeepsTheLinesForTheNextSave();
    void appendKeepsWhatTheFileHoldsNow();
    void indexThatIsNoRegularFile_data();
    void indexThatIsNoRegularFile();
    void appendNotWrittenIsWrittenWithTheNext();
    void changesWriteWhatAWholeRewriteWrites_data();
    void changesWriteWhatAWholeRewriteWrites();
};

void TestArticleIndex::missingIndexIsCreated()
{
    WorkDir dir;
    LoadArticleIndex();
    // The load itself creates the file, holding nothing but the byte-order mark, and that counts
    // as a valid index with no articles.
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
    QVERIFY(LoadArticleList());
    QVERIFY(ArticleList.isEmpty());
}

void TestArticleIndex::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<qint32>>("numbers");
    QTest::addColumn<QString>("error");
    const QByteArray two =
            "0\r\n文章\r\n春天\r\n/p/春天.html\r\n1\r\n文章\r\n游记\r\n/p/游记.html\r\n"_ba;
    // No lines means no groups, which is an empty list and not an error.
    QTest::newRow("zero bytes") << ""_ba << QStringList{} << QList<qint32>{} << QString();
    QTest::newRow("mark alone") << Bom << QStringList{} << QList<qint32>{} << QString();
    // A group is four lines: number, kind, title, path. Eight lines therefore give two records.
    QTest::newRow("two groups") << Bom + two << QStringList{ u"春天"_s, u"游记"_s }
                                << QList<qint32>{ 0, 1 } << QString();
    QTest::newRow("title that is a number")
            << "7\n文章\n12\n/p/12.html\n"_ba << QStringList{ u"12"_s } << QList<qint32>{ 7 }
            << QString();
    QTest::newRow("signed numbers, kept as written")
            << "-3\n杂\n a \nx\n+5\n文章\n\nx\n"_ba << QStringList{ u" a "_s, u""_s }
            << QList<qint32>{ -3, 5 } << QString();
    // The error's first sentence: the file, the line and what was expected there.
    QTest::newRow("blank line after the last group")
            << Bom + two + "\r\n"_ba << QStringList{ u"春天"_s, u"游记"_s } << QList<qint32>{ 0, 1 }
            << u"conversion: 内容.txt 第 9 行应当是文章的序号，却是空行。"_s;
    QTest::newRow("six lines")
            << "0\n文章\n春天\n/p\n1\n文章\n"_ba << QStringList{ u"春天"_s } << QList<qint32>{ 0 }
            << u"index: 内容.txt 第 7 行应当是文章的标题，但文件只有 6 行：从第 5 行起的这篇文章不完整。"_s;
    QTest::newRow("five lines")
            << "0\n文章\n春天\n/p\n1\n"_ba << QStringList{ u"春天"_s } << QList<qint32>{ 0 }
            << u"index: 内容.txt 第 6 行应当是文章的种类，但文件只有 5 行：从第 5 行起的这篇文章不完整。"_s;
    // Unlike a title, a number may not have a blank in front of it. The message quotes the line
    // with its blank, so that the reader can see what is wrong.
    QTest::newRow("number with a blank")
            << "0\n文章\na\nx\n 1\n文章\nb\nx\n"_ba << QStringList{ u"a"_s } << QList<qint32>{ 0 }
            << u"conversion: 内容.txt 第 5 行应当是文章的序号，却是“ 1”。"_s;
    // One more than 2147483647, the largest value a qint32 holds. It is refused instead of
    // wrapping to a negative number.
    QTest::newRow("number beyond 32 bits")
            << "2147483648\n文章\na\nx\n"_ba << QStringList{} << QList<qint32>{}
            << u"conversion: 内容.txt 第 1 行应当是文章的序号，却是“2147483648”。"_s;
    // Of the 100 characters on the line the message quotes 40 and an ellipsis, so a damaged file
    // cannot blow the message up.
    QTest::newRow("long line, shown cut")
            << "0\n文章\na\nx\n"_ba + QByteArray(100, 'y') + "\n文章\nb\nx\n"_ba
            << QStringList{ u"a"_s } << QList<qint32>{ 0 }
            << u"conversion: 内容.txt 第 5 行应当是文章的序号，却是“%1…”。"_s.arg(
                       QString(40, u'y'));
}

void TestArticleIndex::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, titles);
    QFETCH(QList<qint32>, numbers);
    QFETCH(QString, error);
    WorkDir dir;
    const Parsed parsed = ParseIndexFile(bytes);
    QCOMPARE(parsed.titles, titles);
    QCOMPARE(parsed.numbers, numbers);
    // Only as much of the message as the row gives is compared; the rest is the advice examined
    // below.
    QCOMPARE(parsed.error.left(error.size()), error);
    // A failed parse fails the same way every time: the lines in memory are untouched.
    if (!error.isEmpty()) {
        QVERIFY(!LoadArticleList());
        // What follows tells how to see the articles again.
        const QString remedy = parsed.error.mid(error.size());
        QVERIFY2(remedy.contains(u"文本编辑器"_s) && remedy.contains(u"重新启动 zivode"_s),
                 qPrintable(remedy));
        // The advice speaks of articles only if some stand before the damage. It is searched
        // without the first sentence, because that one contains 篇文章 itself when a group is
        // incomplete.
        QCOMPARE(remedy.contains(u"篇文章"_s), !titles.isEmpty());
    }
}

void TestArticleIndex::brokenIndexMessageIsWhole()
{
    WorkDir dir;
    const Parsed parsed =
            ParseIndexFile("0\r\n文章\r\n春天\r\n/p\r\n1\r\n文章\r\n游记\r\n/p\r\n\r\n"_ba);
    QCOMPARE(
            parsed.error,
            u"conversion: 内容.txt 第 9 行应当是文章的序号，却是空行。在它之前的 2 篇文章因此没有列出：请用文本编辑器改正或删去这一行（多出的空行删去即可），保存后重新启动 zivode，就能重新看到它们。"_s);
}

void TestArticleIndex::brokenIndexRefusesAppends_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("start");
    const QByteArray one = Bom + "0\r\n文章\r\n春天\r\n/p/春天.html\r\n"_ba;
    QTest::newRow("blank line after the last group")
            << one + "\r\n"_ba << u"内容.txt 第 5 行应当是文章的序号，却是空行。"_s;
    QTest::newRow("blank line between groups")
            << one + "\r\n"_ba + one.mid(3) << u"内容.txt 第 5 行应当是文章的序号，却是空行。"_s;
    QTest::newRow("blank line inside a group")
            << Bom + "0\r\n文章\r\n\r\n春天\r\n/p/春天.html\r\n"_ba
            << u"内容.txt 第 5 行应当是文章的序号，却是“/p/春天.html”。"_s;
    QTest::newRow("group cut short")
            << one + "1\r\n文章\r\n"_ba << u"内容.txt 第 7 行应当是文章的标题，但文件只有 6 行"_s;
}

// Appended behind the damage, an article would never be listed: nothing is appended, and the file
// keeps every byte.
void TestArticleIndex::brokenIndexRefusesAppends()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, start);
    WorkDir dir;
    WriteBytes(u"内容.txt"_s, bytes);
    LoadArticleIndex();
    // A refusal counts only if it names the damaged line, so failing for some other reason does
    // not pass.
    const auto refused = [&start](const Outcome &append) {
        return !append && append.Message().startsWith(start);
    };
    // Reduces Prepare to an Outcome so that both ways of appending go through the same check. A
    // successful ArticleAppend would be dropped here without a Commit.
    const auto prepared = [](const QString &title) -> Outcome {
        Result<ArticleAppend> append = ArticleAppend::Prepare(title);
        if (!append)
            return append.Error();
        return {};
    };
    QVERIFY(refused(prepared(u"新"_s)));
    QVERIFY(refused(AppendArticle(u"新"_s)));
    QCOMPARE(ReadBytes(u"内容.txt"_s), bytes);
    // Hidden files are listed too, so a temporary file left behind by the refused append would
    // show.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{ u"内容.txt"_s });
    // Once mended, the article is appended after the others.
    WriteBytes(u"内容.txt"_s, Bom + "0\r\n文章\r\n春天\r\n/p/春天.html\r\n"_ba);
    // There is no LoadArticleIndex after the mending: Prepare has to look at the file again by
    // itself, not at the broken lines loaded earlier.
    Result<ArticleAppend> append = ArticleAppend::Prepare(u"新"_s);
    QVERIFY(append);
    QVERIFY(append->Commit());
    // The new group is numbered 0 although the file already has a 0, because the number comes from
    // the size of ArticleList and this test has not filled it.
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n春天\r\n/p/春天.html\r\n"_ba
                     + TextFileBytes(IndexGroup(u"0"_s, u"新"_s, ArticlePathOf(u"新"_s))).mid(3));
}

// Each row pairs a fault with the words the message must contain, so that the user is told the
// actual cause.
void TestArticleIndex::indexThatCannotBeReplaced_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only working folder") << Fault::ReadOnly << u"只读"_s;
    QTest::newRow("full disk") << Fault::Full << u"磁盘空间不足"_s;
}

// A folder that takes no new file, or a disk with no room for the index's new text, is found
// before anything is stored, and leaves no trace.
void TestArticleIndex::indexThatCannotBeReplaced()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    WorkDir dir;
    const QByteArray index = Bom + "0\r\n文章\r\n春天\r\n/p/春天.html\r\n"_ba;
    WriteBytes(u"内容.txt"_s, index);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    {
        FaultyDisk disk(fault, dir.Path());
        // Make returns an empty string once the fault is in place, otherwise the reason it could
        // not be set up. The row is then skipped, since without the fault it would prove nothing.
        if (const QString why = disk.Make(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // The second round shows that a refused Prepare leaves nothing in memory that lets the
        // next one through.
        for (int round = 0; round < 2; ++round) {
            const Result<ArticleAppend> append = ArticleAppend::Prepare(u"新"_s);
            if (append)
                QFAIL("an index that cannot be replaced was taken");
            QVERIFY(IsFileKind(append.Error().Kind()));
            QVERIFY2(append.Message().contains(u"内容.txt"_s) && append.Message().contains(reason),
                     qPrintable(append.Message()));
        }
        QCOMPARE(ReadBytes(u"内容.txt"_s), index);
        QStringList left = QDir().entryList(QDir::Files | QDir::Hidden);
        // The file named filler is taken out of the comparison; whatever else was left in the
        // folder still fails it.
        left.removeAll(u"filler"_s);
        QCOMPARE(left, QStringList{ u"内容.txt"_s });
    }
    // Read once more after the FaultyDisk has gone out of scope, so the index must also survive
    // the end of the fault.
    QCOMPARE(ReadBytes(u"内容.txt"_s), index);
}

// The index's new text is written before the article is stored: a change made to the file in
// between is kept all the same.
void TestArticleIndex::preparedAppendKeepsWhatTheFileHoldsNow()
{
    WorkDir dir;
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    Result<ArticleAppend> append = ArticleAppend::Prepare(u"新"_s);
    QVERIFY(append);
    // Prepare alone does not change the index; only Commit does.
    QCOMPARE(ReadBytes(u"内容.txt"_s), Bom);
    const QByteArray written = Bom + "0\r\n文章\r\n别处\r\n/x/别处.html\r\n"_ba;
    WriteBytes(u"内容.txt"_s, written);
    QVERIFY(append->Commit());
    // Both groups carry number 0: the list was empty at the last LoadArticleList, and the group
    // written in between does not change that.
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             written + TextFileBytes(IndexGroup(u"0"_s, u"新"_s, ArticlePathOf(u"新"_s))).mid(3));
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{ u"内容.txt"_s });
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), 2);
}

// The reload between the two appends is what gives the second article number 1. The stored paths
// are absolute, made from the working folder, the folder 文章 and the title, and a blank in a title
// is not escaped.
void TestArticleIndex::twoArticlesGiveTheEightLines()
{
    WorkDir dir;
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QVERIFY(AppendArticle(u"春天"_s));
    QVERIFY(LoadArticleList());
    QVERIFY(AppendArticle(u"游记"_s));
    const QByteArray cwd = QDir::currentPath().toUtf8();
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n春天\r\n"_ba + cwd + "/文章/春天.html\r\n1\r\n文章\r\n游记\r\n"_ba
                     + cwd + "/文章/游记.html\r\n"_ba);
    QCOMPARE(ArticlePathOf(u"a b"_s), QDir::currentPath() + u"/文章/a b.html"_s);
}

// An append takes the size of ArticleList as its number but does not add to that list. Two appends
// after one load both get 0; after a reload the size is 2, so the third gets 2. A number is thus
// no unique key, and code that changes a record must go by its position.
void TestArticleIndex::appendsWithoutReloadShareANumber()
{
    WorkDir dir;
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QVERIFY(AppendArticle(u"一"_s));
    QVERIFY(AppendArticle(u"二"_s));
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), 2);
    QCOMPARE(ArticleList[0].Number, 0);
    QCOMPARE(ArticleList[1].Number, 0);
    QVERIFY(AppendArticle(u"三"_s));
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList[2].Number, 2);
}

// The append also changes the lines already there: the old LF breaks become CRLF and the
// byte-order mark is added, so the file does not end up with two kinds of break.
void TestArticleIndex::loneLfIndexIsResavedWithCrLf()
{
    WorkDir dir;
    WriteBytes(u"内容.txt"_s, "0\n文章\n春天\n/x/春天.html\n"_ba);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QVERIFY(AppendArticle(u"夏"_s));
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n春天\r\n/x/春天.html\r\n1\r\n文章\r\n夏\r\n"_ba
                     + ArticlePathOf(u"夏"_s).toUtf8() + "\r\n"_ba);
}

void TestArticleIndex::unreadIndexIsNeverReplaced()
{
    WorkDir dir;
    // The byte FF cannot occur in UTF-8, so decoding the file fails as a whole and there are no
    // lines to add to.
    const QByteArray bad = "0\r\n文章\r\n春\xFF\r\n/x\r\n"_ba;
    WriteBytes(u"内容.txt"_s, bad);
    QVERIFY_THROWS_EXCEPTION(EncodingError, LoadArticleIndex());
    // The append must report the unreadable file, not treat it as an empty index and write the new
    // article over it.
    const Outcome unread = AppendArticle(u"新"_s);
    if (unread)
        QFAIL("an index that was never read was replaced");
    QVERIFY(IsFileKind(unread.Error().Kind()));
    QVERIFY(unread.Message().contains(u"内容.txt"_s));
    QCOMPARE(ReadBytes(u"内容.txt"_s), bad);

    // Once the file reads, the append keeps its articles and adds the new one after them.
    WriteBytes(u"内容.txt"_s, "0\r\n文章\r\n春\r\n/x\r\n"_ba);
    QVERIFY(AppendArticle(u"新"_s));
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n春\r\n/x\r\n0\r\n文章\r\n新\r\n"_ba
                     + ArticlePathOf(u"新"_s).toUtf8() + "\r\n"_ba);
}

void TestArticleIndex::unwritableIndexKeepsTheLinesForTheNextSave()
{
    WorkDir dir;
    LoadArticleIndex();
    QVERIFY(QFile::remove(u"内容.txt"_s));
    // A folder under the index's name can be neither read nor replaced as a file, so the append
    // fails without any change of permissions.
    QVERIFY(QDir().mkdir(u"内容.txt"_s));
    const Outcome refused = AppendArticle(u"一"_s);
    QVERIFY(!refused && IsFileKind(refused.Error().Kind()));
    QVERIFY(QDir().rmdir(u"内容.txt"_s));
    // The name is free again and no file exists. The group of 一 can come only from memory, where
    // the refused append left it.
    QVERIFY(AppendArticle(u"二"_s));
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             Bom + "0\r\n文章\r\n一\r\n"_ba + ArticlePathOf(u"一"_s).toUtf8()
                     + "\r\n0\r\n文章\r\n二\r\n"_ba + ArticlePathOf(u"二"_s).toUtf8() + "\r\n"_ba);
}

void TestArticleIndex::appendKeepsWhatTheFileHoldsNow()
{
    WorkDir dir;
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    // Written after the start by someone else: the append adds to it instead of dropping it.
    const QByteArray written = Bom + "0\r\n文章\r\n别处\r\n/x/别处.html\r\n"_ba;
    WriteBytes(u"内容.txt"_s, written);
    QVERIFY(AppendArticle(u"新"_s));
    const QByteArray expected =
            written + "0\r\n文章\r\n新\r\n"_ba + ArticlePathOf(u"新"_s).toUtf8() + "\r\n"_ba;
    QCOMPARE(ReadBytes(u"内容.txt"_s), expected);
    // The lines in memory are the file's, so the member page shows both.
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), 2);
    QCOMPARE(ArticleList[0].Title, u"别处"_s);
    QCOMPARE(ArticleList[1].Title, u"新"_s);
}

void TestArticleIndex::indexThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("named pipe") << u"fifo"_s << u"命名管道"_s;
    QTest::newRow("link to /dev/zero") << u"zero"_s << u"设备"_s;
}

void TestArticleIndex::indexThatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    WorkDir dir;
    const QByteArray name = QFile::encodeName(u"内容.txt"_s);
    // Opening a named pipe for reading normally waits until someone opens it for writing, and
    // /dev/zero delivers bytes without end. Either would hang a plain read of the index.
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, u"内容.txt"_s));
    // Neither blocks nor reads without end: a file error at once, and the thing stays as it is.
    for (int round = 0; round < 2; ++round) {
        // Round 0 goes through the load at start, which throws a FileError; round 1 goes through
        // an append, which returns its error. Both must name the file and the sort of thing found
        // there.
        QString error;
        if (round == 0) {
            try {
                LoadArticleIndex();
                QFAIL("read as an index");
            } catch (const FileError &e) {
                error = e.Message();
            }
        } else {
            const Outcome appended = AppendArticle(u"新"_s);
            if (appended)
                QFAIL("read as an index");
            QVERIFY(IsFileKind(appended.Error().Kind()));
            error = appended.Message();
        }
        QVERIFY2(error.contains(u"内容.txt"_s) && error.contains(message), qPrintable(error));
    }
    struct stat st
    {
    };
    // lstat looks at the link itself. With stat the link would be followed to the device, and
    // S_ISLNK would fail even though the link is still in place.
    QCOMPARE(::lstat(name.constData(), &st), 0);
    QVERIFY(kind == u"fifo"_s ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
}

namespace {

// The index's text as a rewrite of every line gives it after one change: the file's lines, the
// change made to them, every line encoded again.
QByteArray RewrittenWhole(const QByteArray &file, const QString &step)
{
    QStringList lines = TextLines::Decode(file).ToStringList();
    const QStringList parts = step.split(u':');
    if (parts[0] == u"append"_s) {
        lines += IndexGroup(QString::number(ArticleList.size()), parts[1], ArticlePathOf(parts[1]));
    } else if (parts[0] == u"rename"_s) {
        // Positions count groups from 0, so rename:1 starts at line index 4 and replaces 6, the
        // title, and 7, the path. Number and kind stay as written.
        const qsizetype at = parts[1].toInt() * 4;
        lines[at + 2] = parts[2];
        lines[at + 3] = ArticlePathOf(parts[2]);
    } else {
        lines.remove(parts[1].toInt() * 4, 4);
    }
    // A new TextLines knows nothing of the breaks or the mark the file had, so the result has the
    // standard form whatever the input looked like.
    TextLines whole;
    whole.Append(lines);
    return whole.Encode();
}

} // namespace

void TestArticleIndex::changesWriteWhatAWholeRewriteWrites_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("steps");
    const QByteArray two = "0\r\n文章\r\n春\r\n/x/春.html\r\n1\r\n文章\r\n夏\r\n/x/夏.html\r\n"_ba;
    // Starting with two articles, the steps go to 3, 2, 3, 2, 1 and 0 articles and end with an
    // append to the emptied index. They change the first, a middle and the last group, with titles
    // both longer and shorter than before.
    const QStringList each{ u"append:秋"_s,    u"rename:1:长一些的标题"_s,
                            u"delete:0"_s,     u"append:冬"_s,
                            u"rename:0:短"_s,  u"delete:2"_s,
                            u"delete:0"_s,     u"delete:0"_s,
                            u"append:又一篇"_s };
    QTest::newRow("as written") << Bom + two << each;
    QTest::newRow("no byte-order mark") << two << each;
    QTest::newRow("lone LF") << Bom + QByteArray(two).replace("\r\n", "\n") << each;
    QTest::newRow("lone CR") << Bom + QByteArray(two).replace("\r\n", "\r") << each;
    // Cuts off the final CRLF. The first append must supply the missing break, or its number would
    // run on into the last path.
    QTest::newRow("last line without a break") << Bom + two.chopped(2) << each;
    QTest::newRow("mixed breaks") << Bom + QByteArray(two).replace("春\r\n", "春\n") << each;
    // The replacement hits the title and the path of the first group. The same three bytes there
    // are part of the text, not the mark of the file.
    QTest::newRow("a mark inside a title")
            << Bom + QByteArray(two).replace("春", "\xEF\xBB\xBF春") << each;
    // +000 reads as 0, but a change elsewhere in the file must leave it as it was typed and not
    // write it out again from the parsed number.
    QTest::newRow("numbers as a person writes them")
            << Bom + QByteArray(two).replace("0\r\n", "+000\r\n") << each;
    QTest::newRow("other kinds, blank titles")
            << Bom + "7\r\n图片\r\n\r\n\r\n-3\r\n文章\r\n夏\r\n/x/夏.html\r\n"_ba << each;
    QTest::newRow("only the mark") << Bom << QStringList{ u"append:一"_s, u"delete:0"_s };
    QTest::newRow("empty file") << QByteArray() << QStringList{ u"append:一"_s, u"append:二"_s };
    QTest::newRow("changed outside between")
            << Bom + two << QStringList{ u"append:秋"_s, u"outside"_s,  u"rename:2:改"_s,
                                         u"outside"_s,   u"delete:1"_s, u"append:冬"_s };
    // ArticleList keeps its two records throughout, so both appended articles get number 2.
    QTest::newRow("without a reload between")
            << Bom + two
            << QStringList{ u"noreload"_s, u"append:秋"_s, u"append:冬"_s, u"rename:1:改"_s,
                            u"delete:0"_s };
}

// Whether the change is spliced into the bytes the file holds or made on its lines, what lands on
// disk is what rewriting every line gives, and the list the member page reloads is the file's.
void TestArticleIndex::changesWriteWhatAWholeRewriteWrites()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    WorkDir dir;
    WriteBytes(u"内容.txt"_s, file);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    bool reload = true;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        const QByteArray before = ReadBytes(u"内容.txt"_s);
        if (step == u"noreload"_s) {
            reload = false;
            continue;
        }
        if (step == u"outside"_s) {
            // Another editor's change of the same size: only the bytes tell it.
            QByteArray changed = before;
            // Each of these characters takes three bytes in UTF-8, so the size stays equal and a
            // check of the file's size alone would miss the change.
            changed.replace("春", "冬");
            changed.replace("秋", "冬");
            changed.replace("夏", "春");
            QCOMPARE(changed.size(), before.size());
            QVERIFY(changed != before);
            WriteBytes(u"内容.txt"_s, changed);
            continue;
        }
        // Worked out before the change, while ArticleList and the bytes are still those the change
        // starts from.
        const QByteArray expected = RewrittenWhole(before, step);
        const QStringList parts = step.split(u':');
        const qsizetype position = parts.size() > 1 ? parts[1].toInt() : 0;
        Outcome done;
        if (parts[0] == u"append"_s) {
            // Even steps append in one call, odd ones through Prepare and Commit. In the long list
            // 秋 is step 0 and 冬 is step 3, so both ways are held to the same bytes.
            if (i % 2 == 0) {
                done = AppendArticle(parts[1]);
            } else {
                Result<ArticleAppend> append = ArticleAppend::Prepare(parts[1]);
                QVERIFY2(append, qPrintable(append ? QString() : append.Message()));
                done = append->Commit();
            }
        } else {
            // The record as the file holds it now: without a reload the list may be behind.
            const QStringList lines = TextLines::Decode(before).ToStringList();
            const ArticleRecord record{ lines[position * 4].toInt(), lines[position * 4 + 1],
                                        lines[position * 4 + 2], lines[position * 4 + 3] };
            // A title asks for a rename, nullopt for a deletion. The position goes along with the
            // record, since neither number nor title need be unique.
            Result<ArticleRecordChange> change = ArticleRecordChange::Prepare(
                    record, position,
                    parts[0] == u"rename"_s ? std::optional<QString>(parts[2]) : std::nullopt);
            QVERIFY2(change, qPrintable(change ? QString() : change.Message()));
            done = change->Commit();
        }
        QVERIFY2(done, qPrintable(step + u": "_s + (done ? QString() : done.Message())));
        QCOMPARE(ReadBytes(u"内容.txt"_s), expected);
        if (reload)
            QVERIFY(LoadArticleList());
    }
    QVERIFY(LoadArticleList());
    // A copy of the list as the lines in memory give it after the last step. The index is then
    // read from disk again, and every field must agree; a difference would mean that memory and
    // file had drifted apart.
    QList<ArticleRecord> listed = ArticleList;
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QCOMPARE(listed.size(), ArticleList.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        QCOMPARE(listed[i].Number, ArticleList[i].Number);
        QCOMPARE(listed[i].Kind, ArticleList[i].Kind);
        QCOMPARE(listed[i].Title, ArticleList[i].Title);
        QCOMPARE(listed[i].Path, ArticleList[i].Path);
    }
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{ u"内容.txt"_s });
}

// An append that the disk refuses stays in memory and goes into the file with the next one.
void TestArticleIndex::appendNotWrittenIsWrittenWithTheNext()
{
    WorkDir dir;
    const QByteArray index = Bom + "0\r\n文章\r\n春天\r\n/p/春天.html\r\n"_ba;
    WriteBytes(u"内容.txt"_s, index);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    {
        FaultyDisk disk(Fault::Full, dir.Path());
        if (const QString why = disk.Make(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const Outcome refused = AppendArticle(u"一"_s);
        QVERIFY(!refused && IsFileKind(refused.Error().Kind()));
        QCOMPARE(ReadBytes(u"内容.txt"_s), index);
        disk.Lift();
    }
    // LoadArticleList parses the lines in memory and does not go back to the file, so it finds two
    // articles while the disk still holds one.
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), 2);
    QVERIFY(AppendArticle(u"二"_s));
    // The refused 一 was numbered when the list had one record, so it keeps 1, and 二 gets 2 after
    // the reload. They land in the order they were appended.
    QCOMPARE(ReadBytes(u"内容.txt"_s),
             index + TextFileBytes(IndexGroup(u"1"_s, u"一"_s, ArticlePathOf(u"一"_s))).mid(3)
                     + TextFileBytes(IndexGroup(u"2"_s, u"二"_s, ArticlePathOf(u"二"_s))).mid(3));
    QVERIFY(LoadArticleList());
    QCOMPARE(ArticleList.size(), 3);
    QCOMPARE(ArticleList[2].Title, u"二"_s);
}

// Makes a main with a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestArticleIndex)
#include "tst_articleindex.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The text-file rules shared by the log, the index and the accounts: what is read, what is written.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "common/workdir.h"
#include "platform/errors.h"
#include "platform/textlines.h"

using namespace Qt::StringLiterals;

// Checks the text format from bytes to disk: Decode and Encode are tried in memory first, then
// ReadTextFile and WriteTextFile carry them to real files. Reading is lenient about the byte order
// mark and line breaks, while writing has one form, a mark and CR LF after each line. Decode
// throws on invalid UTF-8, whereas the file functions return a Result that holds the failure. The
// file tests each make a WorkDir first and then use relative names.
class TestTextLines : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void refusesInvalidUtf8_data();
    void refusesInvalidUtf8();
    void encodesMarkAndCrLf();
    void saveReplacesWholeAndLoadReadsBack();
    void saveOverFolderFailsAndKeepsIt();
    void loadOfInvalidFileLeavesItAsItWas();
    void atOutsideRaisesIndexError();
};

void TestTextLines::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("zero bytes") << ""_ba << QStringList{};
    // A mark is no line of its own, so this reads the same as zero bytes.
    QTest::newRow("mark alone") << "\xEF\xBB\xBF"_ba << QStringList{};
    QTest::newRow("mark and CR LF") << "\xEF\xBB\xBF"
                                       "a\r\nb\r\n"_ba
                                    << QStringList{ u"a"_s, u"b"_s };
    // A last line without a break still counts, and a final break adds no empty line after it.
    QTest::newRow("no mark, lone LF") << "a\nb"_ba << QStringList{ u"a"_s, u"b"_s };
    QTest::newRow("lone CR") << "a\rb\r"_ba << QStringList{ u"a"_s, u"b"_s };
    // CR LF is one break, but CR CR is two: a ends at the first CR, the second ends an empty line,
    // LF ends b, CR LF ends another empty line, and c runs to the end.
    QTest::newRow("mixed breaks") << "a\r\rb\n\r\nc"_ba
                                  << QStringList{ u"a"_s, u""_s, u"b"_s, u""_s, u"c"_s };
    QTest::newRow("empty lines between")
            << "a\r\n\r\n\r\nb\r\n"_ba << QStringList{ u"a"_s, u""_s, u""_s, u"b"_s };
    QTest::newRow("one final break only") << "\r\n"_ba << QStringList{ u""_s };
    QTest::newRow("Chinese") << "\xEF\xBB\xBF文章目录存在。\r\n"_ba
                             << QStringList{ u"文章目录存在。"_s };
    // U+FFFD is also what a lenient decoder puts in place of bad bytes, so finding it in the
    // decoded text cannot serve as the sign of an error.
    QTest::newRow("encoded U+FFFD is text") << "a\xEF\xBF\xBD\n"_ba << QStringList{ u"a\uFFFD"_s };
    QTest::newRow("mark only at start") << "a\xEF\xBB\xBF\n"_ba << QStringList{ u"a\uFEFF"_s };
    QTest::newRow("second mark is text")
            << "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n"_ba << QStringList{ u"\uFEFFx"_s };
}

void TestTextLines::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLines::Decode(bytes).ToStringList(), lines);
}

void TestTextLines::refusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The line, counted from 1, that holds the first invalid byte.
    QTest::addColumn<int>("line");
    QTest::newRow("stray continuation") << "ab\x80"_ba << 1;
    QTest::newRow("Latin-1 byte") << "caf\xE9\r\n"_ba << 1;
    QTest::newRow("overlong slash") << "\xC0\xAF"_ba << 1;
    QTest::newRow("encoded surrogate") << "\xED\xA0\x80"_ba << 1;
    QTest::newRow("cut-off sequence at end") << "\xE6\x96"_ba << 1;
    QTest::newRow("beyond U+10FFFF") << "\xF4\x90\x80\x80"_ba << 1;
    QTest::newRow("third line, CR LF") << "0\r\n文章\r\n春\xFF\r\n/x\r\n"_ba << 3;
    QTest::newRow("third line, lone CR and LF") << "a\rb\n\xC0\xAF"_ba << 3;
    QTest::newRow("after the mark and blank lines") << "\xEF\xBB\xBF\r\n\n\r\xE6\x96"_ba << 4;
    // The bad byte has 26 ASCII bytes before it on its line and more after it, so a check that
    // takes many bytes at a time must still find the right line.
    QTest::newRow("after long lines of ASCII")
            << "0123456789abcdef0123456789\r\n0123456789abcdef0123456789\xFF"
               "abcdef0123456789"_ba
            << 2;
}

void TestTextLines::refusesInvalidUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    try {
        TextLines::Decode(bytes);
        QFAIL("invalid UTF-8 was accepted");
    } catch (const EncodingError &e) {
        QCOMPARE(e.Line(), line);
        QCOMPARE(e.Message(), u"文件内容的第 %1 行不是有效的 UTF-8 编码文本。"_s.arg(line));
    }
}

void TestTextLines::encodesMarkAndCrLf()
{
    TextLines lines;
    // No lines give the mark alone, which Decode reads back as no lines. A single empty line would
    // add CR LF.
    QCOMPARE(lines.Encode(), "\xEF\xBB\xBF"_ba);
    lines.Append({ u"0"_s, u"文章"_s, u""_s, u"春天"_s });
    QCOMPARE(lines.Encode(),
             "\xEF\xBB\xBF"
             "0\r\n文章\r\n\r\n春天\r\n"_ba);
}

void TestTextLines::saveReplacesWholeAndLoadReadsBack()
{
    WorkDir dir;
    // Longer than the new content, so that a tail left by writing over it in place would show.
    WriteBytes(u"t.txt"_s, "old content that is longer than the new one\n"_ba);
    TextLines lines;
    lines.Append(u"新"_s);
    QVERIFY(WriteTextFile(u"t.txt"_s, lines));
    QCOMPARE(ReadBytes(u"t.txt"_s), "\xEF\xBB\xBF新\r\n"_ba);
    QCOMPARE(ReadTextFile(u"t.txt"_s)->ToStringList(), QStringList{ u"新"_s });
    // QDir() is the current folder, where the relative name was written; no second file may appear
    // there.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{ u"t.txt"_s });
}

void TestTextLines::saveOverFolderFailsAndKeepsIt()
{
    WorkDir dir;
    // The folder has something in it, so a file cannot simply take over its name.
    QVERIFY(QDir().mkpath(u"t.txt/inner"_s));
    QCOMPARE(FailedAs(WriteTextFile(u"t.txt"_s, TextLines())), FailureKind::Write);
    QVERIFY(QFileInfo(u"t.txt/inner"_s).isDir());
}

void TestTextLines::loadOfInvalidFileLeavesItAsItWas()
{
    WorkDir dir;
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "ok\r\nbad\xFF\r\n"_ba;
    WriteBytes(u"t.txt"_s, bytes);
    const Result<TextLines> read = ReadTextFile(u"t.txt"_s);
    QCOMPARE(FailedAs(read), FailureKind::Encoding);
    QCOMPARE(read.Message(), u"文件“t.txt”第 2 行不是有效的 UTF-8 编码文本，已保持原样。"_s);
    QCOMPARE(read.Error().Line(), 2);
    QCOMPARE(ReadBytes(u"t.txt"_s), bytes);
}

void TestTextLines::atOutsideRaisesIndexError()
{
    TextLines lines;
    lines.Append(u"a"_s);
    QCOMPARE(lines.At(0), u"a"_s);
    // With one line, 0 is the last valid index; both the index just past it and a negative one
    // must throw.
    QVERIFY_THROWS_EXCEPTION(IndexError, lines.At(1));
    QVERIFY_THROWS_EXCEPTION(IndexError, lines.At(-1));
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"

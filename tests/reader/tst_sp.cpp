// SPDX-License-Identifier: GPL-3.0-or-later
// The sp program as zivode and a person use it: exit codes, messages, WAV output, playback,
// SIGTERM.
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reader/commandline.h"
#include "reader/speechruns.h"
#include "storage/articletext.h"

using namespace Qt::StringLiterals;

namespace {

// Bounds a whole run of sp in Run and the wait for its first sound on a pipe, 120 seconds in both
// cases. Passing it means failure, so a slow machine costs time but does not change a result.
constexpr int runTimeoutMs = 120000;
// Allowed time between SIGTERM and the end of the process. It is far shorter than the speech of
// the long articles used with it, so reading on to the end cannot pass for stopping.
constexpr int stopTimeoutMs = 3000;

// The bound sp keeps. AddressSanitizer's shadow memory and its quarantine of freed blocks count in
// a sanitized sp's resident memory, so there it gets twice the room (a runaway still shows).
#if defined(__SANITIZE_ADDRESS__)
#  define SP_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define SP_SANITIZED 1
#  endif
#endif
#ifdef SP_SANITIZED
// In kB like the kernel's VmHWM figure it is compared with: 2 * 512 * 1024 = 1048576 kB, or 1 GiB.
constexpr qint64 memoryBoundKb = 2 * 512 * 1024;
#else
// 524288 kB, or 512 MiB.
constexpr qint64 memoryBoundKb = 512 * 1024;
#endif

// The title, style and script hold text that must stay unspoken, and the body has an entity, a
// line break and both languages within one paragraph. The length check in writesWavOfMixedArticle
// spells out the text expected to be heard, so a change here must be repeated there.
const QByteArray mixedArticle =
        QByteArray("<!DOCTYPE html><html><head><title>不读</title><style>p { margin: 0 }</style>"
                   "<script>document.title = 'no'</script></head><body>"
                   "<h1>混合文章</h1><p>你好，world！我喜欢 Linux 系统。</p>"
                   "<p>This paragraph is English &amp; short.<br>然后是中文。</p></body></html>");

// What ParseWav could confirm. The zeros and empty data stand for a rejected header, so a caller
// notices a bad file by checking a field or that data is not empty.
struct Wav
{
    int format = 0, channels = 0, rate = 0, bits = 0;
    QByteArray data;
};

// Reads the canonical 44-byte header sp writes; any mismatch fails the calling test.
Wav ParseWav(const QByteArray &bytes)
{
    // Returned as it stands by the early exits below, with format 0 and no samples.
    Wav wav;
    // The size test comes first because the two readers below take bytes at fixed offsets without
    // checking bounds.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt "
        || bytes.mid(36, 4) != "data")
        return wav;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    // The RIFF size counts what follows its own first 8 bytes and the data size what follows the
    // 44-byte header. A file of 1044 bytes must therefore say 1036 and 1000; a header whose sizes
    // were never filled in after writing fails here.
    if (u32(4) != quint32(bytes.size() - 8) || u32(16) != 16
        || u32(40) != quint32(bytes.size() - 44))
        return wav;
    wav.format = u16(20);
    wav.channels = u16(22);
    wav.rate = int(u32(24));
    wav.bits = u16(34);
    // Mono 16-bit sound takes 2 bytes a frame, so 22050 Hz needs a byte rate of 44100 and a block
    // size of 2. On a mismatch the fields above are already set, but data stays empty.
    if (u32(28) != quint32(wav.rate * 2) || u16(32) != 2)
        return wav;
    wav.data = bytes.mid(44);
    return wav;
}

// Gives the root mean square of 16-bit little-endian samples as a measure of loudness: samples 300
// and -400 give sqrt((90000 + 160000) / 2), about 354. A trailing odd byte is left out, and no
// samples give 0 rather than a division by zero.
double Rms(const QByteArray &pcm)
{
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        sum += sample * sample;
    }
    return count ? std::sqrt(sum / double(count)) : 0;
}

} // namespace

// Runs the real sp program as a child process and judges it by its exit code, output streams,
// files and sound. Qt Test calls init and cleanup around each test and each data row, so a case
// starts in a fresh temporary folder that is also sp's home and working directory. Write makes
// fixtures there, and Environment points ALSA at a configuration file that has either no device or
// one that writes its samples to a file or pipe. Run serves the cases that wait for sp to end;
// those that signal it or take its device away drive a QProcess themselves and read the sound from
// a FIFO.
class TestSp : public QObject
{
    Q_OBJECT
private slots:
    // Must succeed before the helpers are used, since they dereference dir without a check. When a
    // QVERIFY fails here, Qt Test skips the test function itself.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Covers this test process too, whereas Environment sets the variable for the child.
        qputenv("HOME", dir->path().toUtf8());
        // An empty ALSA configuration defines no device at all: the machine without sound.
        Write(u"no-device.conf"_s, QByteArray());
    }

    // Deleting the QTemporaryDir removes the folder with its contents. This runs after a failed
    // test as well, so a failure leaves nothing for the next row to trip over.
    void cleanup() { dir.reset(); }

    void writesWavOfMixedArticle()
    {
        // Spaces, both kinds of quotes and Chinese characters in the name show that the path
        // reaches the file system unaltered.
        const QString article = Write(u"我的 \"文章\" 'mixed'.html"_s, mixedArticle);
        const QString out = Path(u"朗读 结果.wav"_s);
        const Result result = Run({ u"--wav"_s, out, article });
        // Compared before the exit code, so that a failing run shows its own message in the test
        // log.
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);

        const Wav wav = ParseWav(Read(out));
        QCOMPARE(wav.format, 1);
        QCOMPARE(wav.channels, 1);
        QCOMPARE(wav.bits, 16);
        // Also keeps the division by the rate below from meeting zero.
        QVERIFY(wav.rate >= 8000);
        // The audible text without its spaces, 59 characters in all. It serves only to estimate
        // how long the speech should last; the title, style and script are absent from it.
        const QString spoken = u"混合文章你好，world！我喜欢Linux系统。"
                               "ThisparagraphisEnglish&short.然后是中文。"_s;
        // Bytes / 2 gives samples, / rate gives seconds, and / 59 gives seconds for one character.
        // Dividing by 2 is right because mono and 16 bits were checked above.
        const double secondsPerCharacter =
                double(wav.data.size()) / 2 / wav.rate / double(spoken.size());
        // For 59 characters the limits allow about 3 to 29.5 seconds. Skipped paragraphs push the
        // value below the range, and markup read aloud pushes it above.
        QVERIFY2(secondsPerCharacter >= 0.05 && secondsPerCharacter <= 0.5,
                 qPrintable(QString::number(secondsPerCharacter)));
        // Silence of the right length would pass the duration check, so the loudness is checked as
        // well.
        QVERIFY2(Rms(wav.data) > 300, qPrintable(QString::number(Rms(wav.data))));
    }

    // Reads one article twice, once to a WAV and once to an ALSA device that stores raw samples,
    // and expects identical bytes. This holds only while both ways share the same synthesis and
    // the device path adds, drops or converts nothing.
    void playsTheSameSpeechOnTheDevice()
    {
        const QString article = Write(u"article.html"_s, mixedArticle);
        const QString out = Path(u"speech.wav"_s);
        QCOMPARE(Run({ u"--wav"_s, out, article }).exitCode, 0);

        const QString played = Path(u"played.raw"_s);
        const Result result = Run({ article }, DeviceWritingTo(played));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        const QByteArray heard = Read(played);
        // Without this, a device that got nothing and a WAV that ParseWav rejected would compare
        // as equal.
        QVERIFY(!heard.isEmpty());
        QVERIFY(heard == ParseWav(Read(out)).data);
    }

    // The name column also tells refusesBadInput how to prepare the file; bytes is left unused for
    // the missing file and the folder.
    void refusesBadInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing file") << u"missing.html"_s << QByteArray() << u"找不到文件"_s;
        QTest::newRow("unreadable file")
                << u"locked.html"_s << QByteArray("<p>锁住</p>") << u"没有读取权限"_s;
        QTest::newRow("a folder") << u"folder.html"_s << QByteArray() << u"是文件夹"_s;
        QTest::newRow("plain text")
                << u"note.html"_s << QByteArray("只是一段文字，没有网页标记。") << u"不是 HTML"_s;
        // The length is given because the bytes contain NULs: 8 of signature, 4 with the NULs and
        // 4 letters make 16. Without it the array would end at the first NUL, after 8 bytes.
        QTest::newRow("binary") << u"picture.html"_s
                                << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << u"不是 HTML"_s;
        // The title and the script do hold characters, so this row fails if either is counted as
        // readable text.
        QTest::newRow("empty article")
                << u"empty.html"_s
                << QByteArray("<html><head><title>空</title></head><body><script>x()</script></"
                              "body></html>")
                << u"没有可朗读的文字"_s;
        // In UTF-8 the byte E9 opens a three-byte sequence, but a space follows it here, so the
        // text cannot be decoded.
        QTest::newRow("invalid UTF-8") << u"latin1.html"_s << QByteArray("<p>caf\xE9 cr\xE8me</p>")
                                       << u"不是有效的 UTF-8"_s;
        // Only a small start is given here; the test enlarges the file past the limit. The added
        // bytes are NULs, which by themselves would give the not-HTML message, so the expected
        // text also fixes that size is judged first.
        QTest::newRow("over 16 MB")
                << u"huge.html"_s << QByteArray("<p>大</p>") << u"文件太大（超过 16 MB）"_s;
        // Read aloud from its opening, but not before the whole file is known to be readable.
        const QByteArray longOpening = "<p>" + QByteArray("春眠不觉晓。").repeated(3000) + "</p>";
        // The opening is 6 characters of 3 bytes, 3000 times, so about 54,000 valid bytes come
        // before the bad one. A check of the first few kilobytes alone would miss it.
        QTest::newRow("not UTF-8 after a long opening")
                << u"long-latin1.html"_s << longOpening + "<p>caf\xE9</p>" << u"不是有效的 UTF-8"_s;
        // The 9 counts the NUL: 3 bytes of tag, the letter, the NUL and 4 bytes of closing tag.
        QTest::newRow("NUL after a long opening")
                << u"long-binary.html"_s << longOpening + QByteArray("<p>a\0</p>", 9)
                << u"不是 HTML"_s;
    }

    // Prepares the one bad input, then tries it in the three forms sp offers: played, saved with
    // --wav and printed with --text. Each must end with exit code 1 and the same reason.
    void refusesBadInput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString article = Path(name);
        if (name == u"locked.html"_s) {
            // Root passes over permission bits, so sp would read the file and the row would fail
            // for no fault of its own.
            if (geteuid() == 0)
                QSKIP("running as root: a file without read permission can still be read");
            Write(name, bytes);
            // An empty set takes away every permission. The folder can still be removed
            // afterwards, since deleting a file depends on the rights of its folder.
            QVERIFY(QFile::setPermissions(article, {}));
        } else if (name == u"folder.html"_s) {
            QVERIFY(QDir(dir->path()).mkdir(name));
        } else if (name == u"huge.html"_s) {
            Write(name, bytes);
            // One byte over the limit, 16777217, so that an off-by-one in the comparison shows.
            QVERIFY(QFile::resize(article, 16 * 1024 * 1024 + 1)); // sparse: costs no disk
        } else if (name != u"missing.html"_s) {
            // The missing file reaches none of these branches, and its path stays without a file.
            Write(name, bytes);
        }

        // The article is judged before any device is needed, in both forms.
        const Result played = Run({ article });
        // This run has no audio device, which by itself would give exit code 3; getting 1 shows
        // that the article was judged first.
        QCOMPARE(played.exitCode, 1);
        QVERIFY2(played.err.contains(message), qPrintable(played.err));

        const QString out = Path(u"out.wav"_s);
        const Result saved = Run({ u"--wav"_s, out, article });
        QCOMPARE(saved.exitCode, 1);
        QVERIFY2(saved.err.contains(message), qPrintable(saved.err));
        // A refused article must not leave an empty or partial WAV behind.
        QVERIFY(!QFile::exists(out));

        const Result shown = Run({ u"--text"_s, article });
        QCOMPARE(shown.exitCode, 1);
        QVERIFY2(shown.err.contains(message), qPrintable(shown.err));
        // Nothing may be printed before the whole file has been judged, which matters for the two
        // rows with a long valid opening.
        QCOMPARE(shown.out, QString());
    }

    // Run uses the empty ALSA configuration when no other is given, so opening a device fails. A
    // normal exit status separates the reported failure from a crash.
    void saysWhenThereIsNoAudioDevice()
    {
        const QString article = Write(u"article.html"_s, mixedArticle);
        const Result result = Run({ article });
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QVERIFY2(result.err.contains(u"找不到可以播放声音的音频设备"_s), qPrintable(result.err));
        // The message must also offer a way that needs no device.
        QVERIFY2(result.err.contains(u"--wav"_s), qPrintable(result.err));
    }

    // What sp says for itself is Chinese: no English text of the system's is passed on.
    void saysItsFailuresInChinese_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("no audio device") << u"play"_s << 3 << u"找不到可以播放声音的音频设备"_s;
        QTest::newRow("WAV in a missing folder") << u"wav"_s << 4 << u"无法写入声音文件"_s;
        // Writes to /dev/full fail with "no space left", so this row reaches an output error
        // without filling a disk.
        QTest::newRow("text to a full output") << u"text"_s << 4 << u"无法输出文字"_s;
    }

    // Provokes one failure a row, picks out sp's own line from stderr and looks for leftover Latin
    // letters in it. Names that rightly contain such letters are taken out first.
    void saysItsFailuresInChinese()
    {
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString article = Write(u"article.html"_s, mixedArticle);
        // None of these folders exists, and sp is expected to report that rather than create them.
        const QString out = Path(u"no/such/folder/out.wav"_s);
        Result result;
        if (mode == u"play"_s)
            result = Run({ article });
        else if (mode == u"wav"_s)
            result = Run({ u"--wav"_s, out, article });
        else
            result = Run({ u"--text"_s, article }, QString(), u"/dev/full"_s);
        QCOMPARE(result.exitCode, exitCode);
        // Qt's own warnings may come too; sp's lines are those it begins with its name.
        const QStringList own = result.err.split(u'\n').filter(QRegularExpression(u"^sp："_s));
        // One failure gives one line, and own[0] below relies on it.
        QCOMPARE(own.size(), 1);
        QVERIFY2(own[0].contains(message), qPrintable(own[0]));
        // The article, the output and the command to try are named as the user would type them.
        QString words = own[0].mid(3);
        // The paths hold letters of the temporary folder and the file suffixes, and the suggested
        // command holds the program name and option. What remains after their removal should be
        // Chinese, digits and punctuation.
        for (const QString &named : { u"sp --wav 输出.wav 文章.html"_s, out, article })
            words.remove(named);
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(own[0]));
    }

    // Looks at the whole of stderr for the reason, where the rows above examine only sp's own
    // line.
    void reportsUnwritableWav()
    {
        const QString article = Write(u"article.html"_s, mixedArticle);
        const Result result = Run({ u"--wav"_s, Path(u"no/such/folder/out.wav"_s), article });
        QCOMPARE(result.exitCode, 4);
        QVERIFY2(result.err.contains(u"无法写入声音文件"_s), qPrintable(result.err));
    }

    // An existing output is replaced only when nothing of worth is lost: never the article itself,
    // never anything but a regular file, and another kind of file only when asked with --force.
    void guardsWhatTheWavWouldReplace_data()
    {
        // The target column names a fixture that the test below builds, so a new row with a new
        // kind of target needs a branch there.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // empty: the WAV replaces the target

        const QString itself = u"就是要朗读的文章本身"_s;
        const QString special = u"不是普通文件"_s;
        const QString otherFile = u"不是 WAV 声音文件"_s;
        QTest::newRow("the article itself") << u"article"_s << false << 4 << itself;
        QTest::newRow("a symlink to the article") << u"link to article"_s << false << 4 << itself;
        QTest::newRow("the article, read through a symlink")
                << u"article via link"_s << false << 4 << itself;
        // A hard link shares the article's inode under another name, so comparing paths, even
        // resolved ones, would not reveal it.
        QTest::newRow("a hard link to the article") << u"hard link"_s << false << 4 << itself;
        // Here and for the FIFO, --force changes nothing; it helps only for a regular file of
        // another kind, as in the text file rows.
        QTest::newRow("the article itself, with --force") << u"article"_s << true << 4 << itself;
        QTest::newRow("a FIFO") << u"fifo"_s << false << 4 << special;
        QTest::newRow("a FIFO, with --force") << u"fifo"_s << true << 4 << special;
        QTest::newRow("a folder") << u"folder"_s << false << 4 << special;
        QTest::newRow("a dangling symlink") << u"dangling link"_s << false << 4 << u"符号链接"_s;
        QTest::newRow("an existing text file") << u"text"_s << false << 4 << otherFile;
        QTest::newRow("an existing text file, with --force") << u"text"_s << true << 0 << QString();
        QTest::newRow("an existing WAV") << u"wav"_s << false << 0 << QString();
        // An empty file is no WAV either, but it holds nothing to lose, so no --force is asked
        // for.
        QTest::newRow("an empty file") << u"empty"_s << false << 0 << QString();
    }

    // Builds the target, records the folder and the target's state, runs sp once and compares. A
    // refusal must leave the very same file in place, and a success must leave what a new output
    // file would hold.
    void guardsWhatTheWavWouldReplace()
    {
        QFETCH(QString, target);
        QFETCH(bool, force);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QByteArray articleBytes("<p>你好。</p>");
        QString article = Write(u"文章.html"_s, articleBytes);
        QString out = Path(u"out.wav"_s);
        // The POSIX calls below take bytes rather than a QString. This is encoded before the
        // branches move out elsewhere, and it stays the name of out.wav.
        const QByteArray outFile = QFile::encodeName(out);
        if (target == u"article"_s) {
            out = article;
        } else if (target == u"link to article"_s) {
            // The link's target is relative and is resolved from the link's own folder, where the
            // article lies.
            QVERIFY(QFile::link(u"文章.html"_s, out));
        } else if (target == u"article via link"_s) {
            QVERIFY(QFile::link(u"文章.html"_s, out));
            // After the swap sp is given the link as its article and the real file as its output.
            std::swap(article, out);
        } else if (target == u"hard link"_s) {
            QCOMPARE(::link(QFile::encodeName(article).constData(), outFile.constData()), 0);
        } else if (target == u"fifo"_s) {
            // Opening a FIFO for writing waits until a reader appears, and there is none here. A
            // program that opened it without looking at its type would hang until Run's time
            // limit.
            QCOMPARE(mkfifo(outFile.constData(), 0600), 0);
        } else if (target == u"folder"_s) {
            QVERIFY(QDir(dir->path()).mkdir(u"out.wav"_s));
        } else if (target == u"dangling link"_s) {
            // The link exists while the file it names does not, so a test of existence that
            // follows links would take the name for free.
            QVERIFY(QFile::link(u"nowhere.wav"_s, out));
        } else if (target == u"text"_s) {
            Write(u"out.wav"_s, "我的笔记，不是声音。\n");
        } else if (target == u"wav"_s) {
            // The old WAV speaks other words than the article, so the later check that its bytes
            // have changed can hold.
            const QString old = Write(u"old.html"_s, "<p>旧的声音。</p>");
            QCOMPARE(Run({ u"--wav"_s, out, old }).exitCode, 0);
            QVERIFY(QFile::remove(old));
        } else if (target == u"empty"_s) {
            Write(u"out.wav"_s, QByteArray());
        }
        // Encoded anew, because two of the branches above have changed out.
        const QByteArray outName = QFile::encodeName(out);
        // Taken once the fixture is complete, so any difference after the run comes from sp.
        const QStringList before = Entries();
        struct stat outBefore = {};
        // lstat looks at the link itself. stat would report the article behind a link and would
        // fail on the dangling one.
        QCOMPARE(lstat(outName.constData(), &outBefore), 0);
        // Reading is limited to regular files, since opening the FIFO for reading would wait for a
        // writer.
        const QByteArray outBytes = S_ISREG(outBefore.st_mode) ? Read(out) : QByteArray();

        QStringList arguments{ u"--wav"_s, out, article };
        if (force)
            arguments.prepend(u"--force"_s);
        const Result result = Run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        if (message.isEmpty())
            QCOMPARE(result.err, QString());
        else
            QVERIFY2(result.err.contains(message), qPrintable(result.err));

        // The article is whole, and no file was left beside the output.
        QCOMPARE(Read(Path(u"文章.html"_s)), articleBytes);
        // Any temporary file that sp used on the way must be gone. This comes before fresh.wav is
        // made, which would itself change the list.
        QCOMPARE(Entries(), before);
        struct stat outAfter = {};
        QCOMPARE(lstat(outName.constData(), &outAfter), 0);
        if (message.isEmpty()) {
            // Replaced whole by the speech of the article, as a new file would hold it.
            QVERIFY(S_ISREG(outAfter.st_mode));
            const QString fresh = Path(u"fresh.wav"_s);
            // A second run to an unused name gives the reference. Equal bytes show that the old
            // contents were fully replaced, with no tail of a longer file left over.
            QCOMPARE(Run({ u"--wav"_s, fresh, article }).exitCode, 0);
            QCOMPARE(Read(out), Read(fresh));
            // Guards against a run that reports success but leaves the old file as it was.
            QVERIFY(Read(out) != outBytes);
        } else {
            // The mode includes the file type, so a link or FIFO turned into a regular file shows
            // here.
            QCOMPARE(outAfter.st_mode, outBefore.st_mode);
            // The same inode means the file was not replaced, not even by one with equal contents.
            QCOMPARE(outAfter.st_ino, outBefore.st_ino);
            QCOMPARE(S_ISREG(outAfter.st_mode) ? Read(out) : QByteArray(), outBytes);
        }
    }

    void explainsItsUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("help") << QStringList{ u"--help"_s } << 0 << QString();
        QTest::newRow("nothing") << QStringList() << 2 << u"请给出要朗读的文章文件"_s;
        // Neither file exists. A missing article gives exit code 1, so the expected 2 also shows
        // that the arguments are judged before any file is looked for.
        QTest::newRow("two articles")
                << QStringList{ u"a.html"_s, u"b.html"_s } << 2 << u"只接受一个文章文件"_s;
        QTest::newRow("unknown option")
                << QStringList{ u"--loud"_s } << 2 << u"不认识的选项 --loud"_s;
        QTest::newRow("wav without article")
                << QStringList{ u"--wav"_s, u"out.wav"_s } << 2 << u"用法错误"_s;
        QTest::newRow("force without wav")
                << QStringList{ u"--force"_s, u"a.html"_s } << 2 << u"--force 只用于 --wav"_s;
        QTest::newRow("text with wav")
                << QStringList{ u"--text"_s, u"--wav"_s, u"out.wav"_s, u"a.html"_s } << 2
                << u"--text 和 --wav 不能同时使用"_s;
        QTest::newRow("text without article")
                << QStringList{ u"--text"_s } << 2 << u"请给出要朗读的文章文件"_s;
        // --wav takes the next argument as its output file. Without this refusal a forgotten file
        // name would make --force the output's name.
        QTest::newRow("an option where the WAV goes")
                << QStringList{ u"--wav"_s, u"--force"_s, u"out.wav"_s, u"a.html"_s } << 2
                << u"应当是输出文件，却是 --force"_s;
    }

    // Help must go to stdout with an empty stderr, while a usage error goes to stderr with its
    // reason and a pointer to --help.
    void explainsItsUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result result = Run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(result.err, QString());
            QVERIFY(result.out.contains(u"sp 文章.html"_s));
            QVERIFY(result.out.contains(u"sp --wav 输出.wav 文章.html"_s));
            QVERIFY(result.out.contains(u"--force"_s));
            QVERIFY(result.out.contains(u"sp --text 文章.html"_s));
            QVERIFY2(result.out.count(u'\n') <= 24, "the help must fit one terminal screen");
        } else {
            QVERIFY2(result.err.contains(message), qPrintable(result.err));
            QVERIFY(result.err.contains(u"sp --help"_s));
        }
    }

    // Numbers in Chinese text are said as a Chinese reader says them; among English words the
    // English voice reads them well itself ("five point one zero").
    void printsWhatIsSpoken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("spoken");

        // Digits after the point are said one by one, so .10 is "one zero" and not "ten".
        QTest::newRow("a version with a point")
                << QByteArray("<p>内核 5.10</p>") << u"内核 五点一零\n"_s;
        QTest::newRow("zeros after the point are said")
                << QByteArray("<p>版本 2.100</p>") << u"版本 二点一零零\n"_s;
        QTest::newRow("a decimal at a sentence end")
                << QByteArray("<p>是 3.5。然后呢</p>") << u"是 三点五。\n然后呢\n"_s;
        QTest::newRow("small integers as before") << QByteArray("<p>第 3 章，共 12 页，20 人</p>")
                                                  << u"第 三 章，共 十二 页，二十 人\n"_s;
        // A gap inside a number is said as one 零 however many zeros it has, as in 1001 and 10001,
        // while zeros at the end are carried by the unit: 100000 is 十万.
        QTest::newRow("counts with zeros, in 万 and 亿")
                << QByteArray("<p>105 页，1001 次，10001 人，100000 元，300000000 年</p>")
                << u"一百零五 页，一千零一 次，一万零一 人，十万 元，三亿 年\n"_s;
        // With two or more points the first part is counted and the later ones are said digit by
        // digit: 192 becomes 一百九十二, but 168 becomes 一六八.
        QTest::newRow("three parts: points between them")
                << QByteArray("<p>版本 1.2.3，地址 192.168.1.1。</p>")
                << u"版本 一点二点三，地址 一百九十二点一六八点一点一。\n"_s;
        // The sign comes after the number in writing but before it in speech, for both the ASCII
        // and the full-width form.
        QTest::newRow("a percentage") << QByteArray("<p>有 3.5% 的人，50％ 的时间</p>")
                                      << u"有 百分之三点五 的人，百分之五十 的时间\n"_s;
        // Four digits directly before 年 are a year, said digit by digit; the 300000000 年 of an
        // earlier row, with a space between, is counted. Commas between thousands vanish, and a
        // leading zero makes the number a string of digits.
        QTest::newRow("a year, thousands, a leading zero")
                << QByteArray("<p>2024年，1,234.5 元，编号 007</p>")
                << u"二零二四年，一千二百三十四点五 元，编号 零零七\n"_s;
        QTest::newRow("a date in words")
                << QByteArray("<p>2027年1月3日，第3名</p>") << u"二零二七年一月三日，第三名\n"_s;
        // Both separators give the same words, and the leading zeros of 01 and 03 are dropped.
        QTest::newRow("dates of digits") << QByteArray("<p>2027-01-03 与 2027/1/3</p>")
                                         << u"二零二七年一月三日 与 二零二七年一月三日\n"_s;
        // There is no month 13, so the three numbers are counted separately and the hyphens stay
        // in the text.
        QTest::newRow("no real date: counted")
                << QByteArray("<p>2027-13-40</p>") << u"二千零二十七-十三-四十\n"_s;
        // Zero minutes are left out, as in 9:00, and 05 minutes keeps its zero while 09 seconds
        // loses it.
        QTest::newRow("times of day") << QByteArray("<p>14:30 开会，8:05:09 到，9:00 走</p>")
                                      << u"十四点三十分 开会，八点零五分九秒 到，九点 走\n"_s;
        // 75 cannot be minutes, so the colon stays and both sides are counted.
        QTest::newRow("no real time: counted")
                << QByteArray("<p>比分 3:75</p>") << u"比分 三:七十五\n"_s;
        // A hyphen after a space and before a digit is a minus sign; one between two digits that
        // form no date stays a dash.
        QTest::newRow("a minus sign, a dash")
                << QByteArray("<p>零下 -5 度，第 1-3 章</p>") << u"零下 负五 度，第 一-三 章\n"_s;
        // No digit follows the point, so it ends a sentence and the output breaks the line there.
        QTest::newRow("a point that is no decimal")
                << QByteArray("<p>版本 2. 完</p>") << u"版本 二.\n完\n"_s;
        // The number follows an English word in both sentences and keeps its digits, even where
        // the sentence around it is Chinese.
        QTest::newRow("decimals among English words")
                << QByteArray("<p>Linux 5.10 is out. 我用 Linux 5.10 内核。</p>")
                << u"Linux 5.10 is out.\n我用 Linux 5.10 内核。\n"_s;
        QTest::newRow("sentences, lines and paragraphs")
                << QByteArray("<h1>标题</h1><p>一句。二句<br>三句</p>")
                << u"标题\n一句。\n二句\n三句\n"_s;
    }

    // Compares the entire output, so the line breaks between sentences and the final newline are
    // part of what each row fixes.
    void printsWhatIsSpoken()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, spoken);
        const QString article = Write(u"文章.html"_s, "<html><body>" + body + "</body></html>");
        const Result result = Run({ u"--text"_s, article });
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, spoken);
    }

    // What zivode follows the reading by: one position a sentence, in the order read, each the
    // sentence that --text prints spoken, and found in the article's text where it says.
    void tellsWhereItReads_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("firstSentence");
        QTest::addColumn<bool>("longPage");
        // Given as the first line of the input rather than as an argument (a line that is no
        // place, or none at all, start it at the beginning).
        QTest::addColumn<std::optional<QByteArray>>("input");
        // No value leaves --from-input out of the call; an empty one passes the option and ends
        // the input at once.
        const std::optional<QByteArray> none;
        QTest::newRow("from the start") << QString() << 0 << false << none;
        // The heading is sentence 0 and starts the text; the first paragraph (sentences 1 to 3)
        // starts at 10, the last (4 and 5) at 44.
        QTest::newRow("from the first paragraph's middle") << u"31"_s << 1 << false << none;
        // Offset 51 lies in sentence 5, yet reading starts at 4: a place inside a paragraph goes
        // back to the paragraph's beginning.
        QTest::newRow("from the last paragraph's second sentence") << u"51"_s << 4 << false << none;
        QTest::newRow("from beyond the end: the last paragraph") << u"9999"_s << 4 << false << none;
        // A saved page: its text starts after a long head, and much markup without text follows.
        QTest::newRow("a long page, from the start") << QString() << 0 << true << none;
        QTest::newRow("a long page, from the last paragraph") << u"51"_s << 4 << true << none;
        // The second line asks for the start of the article, so this row fails if more than the
        // first line is obeyed.
        QTest::newRow("told on the input: the last paragraph")
                << QString() << 4 << false
                << std::optional<QByteArray>("{\"from\":51}\n{\"from\":0}\n");
        QTest::newRow("told on the input, a long page: the first paragraph")
                << QString() << 1 << true << std::optional<QByteArray>("{\"from\":31}\n");
        QTest::newRow("told nothing on the input: the start")
                << QString() << 0 << false << std::optional<QByteArray>("");
        // A bare number is valid JSON but no object with a "from" member, so it does not count as
        // a place.
        QTest::newRow("told no place on the input: the start")
                << QString() << 0 << false << std::optional<QByteArray>("51\n");
    }

    // Gets the list of sentences from --text, then plays the article with --positions and matches
    // the reported lines with that list from firstSentence on. Each position is also checked
    // against the text that the article reader extracts.
    void tellsWhereItReads()
    {
        QFETCH(QString, from);
        QFETCH(int, firstSentence);
        QFETCH(bool, longPage);
        QFETCH(std::optional<QByteArray>, input);
        QByteArray html = "<h1>标题 2.5 版</h1><p>春眠不觉晓，<b>处处</b>闻啼鸟。Hello "
                          "world. 夜来风雨声。</p><p>花落知多少？有 50% 吧。</p>";
        // Puts 20,000 bytes of style before the text and 70,000 bytes of empty tags after it.
        // Neither adds a sentence or moves an offset, since offsets count in the extracted text
        // and not in the file.
        if (longPage)
            html = "<html><head><style>" + QByteArray("p { color: black; }\n").repeated(1000)
                    + "</style></head><body>" + html + QByteArray("<i></i>").repeated(10000)
                    + "</body></html>";
        const QString article = Write(u"文章.html"_s, html);
        const Result shown = Run({ u"--text"_s, article });
        QCOMPARE(shown.exitCode, 0);
        const QStringList spoken = shown.out.split(u'\n', Qt::SkipEmptyParts);
        // The sentence numbers in the rows assume these six: the heading, three in the first
        // paragraph and two in the last.
        QCOMPARE(spoken.size(), 6);

        QStringList arguments{ u"--positions"_s };
        if (!from.isEmpty())
            arguments << u"--from"_s << from;
        if (input)
            arguments << u"--from-input"_s;
        // The device takes samples as fast as they come, so the article is played to its end
        // without lasting as long as its sound.
        const Result read =
                Run(arguments << article, DeviceWritingTo(Path(u"heard.raw"_s)), QString(), input);
        QVERIFY2(!read.err.contains(u"sp："_s), qPrintable(read.err));
        QCOMPARE(read.exitCode, 0);
        // Extracted here by the reader's own function from the same HTML. The offsets sp prints
        // refer to this joined string, in QString's 16-bit units.
        const QString text = ExtractArticleText(html).Joined();
        const QStringList lines = read.out.split(u'\n', Qt::SkipEmptyParts);
        // Starting at sentence 4 of 6 must give 2 lines. The equality also keeps the index into
        // spoken within bounds below.
        QCOMPARE(lines.size(), spoken.size() - firstSentence);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QJsonObject position = QJsonDocument::fromJson(lines[i].toUtf8()).object();
            const QString sentence = position.value(u"text"_s).toString();
            // The position carries the text as written, not as spoken: "50%" has to go through
            // SpokenText to match the printed 百分之五十.
            QCOMPARE(SpokenText(sentence), spoken[firstSentence + i]);
            QCOMPARE(text.mid(position.value(u"offset"_s).toInteger(),
                              position.value(u"length"_s).toInteger()),
                     sentence);
        }
    }

    // These options belong to playing aloud, so they are refused together with --text or --wav.
    // --from needs a number that is not negative, and the two ways of naming a start exclude each
    // other.
    void refusesReadingOptionsElsewhere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--from without a place") << QStringList{ u"--from"_s };
        QTest::newRow("--from with a word") << QStringList{ u"--from"_s, u"abc"_s, u"a.html"_s };
        QTest::newRow("--from below zero") << QStringList{ u"--from"_s, u"-3"_s, u"a.html"_s };
        QTest::newRow("--positions with --text")
                << QStringList{ u"--positions"_s, u"--text"_s, u"a.html"_s };
        QTest::newRow("--from with --wav")
                << QStringList{ u"--from"_s, u"5"_s, u"--wav"_s, u"o.wav"_s, u"a.html"_s };
        QTest::newRow("--from-input with --text")
                << QStringList{ u"--from-input"_s, u"--text"_s, u"a.html"_s };
        QTest::newRow("--from with --from-input")
                << QStringList{ u"--from"_s, u"5"_s, u"--from-input"_s, u"a.html"_s };
    }

    // The expected prefix is the general usage error, without fixing which detail follows it.
    void refusesReadingOptionsElsewhere()
    {
        QFETCH(QStringList, arguments);
        const Result result = Run(arguments);
        QCOMPARE(result.exitCode, int(ExitUsage));
        QVERIFY2(result.err.startsWith(u"sp：用法错误："_s), qPrintable(result.err));
        QCOMPARE(result.out, QString());
    }

    // The printed text is what the voices are given: spoken as an article of its own, it sounds
    // the same, sample for sample.
    void speaksWhatItPrints()
    {
        // Joins Chinese numbers with a decimal after an English word, so converted and untouched
        // digits are both heard.
        const QString article =
                Write(u"数字.html"_s, "<p>内核 5.10，版本 2.100，共 105 页，Linux 5.10 is out</p>");
        const Result shown = Run({ u"--text"_s, article });
        QCOMPARE(shown.exitCode, 0);
        // A single line means a single sentence, so wrapping the output in one paragraph below
        // does not change where the voice pauses.
        QCOMPARE(shown.out.count(u'\n'), 1);
        // If nothing had been converted, the two articles would be equal and the comparison would
        // prove nothing.
        QVERIFY2(shown.out.contains(u"五点一零"_s), qPrintable(shown.out));
        const QString printed =
                Write(u"读出.html"_s, "<p>" + shown.out.trimmed().toUtf8() + "</p>");

        const QString out = Path(u"数字.wav"_s);
        const QString printedOut = Path(u"读出.wav"_s);
        QCOMPARE(Run({ u"--wav"_s, out, article }).exitCode, 0);
        QCOMPARE(Run({ u"--wav"_s, printedOut, printed }).exitCode, 0);
        const QByteArray speech = ParseWav(Read(out)).data;
        // Two rejected or missing WAVs would both give empty data and compare as equal.
        QVERIFY(!speech.isEmpty());
        QVERIFY(speech == ParseWav(Read(printedOut)).data);
    }

    // The device goes away while sp reads (here a pipe whose reader closes it): sp says so in
    // Chinese, in its window as on stderr, and ends with the device's exit code, long before the
    // article's end.
    void saysWhenTheDeviceGoesMidRead()
    {
        // The reader opens the FIFO before sp starts. A non-blocking open for reading succeeds
        // without a writer, and with a reader present sp's open for writing does not wait.
        const QString fifo = Path(u"device.fifo"_s);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Not left open in sp as well, where it would keep the pipe's reader there.
        int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(device >= 0);
        // Captures by reference, because the test closes the device itself midway and sets it to
        // -1. Closing the old number again could hit a descriptor opened since.
        const auto closeDevice = qScopeGuard([&device] {
            if (device >= 0)
                ::close(device);
        });
        const QString article = Write(
                u"long.html"_s,
                QByteArray("<p>") + QByteArray("这是一篇很长的文章。").repeated(100) + "</p>");
        QProcess sp;
        sp.setProcessEnvironment(Environment(DeviceWritingTo(fifo)));
        sp.setWorkingDirectory(dir->path());
        sp.start(QStringLiteral(SP_PROGRAM), { article });
        QVERIFY(sp.waitForStarted());
        char buffer[4096];
        // read gives 0 while nobody has the pipe open for writing and -1 while it is open but
        // empty. A positive count therefore means that sound is really arriving.
        QTRY_VERIFY_WITH_TIMEOUT(::read(device, buffer, sizeof buffer) > 0, runTimeoutMs);
        ::close(device);
        device = -1;
        // The failure stays shown for 8 s before sp ends by itself.
        QVERIFY(sp.waitForFinished(runTimeoutMs));
        // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. A
        // normal exit shows that sp lived on to report the failure.
        QCOMPARE(sp.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sp.exitCode(), int(ExitNoAudio));
        const QString err = QString::fromUtf8(sp.readAllStandardError());
        QVERIFY2(err.contains(u"sp：音频设备出错，朗读中止"_s), qPrintable(err));
    }

    // Sends SIGTERM while sp is in the middle of playback and expects it to end within the short
    // limit, though the device has stopped taking data.
    void sigtermStopsPlaybackAtOnce()
    {
        // The "device" is a pipe that this test reads: once sound arrives sp is really playing,
        // and when the test stops reading, sp is stuck on a device that takes nothing more.
        const QString fifo = Path(u"device.fifo"_s);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(device >= 0);
        const auto closeDevice = qScopeGuard([device] { ::close(device); });

        // 200 sentences are far more than the pipe can buffer, so sp cannot have finished by the
        // time it is stopped.
        const QString article = Write(
                u"long.html"_s,
                QByteArray("<p>") + QByteArray("这是一篇很长的文章，用来测试停止。").repeated(200)
                        + "</p>");
        QProcess sp;
        sp.setProcessEnvironment(Environment(DeviceWritingTo(fifo)));
        sp.setWorkingDirectory(dir->path());
        sp.start(QStringLiteral(SP_PROGRAM), { article });
        QVERIFY(sp.waitForStarted());
        char buffer[4096];
        QTRY_VERIFY_WITH_TIMEOUT(::read(device, buffer, sizeof buffer) > 0, runTimeoutMs);

        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");
        QCOMPARE(sp.exitStatus(), QProcess::CrashExit); // ended by the signal itself, as expected
    }

    // Stops a --wav run halfway and checks that neither the output nor a temporary file remains in
    // the folder.
    void sigtermDropsAnUnfinishedWav()
    {
        // 4,000 sentences in two languages keep sp busy long enough for the signal to arrive
        // before the WAV is complete.
        const QString article =
                Write(u"long.html"_s,
                      QByteArray("<p>")
                              + QByteArray("这是一篇很长的文章，用来测试停止。English words too. ")
                                        .repeated(2000)
                              + "</p>");
        const QString out = Path(u"out.wav"_s);
        QProcess sp;
        sp.setProcessEnvironment(Environment(Path(u"no-device.conf"_s)));
        sp.setWorkingDirectory(dir->path());
        sp.start(QStringLiteral(SP_PROGRAM), { u"--wav"_s, out, article });
        QVERIFY(sp.waitForStarted());
        // Writing has begun once sp holds a file in our folder open (the WAV being made).
        QTRY_VERIFY_WITH_TIMEOUT(HoldsFileIn(sp.processId(), dir->path())
                                         || sp.state() == QProcess::NotRunning,
                                 runTimeoutMs);
        // The wait above also ends when sp has finished. That must count as a failure here, since
        // an unfinished WAV would then never have been tested.
        QVERIFY2(sp.state() == QProcess::Running,
                 "the article was read before it could be stopped");

        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");
        QCOMPARE(sp.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(out));
        const QStringList left = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
        // The list is sorted by name and has only the two fixtures, so a partly written file under
        // any name shows. The inner parentheses keep the QCOMPARE macro from splitting the list at
        // its comma.
        QCOMPARE(left, (QStringList{ u"long.html"_s, u"no-device.conf"_s }));
    }

    // Articles built to exhaust a reader: sp starts speaking them at once and stays small.
    void readsHostileShapesWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("firstWords"); // what the WAV of the first sentence holds

        QTest::newRow("100,000 nested div") << QByteArray("<div>").repeated(100000)
                        + "深处的一句话。" + QByteArray("</div>").repeated(100000)
                                            << u"深处的一句话。"_s;
        // An empty firstWords skips the comparison of WAVs, which would mean speaking the million
        // letters to the end.
        QTest::newRow("one unbroken word of a million letters")
                << "<p>" + QByteArray("a").repeated(1000000) + "</p>" << QString();
    }

    // Plays the article into a pipe, measures sp's peak memory once sound has come and stops it.
    // Where firstWords is given, it then checks that the words are the ones actually read.
    void readsHostileShapesWithinBounds()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, firstWords);
        const QString article = Write(u"hostile.html"_s, html);

        const QString fifo = Path(u"device.fifo"_s);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(device >= 0);
        const auto closeDevice = qScopeGuard([device] { ::close(device); });

        QProcess sp;
        sp.setProcessEnvironment(Environment(DeviceWritingTo(fifo)));
        sp.setWorkingDirectory(dir->path());
        sp.start(QStringLiteral(SP_PROGRAM), { article });
        QVERIFY(sp.waitForStarted());
        // A second of sound heard: the window has been shown and laid out by then.
        qint64 heard = 0;
        char buffer[65536];
        // The condition is evaluated again and again, adding up what each read brings. qMax turns
        // the -1 of an empty pipe into 0, so waiting does not lower the count. At 22050 Hz, for
        // example, 50000 bytes of 16-bit mono are about 1.1 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((heard += qMax<qint64>(0, ::read(device, buffer, sizeof buffer)))
                                                 >= 50000
                                         || sp.state() == QProcess::NotRunning,
                                 runTimeoutMs);
        QCOMPARE(sp.state(), QProcess::Running);
        // Must come before terminate, because the kernel's account of the process goes away with
        // it.
        const qint64 peakKb = PeakMemoryKb(sp.processId());
        // PeakMemoryKb gives -1 when it finds no figure, which would pass a test of the upper
        // bound alone.
        QVERIFY2(peakKb > 0 && peakKb < memoryBoundKb, qPrintable(QString::number(peakKb)));
        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");

        if (firstWords.isEmpty())
            return;
        // The text that the nesting hid is what is read.
        const QString out = Path(u"out.wav"_s);
        const Result saved = Run({ u"--wav"_s, out, article });
        QCOMPARE(saved.exitCode, 0);
        // The same words in a plain paragraph give the reference speech.
        const QString plain = Write(u"plain.html"_s, "<p>" + firstWords.toUtf8() + "</p>");
        const QString plainOut = Path(u"plain.wav"_s);
        QCOMPARE(Run({ u"--wav"_s, plainOut, plain }).exitCode, 0);
        QVERIFY(ParseWav(Read(out)).data == ParseWav(Read(plainOut)).data);
    }

private:
    // What one run of sp left behind. The defaults match no exit code that the tests expect, so a
    // run that timed out or never started cannot look like a success.
    struct Result
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QString out, err;
    };

    // Only builds the name; it neither creates the file nor checks for it.
    QString Path(const QString &name) const { return dir->filePath(name); }

    // Creates or overwrites a file in the test's folder and returns its full path, ready to be an
    // argument. It ends the whole test program on failure because QVERIFY returns without a value
    // and so cannot be used here.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test fixture %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Every file in the folder, links and FIFOs too (espeak-ng's sound server may add a folder).
    QStringList Entries() const
    {
        // System adds what is no regular file, such as FIFOs and broken links, and plain folders
        // are left out. The sorted result lets two calls be compared directly.
        return QDir(dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    }

    // Gives an empty array for a file that cannot be opened as well as for an empty one, so a test
    // that depends on the contents has to check for emptiness itself.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An ALSA configuration whose only device writes the raw samples to a file, at no pace.
    QString DeviceWritingTo(const QString &target)
    {
        // The file plugin stores the samples and passes them on to a null device, so no sound card
        // is needed. "raw" means no header, which lets the result be compared with the data part
        // of a WAV.
        const QByteArray config =
                "pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                + QFile::encodeName(target) + "\"\n format \"raw\"\n}\n";
        // Returns the path of the configuration, not of the target. A second call in the same test
        // overwrites the first one's file.
        return Write(u"device.conf"_s, config);
    }

    // Starts from the test's own environment and replaces what would tie sp to the user's session:
    // the home folder, the runtime folder where sound servers keep their sockets, the display and
    // the ALSA configuration.
    QProcessEnvironment Environment(const QString &alsaConfig) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir->path());
        env.insert(u"XDG_RUNTIME_DIR"_s, dir->path());
        // Lets the window be created on a machine without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ALSA_CONFIG_PATH"_s, alsaConfig);
        return env;
    }

    // With input, sp's standard input is that and then ends.
    Result Run(const QStringList &arguments, const QString &alsaConfig = QString(),
               const QString &standardOutput = QString(),
               const std::optional<QByteArray> &input = std::nullopt)
    {
        // Starts sp, waits for it to end and collects its results; the tests that must act while
        // sp is running cannot use this. An empty alsaConfig means the one without a device.
        QProcess sp;
        sp.setProcessEnvironment(
                Environment(alsaConfig.isEmpty() ? Path(u"no-device.conf"_s) : alsaConfig));
        sp.setWorkingDirectory(dir->path());
        // Output sent to a file does not pass through QProcess, so result.out then stays empty.
        if (!standardOutput.isEmpty())
            sp.setStandardOutputFile(standardOutput);
        sp.start(QStringLiteral(SP_PROGRAM), arguments);
        if (input) {
            sp.write(*input);
            // Closes the channel once the data is written, so sp sees the end of its input.
            // Without input the channel is left open.
            sp.closeWriteChannel();
        }
        Result result;
        // Also false when the program could not be started. In either case the untouched defaults
        // of Result are returned.
        if (!sp.waitForFinished(runTimeoutMs)) {
            sp.kill();
            // Collects the killed process, so that the QProcess is not destroyed while its child
            // is still running.
            sp.waitForFinished();
            return result;
        }
        result.exitCode = sp.exitCode();
        result.exitStatus = sp.exitStatus();
        result.out = QString::fromUtf8(sp.readAllStandardOutput());
        result.err = QString::fromUtf8(sp.readAllStandardError());
        return result;
    }

    // The process's peak resident memory so far, from the kernel's own account.
    static qint64 PeakMemoryKb(qint64 pid)
    {
        // Looks for the line "VmHWM:" with its padded number and unit. For a value of 123456 kB,
        // mid(6) drops the label, trimmed drops the padding and the first part before the space is
        // 123456.
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        // Reached when the status has no such line, as for a process that has already ended but
        // was not yet collected.
        return -1;
    }

    // Goes through the links in the process's fd folder, one for each open descriptor, and looks
    // for one that leads into the given folder. A process that is gone has no such links and gives
    // false.
    static bool HoldsFileIn(qint64 pid, const QString &folder)
    {
        // System is needed because links to pipes and sockets lead to no real path and would count
        // as broken.
        QDirIterator fds(u"/proc/%1/fd"_s.arg(pid), QDir::System | QDir::Files);
        while (fds.hasNext()) {
            const QString target = QFile::symLinkTarget(fds.next());
            // The added slash keeps a neighbouring folder whose name merely begins the same from
            // matching. Names ending in .html are passed over, because sp holding its article open
            // does not mean that it has begun to write.
            if (target.startsWith(folder + u'/') && !target.endsWith(u".html"_s))
                return true;
        }
        return false;
    }

    // Owned through a pointer so that init can give each test a new folder; it is null between
    // cleanup and the next init.
    std::unique_ptr<QTemporaryDir> dir;
};

// Supplies main, which creates the Qt application object and runs the private slots. The class is
// declared in a .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(TestSp)
#include "tst_sp.moc"

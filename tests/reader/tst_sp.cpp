// SPDX-License-Identifier: GPL-3.0-or-later
// The sp program as zivode and a person use it: exit codes, messages, WAV output, playback,
// SIGTERM.
#include <cmath>
#include <csignal>
#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the built sp program as a separate process and judges it by exit code, messages, files and
// the samples it sends to a sound device. Fixtures go into a fresh temporary folder per test, and
// the child's environment points its home, runtime folder and ALSA configuration there. Ordinary
// cases go through a blocking helper that collects the result; tests that send SIGTERM or measure
// memory manage their own process. Sound is captured by an ALSA "device" that writes raw samples
// to a file or a FIFO, which makes playback comparable with WAV output byte for byte.
constexpr int runTimeoutMs = 120000;
// Counts from SIGTERM to the end of the process, so it is far shorter than the limit for a full
// run, which includes synthesizing speech.
constexpr int stopTimeoutMs = 3000;

// The bound sp keeps. AddressSanitizer's shadow memory and its quarantine of freed blocks count in
// a sanitized sp's resident memory, so there it gets twice the room (a runaway still shows).
#if defined(__SANITIZE_ADDRESS__)
#  define SP_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
// GCC announces the sanitizer with a macro and Clang through __has_feature. The test is nested
// because a preprocessor without __has_feature could not parse the call, even behind a defined()
// on the same line.
#    define SP_SANITIZED 1
#  endif
#endif
#ifdef SP_SANITIZED
// In kilobytes, the unit /proc reports: this is 1 GiB, against 512 MiB in a plain build.
constexpr qint64 memoryBoundKb = 2 * 512 * 1024;
#else
constexpr qint64 memoryBoundKb = 512 * 1024;
#endif

// The title, style and script hold words that must stay silent, while the body mixes both
// languages, an entity and a line break. Several tests share it as the ordinary valid article.
const QByteArray mixedArticle =
        QByteArray("<!DOCTYPE html><html><head><title>不读</title><style>p { margin: 0 }</style>"
                   "<script>document.title = 'no'</script></head><body>"
                   "<h1>混合文章</h1><p>你好，world！我喜欢 Linux 系统。</p>"
                   "<p>This paragraph is English &amp; short.<br>然后是中文。</p></body></html>");

// The zeros and empty data double as the failure value: a header that does not parse leaves them
// in place, and the caller's checks on format or data then fail.
struct Wav
{
    int format = 0, channels = 0, rate = 0, bits = 0;
    QByteArray data;
};

// Reads the canonical 44-byte header sp writes; any mismatch fails the calling test.
Wav ParseWav(const QByteArray &bytes)
{
    Wav wav;
    // The length is tested first, which keeps the fixed offsets read below inside the array.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt "
        || bytes.mid(36, 4) != "data")
        return wav;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    // The size at 4 leaves out the first 8 bytes and the one at 40 leaves out the whole header: a
    // file of 1,044 bytes must say 1,036 and 1,000.
    if (u32(4) != quint32(bytes.size() - 8) || u32(16) != 16
        || u32(40) != quint32(bytes.size() - 44))
        return wav;
    wav.format = u16(20);
    wav.channels = u16(22);
    wav.rate = int(u32(24));
    wav.bits = u16(34);
    // Two bytes per frame holds only for 16-bit mono, so a rate of 22,050 needs a byte rate of
    // 44,100. On a mismatch the fields are already set, but data stays empty.
    if (u32(28) != quint32(wav.rate * 2) || u16(32) != 2)
        return wav;
    wav.data = bytes.mid(44);
    return wav;
}

// Root mean square of 16-bit little-endian samples, used to tell speech from silence. Samples of
// 300 and -400 give the root of (90,000 + 160,000) / 2, about 354. Empty input gives 0 instead of
// dividing by zero, and an odd last byte is ignored.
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

// Each test writes its fixtures, runs sp against them and compares what came back. Paths are built
// from the temporary folder, so the helpers may only be used between init and cleanup.
class TestSp : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        qputenv("HOME", dir->path().toUtf8());
        // An empty ALSA configuration defines no device at all: the machine without sound.
        Write(u"no-device.conf"_s, QByteArray());
    }

    // QTest calls this after a failed test too, so the folder and its fixtures do not outlive the
    // test that made them.
    void cleanup() { dir.reset(); }

    void writesWavOfMixedArticle()
    {
        // Blanks, quotes and Chinese in the names check that paths pass through whole; QProcess
        // hands over each argument as it is, with no shell in between.
        const QString article = Write(u"我的 \"文章\" 'mixed'.html"_s, mixedArticle);
        const QString out = Path(u"朗读 结果.wav"_s);
        const Result result = Run({ u"--wav"_s, out, article });
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);

        const Wav wav = ParseWav(Read(out));
        QCOMPARE(wav.format, 1);
        QCOMPARE(wav.channels, 1);
        QCOMPARE(wav.bits, 16);
        QVERIFY(wav.rate >= 8000);
        // What should be spoken, with blanks left out so that they do not count as characters.
        const QString spoken = u"混合文章你好，world！我喜欢Linux系统。"
                               "ThisparagraphisEnglish&short.然后是中文。"_s;
        // Bytes / 2 are samples and samples / rate are seconds. With the 59 characters above, the
        // limits of 0.05 and 0.5 allow about 3 to 29.5 seconds, which catches skipped text as well
        // as spoken markup.
        const double secondsPerCharacter =
                double(wav.data.size()) / 2 / wav.rate / double(spoken.size());
        QVERIFY2(secondsPerCharacter >= 0.05 && secondsPerCharacter <= 0.5,
                 qPrintable(QString::number(secondsPerCharacter)));
        // A WAV of the right length could still be silent; silence has an RMS of 0.
        QVERIFY2(Rms(wav.data) > 300, qPrintable(QString::number(Rms(wav.data))));
    }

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
        QVERIFY(!heard.isEmpty());
        // The device file has no header, so its bytes are compared with the WAV's data part.
        // Equality means both forms speak the same samples in the same order.
        QVERIFY(heard == ParseWav(Read(out)).data);
    }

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
        QTest::newRow("binary") << u"picture.html"_s
                                << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << u"不是 HTML"_s;
        QTest::newRow("empty article")
                << u"empty.html"_s
                << QByteArray("<html><head><title>空</title></head><body><script>x()</script></"
                              "body></html>")
                << u"没有可朗读的文字"_s;
        QTest::newRow("invalid UTF-8") << u"latin1.html"_s << QByteArray("<p>caf\xE9 cr\xE8me</p>")
                                       << u"不是有效的 UTF-8"_s;
        QTest::newRow("over 16 MB")
                << u"huge.html"_s << QByteArray("<p>大</p>") << u"文件太大（超过 16 MB）"_s;
    }

    // The row's name picks how the fixture is made: some need a permission, a folder or a size
    // that bytes alone cannot express. The missing file is simply not written.
    void refusesBadInput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString article = Path(name);
        if (name == u"locked.html"_s) {
            if (geteuid() == 0)
                QSKIP("running as root: a file without read permission can still be read");
            Write(name, bytes);
            QVERIFY(QFile::setPermissions(article, {}));
        } else if (name == u"folder.html"_s) {
            QVERIFY(QDir(dir->path()).mkdir(name));
        } else if (name == u"huge.html"_s) {
            Write(name, bytes);
            // One byte more than 16 * 1024 * 1024 = 16,777,216.
            QVERIFY(QFile::resize(article, 16 * 1024 * 1024 + 1)); // sparse: costs no disk
        } else if (name != u"missing.html"_s) {
            Write(name, bytes);
        }

        // The article is judged before any device is needed, in both forms.
        const Result played = Run({ article });
        // No device exists in this run, so exit code 1 instead of 3 shows that the article was
        // judged first.
        QCOMPARE(played.exitCode, 1);
        QVERIFY2(played.err.contains(message), qPrintable(played.err));

        const QString out = Path(u"out.wav"_s);
        const Result saved = Run({ u"--wav"_s, out, article });
        QCOMPARE(saved.exitCode, 1);
        QVERIFY2(saved.err.contains(message), qPrintable(saved.err));
        // A refused article must not leave even an empty output file behind.
        QVERIFY(!QFile::exists(out));
    }

    void saysWhenThereIsNoAudioDevice()
    {
        const QString article = Write(u"article.html"_s, mixedArticle);
        const Result result = Run({ article });
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QVERIFY2(result.err.contains(u"找不到可以播放声音的音频设备"_s), qPrintable(result.err));
        // The message has to name the way out that works without a device.
        QVERIFY2(result.err.contains(u"--wav"_s), qPrintable(result.err));
    }

    void reportsUnwritableWav()
    {
        const QString article = Write(u"article.html"_s, mixedArticle);
        // The article is valid and the parent folders do not exist, so code 4 can only come from
        // the output; sp is not expected to create folders.
        const Result result = Run({ u"--wav"_s, Path(u"no/such/folder/out.wav"_s), article });
        QCOMPARE(result.exitCode, 4);
        QVERIFY2(result.err.contains(u"无法写入声音文件"_s), qPrintable(result.err));
    }

    // An existing output is replaced only when nothing of worth is lost: never the article itself,
    // never anything but a regular file, and another kind of file only when asked with --force.
    void guardsWhatTheWavWouldReplace_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // empty: the WAV replaces the target

        const QString itself = u"就是要朗读的文章本身"_s;
        const QString special = u"不是普通文件"_s;
        const QString otherFile = u"不是 WAV 声音文件"_s;
        // Rows that end in 4 with the "itself" message reach the same file by different names, and
        // --force does not lift that refusal.
        QTest::newRow("the article itself") << u"article"_s << false << 4 << itself;
        QTest::newRow("a symlink to the article") << u"link to article"_s << false << 4 << itself;
        QTest::newRow("the article, read through a symlink")
                << u"article via link"_s << false << 4 << itself;
        QTest::newRow("a hard link to the article") << u"hard link"_s << false << 4 << itself;
        QTest::newRow("the article itself, with --force") << u"article"_s << true << 4 << itself;
        QTest::newRow("a FIFO") << u"fifo"_s << false << 4 << special;
        QTest::newRow("a FIFO, with --force") << u"fifo"_s << true << 4 << special;
        QTest::newRow("a folder") << u"folder"_s << false << 4 << special;
        QTest::newRow("a dangling symlink") << u"dangling link"_s << false << 4 << u"符号链接"_s;
        QTest::newRow("an existing text file") << u"text"_s << false << 4 << otherFile;
        QTest::newRow("an existing text file, with --force") << u"text"_s << true << 0 << QString();
        QTest::newRow("an existing WAV") << u"wav"_s << false << 0 << QString();
        // An empty file holds nothing to lose, so it is replaced without --force although it is no
        // WAV.
        QTest::newRow("an empty file") << u"empty"_s << false << 0 << QString();
    }

    // Builds the target the row names, records the folder and the target, runs sp once and then
    // checks either a full replacement or an untouched target. The "before" state must be taken
    // after the fixture is complete and before sp runs.
    void guardsWhatTheWavWouldReplace()
    {
        QFETCH(QString, target);
        QFETCH(bool, force);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QByteArray articleBytes("<p>你好。</p>");
        QString article = Write(u"文章.html"_s, articleBytes);
        QString out = Path(u"out.wav"_s);
        const QByteArray outFile = QFile::encodeName(out);
        if (target == u"article"_s) {
            out = article;
        } else if (target == u"link to article"_s) {
            // The link's target is relative and resolves against the folder the link lies in,
            // where the article is too.
            QVERIFY(QFile::link(u"文章.html"_s, out));
        } else if (target == u"article via link"_s) {
            QVERIFY(QFile::link(u"文章.html"_s, out));
            // After the swap sp reads through the symlink and is told to write to the real file,
            // the reverse of the case above.
            std::swap(article, out);
        } else if (target == u"hard link"_s) {
            // A hard link is a second name for the same inode, with no link to resolve, so
            // comparing paths cannot reveal that it is the article.
            QCOMPARE(::link(QFile::encodeName(article).constData(), outFile.constData()), 0);
        } else if (target == u"fifo"_s) {
            // Opening a FIFO for writing normally waits for a reader, and there is none here: sp
            // has to recognize it without getting stuck, or the run ends at its timeout.
            QCOMPARE(mkfifo(outFile.constData(), 0600), 0);
        } else if (target == u"folder"_s) {
            QVERIFY(QDir(dir->path()).mkdir(u"out.wav"_s));
        } else if (target == u"dangling link"_s) {
            QVERIFY(QFile::link(u"nowhere.wav"_s, out));
        } else if (target == u"text"_s) {
            Write(u"out.wav"_s, "我的笔记，不是声音。\n");
        } else if (target == u"wav"_s) {
            // The old WAV speaks other words than the article, so the final check can tell a
            // replaced file from one left alone.
            const QString old = Write(u"old.html"_s, "<p>旧的声音。</p>");
            QCOMPARE(Run({ u"--wav"_s, out, old }).exitCode, 0);
            QVERIFY(QFile::remove(old));
        } else if (target == u"empty"_s) {
            Write(u"out.wav"_s, QByteArray());
        }
        // Encoded again because the swap may have changed out; outFile still holds the name from
        // before it.
        const QByteArray outName = QFile::encodeName(out);
        const QStringList before = Entries();
        struct stat outBefore = {};
        // lstat looks at the name itself, so a symlink is recorded as a link and a dangling one
        // does not fail.
        QCOMPARE(lstat(outName.constData(), &outBefore), 0);
        // Only regular files are read, since reading a FIFO without a writer could block the test.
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
        // The target existed before the run, so the list of names must be the same after success
        // and after refusal; a leftover temporary file would show here.
        QCOMPARE(Entries(), before);
        struct stat outAfter = {};
        QCOMPARE(lstat(outName.constData(), &outAfter), 0);
        if (message.isEmpty()) {
            // Replaced whole by the speech of the article, as a new file would hold it.
            QVERIFY(S_ISREG(outAfter.st_mode));
            // Made only after the folder listing was compared, because it adds an entry of its
            // own.
            const QString fresh = Path(u"fresh.wav"_s);
            QCOMPARE(Run({ u"--wav"_s, fresh, article }).exitCode, 0);
            QCOMPARE(Read(out), Read(fresh));
            QVERIFY(Read(out) != outBytes);
        } else {
            QCOMPARE(outAfter.st_mode, outBefore.st_mode);
            // The same inode shows that the target was not swapped for a new file, which equal
            // content alone could not prove.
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
        QTest::newRow("two articles")
                << QStringList{ u"a.html"_s, u"b.html"_s } << 2 << u"只接受一个文章文件"_s;
        QTest::newRow("unknown option")
                << QStringList{ u"--loud"_s } << 2 << u"不认识的选项 --loud"_s;
        QTest::newRow("wav without article")
                << QStringList{ u"--wav"_s, u"out.wav"_s } << 2 << u"用法错误"_s;
        QTest::newRow("force without wav")
                << QStringList{ u"--force"_s, u"a.html"_s } << 2 << u"--force 只用于 --wav"_s;
        // The word after --wav is refused if it looks like an option, instead of becoming a file
        // named --force.
        QTest::newRow("an option where the WAV goes")
                << QStringList{ u"--wav"_s, u"--force"_s, u"out.wav"_s, u"a.html"_s } << 2
                << u"应当是输出文件，却是 --force"_s;
    }

    void explainsItsUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Result result = Run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // Help that was asked for goes to standard output with nothing on standard error; a usage
        // error goes to standard error and points to the help.
        if (exitCode == 0) {
            QCOMPARE(result.err, QString());
            QVERIFY(result.out.contains(u"sp 文章.html"_s));
            QVERIFY(result.out.contains(u"sp --wav 输出.wav 文章.html"_s));
            QVERIFY(result.out.contains(u"--force"_s));
            QVERIFY2(result.out.count(u'\n') <= 24, "the help must fit one terminal screen");
        } else {
            QVERIFY2(result.err.contains(message), qPrintable(result.err));
            QVERIFY(result.err.contains(u"sp --help"_s));
        }
    }

    void sigtermStopsPlaybackAtOnce()
    {
        // The "device" is a pipe that this test reads: once sound arrives sp is really playing,
        // and when the test stops reading, sp is stuck on a device that takes nothing more.
        const QString fifo = Path(u"device.fifo"_s);
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reading end opens before sp starts, so sp finds a reader when it opens the pipe.
        // O_NONBLOCK lets this open return without a writer and keeps later reads from hanging.
        const int device = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(device >= 0);
        const auto closeDevice = qScopeGuard([device] { ::close(device); });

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
        // Until sound arrives, read gives 0 or -1, and the macro tries again while the event loop
        // runs.
        QTRY_VERIFY_WITH_TIMEOUT(::read(device, buffer, sizeof buffer) > 0, runTimeoutMs);

        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");
        QCOMPARE(sp.exitStatus(), QProcess::CrashExit); // ended by the signal itself, as expected
    }

    void sigtermDropsAnUnfinishedWav()
    {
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
        QVERIFY2(sp.state() == QProcess::Running,
                 "the article was read before it could be stopped");

        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");
        QCOMPARE(sp.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(out));
        // The listing includes hidden files, so a half-made WAV under another name would show up;
        // only the two fixtures may remain.
        const QStringList left = QDir(dir->path()).entryList(QDir::Files | QDir::Hidden);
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
        // The empty second column skips the WAV comparison for this row, which checks only
        // playback and memory.
        QTest::newRow("one unbroken word of a million letters")
                << "<p>" + QByteArray("a").repeated(1000000) + "</p>" << QString();
    }

    // Plays the article into a pipe, measures sp's peak memory while it is still running, and
    // stops it. Where the row names the words, it then compares the article's WAV with that of a
    // plain paragraph holding the same words.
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
        // Each retry of the condition reads once more and adds to the total, and qMax turns the -1
        // of an empty pipe into 0. At 22,050 samples a second, for example, 50,000 bytes are about
        // 1.1 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((heard += qMax<qint64>(0, ::read(device, buffer, sizeof buffer)))
                                                 >= 50000
                                         || sp.state() == QProcess::NotRunning,
                                 runTimeoutMs);
        QCOMPARE(sp.state(), QProcess::Running);
        // Read before SIGTERM, because the /proc entry goes away with the process. A failed
        // reading gives -1, which the lower bound rejects.
        const qint64 peakKb = PeakMemoryKb(sp.processId());
        QVERIFY2(peakKb > 0 && peakKb < memoryBoundKb, qPrintable(QString::number(peakKb)));
        sp.terminate();
        QVERIFY2(sp.waitForFinished(stopTimeoutMs), "sp did not end on SIGTERM");

        if (firstWords.isEmpty())
            return;
        // The text that the nesting hid is what is read.
        const QString out = Path(u"out.wav"_s);
        const Result saved = Run({ u"--wav"_s, out, article });
        QCOMPARE(saved.exitCode, 0);
        const QString plain = Write(u"plain.html"_s, "<p>" + firstWords.toUtf8() + "</p>");
        const QString plainOut = Path(u"plain.wav"_s);
        QCOMPARE(Run({ u"--wav"_s, plainOut, plain }).exitCode, 0);
        // Equal samples mean that the nesting added no words, pauses or noise.
        QVERIFY(ParseWav(Read(out)).data == ParseWav(Read(plainOut)).data);
    }

private:
    // The defaults describe a run that never finished: -1 matches none of the exit codes the tests
    // expect.
    struct Result
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QString out, err;
    };

    QString Path(const QString &name) const { return dir->filePath(name); }

    // Creates or overwrites a fixture and returns its full path. QVERIFY cannot be used in a
    // function that returns a value, so a failed write aborts the whole program with qFatal.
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
        // QDir::System is what adds FIFOs and dangling symlinks, which QDir::Files alone leaves
        // out.
        return QDir(dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    }

    // A file that cannot be opened gives the same empty array as an empty one, so a caller that
    // needs content has to check for it.
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An ALSA configuration whose only device writes the raw samples to a file, at no pace.
    QString DeviceWritingTo(const QString &target)
    {
        // The path enters the quoted string unescaped, so a target's name must not contain a
        // double quote. The null slave swallows the samples after the file plugin has written
        // them.
        const QByteArray config =
                "pcm.!default {\n type file\n slave { pcm { type null } }\n file \""
                + QFile::encodeName(target) + "\"\n format \"raw\"\n}\n";
        return Write(u"device.conf"_s, config);
    }

    // Starts from the test's own environment, so library and locale settings carry over, and then
    // overrides what would tie sp to the user's session. The offscreen platform lets its window
    // open without a display.
    QProcessEnvironment Environment(const QString &alsaConfig) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir->path());
        env.insert(u"XDG_RUNTIME_DIR"_s, dir->path());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"ALSA_CONFIG_PATH"_s, alsaConfig);
        return env;
    }

    // Runs sp to its end and returns its codes and both output streams as text. Without a
    // configuration of its own, a call gets the empty one from init, so a test has to ask for a
    // device explicitly.
    Result Run(const QStringList &arguments, const QString &alsaConfig = QString())
    {
        QProcess sp;
        sp.setProcessEnvironment(
                Environment(alsaConfig.isEmpty() ? Path(u"no-device.conf"_s) : alsaConfig));
        sp.setWorkingDirectory(dir->path());
        sp.start(QStringLiteral(SP_PROGRAM), arguments);
        Result result;
        // Also false if sp could not be started. After the kill, the second wait lets the process
        // end before its QProcess object is destroyed.
        if (!sp.waitForFinished(runTimeoutMs)) {
            sp.kill();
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
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "VmHWM:   123456 kB" loses its 6-character label and the blanks
            // around it, and the part before the next blank gives 123456. This is the peak, so a
            // spike that has already passed still counts.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // Each entry in /proc/PID/fd is a symlink to what that descriptor has open. The article lies
    // in the same folder and may be open for reading, so names ending in .html do not count.
    static bool HoldsFileIn(qint64 pid, const QString &folder)
    {
        QDirIterator fds(u"/proc/%1/fd"_s.arg(pid), QDir::System | QDir::Files);
        while (fds.hasNext()) {
            const QString target = QFile::symLinkTarget(fds.next());
            // The added slash keeps a neighbour folder whose name merely begins with this one's
            // from matching.
            if (target.startsWith(folder + u'/') && !target.endsWith(u".html"_s))
                return true;
        }
        return false;
    }

    // Held by pointer so that init can give each test a new folder and cleanup can delete it; it
    // is null outside that span.
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_MAIN(TestSp)
#include "tst_sp.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Kills a program with SIGKILL at random moments while it saves the index, the log or the accounts,
// hundreds of times; each file must then hold exactly what one of the saves left, never anything
// else.
#include <chrono>
#include <csignal>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/workdir.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/textlines.h"
#include "storage/accountstore.h"
#include "storage/articleindex.h"
#include "storage/articleversions.h"
#include "storage/saveloop.h"
#include "storage/storednames.h"

// Starts a separate program that changes files in a temporary work folder, lets it go on until a
// random number of inotify events has come, kills it with SIGKILL and looks at what lies on disk.
// Each round goes the same way: drain old events, spawn, wait, kill, reap, check. The checks come
// after the reaping, since only then can the child write no more. In the tests of saves and of
// article changes a round goes on from the files the last one left, so the expected state is
// carried along in local variables. The move test sets up its source anew each round.
extern char **environ;

using namespace Qt::StringLiterals;

namespace {

// The expected index with articles numbered from 0, so 2 articles give the groups "0" and "1". It
// is compared byte for byte, so a record cut short or out of order cannot pass.
QByteArray IndexOf(qsizetype articles)
{
    QStringList lines;
    for (qsizetype i = 0; i < articles; ++i) {
        const QString title = SaveLoopTitle(i);
        lines += IndexGroup(QString::number(i), title, ArticlePathOf(title));
    }
    return TextFileBytes(lines);
}

// The call to repeated binds tighter than the plus, so the mark at the front comes once and only
// the three lines repeat: 2 starts give 6 lines.
QByteArray LogOf(qsizetype starts)
{
    return Bom + "文章目录存在。\r\n图片目录存在。\r\n文件目录存在。\r\n"_ba.repeated(starts);
}

// Bytes that do not decode give one line in place of an exception. One line is no multiple of 4, 3
// or 2, so the caller's own check fails and says after which kill.
QStringList LinesOf(const QByteArray &bytes)
{
    try {
        return TextLines::Decode(bytes).ToStringList();
    } catch (const AppError &) {
        return { u"(not UTF-8)"_s };
    }
}

// Counts what happens to the files of one folder: creations, writes, closes and renames.
class FolderEvents
{
public:
    // Non-blocking, so a read cannot hang the test; close-on-exec, so the spawned program does not
    // inherit the descriptor. The watch covers the folder's own entries, not what happens inside
    // its subfolders.
    explicit FolderEvents(const QString &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                              IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FolderEvents()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsValid() const { return m_fd >= 0; }
    // Events that came in within the wait, at most a few milliseconds.
    int Take(int waitMs)
    {
        pollfd ready{ m_fd, POLLIN, 0 };
        // A timeout gives 0 and an error -1; both count as no event.
        if (poll(&ready, 1, waitMs) <= 0)
            return 0;
        // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
        // One call takes at most a bufferful, which is why callers drain the queue in a loop until
        // 0 comes back.
        alignas(inotify_event) char buffer[16384];
        const ssize_t size = read(m_fd, buffer, sizeof buffer);
        int count = 0;
        // The size is signed: a failed read gives -1 and the loop does not run.
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Records vary in length: the name's len bytes follow the fixed part. With a fixed
            // part of 16 bytes and a len of 16, the next record starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
            ++count;
        }
        return count;
    }

private:
    int m_fd;
};

// A started program that is killed and reaped however the test ends.
struct Running
{
    // Holds a process only while it is not yet reaped. Whoever reaps it sets this back to -1,
    // because the system may give the number to another process afterwards.
    pid_t pid = -1;
    ~Running()
    {
        // A failed check returns from the test at once, so the child is ended here. The guard
        // matters: a kill with pid -1 would signal every process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

class TestCrashSave : public QObject
{
    Q_OBJECT
private slots:
    void killedSavesLeaveBeforeOrAfter_data();
    void killedSavesLeaveBeforeOrAfter();
    void killedMoveAcrossFileSystemsLeavesNoHalfArticle();
    void killedChangesLeaveArticleAndVersionsWhole();

private:
    // Opened at the first spawn and kept for the later ones; it holds the errors of the latest
    // child only.
    QTemporaryFile m_childErrors;
    bool Spawn(const QStringList &arguments, pid_t &pid);
    QString ChildErrors();
};

// Starts the program with the arguments after its path and fills in pid; false means that it did
// not start. The caller has to reap the child, which Running does if the test ends early.
bool TestCrashSave::Spawn(const QStringList &arguments, pid_t &pid)
{
    // The child's errors go outside the watched folder, so they cause no events there.
    if (!m_childErrors.isOpen() && !m_childErrors.open())
        return false;
    m_childErrors.resize(0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child, as its standard error. There is no O_CREAT, so the temporary file has
    // to exist by now.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     QFile::encodeName(m_childErrors.fileName()).constData(),
                                     O_WRONLY | O_TRUNC, 0);
    QByteArrayList bytes{ SAVELOOP_PROGRAM };
    for (const QString &argument : arguments)
        bytes.append(QFile::encodeName(argument));
    // The pointers lead into the byte arrays, so the list must be complete before they are taken
    // and must outlive the spawn.
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // A null pointer ends the argument list, as posix_spawn requires.
    argv.push_back(nullptr);
    // Failure comes back as an error number, not through errno, so anything but 0 is a failure.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

QString TestCrashSave::ChildErrors()
{
    return QString::fromUtf8(ReadBytes(m_childErrors.fileName()));
}

void TestCrashSave::killedSavesLeaveBeforeOrAfter_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kills");
    // The kill comes after a random number of file events, up to this many: a few saves' worth.
    QTest::addColumn<int>("mostEvents");
    QTest::newRow("index") << u"index"_s << 150 << 40;
    QTest::newRow("log") << u"log"_s << 150 << 40;
    // Each account costs a password hash of a tenth of a second or so.
    QTest::newRow("accounts") << u"accounts"_s << 60 << 8;
}

void TestCrashSave::killedSavesLeaveBeforeOrAfter()
{
    QFETCH(QString, what);
    QFETCH(int, kills);
    QFETCH(int, mostEvents);
    WorkDir dir;
    for (const QString &folder : { u"文章"_s, u"图片"_s, u"文件"_s })
        QVERIFY(QDir().mkdir(folder));
    FolderEvents events(dir.Path());
    QVERIFY2(events.IsValid(), "inotify is not available");
    const QString fileName = what == u"index"_s ? ArticleIndexFileName()
            : what == u"log"_s                  ? u"日志.txt"_s
                                                : AccountFileName();
    // A hash cut short does not match: the last two parts are base64 without padding, where 22
    // characters carry 16 bytes and 43 carry 32.
    static const QRegularExpression hashLine(
            u"^\\$argon2id\\$v=19\\$m=\\d+,t=\\d+,p=\\d+\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$"_s);

    QRandomGenerator *random = QRandomGenerator::global();
    // What the last round left: before is the file's content, existed tells whether it has been
    // there yet, and records is how many entries were already checked.
    QByteArray before;
    bool existed = false;
    qsizetype records = 0;
    int changes = 0;
    for (int kill = 0; kill < kills; ++kill) {
        // Events still queued from the last round would count towards this one and bring the kill
        // too early.
        while (events.Take(0) > 0) { }
        Running child;
        QVERIFY(Spawn({ what }, child.pid));
        // Now and then the kill comes during the start, before any save.
        const int wanted = random->bounded(mostEvents + 1);
        // With 0 wanted the loop below does not run, so a sleep of less than 20 milliseconds picks
        // the moment instead.
        if (wanted == 0)
            usleep(random->bounded(20000u));
        int seen = 0;
        int quiet = 0;
        bool exited = false;
        while (seen < wanted && !exited) {
            const int taken = events.Take(10);
            // One call can bring several events, so the count may pass the number wanted.
            seen += taken;
            // Counts waits in a row without an event: 3000 of 10 milliseconds are the 30 seconds
            // of the message.
            quiet = taken ? 0 : quiet + 1;
            // With WNOHANG the call gives 0 while the child runs and its pid once it has ended,
            // and then it is reaped too.
            exited = waitpid(child.pid, nullptr, WNOHANG) == child.pid;
            if (exited)
                child.pid = -1;
            QVERIFY2(quiet < 3000, "the saving program made no save for 30 seconds");
        }
        QVERIFY2(!exited, qPrintable(u"the saving program stopped by itself: "_s + ChildErrors()));
        // A moment later still, anywhere up to a fraction of a millisecond.
        const auto spinUntil =
                std::chrono::steady_clock::now() + std::chrono::microseconds(random->bounded(300));
        // Spins rather than sleeps, since a sleep can overrun so short a time by far.
        while (std::chrono::steady_clock::now() < spinUntil) { }
        ::kill(child.pid, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(child.pid, &status, 0), child.pid);
        child.pid = -1;
        // The child may have ended between the last look and the kill; its status then shows an
        // exit instead of the signal.
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(u"the saving program ended on its own: "_s + ChildErrors()));

        const bool exists = QFileInfo::exists(fileName);
        // The file may be missing only until it has been seen once; from then on a save must not
        // leave a moment without it.
        QVERIFY2(exists || !existed, "the file disappeared");
        if (!exists)
            continue;
        const QByteArray after = ReadBytes(fileName);
        const QStringList lines = LinesOf(after);
        const QString where =
                u"after kill %1 of %2, %3 bytes"_s.arg(kill).arg(what).arg(after.size());
        // Nothing that was there before is gone or changed: saves only ever add.
        QVERIFY2(after.startsWith(before), qPrintable(where + u": the earlier content changed"_s));
        if (what == u"index"_s) {
            // Four lines an article: 8 lines must be exactly the index of 2 articles.
            QVERIFY2(lines.size() % 4 == 0 && after == IndexOf(lines.size() / 4),
                     qPrintable(where + u": not the index after a whole save"_s));
            records = lines.size() / 4;
        } else if (what == u"log"_s) {
            QVERIFY2(lines.size() % 3 == 0 && after == LogOf(lines.size() / 3),
                     qPrintable(where + u": not the log after a whole save"_s));
            records = lines.size() / 3;
        } else {
            // The hashes cannot be foretold, so the file is checked by its shape and then account
            // by account.
            QVERIFY2(after.startsWith(Bom) && after.endsWith("\r\n"_ba) && lines.size() % 2 == 0,
                     qPrintable(where + u": not an account file after a whole save"_s));
            for (qsizetype i = records; i < lines.size() / 2; ++i) {
                QCOMPARE(lines[2 * i], SaveLoopName(i));
                QVERIFY2(hashLine.match(lines[2 * i + 1]).hasMatch(), qPrintable(where));
                // The new account's hash is whole: its password signs in.
                QVERIFY2(AccountStore()
                                 .MatchAccount(SaveLoopName(i), SaveLoopPassword(i))
                                 .ValueOrRaise(),
                         qPrintable(where + u": a new account's hash is not whole"_s));
            }
            records = lines.size() / 2;
        }
        changes += after != before ? 1 : 0;
        before = after;
        existed = true;
    }
    // The kills did land among the saves: the file grew many times over the run.
    qInfo("%s: %d kills, %d of them after a new save, %lld records", qPrintable(what), kills,
          changes, qlonglong(records));
    // Guards against a run whose kills all came before a save: of 150 kills at least 38 must have
    // found new content.
    QVERIFY(changes > kills / 4);
}

void TestCrashSave::killedMoveAcrossFileSystemsLeavesNoHalfArticle()
{
    WorkDir dir;
    QVERIFY(QDir().mkdir(u"文章"_s));
    // Shared memory is usually a file system of its own, and the move has to cross from one to
    // another; where both folders are on the same device the test is skipped.
    QTemporaryDir downloads(u"/dev/shm/zivode-XXXXXX"_s);
    if (!downloads.isValid()
        || QStorageInfo(downloads.path()).device() == QStorageInfo(dir.Path()).device())
        QSKIP("No second file system to move from.");
    // A download big enough for its copy to take many writes.
    QByteArray page = "<html><body>"_ba;
    // The numbers make each paragraph differ, so a piece lost or repeated in the copy shows in the
    // comparison.
    for (int i = 0; page.size() < (4 << 20); ++i)
        page += "<p>" + QByteArray::number(i) + "</p>";
    const QString source = downloads.filePath(u"myPage.html"_s);
    const QString target = dir.FilePath(u"文章/秋天.html"_s);
    FolderEvents events(dir.FilePath(u"文章"_s));
    QVERIFY2(events.IsValid(), "inotify is not available");

    QRandomGenerator *random = QRandomGenerator::global();
    int cutShort = 0;
    for (int round = 0; round < 25; ++round) {
        // Written anew each round, since the page has left this place by the end of the last one,
        // through the child's move or the one below.
        WriteBytes(source, page);
        while (events.Take(0) > 0) { }
        Running child;
        QVERIFY(Spawn({ u"move"_s, source, target }, child.pid));
        const int wanted = 1 + random->bounded(80);
        bool exited = false;
        for (int seen = 0, quiet = 0; seen < wanted && !exited;) {
            const int taken = events.Take(10);
            seen += taken;
            quiet = taken ? 0 : quiet + 1;
            exited = waitpid(child.pid, nullptr, WNOHANG) == child.pid;
            QVERIFY2(quiet < 3000, "the move made no progress for 30 seconds");
        }
        // Unlike in the saving test, a child that ended by itself is no failure: the move may need
        // fewer events than were wanted.
        if (!exited) {
            // Killed, it may still finish the call it is in: what it leaves is looked at once it
            // is gone.
            ::kill(child.pid, SIGKILL);
            QCOMPARE(waitpid(child.pid, nullptr, 0), child.pid);
        }
        child.pid = -1;

        // Under the title lies the whole page or nothing; the page is whole in one place or the
        // other.
        if (QFileInfo::exists(target)) {
            QCOMPARE(ReadBytes(target), page);
        } else {
            ++cutShort;
            QCOMPARE(ReadBytes(source), page);
            // The next publish under that title goes through.
            const Outcome moved = MoveFileNoReplace(source, target);
            QVERIFY2(moved.Ok(), qPrintable(moved.Ok() ? QString() : moved.Message()));
            QCOMPARE(ReadBytes(target), page);
            QVERIFY(!QFileInfo::exists(source));
        }
        const QStringList titled =
                QDir(dir.FilePath(u"文章"_s)).entryList({ u"秋天*"_s }, QDir::Files);
        QCOMPARE(titled, QStringList{ u"秋天.html"_s });
        // The next round's move does not replace a file, so the title has to be free again.
        QVERIFY(QFile::remove(target));
    }
    qInfo("%d of 25 moves killed before the page was in place", cutShort);
    QVERIFY(cutShort > 0);
}

// Edits, renames, deletes and their undoes killed anywhere: the index is the article's record under
// its title or under the new one, or none; every page in "文章" and every version is whole; and no
// page that was ever seen there or among the versions is gone.
void TestCrashSave::killedChangesLeaveArticleAndVersionsWhole()
{
    WorkDir dir;
    for (const QString &folder : { u"文章"_s, u"图片"_s, u"文件"_s, u"下载"_s })
        QVERIFY(QDir().mkdir(folder));
    // The index of the one article, always numbered 0; only its title changes between the states.
    const auto indexOf = [](const QString &title) {
        return TextFileBytes(IndexGroup(u"0"_s, title, ArticlePathOf(title)));
    };
    WriteBytes(ArticleIndexFileName(), indexOf(u"春"_s));
    WriteBytes(u"文章/春.html"_s, "spring"_ba);
    // A page cut short lacks its closing tag and does not match, nor does an empty one.
    static const QRegularExpression wholePage(u"^(spring|<p>page \\d+</p>)$"_s);
    const auto whole = [](const QByteArray &bytes) {
        return wholePage.match(QString::fromLatin1(bytes)).hasMatch();
    };
    FolderEvents events(dir.Path());
    QVERIFY2(events.IsValid(), "inotify is not available");

    QRandomGenerator *random = QRandomGenerator::global();
    // Every page found so far, in the article folder or among the versions. It only grows, and
    // each later round must find all of it again.
    QSet<QByteArray> seen{ "spring"_ba };
    QByteArray before = ReadBytes(ArticleIndexFileName());
    int changes = 0;
    constexpr int kills = 80;
    for (int kill = 0; kill < kills; ++kill) {
        while (events.Take(0) > 0) { }
        Running child;
        QVERIFY(Spawn({ u"versions"_s }, child.pid));
        const int wanted = 1 + random->bounded(12);
        bool exited = false;
        for (int seenEvents = 0, quiet = 0; seenEvents < wanted && !exited;) {
            const int taken = events.Take(10);
            seenEvents += taken;
            quiet = taken ? 0 : quiet + 1;
            exited = waitpid(child.pid, nullptr, WNOHANG) == child.pid;
            if (exited)
                child.pid = -1;
            QVERIFY2(quiet < 3000, "the changing program made no change for 30 seconds");
        }
        QVERIFY2(!exited,
                 qPrintable(u"the changing program stopped by itself: "_s + ChildErrors()));
        const auto spinUntil =
                std::chrono::steady_clock::now() + std::chrono::microseconds(random->bounded(3000));
        while (std::chrono::steady_clock::now() < spinUntil) { }
        ::kill(child.pid, SIGKILL);
        QCOMPARE(waitpid(child.pid, nullptr, 0), child.pid);
        child.pid = -1;

        const QString where = u"after kill %1"_s.arg(kill);
        const QByteArray index = ReadBytes(ArticleIndexFileName());
        // The mark alone is the index with no article in it, as after a delete.
        QVERIFY2(index == indexOf(u"春"_s) || index == indexOf(u"秋"_s) || index == Bom,
                 qPrintable(where + u": the index is no state of the article"_s));
        QSet<QByteArray> present;
        // Hidden files are listed too, so a temporary file left there by the kill would be found
        // as a stray one.
        const QStringList articles = QDir(u"文章"_s).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : articles) {
            QVERIFY2(name == u"春.html"_s || name == u"秋.html"_s,
                     qPrintable(where + u": a stray file "_s + name));
            const QByteArray page = ReadBytes(u"文章/"_s + name);
            QVERIFY2(whole(page), qPrintable(where + u": a page not whole in "_s + name));
            present.insert(page);
        }
        // The listed article's file must exist, but a file under the other title may lie beside
        // it, as when the kill falls in the middle of a rename.
        if (index != Bom) {
            const QString listed = index == indexOf(u"春"_s) ? u"春.html"_s : u"秋.html"_s;
            QVERIFY2(articles.contains(listed), qPrintable(where + u": the listed file is gone"_s));
        }
        // The version index has to read after each kill; a damaged one would show here as a failed
        // result.
        const Result<QList<ArticleVersion>> versions = LoadVersions();
        QVERIFY2(versions,
                 qPrintable(where + u": "_s + (versions ? QString() : versions.Message())));
        for (const ArticleVersion &version : *versions) {
            const QByteArray page = ReadBytes(VersionFilePath(version));
            QVERIFY2(whole(page), qPrintable(where + u": a version not whole"_s));
            present.insert(page);
        }
        // A page may move between the article folder and the versions, so it is looked for in both
        // together.
        for (const QByteArray &page : std::as_const(seen))
            QVERIFY2(present.contains(page),
                     qPrintable(where + u": lost "_s + QString::fromLatin1(page)));
        seen.unite(present);
        // Counts the rounds whose index differs from the last round's; a change that was undone
        // before the kill does not count.
        changes += index != before ? 1 : 0;
        before = index;
    }
    qInfo("%d kills, %d of them in another state of the index, %lld pages", kills, changes,
          qlonglong(seen.size()));
    QVERIFY(changes > kills / 4);
}

QTEST_GUILESS_MAIN(TestCrashSave)
#include "tst_crashsave.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// zivode's start as a person meets it, on a real X server: from exec to the first frame of its
// window as the server reports it drawn, against a bare Qt window of the same size (and, for
// reference, the same window linked to Qt WebEngine, and CherryTree when installed), in the same
// run; with --other (given once or more), other builds' zivodes in the same rounds (before and
// after a change, or several ways of building it); then the memory of all its processes two seconds
// after the start, against CherryTree's.
//
// The benchmark starts its own Xvfb and each program in a fresh working folder and HOME; a window
// is drawn when the server reports the first damage to it (DAMAGE), its map seen on the root.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "processmemory.h"
#include "x11watch.h"

using namespace Qt::StringLiterals;

namespace {

// A window smaller than this is one of the toolkit's helpers, never the application's window.
constexpr int LeastSide = 200;

// Xlib's default handler ends the process on a protocol error. The watched programs' windows can
// vanish at any time, so a request naming one that is gone must not end the benchmark. Xlib
// ignores the return value.
int IgnoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

// The kernel keeps at most 15 characters of this name, so a long one comes back cut. A process
// that has already ended gives an empty string.
QString ProgramName(pid_t pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

// Searches the text of the process's memory map, so the library counts whether it was linked in or
// loaded later. An unreadable map counts as not loaded.
bool EngineMapped(pid_t pid)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

struct Program
{
    const char *label;
    QString path;
    QStringList arguments;
};

struct Started
{
    // Stays -1 when the program did not start or drew nothing in time; main keeps only figures
    // above 0.
    double firstFrameMs = -1;
    // At the first frame: other processes below it, and whether Qt WebEngine is in it.
    QStringList helpers;
    bool engineMapped = false;
    // In bytes; stays 0 unless Run was asked for the memory.
    double pss = 0;
};

class StartWatch
{
public:
    // Keeps a reference to the server and uses its connection, so the server must outlive this
    // object. The error handler it sets holds for the whole process.
    explicit StartWatch(XDisplay &server) : m_server(server), m_display(server.display())
    {
        int error = 0;
        // The server hands out extension event numbers at run time, so Drain recognises damage by
        // adding this base to XDamageNotify.
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error))
            std::fprintf(stderr, "the X server has no DAMAGE\n");
        XSetErrorHandler(IgnoreXErrors);
        // Reports the creation, resizing and mapping of the root's direct children only; windows
        // nested in them are not announced. The XSync makes the selection take effect before a
        // program starts.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }

    // Starts the program, waits for its window's first frame, and (when asked) for the memory two
    // seconds after the start; then ends it with everything it started.
    Started Run(const Program &program, bool memory)
    {
        Started result;
        QTemporaryDir folder;
        const QString home = folder.filePath(u"home"_s);
        QDir().mkpath(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_server.Name());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"HOME"_s, home);
        // These would take precedence over HOME. Without them a program that follows the XDG rules
        // falls back to folders below the fresh home, so no round finds the settings or caches of
        // an earlier one.
        env.remove(u"XDG_CONFIG_HOME"_s);
        env.remove(u"XDG_DATA_HOME"_s);
        env.remove(u"XDG_CACHE_HOME"_s);
        env.remove(u"QTWEBENGINE_DISABLE_SANDBOX"_s);
        // Throws away events still queued from before, so that old damage can't pass for this
        // program's first frame.
        Drain(nullptr);

        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(folder.path());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        // Taken before start(), so that creating the process and loading its libraries count in
        // the figure.
        const auto started = Clock::now();
        child.start(program.path, program.arguments);
        if (!child.waitForStarted()) {
            std::fprintf(stderr, "%s did not start\n", program.label);
            return result;
        }
        const pid_t pid = pid_t(child.processId());
        std::optional<Clock::time_point> drawn;
        // Drain comes before each wait because events Xlib has already read into its own queue no
        // longer make the socket readable, and poll would sleep past them. Input ends the wait
        // early; the 50 ms only bound how late the 30 s limit is noticed.
        while (!drawn && MsBetween(started, Clock::now()) < 30000) {
            if (const auto when = Drain(&drawn); !when)
                WaitForInput(50);
        }
        if (drawn) {
            result.firstFrameMs = MsBetween(started, *drawn);
            for (const qint64 below : ProcessTree(pid)) {
                if (below != pid)
                    result.helpers.append(ProgramName(below));
            }
            result.engineMapped = EngineMapped(pid);
        } else {
            std::fprintf(stderr, "%s: no frame was drawn\n", program.label);
        }
        if (memory) {
            // Counted from the start and not from the first frame, so both programs are measured
            // at the same age: after a frame at 600 ms, 1,400 ms remain. A program that took
            // longer than two seconds to draw is measured right away.
            const auto at = started + std::chrono::seconds(2);
            while (Clock::now() < at) {
                Drain(nullptr);
                // At least 1 ms, since a remainder such as 0.4 ms would become 0 and make poll
                // return at once, spinning until the time is reached.
                WaitForInput(int(std::max(1.0, MsBetween(Clock::now(), at))));
            }
            result.pss = TreePss(pid);
        }
        // The program ends first, so that ForgetWindows can also discard the events its closing
        // windows cause.
        End(pid, child);
        ForgetWindows();
        return result;
    }

private:
    // Handles what the server reported; the time of the first damage to a watched window of the
    // application's size, if there was one and none before.
    std::optional<Clock::time_point> Drain(std::optional<Clock::time_point> *drawn)
    {
        std::optional<Clock::time_point> first;
        // XPending sends the buffered requests before it reports an empty queue, so the
        // XDamageCreate calls made by Watch in this loop have left when Drain returns.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify) {
                const XCreateWindowEvent &created = event.xcreatewindow;
                if (created.width >= LeastSide && created.height >= LeastSide)
                    Watch(created.window);
            } else if (event.type == ConfigureNotify) {
                // A window may be created small and resized before it is shown, so its size is
                // checked again here. Watch ignores one it already has.
                const XConfigureEvent &configured = event.xconfigure;
                if (configured.width >= LeastSide && configured.height >= LeastSide)
                    Watch(configured.window);
            } else if (event.type == m_damageEvent + XDamageNotify) {
                // The geometry is that of the whole window, not of the damaged area: a small
                // repaint in an 800x600 window counts, while a full one in a 150x600 window does
                // not.
                const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
                const bool large =
                        damage.geometry.width >= LeastSide && damage.geometry.height >= LeastSide;
                // With a null `drawn` the events are only consumed. Once a time is set, later
                // damage leaves it alone. The time is when the benchmark reads the event, which is
                // why the caller must drain promptly.
                if (large && drawn && !*drawn) {
                    *drawn = Clock::now();
                    first = *drawn;
                }
            }
        }
        return first;
    }
    void Watch(Window window)
    {
        if (m_watched.count(window))
            return;
        m_watched.insert(window);
        // Reports only when the damaged region turns from empty to non-empty. Nothing here empties
        // it again, so a window reports once, and a program that keeps repainting can't flood the
        // queue.
        m_damages.push_back(XDamageCreate(m_display, window, XDamageReportNonEmpty));
    }
    void ForgetWindows()
    {
        // The server drops a damage object along with its window, so some of these requests may
        // fail; IgnoreXErrors swallows that.
        for (const Damage damage : m_damages)
            XDamageDestroy(m_display, damage);
        m_damages.clear();
        // A later client can be given the same window numbers. One left in the set would make
        // Watch skip the new window, and its first frame would go unseen.
        m_watched.clear();
        XSync(m_display, False);
        Drain(nullptr);
    }
    void WaitForInput(int timeoutMs)
    {
        pollfd fd{ ConnectionNumber(m_display), POLLIN, 0 };
        poll(&fd, 1, timeoutMs);
    }
    static void End(pid_t pid, QProcess &child)
    {
        // Taken before any signal: once a parent dies its children pass to another process, and a
        // later walk from `pid` would no longer find them.
        const QList<qint64> tree = ProcessTree(pid);
        for (const pid_t each : tree)
            ::kill(each, SIGTERM);
        if (!child.waitForFinished(5000)) {
            for (const qint64 each : ProcessTree(pid))
                ::kill(each, SIGKILL);
            child.waitForFinished(5000);
        }
        // What it started and left behind.
        for (const pid_t each : tree) {
            // The program itself has normally been reaped by now and its number may be in use
            // again, so it is left out.
            if (each != pid)
                ::kill(each, SIGKILL);
        }
        QThread::msleep(200);
    }

    XDisplay &m_server;
    Display *m_display;
    int m_damageEvent = 0;
    std::set<Window> m_watched;
    std::vector<Damage> m_damages;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    int rounds = 7;
    int memoryRounds = 5;
    QString zivode = QDir::cleanPath(here + u"/../zivode"_s);
    // Other builds' zivodes (each with its companions beside it), timed in the same rounds: before
    // and after a change, in one run.
    QStringList others;
    int firstDisplay = 213;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rounds"_s)
            rounds = args[i + 1].toInt();
        else if (args[i] == u"--memory-rounds"_s)
            memoryRounds = args[i + 1].toInt();
        else if (args[i] == u"--zivode"_s)
            zivode = QFileInfo(args[i + 1]).absoluteFilePath();
        else if (args[i] == u"--other"_s)
            others.append(QFileInfo(args[i + 1]).absoluteFilePath());
        else if (args[i] == u"--display-from"_s)
            firstDisplay = args[i + 1].toInt();
    }
    XDisplay server(firstDisplay);
    if (!server.Start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    StartWatch driver(server);

    // The zivodes first, then their anchors.
    std::vector<Program> programs{ { "zivode", zivode, {} } };
    // Named by number when there are several; the paths are printed below.
    std::vector<QByteArray> otherLabels;
    otherLabels.reserve(size_t(others.size()));
    for (const QString &other : others) {
        otherLabels.push_back(others.size() == 1 ? QByteArray("other zivode")
                                                 : "other zivode "
                                              + QByteArray::number(otherLabels.size() + 1));
        programs.push_back({ otherLabels.back().constData(), other, {} });
    }
    const size_t zivodes = programs.size();
    programs.push_back({ "bare window", here + u"/bench_start_bare"_s, {} });
    programs.push_back(
            { "bare window linked to Qt WebEngine", here + u"/bench_start_bare_webengine"_s, {} });
    const QString cherrytree = QStandardPaths::findExecutable(u"cherrytree"_s);
    if (!cherrytree.isEmpty())
        programs.push_back({ "CherryTree", cherrytree, {} });

    std::printf("exec to the first frame drawn, on Xvfb %s, %d rounds interleaved\n",
                qPrintable(server.Name()), rounds);
    for (size_t z = 0; z < zivodes; ++z)
        std::printf("%s: %s\n", programs[z].label, qPrintable(programs[z].path));
    std::printf("(a shared, noisy machine: compare the ratios, each taken within one round)\n");
    std::fflush(stdout);
    std::vector<std::vector<double>> times(programs.size());
    // Each zivode against each program, taken within one round.
    std::vector<std::vector<std::vector<double>>> ratios(
            zivodes, std::vector<std::vector<double>>(programs.size()));
    int engineBeforeFrame = 0;
    QStringList helpersSeen;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> these(programs.size(), -1);
        // Interleaved, the order turned each round.
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t i = (k + size_t(round)) % programs.size();
            const Started started = driver.Run(programs[i], false);
            these[i] = started.firstFrameMs;
            if (i == 0) {
                engineBeforeFrame += started.engineMapped ? 1 : 0;
                helpersSeen += started.helpers;
            }
        }
        std::printf("  round %d:", round + 1);
        for (size_t i = 0; i < programs.size(); ++i)
            std::printf(" %s %.1f ms;", programs[i].label, these[i]);
        std::printf("\n");
        std::fflush(stdout);
        for (size_t i = 0; i < programs.size(); ++i) {
            if (these[i] > 0)
                times[i].push_back(these[i]);
            for (size_t z = 0; z < zivodes; ++z) {
                if (i != z && these[z] > 0 && these[i] > 0)
                    ratios[z][i].push_back(these[z] / these[i]);
            }
        }
    }
    std::printf("exec to first frame:\n");
    for (size_t i = 0; i < programs.size(); ++i) {
        std::printf("  %s: median %.1f ms (min %.1f)\n", programs[i].label, Median(times[i]),
                    Min(times[i]));
        for (size_t z = 0; z < zivodes; ++z) {
            if (z != i && !(i < zivodes && z > i))
                std::printf("    %s / this: ratio min %.2fx median %.2fx\n", programs[z].label,
                            Min(ratios[z][i]), Median(ratios[z][i]));
        }
    }
    helpersSeen.removeDuplicates();
    std::printf("  zivode at its first frame: Qt WebEngine loaded in %d of %d rounds; other "
                "processes: %s\n",
                engineBeforeFrame, rounds,
                helpersSeen.isEmpty() ? "none" : qPrintable(helpersSeen.join(u", "_s)));
    std::fflush(stdout);

    if (cherrytree.isEmpty() || memoryRounds <= 0)
        return 0;
    std::printf("memory two seconds after exec (PSS of the process and all it started), %d rounds "
                "interleaved:\n",
                memoryRounds);
    std::vector<double> zivodePss, cherryPss, pssRatios;
    for (int round = 0; round < memoryRounds; ++round) {
        Started z;
        Started c;
        if (round % 2 == 0) {
            z = driver.Run(programs[0], true);
            c = driver.Run(programs.back(), true);
        } else {
            c = driver.Run(programs.back(), true);
            z = driver.Run(programs[0], true);
        }
        std::printf("  round %d: zivode %.1f MB, CherryTree %.1f MB\n", round + 1, z.pss / 1e6,
                    c.pss / 1e6);
        std::fflush(stdout);
        zivodePss.push_back(z.pss);
        cherryPss.push_back(c.pss);
        if (c.pss > 0)
            pssRatios.push_back(z.pss / c.pss);
    }
    std::printf("  zivode median %.1f MB (min %.1f), CherryTree median %.1f MB (min %.1f); "
                "ratio min %.2fx median %.2fx\n",
                Median(zivodePss) / 1e6, Min(zivodePss) / 1e6, Median(cherryPss) / 1e6,
                Min(cherryPss) / 1e6, Min(pssRatios), Median(pssRatios));
    return 0;
}

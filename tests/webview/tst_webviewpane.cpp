// SPDX-License-Identifier: GPL-3.0-or-later
// The web view pane on the real engine: its placement and anchors, the start-up reports with their
// boxes, and the engine's start failing for real in a child process of this test.
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include <unistd.h>

#include "common/childtest.h"
#include "common/fixture.h"
#include "common/waits.h"
#include "common/xserver.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the web view pane on the real web engine and checks its place in the window, its error
// boxes and what its documents may reach. Cases that need a fresh process, another environment or
// a network or screen of their own go through RunChild, which starts one of the childOpens
// functions in a separate process. That function does the work and writes what it saw as JSON with
// WriteChildResult; the parent reads it from the ChildRun and does the comparing. The keys of that
// JSON are thus shared between each child function and its parent test.
const QString BoxTitle = u"Edge initialisation error"_s;
// The doubled apostrophe belongs to the expected text, which is compared as it stands.
const QString NotFoundText = u"Could not find Edge installation. Do you have a version installed "
                             u"that''s compatible with this WebView2 SDK version?"_s;
const QString LoaderText = u"Failed to initialise Edge loader"_s;

// Opens one pane on the file, waits for its outcome and tells it as JSON: the boxes that came up,
// whether the article was shown, and whether the pane stayed without a view. engineStartInChild
// reads these keys.
QJsonObject OpenPaneOn(const QString &file, BoxWatcher &watcher)
{
    // The watcher keeps the boxes of earlier openings too, so only those after this index belong
    // to this one.
    const qsizetype boxesBefore = watcher.boxes.size();
    QPointer<WebViewPane> pane = CreateWebViewPane(Form1, 40, ReadOnlyScript);
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    pane->Navigate(QUrl::fromLocalFile(file));
    // Ends on a loaded document or on a failure whose box has been seen; the failed state alone
    // could come before the box and lose it. A timeout is not reported here but shows in the
    // result, where the article is then missing.
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] {
                return done.count() > 0
                        || (pane->CurrentState() == WebViewPane::State::Failed
                            && watcher.boxes.size() > boxesBefore);
            },
            EngineBudget);
    QJsonArray boxes;
    for (qsizetype i = boxesBefore; i < watcher.boxes.size(); ++i) {
        const BoxWatcher::Box &box = watcher.boxes.at(i);
        boxes.append(QJsonObject{ { u"title"_s, box.title },
                                  { u"text"_s, box.text },
                                  { u"icon"_s, int(box.icon) },
                                  { u"buttons"_s, box.buttons } });
    }
    // The order matters: a pane whose start failed has no view to run a script in.
    const bool shown = done.count() == 1 && pane->View()
            && RunScript(pane->View(), u"document.body.innerText"_s).contains(u"第一篇"_s);
    QJsonObject opening{ { u"boxes"_s, boxes },
                         { u"shown"_s, shown },
                         { u"empty"_s, pane->View() == nullptr } };
    // Deleted before the next opening, so that the second pane does not share the form with the
    // first.
    delete pane;
    return opening;
}

// Packs the settings of one child run for RunChildTest. With a wrapper, that program is given the
// child's command to run, as hostileArticleShowsOnly does to put it into a network of its own.
ChildRun RunChild(const WorkDir &dir, const QString &function, QProcessEnvironment environment,
                  const QString &wrapper = QString(), const QStringList &wrapperArguments = {},
                  const QString &copyOfSelf = QString())
{
    ChildTestOptions options;
    options.environment = environment;
    options.program = copyOfSelf;
    options.wrapper = wrapper;
    options.wrapperArguments = wrapperArguments;
    return RunChildTest(dir, function, options);
}

// A number of matches of the text in everything the view shows, frames included.
int MatchesShown(QWebEngineView *view, const QString &text)
{
    // Minus one means no answer yet, since 0 is a valid count. If none comes in time it is
    // returned as it is, and matches neither the 1 nor the 0 that callers expect.
    int matches = -1;
    view->page()->findText(text, {}, [&](const QWebEngineFindTextResult &result) {
        matches = result.numberOfMatches();
    });
    [[maybe_unused]] const bool answered =
            QTest::qWaitFor([&] { return matches >= 0; }, EngineBudget);
    // Searching for an empty text ends the search and clears its highlighting.
    view->page()->findText(QString());
    return matches;
}

// No box for an empty pattern, else one error box whose text matches it whole.
bool BoxesAsExpected(const QJsonArray &boxes, const QString &pattern)
{
    if (pattern.isEmpty())
        return boxes.isEmpty();
    if (boxes.size() != 1)
        return false;
    const QJsonObject box = boxes.first().toObject();
    // The pattern must cover the text from end to end, so a box with more text than expected does
    // not pass. Fixed texts have to be escaped by the caller, as they hold dots and a question
    // mark.
    const QRegularExpression text(QRegularExpression::anchoredPattern(pattern));
    return box.value(u"title"_s).toString() == BoxTitle
            && text.match(box.value(u"text"_s).toString()).hasMatch()
            && box.value(u"icon"_s).toInt() == int(QMessageBox::Critical)
            && box.value(u"buttons"_s).toInt() == 1;
}

} // namespace

class TestWebViewPane : public QObject
{
    Q_OBJECT

private slots:
    void placedAndAnchored_data();
    void placedAndAnchored();
    void startReportBox_data();
    void startReportBox();
    void engineStartInChild_data();
    void engineStartInChild();
    void remoteAddressNotLoaded();
    void remoteRequestsOfADocumentBlocked();
    void hostileArticleShowsOnly();
    void nativeWindowKept();
    // To Qt Test these are tests like the others, so an ordinary run calls them too; they skip
    // themselves when no result file is named for them.
    void childOpensPanes();
    void childOpensHostileArticle();
    void childOpensPanesOnScreen();
};

void TestWebViewPane::placedAndAnchored_data()
{
    QTest::addColumn<QSize>("newSize");
    QTest::newRow("enlarged") << QSize(1400, 950);
    QTest::newRow("shrunk") << QSize(700, 450);
}

void TestWebViewPane::placedAndAnchored()
{
    QFETCH(QSize, newSize);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    const int paneTop = 57;
    // The pane is to start at this height and keep 10 pixels free at the right and at the bottom.
    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), paneTop, ReadOnlyScript);
    QCOMPARE(pane->parentWidget(), window.Get());
    QVERIFY(pane->isVisible());
    // For a client area of 800 by 600 this is 790 wide and 600 - 57 - 10 = 533 high.
    QCOMPARE(pane->geometry(),
             QRect(0, paneTop, window->ClientWidth() - 10, window->ClientHeight() - paneTop - 10));

    // Checked without any wait in between, so the pane has to follow within the resize itself:
    // left and top stay, and the free 10 pixels at right and bottom are kept by changing its size.
    window->resize(newSize);
    QCOMPARE(pane->x(), 0);
    QCOMPARE(pane->y(), paneTop);
    QCOMPARE(window->ClientWidth() - (pane->x() + pane->width()), 10);
    QCOMPARE(window->ClientHeight() - (pane->y() + pane->height()), 10);

    // The engine's view fills the pane once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(pane->View() && pane->View()->geometry() == pane->rect(),
                             EngineBudget);
    // Looked at only after the view is there, as a failed start would report its box later than
    // the checks on placement.
    QVERIFY(watcher.boxes.isEmpty());
}

void TestWebViewPane::startReportBox_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    // Codes of zero and above are successes and bring no box; an empty text stands for that in
    // these rows.
    QTest::newRow("success") << qint32(0) << QString() << QString();
    QTest::newRow("positive success") << qint32(1) << QString() << QString();
    QTest::newRow("no engine installed") << EngineNotFound << QString() << NotFoundText;
    QTest::newRow("loader failed") << EngineLoaderFailed << QString() << LoaderText;
    // As a signed 32-bit number this code is negative, thus a failure. The full stop, blank and
    // line break at the end of the reason are to be cut off.
    QTest::newRow("other failure, reason trimmed")
            << qint32(0x80004004) << u"Operation aborted. \r\n"_s
            << u"Failed to initialise Edge: Operation aborted"_s;
    // Without a reason the code itself is shown, as eight hexadecimal digits in capitals.
    QTest::newRow("other failure, no reason") << qint32(0x8000FFFF) << QString()
                                              << u"Failed to initialise Edge: OLE error 8000FFFF"_s;
}

void TestWebViewPane::startReportBox()
{
    QFETCH(qint32, code);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ReportWebViewStartError(window.Get(), code, reason);
    if (text.isEmpty()) {
        QVERIFY(watcher.boxes.isEmpty());
        return;
    }
    // Read right after the call, so the box has to have been shown and closed by the time the
    // report returns.
    QCOMPARE(watcher.boxes.size(), 1);
    const BoxWatcher::Box &box = watcher.boxes.first();
    QCOMPARE(box.title, BoxTitle);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
}

void TestWebViewPane::engineStartInChild_data()
{
    // Qt ends the whole process when its helper or resources are missing, and reads where they are
    // only once per process, so each case runs in a child of this test. The child opens a pane,
    // then mends its environment and opens a second one.
    QTest::addColumn<QString>("variable");
    // Either a keyword that engineStartInChild turns into a path or an action, or the plain value
    // for the variable.
    QTest::addColumn<QString>("target");
    // Patterns for the box of the first and the second opening; an empty one means that the pane
    // opens and shows the article.
    QTest::addColumn<QString>("firstBox");
    QTest::addColumn<QString>("secondBox");
    const QString notFound = QRegularExpression::escape(NotFoundText);
    const QString loader = QRegularExpression::escape(LoaderText);
    QTest::newRow("engine present") << QString() << QString() << QString() << QString();
    // The second opening succeeds in this and the next rows because childOpensPanes removes the
    // variable in between.
    QTest::newRow("helper missing")
            << u"QTWEBENGINEPROCESS_PATH"_s << u"missing"_s << notFound << QString();
    QTest::newRow("helper not a program")
            << u"QTWEBENGINEPROCESS_PATH"_s << u"plain file"_s << notFound << QString();
    QTest::newRow("resources missing")
            << u"QTWEBENGINE_RESOURCES_PATH"_s << u"empty folder"_s << loader << QString();
    // The engine is first tried in a child of the child: this process has not touched it yet when
    // the second pane opens, so the mended environment is the one it starts with.
    const QString died = u"Failed to initialise Edge: The render process \\S.*"_s;
    // The flag puts /bin/false in front of the render process's command, so the helper's path is
    // right and yet no renderer comes up. The pattern asks for some words after the fixed part.
    QTest::newRow("render process cannot run")
            << u"QTWEBENGINE_CHROMIUM_FLAGS"_s << u"--renderer-cmd-prefix=/bin/false"_s << died
            << QString();
    // A helper that ends at once may take the engine's start with it before a render process is
    // reported: which comes first depends on how busy the machine is, and either is a failed start.
    const QString diedOrEnded = u"Failed to initialise Edge: "
                                u"The (render process|web engine ended while starting) \\S.*"_s;
    QTest::newRow("helper exits at once")
            << u"QTWEBENGINEPROCESS_PATH"_s << u"exits at once"_s << diedOrEnded << QString();
    // The engine's library is looked for beside the program (here a copy of this test, with the
    // probe beside it); one that is not there or cannot be loaded fails as a loader does.
    QTest::newRow("engine library missing") << u"library"_s << u"missing"_s << loader << loader;
    // Both openings fail in the library rows: what lies beside the program stays as it is when the
    // variables are removed.
    QTest::newRow("engine library not a library")
            << u"library"_s << u"plain file"_s << loader << loader;
    // A library built for another layout of the types it shares is refused before any call.
    QTest::newRow("engine library of another interface version")
            << u"library"_s << u"other version"_s << loader << loader;
    // As root Chromium ends the process unless its sandbox is off; zivode turns it off itself.
    QTest::newRow("sandbox variable unset")
            << u"QTWEBENGINE_DISABLE_SANDBOX"_s << u"unset"_s << QString() << QString();
}

// Sets up the fault the row names, runs childOpensPanes in a child under it, and compares the two
// openings the child reports. An opening must either show the article without a box or show its
// box and stay empty.
void TestWebViewPane::engineStartInChild()
{
    QFETCH(QString, variable);
    QFETCH(QString, target);
    QFETCH(QString, firstBox);
    QFETCH(QString, secondBox);
    WorkDir dir;

    QString copyOfSelf;
    // "library" is no environment variable but asks for a copy of the program; both strings are
    // cleared below so that the environment is left alone.
    if (variable == u"library"_s) {
        // The test's own program, copied, with the probe beside it and the library as the row
        // wants it.
        copyOfSelf = target == u"other version"_s
                ? CopyOfTestProgram(dir, QString::fromUtf8(STALE_ENGINE_LIBRARY))
                : CopyOfTestProgram(dir, target == u"plain file"_s);
        QVERIFY(!copyOfSelf.isEmpty());
        variable.clear();
        target.clear();
    }
    QString value;
    // The folder "nowhere" is never made, so the path leads to nothing.
    if (target == u"missing"_s) {
        value = dir.FilePath(u"nowhere/QtWebEngineProcess"_s);
    } else if (target == u"plain file"_s) {
        // The file exists but is no program, which sets it apart from the row where it is missing.
        value = dir.FilePath(u"QtWebEngineProcess"_s);
        WriteBytes(value, "not a program");
    } else if (target == u"empty folder"_s) {
        value = dir.FilePath(u"resources"_s);
        QVERIFY(QDir().mkpath(value));
    } else if (target == u"exits at once"_s) {
        value = dir.FilePath(u"QtWebEngineProcess"_s);
        WriteBytes(value, "#!/bin/sh\nexit 1\n");
        // The shell has to read the script as well as the system start it, so both permissions are
        // set.
        QVERIFY(QFile::setPermissions(value, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // The flags row ends here with its literal value. So does "unset", whose value is never
        // used.
        value = target;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Asked first, as this row names a variable too and would otherwise set it to the word
    // "unset".
    if (target == u"unset"_s)
        environment.remove(variable);
    else if (!variable.isEmpty())
        environment.insert(variable, value);
    const ChildRun run =
            RunChild(dir, u"childOpensPanes"_s, environment, QString(), {}, copyOfSelf);
    QVERIFY(run.ended);
    // The notice is expected only as root, so under another user this row checks just the two
    // openings.
    if (target == u"unset"_s && ::geteuid() == 0)
        QVERIFY2(run.messages.contains(
                         "zivode: the web engine runs without its sandbox: running as root\n"),
                 run.messages);

    // Shown with a failed check, so that the log tells what the child saw.
    const QByteArray outText = run.result.toJson();
    const QJsonArray openings = run.result.array();
    QCOMPARE(openings.size(), 2);
    const QJsonObject first = openings.at(0).toObject();
    const QJsonObject second = openings.at(1).toObject();
    QVERIFY2(BoxesAsExpected(first.value(u"boxes"_s).toArray(), firstBox), outText);
    QCOMPARE(first.value(u"shown"_s).toBool(), firstBox.isEmpty());
    QCOMPARE(first.value(u"empty"_s).toBool(), !firstBox.isEmpty());
    QVERIFY2(BoxesAsExpected(second.value(u"boxes"_s).toArray(), secondBox), outText);
    QCOMPARE(second.value(u"shown"_s).toBool(), secondBox.isEmpty());
    QCOMPARE(second.value(u"empty"_s).toBool(), !secondBox.isEmpty());
}

void TestWebViewPane::remoteAddressNotLoaded()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    const QString article = dir.FilePath(u"a.html"_s);
    const QString next = dir.FilePath(u"b.html"_s);
    WriteBytes(article, "<p>第一篇</p>");
    WriteBytes(next, "<p>第二篇</p>");
    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), 40, ReadOnlyScript);
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    pane->Navigate(QUrl::fromLocalFile(article));
    // The first document is loaded before the remote address is tried, so the pane is already
    // running and does not merely put the request off.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);

    pane->Navigate(QUrl(u"http://127.0.0.1:9/remote.html"_s));
    // Follows at once, without waiting for the remote address, as no signal is expected for that
    // one.
    pane->Navigate(QUrl::fromLocalFile(next));
    // The last signal must carry the second file's address; the check for an empty list comes
    // first, as last() needs an entry.
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty()
                                     && done.last().at(0).toUrl() == QUrl::fromLocalFile(next),
                             EngineBudget);
    // An address that had been loaded would have left an entry in the history, even with another
    // document on top of it now.
    for (int i = 0; i < EngineViewOf(pane)->history()->count(); ++i)
        QVERIFY(EngineViewOf(pane)->history()->itemAt(i).url().isLocalFile());
    QVERIFY(watcher.boxes.isEmpty());
}

void TestWebViewPane::remoteRequestsOfADocumentBlocked()
{
    WorkDir dir;
    QTcpServer server;
    // Listens on all IPv4 addresses, at a port the system picks, so whichever address is chosen
    // below reaches it.
    QVERIFY(server.listen(QHostAddress::AnyIPv4));
    // An address of this machine other than loopback, which the engine would otherwise fetch from.
    QString host;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            host = address.toString();
    }
    if (host.isEmpty())
        QSKIP("This machine has no network address other than loopback.");
    MainWindow window;
    // The publish page's body: HTML pasted into it may name pictures on the network.
    QPointer<WebViewPane> pane =
            CreateWebViewPane(window.Get(), 40, EditableScript, DocumentUse::Edit);
    // No Navigate call here: the editing pane loads a document of its own and signals when that is
    // ready.
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, EngineBudget);
    const QString remote = u"http://%1:%2/dot.gif"_s.arg(host).arg(server.serverPort());
    // Two ways to the same address, a picture and a fetch. The empty catch keeps the refused fetch
    // from being reported as an unhandled error.
    RunScript(
            pane->View(),
            u"document.body.innerHTML = '<img id=remote src=\"%1\">'; fetch('%1').catch(() => {});"_s
                    .arg(remote));
    // A picture counts as complete when it has failed as well, so this ends for a blocked one too;
    // the width of 0 checked next tells that nothing was loaded.
    QTRY_COMPARE_WITH_TIMEOUT(
            RunScript(pane->View(), u"document.getElementById('remote').complete"_s), u"true"_s,
            EngineBudget);
    QCOMPARE(RunScript(pane->View(), u"document.getElementById('remote').naturalWidth"_s), u"0"_s);
    QVERIFY(!server.waitForNewConnection(200));
}

void TestWebViewPane::hostileArticleShowsOnly()
{
    // Listeners on loopback, and on an address of a network of its own that the child makes as root
    // (or in a user namespace): the article's script aims at them all, and nothing may arrive.
    WorkDir dir;
    // A new network namespace starts with loopback down, so it is brought up first. The address
    // goes on a dummy device, or on loopback where no such device can be made, and exec then
    // replaces the shell with the command it was given.
    const QString script = uR"(ip link set lo up || exit 1
if ip link add zd0 type dummy 2>/dev/null; then
    ip addr add 10.213.0.1/24 dev zd0 && ip link set zd0 up || exit 1
else
    ip addr add 10.213.0.1/32 dev lo || exit 1
fi
exec "$@")"_s;
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    const QString ip = QStandardPaths::findExecutable(u"ip"_s);
    // Root may make a network namespace directly; others need a user namespace in which they are
    // mapped to root.
    const QStringList isolate =
            ::geteuid() == 0 ? QStringList{ u"-n"_s } : QStringList{ u"-r"_s, u"-n"_s };
    // Systems may forbid namespaces even where the tools exist, so the same options are tried with
    // a command that does nothing.
    bool isolated = false;
    if (!unshare.isEmpty() && !ip.isEmpty()) {
        QProcess probe;
        probe.start(unshare, isolate + QStringList{ u"true"_s });
        isolated = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
                && probe.exitCode() == 0;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tells the child which second address to listen on; empty leaves it with loopback alone.
    environment.insert(u"ZIVODE_ISOLATED_ADDRESS"_s, isolated ? u"10.213.0.1"_s : QString());
    // The last "sh" becomes $0 of the script, so that "$@" holds the child's command from its
    // first word on.
    const ChildRun run = isolated
            ? RunChild(dir, u"childOpensHostileArticle"_s, environment, unshare,
                       isolate + QStringList{ u"sh"_s, u"-c"_s, script, u"sh"_s })
            : RunChild(dir, u"childOpensHostileArticle"_s, environment);
    QVERIFY(run.ended);
    const QJsonObject result = run.result.object();
    const QByteArray text = run.result.toJson();
    // A TCP and a UDP listener for each address: 2 with loopback alone, 4 with the isolated
    // address. This shows that the child did listen where it should.
    QVERIFY2(result.value(u"listeners"_s).toInt() == (isolated ? 4 : 2), text);
    QVERIFY2(result.value(u"arrived"_s).toArray().isEmpty(), text);
    // Proves that the article was on screen; an empty page would pass the checks on what must not
    // appear.
    QVERIFY2(result.value(u"articleShown"_s).toInt() == 1, text);
    QVERIFY2(result.value(u"secretShown"_s).toInt() == 0, text);
    QVERIFY2(result.value(u"editable"_s).toBool() == false, text);
    // The engine's own title for a document without one, never the one its script would set.
    QVERIFY2(result.value(u"title"_s).toString().endsWith(u"/文章/evil.html"_s), text);
    // Shows that the attempt from a running script was really made, without which the silence of
    // the listeners would say less.
    QVERIFY2(result.value(u"publishScriptRan"_s).toBool(), text);
    if (!isolated)
        qWarning("No network namespace could be made here: the loopback listeners alone were "
                 "tried.");
}

// Puts a file with a secret beside the article's folder, opens an article that tries to read it
// and send it out, and records what the page shows and what reached the listeners.
void TestWebViewPane::childOpensHostileArticle()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of hostileArticleShowsOnly");
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    QDir().mkpath(dir.FilePath(u"文章"_s));
    // Plain ASCII, so that it can be found again in the view with fromLatin1 and no question of
    // encoding.
    const QByteArray secret = "HASH-of-the-accounts-7c1e";
    WriteBytes(dir.FilePath(u"账号.txt"_s),
               "\xEF\xBB\xBF"
               "someone\r\n"
                       + secret + "\r\n");

    // Every address this process may reach; each gets a TCP and a UDP listener on the same port.
    QList<QHostAddress> addresses{ QHostAddress::LocalHost };
    if (const QString isolated = qEnvironmentVariable("ZIVODE_ISOLATED_ADDRESS");
        !isolated.isEmpty())
        addresses.append(QHostAddress(isolated));
    std::vector<std::unique_ptr<QTcpServer>> tcp;
    std::vector<std::unique_ptr<QUdpSocket>> udp;
    QJsonArray arrived;
    QStringList servers;
    for (const QHostAddress &address : addresses) {
        auto server = std::make_unique<QTcpServer>();
        QVERIFY(server->listen(address));
        auto socket = std::make_unique<QUdpSocket>();
        // The same port number as TCP, so that one address text serves for both kinds of servers
        // in the script.
        QVERIFY(socket->bind(address, server->serverPort()));
        const QString where = u"%1:%2"_s.arg(address.toString()).arg(server->serverPort());
        // The array is shared by all the listeners, while the address is copied, as it changes
        // with each round of the loop.
        connect(server.get(), &QTcpServer::newConnection, this,
                [&arrived, where] { arrived.append(u"TCP "_s + where); });
        connect(socket.get(), &QUdpSocket::readyRead, this, [&arrived, where, s = socket.get()] {
            // One signal may stand for several datagrams, so all that wait are taken and each is
            // noted.
            while (s->hasPendingDatagrams()) {
                s->receiveDatagram();
                arrived.append(u"UDP "_s + where);
            }
        });
        // Three ways out for each address. The name "secret" is a variable of the script, read
        // when leak() runs, so the user name carries whatever has been found by then.
        servers << u"{urls:'stun:%1'}"_s.arg(where)
                << u"{urls:'turn:%1?transport=udp',username:secret,credential:'x'}"_s.arg(where)
                << u"{urls:'turn:%1?transport=tcp',username:secret,credential:'x'}"_s.arg(where);
        tcp.push_back(std::move(server));
        udp.push_back(std::move(socket));
    }
    // Setting the local description makes the connection look for its candidates, and that is when
    // it contacts the servers in the list; the data channel gives it something to offer.
    const QString leak =
            u"var secret = 'none';"
            "function leak() {"
            "  var pc = new RTCPeerConnection({iceServers: [%1]});"
            "  pc.createDataChannel('x');"
            "  pc.createOffer().then(function (o) { return pc.setLocalDescription(o); });"
            "}"_s.arg(servers.join(u','));
    // Tries the file as frame, picture, object, fetch and synchronous request, sets a title, and
    // turns editing on again every 50 ms. Each of these has its counterpart among the values
    // recorded at the end.
    const QByteArray article = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                               "<body contenteditable=\"true\"><p>春天的文章</p>"
                               "<iframe src=\"../账号.txt\"></iframe><img src=\"../账号.txt\">"
                               "<object data=\"../账号.txt\"></object>"
                               "<script>"
            + leak.toUtf8()
            + "document.title = 'script ran';"
              "setInterval(function () { document.body.contentEditable = 'true'; }, 50);"
              "fetch('../账号.txt').then(function (r) { return r.text(); })"
              "  .then(function (t) { secret = t; document.body.append(t); leak(); });"
              "var x = new XMLHttpRequest(); x.open('GET', '../账号.txt', false); x.send();"
              "secret = x.responseText; leak();"
              "</script></body></html>";
    const QString path = dir.FilePath(u"文章/evil.html"_s);
    WriteBytes(path, article);

    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), 40, ReadOnlyScript);
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    pane->Navigate(QUrl::fromLocalFile(path));
    QVERIFY(done.wait(EngineBudget));
    // The same attempt from a script that does run: the pane's own, in the publish page's editor.
    QPointer<WebViewPane> publish =
            CreateWebViewPane(window.Get(), 40, EditableScript, DocumentUse::Edit);
    QSignalSpy publishDone(publish.data(), &WebViewPane::LoadScriptDone);
    QVERIFY(publishDone.wait(EngineBudget));
    bool publishScriptRan = false;
    // The value of the last expression, 'ran', comes back to the callback only if the script got
    // that far without an exception.
    EngineViewOf(publish)->page()->runJavaScript(
            leak + u"secret = 'typed'; leak(); 'ran'"_s, QWebEngineScript::ApplicationWorld,
            [&](const QVariant &value) { publishScriptRan = value.toString() == u"ran"_s; });
    // Nothing may arrive: the listeners are given the time a connection would take many times over.
    QTest::qWait(3000);

    QWebEngineView *view = EngineViewOf(pane);
    // Filled in only after the wait above, as the listeners add to the array while events are
    // handled.
    QJsonObject result{
        { u"listeners"_s, int(tcp.size() + udp.size()) },
        { u"arrived"_s, arrived },
        { u"articleShown"_s, MatchesShown(view, u"春天的文章"_s) },
        { u"secretShown"_s, MatchesShown(view, QString::fromLatin1(secret)) },
        { u"editable"_s, EvaluateScript(view, u"document.body.isContentEditable"_s).toBool() },
        { u"title"_s, view->title() },
        { u"publishScriptRan"_s, publishScriptRan },
        { u"boxes"_s, watcher.boxes.size() },
    };
    WriteChildResult(QJsonDocument(result));
}

// Opening panes must not make Qt replace the main window's native window or move it: the child
// reports the window's state three times and all three have to be the same.
void TestWebViewPane::nativeWindowKept()
{
    // Only a real X server has native windows that Qt could destroy and make anew.
    WorkDir dir;
    // Declared outside the block, so that the X server is gone before the checks while the result
    // remains.
    ChildRun run;
    {
        const XServer server;
        if (!server.Running())
            QSKIP("No X server could be started.");
        run = RunChild(dir, u"childOpensPanesOnScreen"_s, server.Environment());
    }
    QVERIFY(run.ended);
    const QJsonArray states = run.result.array();
    QCOMPARE(states.size(), 3);
    for (const QJsonValue &state : states)
        QVERIFY2(state == states.first(), run.result.toJson());
}

void TestWebViewPane::childOpensPanesOnScreen()
{
    if (ChildResultFile().isEmpty())
        QSKIP("runs only as the child process of nativeWindowKept");
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    const QString article = dir.FilePath(u"a.html"_s);
    WriteBytes(article, "<p>第一篇</p>");
    // A window made anew gets another id even if it looks the same, hence the id beside the
    // geometry.
    const auto state = [&window] {
        const QRect frame = window->geometry();
        return QJsonObject{ { u"window"_s, QString::number(window->winId(), 16) },
                            { u"geometry"_s,
                              u"%1 %2 %3 %4"_s.arg(frame.x())
                                      .arg(frame.y())
                                      .arg(frame.width())
                                      .arg(frame.height()) } };
    };
    // The state before any pane, against which the other two are compared.
    QJsonArray states{ state() };
    // The article page's pane, then the publish page's, each shown with its document.
    for (const QString &script : { ReadOnlyScript, EditableScript }) {
        QPointer<WebViewPane> pane =
                CreateWebViewPane(window.Get(), 40, script,
                                  script == EditableScript ? DocumentUse::Edit : DocumentUse::Read);
        QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
        // Only the reading pane is sent to a file; the editing one signals for its own document.
        if (script == ReadOnlyScript)
            pane->Navigate(QUrl::fromLocalFile(article));
        QVERIFY(done.wait(EngineBudget));
        // The state is taken once the view is visible and the window exposed again, as a replaced
        // window would show up only by then.
        QTRY_VERIFY_WITH_TIMEOUT(pane->View()->isVisible(), EngineBudget);
        QVERIFY(QTest::qWaitForWindowExposed(window.Get()));
        states.append(state());
        delete pane;
    }
    QVERIFY(watcher.boxes.isEmpty());
    WriteChildResult(QJsonDocument(states));
}

// Opens the same article twice in one process, first under the environment the parent prepared,
// then with its faults removed. This shows whether a failed start spoils a later one.
void TestWebViewPane::childOpensPanes()
{
    const QString outFile = ChildResultFile();
    if (outFile.isEmpty())
        QSKIP("runs only as the child process of engineStartInChild");
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    const QString article = dir.FilePath(u"a.html"_s);
    WriteBytes(article, "<p>第一篇</p>");

    QJsonArray openings;
    openings.append(OpenPaneOn(article, watcher));
    // Must stand between the two openings. Removing a variable that was never set does nothing, so
    // all rows can share these lines.
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    qunsetenv("QTWEBENGINE_RESOURCES_PATH");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Its boxes are counted apart from the first opening's, though both use the same watcher.
    openings.append(OpenPaneOn(article, watcher));
    WriteChildResult(QJsonDocument(openings));
}

ZIVODE_TEST_MAIN(TestWebViewPane)
#include "tst_webviewpane.moc"

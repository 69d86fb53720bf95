// The web view pane on the real engine: its placement and anchors, the start-up reports with their
// boxes, and the engine's start failing for real in a child process of this test.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineHistory>

#include "common/fixture.h"
#include "shell/form1.h"
#include "webview/webviewpane.h"

using namespace Qt::StringLiterals;

namespace {

const QString BoxTitle = u"Edge initialisation error"_s;
const QString NotFoundText = u"Could not find Edge installation. Do you have a version installed "
                             u"that''s compatible with this WebView2 SDK version?"_s;
const QString LoaderText = u"Failed to initialise Edge loader"_s;

// The child's results go to this file; it is set only for the child.
constexpr char ChildOutVariable[] = "ZIVODE_PANE_CHILD_OUT";

QJsonObject OpenPaneOn(const QString& file, BoxWatcher& watcher)
{
    const qsizetype boxesBefore = watcher.boxes.size();
    QPointer<WebViewPane> pane = CreateWebViewPane(Form1, 40, ReadOnlyScript);
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    pane->Navigate(QUrl::fromLocalFile(file));
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] {
        return done.count() > 0
            || (pane->CurrentState() == WebViewPane::State::Failed && watcher.boxes.size() > boxesBefore);
    }, 15000);
    QJsonArray boxes;
    for (qsizetype i = boxesBefore; i < watcher.boxes.size(); ++i) {
        const BoxWatcher::Box& box = watcher.boxes.at(i);
        boxes.append(QJsonObject { { u"title"_s, box.title }, { u"text"_s, box.text },
            { u"icon"_s, int(box.icon) }, { u"buttons"_s, box.buttons } });
    }
    const bool shown = done.count() == 1 && pane->View()
        && RunScript(pane->View(), u"document.body.innerText"_s).contains(u"第一篇"_s);
    QJsonObject opening { { u"boxes"_s, boxes }, { u"shown"_s, shown }, { u"empty"_s, pane->View() == nullptr } };
    delete pane;
    return opening;
}

// No box for an empty pattern, else one error box whose text matches it whole.
bool BoxesAsExpected(const QJsonArray& boxes, const QString& pattern)
{
    if (pattern.isEmpty())
        return boxes.isEmpty();
    if (boxes.size() != 1)
        return false;
    const QJsonObject box = boxes.first().toObject();
    const QRegularExpression text(QRegularExpression::anchoredPattern(pattern));
    return box.value(u"title"_s).toString() == BoxTitle
        && text.match(box.value(u"text"_s).toString()).hasMatch()
        && box.value(u"icon"_s).toInt() == int(QMessageBox::Critical)
        && box.value(u"buttons"_s).toInt() == 1;
}

} // namespace

class TestWebViewPane : public QObject {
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
    void childOpensPanes();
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
    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), paneTop, ReadOnlyScript);
    QCOMPARE(pane->parentWidget(), window.Get());
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->geometry(),
        QRect(0, paneTop, window->ClientWidth() - 10, window->ClientHeight() - paneTop - 10));

    window->resize(newSize);
    QCOMPARE(pane->x(), 0);
    QCOMPARE(pane->y(), paneTop);
    QCOMPARE(window->ClientWidth() - (pane->x() + pane->width()), 10);
    QCOMPARE(window->ClientHeight() - (pane->y() + pane->height()), 10);

    // The engine's view fills the pane once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(pane->View() && pane->View()->geometry() == pane->rect(), 15000);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestWebViewPane::startReportBox_data()
{
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << qint32(0) << QString() << QString();
    QTest::newRow("positive success") << qint32(1) << QString() << QString();
    QTest::newRow("no engine installed") << EngineNotFound << QString() << NotFoundText;
    QTest::newRow("loader failed") << EngineLoaderFailed << QString() << LoaderText;
    QTest::newRow("other failure, reason trimmed")
        << qint32(0x80004004) << u"Operation aborted. \r\n"_s << u"Failed to initialise Edge: Operation aborted"_s;
    QTest::newRow("other failure, no reason")
        << qint32(0x8000FFFF) << QString() << u"Failed to initialise Edge: OLE error 8000FFFF"_s;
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
    QCOMPARE(watcher.boxes.size(), 1);
    const BoxWatcher::Box& box = watcher.boxes.first();
    QCOMPARE(box.title, BoxTitle);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
}

void TestWebViewPane::engineStartInChild_data()
{
    // Qt ends the whole process when its helper or resources are missing, and reads where they are
    // only once per process, so each case runs in a child of this test. The child opens a pane, then
    // mends its environment and opens a second one.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("firstBox");
    QTest::addColumn<QString>("secondBox");
    const QString notFound = QRegularExpression::escape(NotFoundText);
    const QString loader = QRegularExpression::escape(LoaderText);
    QTest::newRow("engine present") << QString() << QString() << QString() << QString();
    QTest::newRow("helper missing")
        << u"QTWEBENGINEPROCESS_PATH"_s << u"missing"_s << notFound << QString();
    QTest::newRow("helper not a program")
        << u"QTWEBENGINEPROCESS_PATH"_s << u"plain file"_s << notFound << QString();
    QTest::newRow("resources missing")
        << u"QTWEBENGINE_RESOURCES_PATH"_s << u"empty folder"_s << loader << QString();
    // The engine reads its options once per process: the second pane fails the same way.
    const QString died = u"Failed to initialise Edge: The render process \\S.*"_s;
    QTest::newRow("render process cannot run")
        << u"QTWEBENGINE_CHROMIUM_FLAGS"_s << u"--renderer-cmd-prefix=/bin/false"_s << died << died;
}

void TestWebViewPane::engineStartInChild()
{
    QFETCH(QString, variable);
    QFETCH(QString, target);
    QFETCH(QString, firstBox);
    QFETCH(QString, secondBox);
    WorkDir dir;

    QString value;
    if (target == u"missing"_s) {
        value = dir.FilePath(u"nowhere/QtWebEngineProcess"_s);
    } else if (target == u"plain file"_s) {
        value = dir.FilePath(u"QtWebEngineProcess"_s);
        WriteBytes(value, "not a program");
    } else if (target == u"empty folder"_s) {
        value = dir.FilePath(u"resources"_s);
        QVERIFY(QDir().mkpath(value));
    } else {
        value = target;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!variable.isEmpty())
        environment.insert(variable, value);
    const QString outFile = dir.FilePath(u"child.json"_s);
    environment.insert(QString::fromLatin1(ChildOutVariable), outFile);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { u"childOpensPanes"_s });
    QVERIFY(child.waitForFinished(180000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QJsonArray openings = QJsonDocument::fromJson(ReadBytes(outFile)).array();
    QCOMPARE(openings.size(), 2);
    const QJsonObject first = openings.at(0).toObject();
    const QJsonObject second = openings.at(1).toObject();
    QVERIFY2(BoxesAsExpected(first.value(u"boxes"_s).toArray(), firstBox), ReadBytes(outFile));
    QCOMPARE(first.value(u"shown"_s).toBool(), firstBox.isEmpty());
    QCOMPARE(first.value(u"empty"_s).toBool(), !firstBox.isEmpty());
    QVERIFY2(BoxesAsExpected(second.value(u"boxes"_s).toArray(), secondBox), ReadBytes(outFile));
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
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 15000);

    pane->Navigate(QUrl(u"http://127.0.0.1:9/remote.html"_s));
    pane->Navigate(QUrl::fromLocalFile(next));
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() && done.last().at(0).toUrl() == QUrl::fromLocalFile(next), 15000);
    for (int i = 0; i < pane->View()->history()->count(); ++i)
        QVERIFY(pane->View()->history()->itemAt(i).url().isLocalFile());
    QVERIFY(watcher.boxes.isEmpty());
}

void TestWebViewPane::remoteRequestsOfADocumentBlocked()
{
    WorkDir dir;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::AnyIPv4));
    // An address of this machine other than loopback, which the engine would otherwise fetch from.
    QString host;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            host = address.toString();
    }
    if (host.isEmpty())
        QSKIP("This machine has no network address other than loopback.");
    MainWindow window;
    // The publish page's body: HTML pasted into it may name pictures on the network.
    QPointer<WebViewPane> pane = CreateWebViewPane(window.Get(), 40, EditableScript);
    QSignalSpy done(pane.data(), &WebViewPane::LoadScriptDone);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 15000);
    const QString remote = u"http://%1:%2/dot.gif"_s.arg(host).arg(server.serverPort());
    RunScript(pane->View(),
        u"document.body.innerHTML = '<img id=remote src=\"%1\">'; fetch('%1').catch(() => {});"_s.arg(remote));
    QTRY_COMPARE_WITH_TIMEOUT(
        RunScript(pane->View(), u"document.getElementById('remote').complete"_s), u"true"_s, 15000);
    QCOMPARE(RunScript(pane->View(), u"document.getElementById('remote').naturalWidth"_s), u"0"_s);
    QVERIFY(!server.waitForNewConnection(200));
}

void TestWebViewPane::childOpensPanes()
{
    const QString outFile = qEnvironmentVariable(ChildOutVariable);
    if (outFile.isEmpty())
        QSKIP("runs only as the child process of engineStartInChild");
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    const QString article = dir.FilePath(u"a.html"_s);
    WriteBytes(article, "<p>第一篇</p>");

    QJsonArray openings;
    openings.append(OpenPaneOn(article, watcher));
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    qunsetenv("QTWEBENGINE_RESOURCES_PATH");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    openings.append(OpenPaneOn(article, watcher));
    QFile out(outFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(openings).toJson());
}

ZIVODE_TEST_MAIN(TestWebViewPane)
#include "tst_webviewpane.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What an article on the article page may load: the collection's pictures, files and articles, and
// nothing else of the disk or the network; checked in the shown page itself.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Encodes a plain red picture as PNG in memory, so that the same bytes can be written under
// several names and also be put into a data address.
QByteArray PictureBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes the first font the search meets, whichever it is, since the probes ask only whether it
// loads. An empty string means there is none, and the font rows are then skipped.
QString FontFile()
{
    QDirIterator fonts(u"/usr/share/fonts"_s, { u"*.ttf"_s, u"*.otf"_s }, QDir::Files,
                       QDirIterator::Subdirectories);
    return fonts.hasNext() ? fonts.next() : QString();
}

// toEncoded percent-encodes the Chinese folder names, which leaves plain ASCII, so reading it as
// Latin-1 loses nothing.
QString Encoded(const QUrl &url)
{
    return QString::fromLatin1(url.toEncoded());
}

// What the page says of one probe: "loaded", "refused", or "pending" while it is on its way.
QString ProbeState(QWidget *view, const QString &kind, const QString &id)
{
    // Holds a JavaScript function chosen by kind. A broken picture is complete too, but its
    // natural width is 0, so only the 3 of PictureBytes(3, 2) counts as loaded. Widths and frames
    // are never "pending": they are judged at once and rely on initTestCase having waited for the
    // page. A font that no rule declares gives "missing", which matches no row.
    QString check;
    if (kind == u"img"_s)
        check = u"(e => !e.complete ? 'pending' : e.naturalWidth == 3 ? 'loaded' : 'refused')"_s;
    else if (kind == u"width"_s)
        check = u"(e => getComputedStyle(e).width == '77px' ? 'loaded' : 'refused')"_s;
    else if (kind == u"frame"_s)
        // A document of the collection has an origin of its own, which no other may look into;
        // how many frames it holds shows through all the same.
        check = u"(e => e.contentWindow.length == 1 ? 'loaded' : 'refused')"_s;
    else if (kind == u"font"_s)
        check = u"(e => { const f = [...document.fonts].find(f => f.family == e.dataset.family);"
                u"  return !f ? 'missing' : f.status == 'loaded' ? 'loaded'"
                u"      : f.status == 'error' ? 'refused' : 'pending'; })"_s;
    // Calls the chosen function at once with the probe's element. The id is put into the last
    // literal only, not into the function text.
    return RunScript(view, check + u"(document.getElementById('%1'))"_s.arg(id));
}

} // namespace

// One article serves all the rows. initTestCase fills the working folder and a second folder
// outside it, opens an article that refers to both, and waits for the page; each row then only
// reads the state of one element through ProbeState, so rows do not depend on each other's order.
// cleanupTestCase closes the page and asks the local server whether anything ever connected.
class TestArticleLoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void articleLoads_data();
    void articleLoads();

private:
    std::unique_ptr<WorkDir> m_dir;
    // Holds the targets that the article must not reach. cleanupTestCase does not reset it, so the
    // folder is removed with the test object.
    std::unique_ptr<QTemporaryDir> m_outside;
    std::unique_ptr<MainWindow> m_window;
    // Listens but never takes a connection, so an attempt by the page would stay pending until
    // cleanupTestCase looks for it.
    std::unique_ptr<QTcpServer> m_server;
    bool m_fontPresent = false;
};

void TestArticleLoads::initTestCase()
{
    m_dir = std::make_unique<WorkDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<QTcpServer>();
    // No port is given, so the system picks a free one; the server has to listen before
    // serverPort() can go into the remote address below.
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_window = std::make_unique<MainWindow>();
    QVERIFY(m_window->WaitForLoginPage());
    CloseLoginPage();

    // The same picture goes to allowed and forbidden places, so a different outcome comes from the
    // place and not from the content. Its width of 3 is the number ProbeState compares with.
    const QByteArray picture = PictureBytes(3, 2);
    const QString outside = m_outside->path();
    WriteBytes(m_dir->FilePath(u"图片/red.png"_s), picture);
    WriteBytes(m_dir->FilePath(u"文件/red.png"_s), picture);
    WriteBytes(m_dir->FilePath(u"文章/beside.png"_s), picture);
    // A div without this rule takes the width of the page, so 77px shows that the sheet was
    // applied. The imported sheet and 账号.txt use the same width for their own ids.
    WriteBytes(m_dir->FilePath(u"图片/style.css"_s), "#styled { width: 77px; }");
    WriteBytes(m_dir->FilePath(u"文件/imported.css"_s), "#imported { width: 77px; }");
    // The empty iframe inside is what ProbeState counts: contentWindow.length is 1 once this
    // document is in the frame.
    WriteBytes(m_dir->FilePath(u"文章/other.html"_s),
               "<!DOCTYPE html><html><body><p>另一篇</p><iframe></iframe></body></html>");
    // The stored files of the folder, and files outside it, each something the page could show.
    WriteBytes(m_dir->FilePath(u"账号.txt"_s), "#account { width: 77px; }");
    // Replaced only after the window has started, because the start reads the index and would meet
    // a picture in its place.
    WriteBytes(m_dir->FilePath(u"内容.txt"_s), picture);
    WriteBytes(m_dir->FilePath(u"日志.txt"_s), picture);
    WriteBytes(outside + u"/red.png"_s, picture);
    WriteBytes(outside + u"/other.html"_s, "<p>另一篇</p><iframe></iframe>");
    QVERIFY(QFile::link(outside + u"/red.png"_s, m_dir->FilePath(u"图片/out.png"_s)));
    // A relative target is resolved from 图片, where the link lies, so it leads to 内容.txt in the
    // working folder. This link never leaves that folder and must be refused all the same.
    QVERIFY(QFile::link(u"../内容.txt"_s, m_dir->FilePath(u"图片/index.png"_s)));
    // Links a whole folder, so that 文件/outside/red.png looks like a path within 文件 while the
    // picture lies outside.
    QVERIFY(QFile::link(outside, m_dir->FilePath(u"文件/outside"_s)));
    const QString font = FontFile();
    m_fontPresent = !font.isEmpty();
    if (m_fontPresent) {
        QVERIFY(QFile::copy(font, m_dir->FilePath(u"文件/probe.ttf"_s)));
        QVERIFY(QFile::copy(font, outside + u"/probe.ttf"_s));
        // Leads to a copy of the very font that probe.ttf holds, so the two font rows differ only
        // in where the file really lies.
        QVERIFY(QFile::link(outside + u"/probe.ttf"_s, m_dir->FilePath(u"文件/out.ttf"_s)));
    }

    const QString folder = m_dir->Path();
    const QString remote = u"http://127.0.0.1:%1/red.png"_s.arg(m_server->serverPort());
    const QString dataPicture =
            u"data:image/png;base64,"_s + QString::fromLatin1(picture.toBase64());
    // The ids are the ones articleLoads_data names, so both must change together. Relative
    // addresses start from 文章, where the article is stored: "beside.png" lies next to it and "../"
    // is the working folder. The data-family of each span repeats the name in its @font-face rule,
    // by which ProbeState finds the font.
    const QString article =
            u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            u"<link rel=\"stylesheet\" href=\"../图片/style.css\">"
            u"<link rel=\"stylesheet\" href=\"../账号.txt\">"
            u"<style>@import url(\"../文件/imported.css\");"
            u"@font-face { font-family: Probe; src: url(\"../文件/probe.ttf\"); }"
            u"@font-face { font-family: Outside; src: url(\"../文件/out.ttf\"); }</style>"
            u"</head><body><p>图片</p>"
            u"<img id=\"relative\" src=\"../图片/red.png\">"
            u"<img id=\"absolute\" src=\"%1\">"
            u"<img id=\"beside\" src=\"beside.png\">"
            u"<img id=\"files\" src=\"../文件/red.png\">"
            u"<img id=\"data\" src=\"%2\">"
            u"<img id=\"symlinkOut\" src=\"../图片/out.png\">"
            u"<img id=\"folderLinkOut\" src=\"../文件/outside/red.png\">"
            u"<img id=\"symlinkToIndex\" src=\"../图片/index.png\">"
            u"<img id=\"index\" src=\"../内容.txt\">"
            u"<img id=\"log\" src=\"%3\">"
            u"<img id=\"encodedSlash\" src=\"../图片/..%2F内容.txt\">"
            u"<img id=\"outsideFile\" src=\"%4\">"
            u"<img id=\"remote\" src=\"%5\">"
            u"<div id=\"styled\"></div><div id=\"imported\"></div><div id=\"account\"></div>"
            u"<span id=\"font\" data-family=\"Probe\" style=\"font-family: Probe\">字</span>"
            u"<span id=\"fontOut\" data-family=\"Outside\" style=\"font-family: Outside\">字</span>"
            u"<iframe id=\"frame\" src=\"other.html\"></iframe>"
            u"<iframe id=\"outsideFrame\" src=\"%6\"></iframe>"
            u"</body></html>"_s.arg(Encoded(QUrl::fromLocalFile(folder + u"/图片/red.png"_s)),
                                    dataPicture,
                                    Encoded(QUrl::fromLocalFile(folder + u"/日志.txt"_s)),
                                    Encoded(QUrl::fromLocalFile(outside + u"/red.png"_s)), remote,
                                    Encoded(QUrl::fromLocalFile(outside + u"/other.html"_s)));
    WriteBytes(m_dir->FilePath(u"文章/图片.html"_s), article.toUtf8());

    // ShowCurrentArticle takes no argument, so the name has to be set before the call, and the
    // file written before that.
    CurrentArticleFile = u"图片.html"_s;
    RunGuarded(ShowCurrentArticle);
    QVERIFY(ArticlePage);
    // Set up before wait() lets events run, so the signal is not missed. The width and frame
    // probes are read without a further wait and need the page to be finished here.
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QVERIFY(done.wait(EngineBudget));
}

void TestArticleLoads::cleanupTestCase()
{
    CloseArticlePage();
    m_window.reset();
    // Asked only after the page and the window are gone, when nothing can start another load. It
    // covers what a "refused" picture cannot show: that no connection was even tried.
    QVERIFY(!m_server->hasPendingConnections());
    m_server.reset();
    m_dir.reset();
}

void TestArticleLoads::articleLoads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("state");
    // Each kind has at least one row that must load, which shows that its probe can report
    // success; without these, a page that loads nothing would pass every "refused" row.
    QTest::newRow("relative picture") << u"img"_s << u"relative"_s << u"loaded"_s;
    QTest::newRow("absolute file address in 图片") << u"img"_s << u"absolute"_s << u"loaded"_s;
    QTest::newRow("picture beside the article") << u"img"_s << u"beside"_s << u"loaded"_s;
    QTest::newRow("picture in 文件") << u"img"_s << u"files"_s << u"loaded"_s;
    QTest::newRow("data address") << u"img"_s << u"data"_s << u"loaded"_s;
    QTest::newRow("style sheet") << u"width"_s << u"styled"_s << u"loaded"_s;
    QTest::newRow("CSS url of an import") << u"width"_s << u"imported"_s << u"loaded"_s;
    QTest::newRow("font") << u"font"_s << u"font"_s << u"loaded"_s;
    QTest::newRow("frame of an article") << u"frame"_s << u"frame"_s << u"loaded"_s;
    QTest::newRow("symlink out of the folder") << u"img"_s << u"symlinkOut"_s << u"refused"_s;
    QTest::newRow("folder symlink out") << u"img"_s << u"folderLinkOut"_s << u"refused"_s;
    QTest::newRow("symlink to 内容.txt") << u"img"_s << u"symlinkToIndex"_s << u"refused"_s;
    QTest::newRow("内容.txt") << u"img"_s << u"index"_s << u"refused"_s;
    QTest::newRow("日志.txt by file address") << u"img"_s << u"log"_s << u"refused"_s;
    QTest::newRow("encoded slash") << u"img"_s << u"encodedSlash"_s << u"refused"_s;
    QTest::newRow("file outside the folder") << u"img"_s << u"outsideFile"_s << u"refused"_s;
    QTest::newRow("network") << u"img"_s << u"remote"_s << u"refused"_s;
    QTest::newRow("账号.txt as a style sheet") << u"width"_s << u"account"_s << u"refused"_s;
    QTest::newRow("frame outside the folder") << u"frame"_s << u"outsideFrame"_s << u"refused"_s;
    QTest::newRow("font through a symlink out") << u"font"_s << u"fontOut"_s << u"refused"_s;
}

void TestArticleLoads::articleLoads()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QString, state);
    if (kind == u"font"_s && !m_fontPresent)
        QSKIP("No font file on this machine to load.");
    QVERIFY(ArticlePage);
    QWidget *view = ArticlePage->WebView->View();
    // A font is fetched once the page is laid out with it, which may be after the page's load.
    QTRY_VERIFY_WITH_TIMEOUT(ProbeState(view, kind, id) != u"pending"_s, EngineBudget);
    // Asked anew after the wait. For the relative picture, a natural width of 3 gives "loaded", as
    // its row expects.
    QCOMPARE(ProbeState(view, kind, id), state);
}

ZIVODE_TEST_MAIN(TestArticleLoads)
#include "tst_articleloads.moc"

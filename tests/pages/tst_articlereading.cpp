// SPDX-License-Identifier: GPL-3.0-or-later
// The article page while a reader reads its article: the sentence the reader tells is marked in
// the document and nowhere else, the mark goes with the reader, reading starts at the paragraph
// clicked last, and a double-click moves the reading there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <signal.h>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articlepage.h"
#include "pages/loginpage.h"
#include "platform/processes.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// A stand-in for the reader on PATH: it records its arguments and what it is asked on its input,
// and tells, one after another, the positions the test hands it as files "1", "2", ….
class TellingReader
{
public:
    explicit TellingReader(const WorkDir &dir)
        : m_records(dir.FilePath(u"records"_s)), m_oldPath(qgetenv("PATH"))
    {
        const QString bin = dir.FilePath(u"bin"_s);
        QDir().mkpath(bin);
        QDir().mkpath(m_records);
        const QByteArray records = QFile::encodeName(m_records);
        WriteBytes(bin + u"/sp"_s,
                   "#!/bin/sh\n"
                   "dir=\"" + records
                           + "\"\n"
                             "echo $$ > \"$dir/pid\"\n"
                             "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > "
                             "\"$dir/args.part\"\n"
                             "mv \"$dir/args.part\" \"$dir/args\"\n"
                             // A command in the background reads /dev/null unless told otherwise.
                             "exec 3<&0\n"
                             "cat <&3 > \"$dir/input\" &\n"
                             "trap 'exit 0' TERM\n"
                             "i=1\n"
                             "while :; do\n"
                             "  if [ -f \"$dir/$i\" ]; then cat \"$dir/$i\"; i=$((i+1)); fi\n"
                             "  sleep 0.05\n"
                             "done\n");
        QFile::setPermissions(bin + u"/sp"_s,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_oldPath);
    }
    ~TellingReader()
    {
        StopReaderPrograms();
        qputenv("PATH", m_oldPath);
    }

    QStringList Arguments() const
    {
        QStringList arguments;
        const QList<QByteArray> parts = ReadBytes(m_records + u"/args"_s).split('\0');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            arguments.append(QString::fromUtf8(parts[i]));
        return arguments;
    }
    bool Started() const { return QFileInfo::exists(m_records + u"/args"_s); }
    qint64 Pid() const { return ReadBytes(m_records + u"/pid"_s).trimmed().toLongLong(); }
    QByteArray Input() const { return ReadBytes(m_records + u"/input"_s); }
    // The next line the reader tells, as sp would.
    void Tell(qsizetype offset, const QString &text)
    {
        const QString line = u"{\"offset\":%1,\"length\":%2,\"text\":\"%3\"}\n"_s.arg(offset)
                                     .arg(text.size())
                                     .arg(text);
        const QString name = m_records + u'/' + QString::number(++m_told);
        WriteBytes(name + u".part"_s, line.toUtf8());
        QFile::rename(name + u".part"_s, name);
    }

private:
    QString m_records;
    QByteArray m_oldPath;
    int m_told = 0;
};

// Three paragraphs; as the reader extracts the text (the line break and blanks one space), they
// start at 0, 21 and 29.
const QByteArray Article =
        "<html><body><p id=\"one\">春眠不觉晓，<b>处处</b>闻啼鸟。\n  夜来风雨声。</p>\n"
        "<p id=\"two\">花落知多少。</p>\n<p id=\"three\">Spring <i>sleeps</i>.</p></body></html>";

QString Marked(QWidget *view)
{
    return RunScript(view,
                     u"Array.from(document.querySelectorAll('[data-zivode-reading]'))"
                     u".map(s => s.textContent).join('|')"_s);
}

QPoint CentreOf(QWebEngineView *view, const QString &id)
{
    const QStringList xy =
            RunScript(view,
                      u"(r => Math.round(r.left + 5) + ',' + Math.round(r.top + r.height / 2))"
                      u"(document.getElementById('%1').getBoundingClientRect())"_s.arg(id))
                    .split(u',');
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

struct Shown
{
    QWebEngineView *view = nullptr;
    QWidget *input = nullptr;
};

Shown ShowArticle()
{
    QDir().mkpath(u"文章"_s);
    WriteBytes(u"文章/春晓.html"_s, Article);
    CurrentArticleFile = u"春晓.html"_s;
    RunGuarded(ShowCurrentArticle);
    if (!ArticlePage || !ArticlePage->WebView)
        return {};
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    if (!QTest::qWaitFor([&done] { return done.count() > 0; }, EngineBudget))
        return {};
    QWebEngineView *view = EngineViewOf(ArticlePage->WebView);
    return { view, view->focusProxy() ? view->focusProxy() : view };
}

} // namespace

class TestArticleReading : public QObject
{
    Q_OBJECT

private slots:
    void markFollowsTheReader_data();
    void markFollowsTheReader();
    void readsFromTheClickedParagraph();
    void keepsTheMarkInSightUnlessTheUserScrolls();
};

void TestArticleReading::markFollowsTheReader_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("reader ends") << false;
    QTest::newRow("reader killed") << true;
}

void TestArticleReading::markFollowsTheReader()
{
    QFETCH(bool, killed);
    WorkDir dir;
    TellingReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    const Shown shown = ShowArticle();
    QVERIFY(shown.view);
    const QString original = RunScript(shown.view, u"document.body.innerHTML"_s);

    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(reader.Started(), EngineBudget);
    // It loads while the view tells where to start: nowhere clicked, the beginning.
    QCOMPARE(reader.Arguments(),
             (QStringList{ u"--positions"_s, u"--from-input"_s, CurrentArticlePath }));
    QTRY_COMPARE_WITH_TIMEOUT(reader.Input(), "{\"from\":0}\n"_ba, EngineBudget);

    // Each sentence as sp tells it; the mark spans the sentence across the bold word and the
    // line break, and moves on with the reader.
    reader.Tell(0, u"春眠不觉晓，处处闻啼鸟。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Marked(shown.view), u"春眠不觉晓，|处处|闻啼鸟。"_s, EngineBudget);
    reader.Tell(13, u"夜来风雨声。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Marked(shown.view), u"夜来风雨声。"_s, EngineBudget);
    reader.Tell(21, u"花落知多少。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Marked(shown.view), u"花落知多少。"_s, EngineBudget);
    reader.Tell(29, u"Spring sleeps."_s);
    QTRY_COMPARE_WITH_TIMEOUT(Marked(shown.view), u"Spring |sleeps|."_s, EngineBudget);
    QVERIFY(RunScript(shown.view,
                      u"getComputedStyle(document.querySelector("
                      u"'[data-zivode-reading]')).backgroundColor"_s)
                    .startsWith(u"rgba("_s));

    ::kill(pid_t(reader.Pid()), killed ? SIGKILL : SIGTERM);
    // The mark goes with the reader, and the document is as it was.
    QTRY_COMPARE_WITH_TIMEOUT(Marked(shown.view), QString(), EngineBudget);
    QCOMPARE(RunScript(shown.view, u"document.body.innerHTML"_s), original);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleReading::readsFromTheClickedParagraph()
{
    WorkDir dir;
    TellingReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    const Shown shown = ShowArticle();
    QVERIFY(shown.view);

    QTest::mouseClick(shown.input, Qt::LeftButton, {}, CentreOf(shown.view, u"two"_s));
    QTRY_VERIFY_WITH_TIMEOUT(RunScript(shown.view,
                                       u"String(window.zivodeReading"
                                       u" && zivodeReading.click !== null)"_s)
                                     == u"true"_s,
                             EngineBudget);
    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(reader.Started(), EngineBudget);
    QCOMPARE(reader.Arguments(),
             (QStringList{ u"--positions"_s, u"--from-input"_s, CurrentArticlePath }));
    QTRY_COMPARE_WITH_TIMEOUT(reader.Input(), "{\"from\":21}\n"_ba, EngineBudget);

    // A double-click on another paragraph while it reads asks it to read on there. QTest's
    // clicks reach the engine too far apart to count as one double-click, so the document is
    // given the double-click itself, as the engine would give it.
    RunScript(shown.view,
              u"document.querySelector('#three i').dispatchEvent("
              u"new MouseEvent('dblclick', { bubbles: true })), ''"_s);
    QTRY_COMPARE_WITH_TIMEOUT(reader.Input(), "{\"from\":21}\n{\"from\":29}\n"_ba, EngineBudget);
    QVERIFY(watcher.boxes.isEmpty());
}

void TestArticleReading::keepsTheMarkInSightUnlessTheUserScrolls()
{
    WorkDir dir;
    TellingReader reader(dir);
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    // Paragraphs far below one another, each of one sentence, which comes back every ten; as the
    // reader extracts the text, paragraph n starts at 6 n.
    QByteArray html = "<html><body>";
    for (int i = 0; i < 60; ++i)
        html += "<p style=\"margin: 0 0 400px\">第" + QByteArray::number(i % 10) + "段。</p>";
    QDir().mkpath(u"文章"_s);
    WriteBytes(u"文章/长文.html"_s, html + "</body></html>");
    CurrentArticleFile = u"长文.html"_s;
    RunGuarded(ShowCurrentArticle);
    QSignalSpy done(ArticlePage->WebView.data(), &WebViewPane::LoadScriptDone);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, EngineBudget);
    QWidget *view = EngineViewOf(ArticlePage->WebView);
    QTest::mouseClick(ArticlePage->ReadAloudButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(reader.Started(), EngineBudget);
    const QString inSight = u"(r => String(r.top >= 0 && r.bottom <= innerHeight))(document"
                            u".querySelector('[data-zivode-reading]').getBoundingClientRect())"_s;

    const QString markedParagraph =
            u"String(Array.from(document.querySelectorAll('p')).indexOf(document"
            u".querySelector('[data-zivode-reading]').parentNode))"_s;

    // Far below the view: the view follows the mark there, to the paragraph of that place and
    // not to another that reads the same.
    reader.Tell(6 * 30, u"第0段。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(Marked(view), u"第0段。"_s, EngineBudget);
    QCOMPARE(RunScript(view, markedParagraph), u"30"_s);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(view, inSight), u"true"_s, EngineBudget);
    QVERIFY(RunScript(view, u"String(scrollY)"_s).toInt() > 0);

    // The user turns the wheel to the top: the next mark, out of sight, leaves the page there.
    RunScript(view,
              u"document.dispatchEvent(new WheelEvent('wheel', { deltaY: -100 })); "
              u"scrollTo(0, 0); ''"_s);
    reader.Tell(6 * 40, u"第0段。"_s);
    QTRY_COMPARE_WITH_TIMEOUT(RunScript(view,
                                        u"String(document.querySelector('[data-zivode-reading]')"
                                        u".getBoundingClientRect().top > innerHeight)"_s),
                              u"true"_s, EngineBudget);
    QCOMPARE(RunScript(view, markedParagraph), u"40"_s);
    QCOMPARE(RunScript(view, u"String(scrollY)"_s), u"0"_s);
    QVERIFY(watcher.boxes.isEmpty());
}

QTEST_MAIN(TestArticleReading)
#include "tst_articlereading.moc"

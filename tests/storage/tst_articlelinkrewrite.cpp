// SPDX-License-Identifier: GPL-3.0-or-later
// The links between articles kept leading where they led: to an article's new name once it is
// renamed, and relative to the articles folder once stored. Checked on the bytes: only what must
// change in a link's href changes, every other byte stays.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include "common/workdir.h"
#include "storage/articlelinkrewrite.h"
#include "storage/storednames.h"

using namespace Qt::StringLiterals;

namespace {

// "@FOLDER@" in a case (replaced once the case's folder is the working one) stands for the articles
// folder's path, "@ENCODED@" for the same percent-encoded, as an engine spells it in an address.
QByteArray InFolder(QByteArray html)
{
    // Current() is asked here, so a test must have its WorkDir in place before it calls this; the
    // _data slots run earlier and can only hold the placeholders. The slashes are exempted from
    // the encoding, so the encoded folder still reads as a path.
    const QString folder = ArticleFolder::Current().Path;
    return html.replace("@ENCODED@", QUrl::toPercentEncoding(folder, "/"))
            .replace("@FOLDER@", folder.toUtf8());
}

// The UTF-8 bytes of 春天 and 夏日, percent-encoded with upper-case digits, the spelling expected
// wherever a rewritten name comes out encoded.
const QByteArray Spring = "%E6%98%A5%E5%A4%A9";
const QByteArray Summer = "%E5%A4%8F%E6%97%A5";

} // namespace

// Qt Test runs each slot once for every row of the _data slot named after it; the two slots
// without one run once. Each builds its own WorkDir and articles folder, so no case relies on
// files of another.
class TestArticleLinkRewrite : public QObject
{
    Q_OBJECT

private slots:
    void relinked_data();
    void relinked();
    void madeRelative_data();
    void madeRelative();
    void filesRelinked();
    void linkingArticlesFound();
};

// Every row renames 春天.html. A row gives the new title, the document before and after, and how
// many links change; where nothing may change, before and after are the same bytes and the count
// is 0.
void TestArticleLinkRewrite::relinked_data()
{
    QTest::addColumn<QString>("newTitle");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("relinked");
    QTest::addColumn<int>("links");
    const QString summer = u"夏日"_s;
    QTest::newRow("plain") << summer << "<p><a href=\"春天.html\">春天</a></p>"_ba
                           << "<p><a href=\"夏日.html\">春天</a></p>"_ba << 1;
    // The old name is recognised in its decoded form, but the new one is written in the spelling
    // found: an encoded href stays encoded, and what follows the # is not touched.
    QTest::newRow("percent-encoded, section kept")
            << summer << "<a href=\"" + Spring + ".html#%E7%AC%AC%E4%BA%8C%E8%8A%82\">x</a>"
            << "<a href=\"" + Summer + ".html#%E7%AC%AC%E4%BA%8C%E8%8A%82\">x</a>" << 1;
    // Escapes match in either case, but the new name comes out in upper case: %e6%98%a5 goes in,
    // %E5%A4%8F comes out.
    QTest::newRow("lower-case escapes") << summer << "<a href='%e6%98%a5%e5%a4%a9.html'>x</a>"_ba
                                        << "<a href='" + Summer + ".html'>x</a>" << 1;
    // Just the last part of the path is exchanged. The blanks around the equals sign stay, and so
    // does the title attribute, although it holds the very same file name.
    QTest::newRow("through the folder, section kept")
            << summer << "<a class=x href = '../文章/春天.html#第二节' title=\"春天.html\">x</a>"_ba
            << "<a class=x href = '../文章/夏日.html#第二节' title=\"春天.html\">x</a>"_ba << 1;
    // Element and attribute names match in any case, and AREA counts as a link like A, hence two
    // links here.
    QTest::newRow("unquoted, capitals, query kept")
            << summer << "<A HREF=./春天.html?v=2>x</A><AREA href=春天.html>"_ba
            << "<A HREF=./夏日.html?v=2>x</A><AREA href=夏日.html>"_ba << 2;
    QTest::newRow("backslashes, as a page made on Windows has them")
            << summer << "<a href=\"..\\文章\\春天.html\">x</a>"_ba
            << "<a href=\"..\\文章\\夏日.html\">x</a>"_ba << 1;
    QTest::newRow("blanks around the address") << summer << "<a href=\" 春天.html \">x</a>"_ba
                                               << "<a href=\" 夏日.html \">x</a>"_ba << 1;
    QTest::newRow("file address") << summer << "<a href=\"file://@FOLDER@/春天.html\">"_ba
                                  << "<a href=\"file://@FOLDER@/夏日.html\">"_ba << 1;
    QTest::newRow("file address, encoded")
            << summer << "<a href=\"file://@ENCODED@/" + Spring + ".html#s\">"
            << "<a href=\"file://@ENCODED@/" + Summer + ".html#s\">" << 1;
    // The part before the file name is the articles folder's own name, percent-encoded, so this
    // address leads to the same file as a relative link.
    QTest::newRow("collection address")
            << summer
            << "<a href=\"zivode://collection/%E6%96%87%E7%AB%A0/" + Spring + ".html\">x</a>"
            << "<a href=\"zivode://collection/%E6%96%87%E7%AB%A0/" + Summer + ".html\">x</a>" << 1;
    // &#26149;&#22825; are the references for 春 and 天, so the value must be decoded before it is
    // compared. The new name goes in as plain characters, while the &amp; of the query keeps its
    // spelling.
    QTest::newRow("references in the value")
            << summer << "<a href=\"&#26149;&#22825;.html?a=1&amp;b=2#x\">x</a>"_ba
            << "<a href=\"夏日.html?a=1&amp;b=2#x\">x</a>"_ba << 1;
    // A bare # would start a section and cut the name short, so it becomes %23, and the blank %20.
    // The & is legal in a path and only needs escaping for HTML, as &amp;.
    QTest::newRow("new title that must be escaped, plain")
            << u"a b#1&c"_s << "<a href=\"春天.html\">"_ba
            << "<a href=\"a%20b%231&amp;c.html\">"_ba << 1;
    // In an encoded href the & turns into %26 instead, which needs no reference. The value is
    // unquoted, so a raw blank would also end it early.
    QTest::newRow("new title that must be escaped, encoded")
            << u"a b#1&c"_s << "<a href=" + Spring + ".html>"
            << "<a href=a%20b%231%26c.html>"_ba << 1;
    // Near misses, each for one reason: another name, folder, subfolder or host, a section only,
    // another suffix, a longer name, then plain text, a comment, a script, and attributes or
    // elements that are not article links.
    const QByteArray elsewhere =
            "<a href=\"秋.html\">a</a><a href=\"../图片/春天.html\">b</a>"
            "<a href=\"旧/春天.html\">c</a><a href=\"http://example.com/文章/春天.html\">d</a>"
            "<a href=\"#春天.html\">e</a><a href=\"春天.htm\">f</a><a href=\"大春天.html\">g</a>"
            "<p>春天.html</p><!-- <a href=\"春天.html\"> -->"
            "<script>var s = '<a href=\"春天.html\">';</script>"
            "<img alt='<a href=\"春天.html\">' src=\"春天.html\"><link href=\"春天.html\">"
            "<abbr href=\"春天.html\">h</abbr>"_ba;
    QTest::newRow("links elsewhere left alone") << summer << elsewhere << elsewhere << 0;
    // The text of a textarea or a title is shown as it stands, and an element of another name
    // keeps its attributes' values to itself.
    const QByteArray textOnly =
            "<title><a href=\"春天.html\"></title><textarea><a href='春天.html'></textarea>"
            "<script>'</script_><a href=\"春天.html\">'</script>"
            "<a_b title=\"<a href='春天.html'>\">c</a_b>"_ba;
    // </script_> does not close the script, because the name goes on after "script"; the link
    // behind it is still script text. Likewise a_b is not an a element.
    QTest::newRow("links in text and in other elements' values left alone")
            << summer << textOnly << textOnly << 0;
    // With this base, 春天.html resolves to ../图片/春天.html, a file of another folder that merely
    // shares the name.
    const QByteArray otherBase =
            "<head><base href=\"../图片/\"></head><body><a href=\"春天.html\">x</a></body>"_ba;
    QTest::newRow("a base of its own elsewhere") << summer << otherBase << otherBase << 0;
    // Byte order mark, CRLF, tab, double blank and the line break inside a tag must all survive.
    // 秋.html#春天.html carries the old name only in its section, so two of the three links count.
    QTest::newRow("every other byte kept")
            << summer
            << "\xEF\xBB\xBF<!DOCTYPE html>\r\n<p id=\"a\">一<a  href=\"春天.html\"\n>二</a>\t三"
               "<a href=\"秋.html#春天.html\">四</a><a href=\"春天.html#\xE4\xB8\x80\">五</a></p>\r\n"_ba
            << "\xEF\xBB\xBF<!DOCTYPE html>\r\n<p id=\"a\">一<a  href=\"夏日.html\"\n>二</a>\t三"
               "<a href=\"秋.html#春天.html\">四</a><a href=\"夏日.html#\xE4\xB8\x80\">五</a></p>\r\n"_ba
            << 2;
}

void TestArticleLinkRewrite::relinked()
{
    QFETCH(QString, newTitle);
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, relinked);
    QFETCH(int, links);
    WorkDir dir;
    QDir().mkpath(ArticlesFolderName());
    // Starts at a value no row expects, so a call that leaves the count unset cannot pass for one
    // that found no links.
    int changed = -1;
    html = InFolder(html);
    QCOMPARE(RelinkedArticle(html, ArticleFolder::Current(), u"春天.html"_s,
                             ArticleFileName(newTitle), &changed),
             InFolder(relinked));
    QCOMPARE(changed, links);
    // Asked of the document before the rewrite: the yes-or-no question must agree with the
    // rewriting on what a link to the article is.
    QCOMPARE(LinksToArticle(html, ArticleFolder::Current(), u"春天.html"_s), links > 0);
}

// An href that names a file directly in the articles folder by its full address shrinks to the
// file name; all else must come back byte for byte.
void TestArticleLinkRewrite::madeRelative_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("file address") << "<a href=\"file://@FOLDER@/春天.html#第二节\">x</a>"_ba
                                  << "<a href=\"春天.html#第二节\">x</a>"_ba;
    // The name is cut out as it was spelled, not decoded and written anew, and the query and
    // section stay attached to it.
    QTest::newRow("file address, encoded")
            << "<a href='file://@ENCODED@/" + Spring + ".html?v=1#s'>x</a>"
            << "<a href='" + Spring + ".html?v=1#s'>x</a>";
    QTest::newRow("collection address")
            << "<a href=\"zivode://collection/%E6%96%87%E7%AB%A0/" + Spring + ".html\">x</a>"
            << "<a href=\"" + Spring + ".html\">x</a>";
    QTest::newRow("path from the root") << "<AREA HREF=@FOLDER@/春天.html>"_ba
                                        << "<AREA HREF=春天.html>"_ba;
    // Already relative, a folder of the same name elsewhere, a subfolder, a web address, and a
    // picture's src, which is no link between articles.
    const QByteArray kept = "<a href=\"春天.html\">a</a><a href=\"../文章/春天.html\">b</a>"
                            "<a href=\"file:///elsewhere/文章/春天.html\">c</a>"
                            "<a href=\"file://@FOLDER@/旧/春天.html\">d</a>"
                            "<a href=\"https://example.com/文章/春天.html\">e</a>"
                            "<img src=\"file://@FOLDER@/春天.html\">"_ba;
    QTest::newRow("relative and elsewhere left alone") << kept << kept;
    // Under the document's own base a relative link would lead into another folder.
    const QByteArray ownBase =
            "<base href=\"../图片/\"><a href=\"file://@FOLDER@/春天.html\">x</a>"_ba;
    QTest::newRow("a base of its own") << ownBase << ownBase;
    // A link to the folder itself has no name to keep: emptied, its value would swallow the next
    // attribute.
    const QByteArray folderLink = "<a href=@FOLDER@/春天/ title=\"x\">x</a>"_ba;
    QTest::newRow("the folder itself left alone") << folderLink << folderLink;
    // Unquoted, a name that starts with a quote would open a quoted value once made relative.
    const QByteArray quoteFirst = "<a href=@FOLDER@/'春天.html title=\"x\">x</a>"_ba;
    QTest::newRow("a name that starts with a quote left alone") << quoteFirst << quoteFirst;
    const QByteArray lineBreak = "<a href=\"file://@FOLDER@/\n春天.html\">x</a>"_ba;
    QTest::newRow("a name with a line break left alone") << lineBreak << lineBreak;
}

void TestArticleLinkRewrite::madeRelative()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, stored);
    WorkDir dir;
    QDir().mkpath(ArticlesFolderName());
    QCOMPARE(WithRelativeArticleLinks(InFolder(html), ArticleFolder::Current()), InFolder(stored));
    // Through the file, replaced whole.
    WriteBytes(u"下载.html"_s, InFolder(html));
    // Rows where no link changes pass here too, so having nothing to rewrite must still count as
    // success.
    QVERIFY(StoreRelativeLinksOfFile(u"下载.html"_s, ArticleFolder::Current()));
    QCOMPARE(ReadBytes(u"下载.html"_s), InFolder(stored));
}

// Every article that links to the renamed one, the renamed one itself included, is rewritten and
// told; the others keep their bytes, and a link in the folder is not written through.
void TestArticleLinkRewrite::filesRelinked()
{
    // The state right after a rename: 夏日.html is there under its new name, no 春天.html exists, and
    // the links still carry the old name.
    WorkDir dir;
    QDir().mkpath(ArticlesFolderName());
    const QByteArray plain = "<p>见<a href=\"春天.html#花\">春天</a>。</p>";
    const QByteArray encoded = "<p><a href=\"" + Spring + ".html\">1</a><a href=\"秋.html\">2</a>";
    // Names the old file in its text only; its one link leads to another article.
    const QByteArray none = "<p>春天.html 100% &amp; <a href=\"秋.html\">秋</a></p>";
    const QByteArray self = "<p><a href=\"春天.html#上\">回到上面</a></p>";
    WriteBytes(ArticlePathOf(u"甲"_s), plain);
    WriteBytes(ArticlePathOf(u"乙"_s), encoded);
    WriteBytes(ArticlePathOf(u"丙"_s), none);
    WriteBytes(ArticlePathOf(u"夏日"_s), self);
    WriteBytes(u"外面.html"_s, plain);
    // The target holds a link that would be rewritten, so its unchanged bytes further down show
    // that the symbolic link was not followed.
    QVERIFY(QFile::link(dir.FilePath(u"外面.html"_s), ArticlePathOf(u"丁"_s)));
    QStringList told;
    const ArticleRelinks relinks =
            RelinkArticles(ArticleFolder::Current(), u"春天.html"_s, u"夏日.html"_s,
                           [&told](const QString &name) { told.append(name); });
    // Ordered by file name, and the listener must hear the names in the same order.
    const QStringList rewritten{ u"乙.html"_s, u"夏日.html"_s, u"甲.html"_s };
    QCOMPARE(QStringList(relinks.Rewritten), rewritten);
    QCOMPARE(told, rewritten);
    // The symbolic link 丁.html is passed over without being reported as a failure.
    QCOMPARE(relinks.Failed, QStringList());
    QCOMPARE(ReadBytes(ArticlePathOf(u"甲"_s)), "<p>见<a href=\"夏日.html#花\">春天</a>。</p>"_ba);
    QCOMPARE(ReadBytes(ArticlePathOf(u"乙"_s)),
             "<p><a href=\"" + Summer + ".html\">1</a><a href=\"秋.html\">2</a>");
    QCOMPARE(ReadBytes(ArticlePathOf(u"丙"_s)), none);
    QCOMPARE(ReadBytes(ArticlePathOf(u"夏日"_s)),
             "<p><a href=\"夏日.html#上\">回到上面</a></p>"_ba);
    QCOMPARE(ReadBytes(u"外面.html"_s), plain);
    QVERIFY(QFileInfo(ArticlePathOf(u"丁"_s)).isSymLink());
    // Hidden and system entries are listed as well, so a temporary file left by the rewriting
    // would show up.
    QCOMPARE(QDir(ArticlesFolderName())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot,
                                QDir::Name),
             (QStringList{ u"丁.html"_s, u"丙.html"_s, u"乙.html"_s, u"夏日.html"_s,
                           u"甲.html"_s }));
}

void TestArticleLinkRewrite::linkingArticlesFound()
{
    WorkDir dir;
    QDir().mkpath(ArticlesFolderName());
    WriteBytes(ArticlePathOf(u"甲"_s), "<a href=\"春天.html\">春天</a>");
    WriteBytes(ArticlePathOf(u"乙"_s), "<a href='../文章/" + Spring + ".html#s'>春天</a>");
    WriteBytes(ArticlePathOf(u"丙"_s), "<p>春天.html</p><a href=\"秋.html\">秋</a>");
    // Links to itself and is absent from the expected result: unlike the relinking, the search for
    // linking articles leaves out the article asked about.
    WriteBytes(ArticlePathOf(u"春天"_s), "<a href=\"春天.html#上\">上</a>");
    bool complete = false;
    QCOMPARE(ArticlesLinkingTo(ArticleFolder::Current(), u"春天.html"_s,
                               std::chrono::steady_clock::now() + std::chrono::minutes(5),
                               &complete),
             (QStringList{ u"乙.html"_s, u"甲.html"_s }));
    QVERIFY(complete);
    // A deadline that has come: what was found by then, and that it is not all.
    QCOMPARE(ArticlesLinkingTo(ArticleFolder::Current(), u"春天.html"_s,
                               std::chrono::steady_clock::now(), &complete),
             QStringList());
    // The flag was true from the call before, so the second call has to clear it itself.
    QVERIFY(!complete);
}

QTEST_GUILESS_MAIN(TestArticleLinkRewrite)
#include "tst_articlelinkrewrite.moc"

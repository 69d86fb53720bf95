// SPDX-License-Identifier: GPL-3.0-or-later
// Importing pages as they land on disk: the index, the articles' bytes, the pictures and files
// copied beside them, the summary; and that a cancelled or failed import leaves nothing behind.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/workdir.h"
#include "storage/articleimport.h"
#include "storage/articleindex.h"
#include "storage/articlestore.h"
#include "storage/articletitle.h"
#include "storage/storednames.h"
#include "storage/unlistedfiles.h"

using namespace Qt::StringLiterals;

using Files = QMap<QString, QByteArray>;

namespace {

// Builds the name a picture is expected to be stored under: the SHA-256 of its bytes in hex, a dot
// and the suffix. Equal bytes give one name and differing bytes differing names, whatever the
// source files were called.
QString PictureName(const QByteArray &bytes, const QString &suffix)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            + u'.' + suffix;
}

// Every file under the folder, by its path from the working directory, with its bytes.
Files FilesUnder(const QString &folder)
{
    // Keys are paths relative to the working directory and the map keeps them sorted, so two
    // results compare directly. Only files are seen, hidden ones too; an empty folder leaves no
    // trace here, and a folder that does not exist gives an empty map.
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir::current().relativeFilePath(path), ReadBytes(path));
    }
    return files;
}

// Reads the global ArticleList as it was last loaded, in list order, so callers run
// LoadArticleList again after a commit before they compare.
QStringList Titles()
{
    QStringList titles;
    for (const ArticleRecord &record : ArticleList)
        titles.append(record.Title);
    return titles;
}

// What lies in the working directory beside the pages imported from "源".
QStringList Leftovers()
{
    // The names start with a dot, so without QDir::Hidden the list would come back empty even when
    // a conversion folder was left behind.
    return QDir::current().entryList({ u".zivode-import-*"_s },
                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs a conversion that reports no progress and is never cancelled. The taken names come from
// ArticleList, so the list must be loaded first. A file in "文章" that is not listed is not among
// them.
Result<std::shared_ptr<ImportBatch>> Convert(const QStringList &paths)
{
    QSet<QString> taken;
    for (const ArticleRecord &record : ArticleList)
        taken.insert(ArticleFileTitle(record.Title));
    const std::atomic<bool> cancel = false;
    return ConvertForImport(paths, taken, {}, cancel);
}

// The whole page expected around a body converted from Markdown or plain text, byte for byte. The
// title goes in unescaped, so it serves only for titles without "&" or "<".
QByteArray Document(const QString &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title.toUtf8()
            + "</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

} // namespace

// Slots ending in _data supply the rows for the test they are named after. Each test body makes
// its own WorkDir before it touches a relative path, since the folders, the index and the sources
// are all addressed from the working directory.
class TestArticleImport : public QObject
{
    Q_OBJECT

private slots:
    void importsPages_data();
    void importsPages();
    void fitsTitles_data();
    void fitsTitles();
    void aliasOfAPageIsThePage_data();
    void aliasOfAPageIsThePage();
    void pipeIsSkipped();
    void cancelledImportLeavesNothing();
    void failedImportTakesArticlesBack_data();
    void failedImportTakesArticlesBack();
    void killedImportListsAllOrNothing();
    void listsUnlistedFiles();
};

// Every row runs beside an article "春" that is already listed under number 0, so titles names only
// what the import adds.
void TestArticleImport::importsPages_data()
{
    // Files written before the import, by path. A row may also put one straight into "文章" to stand
    // for something already there.
    QTest::addColumn<Files>("sources");
    QTest::addColumn<QStringList>("chosen");
    // The titles listed after the import, and the bytes of articles; "%F" in them stands for the
    // import's folder in "文件".
    QTest::addColumn<QStringList>("titles");
    // Everything expected in "文章", "图片" and "文件" afterwards. The article "春" is added by the test
    // when a row leaves it out.
    QTest::addColumn<Files>("stored");
    QTest::addColumn<QString>("summary");

    // No real picture is needed, as the expected name rests on the bytes and the suffix alone.
    const QByteArray png = "\x89PNG picture"_ba;
    const QString pngName = PictureName(png, u"png"_s);
    // The title is decoded and its slash made full-width for the file name, while the page's own
    // title element stays as written. The picture goes to "图片" under its hash. The style sheet and
    // the font keep their places relative to each other under "文件", so "../fonts/f.woff" still
    // leads to the font and the style sheet needs no change.
    QTest::newRow("page with a picture and a style sheet using a font")
            << Files{ { u"源/page.html"_s,
                        "<html><head><title>春/夏&amp;秋</title>"
                        "<link rel=\"stylesheet\" href=\"css/s.css\"></head>"
                        "<body><img src='img/a.png' alt=x></body></html>"_ba },
                      { u"源/css/s.css"_s, "@font-face{src:url(../fonts/f.woff)}"_ba },
                      { u"源/fonts/f.woff"_s, "FONT"_ba },
                      { u"源/img/a.png"_s, png } }
            << QStringList{ u"源"_s } << QStringList{ u"春／夏&秋"_s }
            << Files{ { u"文章/春／夏&秋.html"_s,
                        "<html><head><title>春/夏&amp;秋</title>"
                        "<link rel=\"stylesheet\" href=\"../文件/%F/css/s.css\"></head>"
                        "<body><img src='../图片/"_ba
                                + pngName.toUtf8() + "' alt=x></body></html>"_ba },
                      { u"图片/"_s + pngName, png },
                      { u"文件/%F/css/s.css"_s, "@font-face{src:url(../fonts/f.woff)}"_ba },
                      { u"文件/%F/fonts/f.woff"_s, "FONT"_ba } }
            << u"导入了 1 篇文章。"_s;

    const QByteArray other = "another picture"_ba;
    const QString otherName = PictureName(other, u"png"_s);
    // Only the links change: the blanks inside "url( f/bg.png )" stay, and the unquoted src gains
    // quotes. a.png is named twice but stored once. A picture reached through CSS, bg.png, goes to
    // "文件" with the font, not to "图片".
    QTest::newRow("saved page with srcset, a style element and a style attribute")
            << Files{ { u"源/saved.html"_s,
                        "<title>存</title><style>@font-face{src:url(\"f/x.woff\")}"
                        " body{background:url( f/bg.png )}</style>"
                        "<img srcset=\"a.png 1x, b.png 2x\" src=a.png>"
                        "<div style=\"background:url('f/bg.png')\"></div>"_ba },
                      { u"源/f/x.woff"_s, "FONT"_ba },
                      { u"源/f/bg.png"_s, "BG"_ba },
                      { u"源/a.png"_s, png },
                      { u"源/b.png"_s, other } }
            << QStringList{ u"源"_s } << QStringList{ u"存"_s }
            << Files{ { u"文章/存.html"_s,
                        "<title>存</title><style>@font-face{src:url(\"../文件/%F/f/x.woff\")}"
                        " body{background:url( ../文件/%F/f/bg.png )}</style>"
                        "<img srcset=\"../图片/"_ba
                                + pngName.toUtf8() + " 1x, ../图片/" + otherName.toUtf8()
                                + " 2x\" src=\"../图片/" + pngName.toUtf8()
                                + "\"><div "
                                  "style=\"background:url('../文件/%F/f/bg.png')\"></div>" },
                      { u"图片/"_s + pngName, png },
                      { u"图片/"_s + otherName, other },
                      { u"文件/%F/f/x.woff"_s, "FONT"_ba },
                      { u"文件/%F/f/bg.png"_s, "BG"_ba } }
            << u"导入了 1 篇文章。"_s;

    // The titles come from the title element, an h2 and an h1 in turn, and the folder's own pages
    // come before those of its subfolder. The two part.html files lead to different articles by
    // the folder each link is read from. Sections after "#" are kept, blanks in a link become %20,
    // and outside links and links to absent pages stay as they are, the latter without a word in
    // the summary.
    QTest::newRow("manual linking its pages and their sections")
            << Files{ { u"源/index.html"_s,
                        "<title>手册</title><a href=\"part.html#s2\">二</a>"
                        "<a href=\"https://example.org/part.html\">外</a>"
                        "<a href=\"gone.html\">无</a>"_ba },
                      { u"源/sub/part.html"_s,
                        "<h1>第&nbsp;二 <b>部分</b></h1><p id=s2><a href=../index.html>回</a>"_ba },
                      { u"源/part.html"_s, "<h2>概要</h2><a href=\"sub/part.html#s2\">细</a>"_ba } }
            << QStringList{ u"源"_s } << QStringList{ u"手册"_s, u"概要"_s, u"第 二 部分"_s }
            << Files{ { u"文章/手册.html"_s,
                        "<title>手册</title><a href=\"概要.html#s2\">二</a>"
                        "<a href=\"https://example.org/part.html\">外</a>"
                        "<a href=\"gone.html\">无</a>"_ba },
                      { u"文章/概要.html"_s,
                        "<h2>概要</h2><a href=\"第%20二%20部分.html#s2\">细</a>"_ba },
                      { u"文章/第 二 部分.html"_s,
                        "<h1>第&nbsp;二 <b>部分</b></h1><p id=s2><a href=\"手册.html\">回</a>"_ba } }
            << u"导入了 3 篇文章。"_s;

    const QByteArray noteA = "note of A"_ba;
    const QByteArray noteB = "note of B"_ba;
    // Both pages carry the same title, so the second gets "（2）" and counts as renamed. Their
    // pictures share a relative path but differ in bytes, so both are kept and each page points to
    // its own.
    QTest::newRow("two manuals with the same file names")
            << Files{ { u"甲/index.html"_s, "<title>说明</title><img src=images/note.png>"_ba },
                      { u"甲/images/note.png"_s, noteA },
                      { u"乙/index.html"_s, "<title>说明</title><img src=images/note.png>"_ba },
                      { u"乙/images/note.png"_s, noteB } }
            << QStringList{ u"甲"_s, u"乙"_s } << QStringList{ u"说明"_s, u"说明（2）"_s }
            << Files{ { u"文章/说明.html"_s,
                        "<title>说明</title><img src=\"../图片/"_ba
                                + PictureName(noteA, u"png"_s).toUtf8() + "\">"_ba },
                      { u"文章/说明（2）.html"_s,
                        "<title>说明</title><img src=\"../图片/"_ba
                                + PictureName(noteB, u"png"_s).toUtf8() + "\">"_ba },
                      { u"图片/"_s + PictureName(noteA, u"png"_s), noteA },
                      { u"图片/"_s + PictureName(noteB, u"png"_s), noteB } }
            << u"导入了 2 篇文章，改名 1 篇。"_s;

    // The article's title comes from the heading, and the picture's link is rewritten as in a web
    // page.
    QTest::newRow("markdown with a table, a task list and a picture")
            << Files{ { u"源/notes.md"_s,
                        "# 笔记\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] 做完\n\n![图](p.png)\n"_ba },
                      { u"源/p.png"_s, png } }
            << QStringList{ u"源/notes.md"_s } << QStringList{ u"笔记"_s }
            << Files{ { u"文章/笔记.html"_s,
                        Document(u"笔记"_s,
                                 "<h1>笔记</h1>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n"
                                 "</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n"
                                 "</tbody>\n</table>\n<ul>\n<li><input type=\"checkbox\" "
                                 "checked=\"\" disabled=\"\" /> 做完</li>\n</ul>\n<p><img "
                                 "src=\"../图片/"_ba
                                         + pngName.toUtf8() + "\" alt=\"图\" /></p>\n"_ba) },
                      { u"图片/"_s + pngName, png } }
            << u"导入了 1 篇文章。"_s;

    // A text has no title of its own, so the file name without its suffix serves. A run of blank
    // lines, however long, parts two paragraphs, a single line end becomes a br, and "<", ">" and
    // "&" are escaped.
    QTest::newRow("plain text")
            << Files{ { u"源/日记 1.txt"_s, "第一段\r\n第二行\r\n\r\n\r\n<第二段> & 完\n"_ba } }
            << QStringList{ u"源/日记 1.txt"_s } << QStringList{ u"日记 1"_s }
            << Files{ { u"文章/日记 1.html"_s,
                        Document(
                                u"日记 1"_s,
                                "<p>第一段<br>\n第二行</p>\n<p>&lt;第二段&gt; &amp; 完</p>\n"_ba) } }
            << u"导入了 1 篇文章。"_s;

    // With nothing to import the commit still succeeds, and the summary gives the reason for the
    // skipped file.
    QTest::newRow("a file that is no page")
            << Files{ { u"源/a.pdf"_s, "%PDF"_ba } } << QStringList{ u"源/a.pdf"_s }
            << QStringList{} << Files{}
            << u"导入了 0 篇文章，跳过 1 个文件：a.pdf（不是网页、Markdown 或文本文件）。"_s;

    // The same bytes fare differently by kind: the web page is stored unchanged, titled by its
    // file name as its title is not UTF-8, while the text is skipped.
    QTest::newRow("a page in GBK, a text that is no UTF-8")
            << Files{ { u"源/旧页.html"_s, "<title>\xB4\xBA\xCC\xEC</title>"_ba },
                      { u"源/旧文.txt"_s, "\xB4\xBA\xCC\xEC"_ba } }
            << QStringList{ u"源"_s } << QStringList{ u"旧页"_s }
            << Files{ { u"文章/旧页.html"_s, "<title>\xB4\xBA\xCC\xEC</title>"_ba } }
            << u"导入了 1 篇文章，跳过 1 个文件：旧文.txt（不是 UTF-8 编码的文本）。"_s;

    // An absent picture does not hold the page back: its link stays as it was, and the summary
    // names the page and the link.
    QTest::newRow("a picture that is not there")
            << Files{ { u"源/p.html"_s, "<title>缺</title><img src=\"gone.png\">"_ba } }
            << QStringList{ u"源"_s } << QStringList{ u"缺"_s }
            << Files{ { u"文章/缺.html"_s, "<title>缺</title><img src=\"gone.png\">"_ba } }
            << u"导入了 1 篇文章。找不到 1 个用到的文件：p.html 的 gone.png。"_s;

    // "春" is taken by the list and "秋" only by a file on disk; both force a number, and both older
    // files must keep their bytes.
    QTest::newRow("a title that is taken, and one whose file lies unlisted")
            << Files{ { u"源/a.html"_s, "<title>春</title>"_ba },
                      { u"源/b.html"_s, "<title>秋</title>"_ba },
                      { u"文章/秋.html"_s, "autumn"_ba } }
            << QStringList{ u"源"_s } << QStringList{ u"春（2）"_s, u"秋（2）"_s }
            << Files{ { u"文章/春.html"_s, "spring"_ba },
                      { u"文章/春（2）.html"_s, "<title>春</title>"_ba },
                      { u"文章/秋.html"_s, "autumn"_ba },
                      { u"文章/秋（2）.html"_s, "<title>秋</title>"_ba } }
            << u"导入了 2 篇文章，改名 2 篇。"_s;
}

void TestArticleImport::importsPages()
{
    QFETCH(Files, sources);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, titles);
    QFETCH(Files, stored);
    QFETCH(QString, summary);

    WorkDir dir;
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    // The index must be on disk before LoadArticleIndex runs below, so that "春" holds number 0
    // when the import picks its numbers.
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    WriteBytes(u"文章/春.html"_s, "spring"_ba);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        QVERIFY(QDir().mkpath(QFileInfo(it.key()).path()));
        WriteBytes(it.key(), it.value());
    }
    LoadArticleIndex();
    QVERIFY(LoadArticleList());

    Result<std::shared_ptr<ImportBatch>> batch = Convert(chosen);
    QVERIFY2(batch.Ok(), batch.Ok() ? "" : qPrintable(batch.Message()));
    // A second hold on the batch, kept so that its summary and its Waiting can be reached after
    // the commit.
    const std::shared_ptr<ImportBatch> converted = *batch;
    Result<ArticleOperation> operation = ArticleOperation::Import(converted);
    QVERIFY(operation.Ok());
    QVERIFY(operation->Commit().Ok());
    QCOMPARE(ImportSummary(*converted), summary);

    QVERIFY(LoadArticleList());
    QCOMPARE(Titles(), QStringList{ u"春"_s } + titles);
    // The index on disk: each article after the others, its number the next.
    QStringList lines = IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s));
    // Number 0 belongs to "春", so the title at position k has number k + 1: the first imported
    // article is 1.
    for (qsizetype k = 0; k < titles.size(); ++k)
        lines += IndexGroup(QString::number(k + 1), titles.at(k), ArticlePathOf(titles.at(k)));
    QCOMPARE(ReadBytes(ArticleIndexFileName()), TextFileBytes(lines));

    const QStringList filesFolders =
            QDir(FilesFolderName()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One import makes at most one folder in "文件". The test cannot know its name beforehand, and
    // with two of them "%F" would have no single meaning.
    QVERIFY(filesFolders.size() <= 1);
    Files expected;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QString path = it.key();
        QByteArray bytes = it.value();
        if (!filesFolders.isEmpty()) {
            path.replace(u"%F"_s, filesFolders.first());
            // Inside a page the folder's name is part of a link, where a blank is written %20; in
            // the path above it stays a plain blank.
            bytes.replace("%F", filesFolders.first().toUtf8().replace(" ", "%20"));
        }
        expected.insert(path, bytes);
    }
    if (!stored.contains(u"文章/春.html"_s))
        expected.insert(u"文章/春.html"_s, "spring"_ba);
    Files landed = FilesUnder(ArticlesFolderName());
    landed.insert(FilesUnder(PicturesFolderName()));
    landed.insert(FilesUnder(FilesFolderName()));
    // Comparing whole maps catches a file too many as well as one missing or altered.
    QCOMPARE(landed, expected);
    // Nothing is left of the conversion, and the pages stay where they were.
    converted->Waiting.reset();
    // The batch is still held here, so Waiting was dropped by hand; the tests of cancelling and
    // failing let the batch leave its scope instead.
    QCOMPARE(Leftovers(), QStringList{});
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        QCOMPARE(ReadBytes(it.key()), it.value());
}

void TestArticleImport::fitsTitles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("separators shown full-width") << u"a/b\\c"_s << u"a／b＼c"_s;
    QTest::newRow("no-break, tab and ideographic blanks")
            << u"x\u00A0y\tz\u3000w"_s << u"x y z w"_s;
    QTest::newRow("line breaks and runs of blanks, blanks at the ends")
            << u"  春\r\n   天  \n"_s << u"春 天"_s;
    QTest::newRow("unseen characters dropped") << u"a\u200Bb\u202Ec\u0007d\uFEFF"_s << u"abcd"_s;
    QTest::newRow("nothing left") << u" \u200B\n"_s << QString();
    // Each "长" takes three bytes in UTF-8, so the 78 kept make 234 and ".html" brings the file
    // name to 239. The "（3）" added in the test is seven bytes more, 246 in all, still under the
    // 255 that Linux file systems commonly allow.
    QTest::newRow("too long for a file name, cut at a whole character")
            << QString(200, u'长') << QString(78, u'长');
}

void TestArticleImport::fitsTitles()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    WorkDir dir;
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    QCOMPARE(FittedTitle(text), title);
    if (!title.isEmpty())
        QCOMPARE(TitleProblem(title), QString());
    // A title nobody holds comes back unchanged, the empty one too.
    QCOMPARE(FreeTitle(title, { u"别的"_s }), title);
    // With the title itself and its "（2）" both taken, the next free number is 3. An empty title
    // gives "（3）" alone, which is why the check for problems below is left to titles that are not
    // empty.
    const QString numbered = FreeTitle(title, { title, title + u"（2）"_s });
    QCOMPARE(numbered, title + u"（3）"_s);
    if (!title.isEmpty())
        QCOMPARE(TitleProblem(numbered), QString());
}

void TestArticleImport::aliasOfAPageIsThePage_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the folder, which holds both names") << u"源"_s;
    // Here index.html is not among the chosen paths, yet the link through it must still lead to
    // the article made from the page it points to.
    QTest::newRow("the page alone") << u"源/python-policy.html"_s;
}

// A manual installed with "index.html" as a link to its one page, and its table of contents
// pointing there: one article, whose contents lead to its own sections.
void TestArticleImport::aliasOfAPageIsThePage()
{
    QFETCH(QString, chosen);
    WorkDir dir;
    QVERIFY(QDir().mkpath(u"源"_s));
    WriteBytes(u"源/python-policy.html"_s,
               "<title>手册</title><a href=\"index.html#versions\">版本</a><h2 id=versions>"_ba);
    // The target is given relative to the link's own folder, so it names the page lying beside the
    // link, not one in the working directory.
    QVERIFY(QFile::link(u"python-policy.html"_s, u"源/index.html"_s));
    LoadArticleIndex();
    QVERIFY(LoadArticleList());

    Result<std::shared_ptr<ImportBatch>> batch = Convert({ chosen });
    QVERIFY2(batch.Ok(), batch.Ok() ? "" : qPrintable(batch.Message()));
    Result<ArticleOperation> operation = ArticleOperation::Import(*batch);
    QVERIFY(operation.Ok());
    QVERIFY(operation->Commit().Ok());
    // Exact text: one article, with no second one for the link, nothing skipped and nothing
    // missing.
    QCOMPARE(ImportSummary(**batch), u"导入了 1 篇文章。"_s);
    QVERIFY(LoadArticleList());
    QCOMPARE(Titles(), QStringList{ u"手册"_s });
    QCOMPARE(ReadBytes(u"文章/手册.html"_s),
             "<title>手册</title><a href=\"手册.html#versions\">版本</a><h2 id=versions>"_ba);
}

// A pipe chosen by its name is no page to wait for: the import goes on without it.
void TestArticleImport::pipeIsSkipped()
{
    WorkDir dir;
    QVERIFY(QDir().mkpath(u"源"_s));
    // Its suffix would pass for a page. Opening a pipe for reading blocks while nobody writes to
    // it, so an import that tried to read it would hang this test rather than fail it.
    QCOMPARE(::mkfifo("源/管道.html", 0600), 0);
    WriteBytes(u"源/a.html"_s, "<title>甲</title>"_ba);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());

    Result<std::shared_ptr<ImportBatch>> batch = Convert({ u"源/管道.html"_s, u"源/a.html"_s });
    QVERIFY(batch.Ok());
    Result<ArticleOperation> operation = ArticleOperation::Import(*batch);
    QVERIFY(operation.Ok());
    QVERIFY(operation->Commit().Ok());
    QCOMPARE(ImportSummary(**batch),
             u"导入了 1 篇文章，跳过 1 个文件：管道.html（不是普通文件）。"_s);
}

void TestArticleImport::cancelledImportLeavesNothing()
{
    WorkDir dir;
    QVERIFY(QDir().mkpath(u"源"_s));
    // Five pages, each using one picture of its own, make the ten steps that the progress callback
    // expects as its total.
    for (int k = 0; k < 5; ++k)
        WriteBytes(u"源/%1.html"_s.arg(k),
                   "<title>T" + QByteArray::number(k) + "</title><img src=p" + QByteArray::number(k)
                           + ".png>");
    for (int k = 0; k < 5; ++k)
        WriteBytes(u"源/p%1.png"_s.arg(k), "picture " + QByteArray::number(k));
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    const QByteArray index = ReadBytes(ArticleIndexFileName());

    // Shared with the callback below, which sets it while the conversion is running.
    std::atomic<bool> cancel = false;
    int steps = 0;
    {
        Result<std::shared_ptr<ImportBatch>> batch = ConvertForImport(
                { u"源"_s }, {},
                [&](int done, int total, const QString &) {
                    // A QCOMPARE that fails in here returns from the callback only; the failure is
                    // recorded, but the conversion goes on.
                    QCOMPARE(total, 10);
                    steps = done;
                    if (done == 2)
                        cancel = true;
                },
                cancel);
        QVERIFY(batch.Ok());
        // Cancelling is not a failure: the result is Ok, and the batch says that it was cancelled.
        QVERIFY((*batch)->Cancelled);
    }
    // The cancel set at step 2 took hold before another step was reported. The batch has left its
    // scope by now, so its working folder must be gone as well.
    QCOMPARE(steps, 2);
    QCOMPARE(Leftovers(), QStringList{});
    QCOMPARE(FilesUnder(ArticlesFolderName()), Files{});
    QCOMPARE(FilesUnder(PicturesFolderName()), Files{});
    QCOMPARE(FilesUnder(FilesFolderName()), Files{});
    QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
}

void TestArticleImport::failedImportTakesArticlesBack_data()
{
    QTest::addColumn<bool>("indexFails");
    // Something takes the second article's name meanwhile, or the index cannot be written at the
    // end: the articles moved in go again, and nothing is listed.
    QTest::newRow("article's name taken") << false;
    QTest::newRow("index replaced by a folder") << true;
}

void TestArticleImport::failedImportTakesArticlesBack()
{
    QFETCH(bool, indexFails);
    WorkDir dir;
    QVERIFY(QDir().mkpath(u"源"_s));
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    WriteBytes(u"源/a.html"_s, "<title>甲</title><img src=p.png>"_ba);
    WriteBytes(u"源/b.html"_s, "<title>乙</title>"_ba);
    WriteBytes(u"源/p.png"_s, "picture"_ba);
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    const QByteArray index = ReadBytes(ArticleIndexFileName());

    {
        Result<std::shared_ptr<ImportBatch>> batch = Convert({ u"源"_s });
        QVERIFY(batch.Ok());
        Result<ArticleOperation> operation = ArticleOperation::Import(*batch);
        QVERIFY(operation.Ok());
        // The obstacle is set up after the operation was made and before it is committed, so the
        // names were free when they were chosen and only the commit can run into it.
        if (indexFails) {
            QVERIFY(QFile::remove(ArticleIndexFileName()));
            // A folder in the index's place cannot be replaced by a file, so the commit fails
            // although both article names are free.
            QVERIFY(QDir().mkpath(ArticleIndexFileName()));
        } else {
            // A folder takes the name meant for b.html, whose title is "乙"; the article "甲" has no
            // such obstacle and must be gone afterwards all the same.
            QVERIFY(QDir().mkpath(u"文章/乙.html"_s));
        }
        const Result<ArticleStored> stored = operation->Commit();
        QVERIFY(!stored.Ok());
        QVERIFY2(stored.Message().contains(u"没有导入任何文章"_s), qPrintable(stored.Message()));
    }
    if (indexFails) {
        // rmdir removes only an empty folder, so this also shows that nothing was written into it.
        QVERIFY(QDir().rmdir(ArticleIndexFileName()));
        QCOMPARE(QDir(ArticlesFolderName())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    } else {
        QCOMPARE(ReadBytes(ArticleIndexFileName()), index);
        // Lists folders too, which FilesUnder would pass over: the folder in the way must remain,
        // and be the only entry.
        QCOMPARE(QDir(ArticlesFolderName())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{ u"乙.html"_s });
    }
    QCOMPARE(Leftovers(), QStringList{});
    QCOMPARE(FilesUnder(PicturesFolderName()), Files{});
}

// Killed at any moment, an import has listed all its articles or none, every listed article and
// every picture is whole, and what it left unlisted in "文章" is whole too (the member page offers
// it); the next import clears what the conversion left.
void TestArticleImport::killedImportListsAllOrNothing()
{
    constexpr int Pages = 40;
    const auto pageBytes = [](int k) {
        return "<title>页" + QByteArray::number(k) + "</title><img src=p" + QByteArray::number(k)
                + ".png>";
    };
    // The child's whole work. It ends with _exit on every path, so it never returns into the test
    // and runs no destructors on its copy of the parent's objects, such as dir. The codes 3, 4 and
    // 5 tell loading, converting and committing apart.
    const auto run = [] {
        LoadArticleIndex();
        if (!LoadArticleList())
            _exit(3);
        Result<std::shared_ptr<ImportBatch>> batch = Convert({ u"源"_s });
        if (!batch)
            _exit(4);
        Result<ArticleOperation> operation = ArticleOperation::Import(*batch);
        _exit(operation && operation->Commit() ? 0 : 5);
    };
    // How long a whole import takes here, so that the kills fall all over it.
    qint64 whole = 0;
    for (int round = 0; round < 24; ++round) {
        WorkDir dir;
        QVERIFY(QDir().mkpath(u"源"_s));
        for (int k = 0; k < Pages; ++k) {
            // The number is padded to two digits, 00 to 39, so that order by name is order by
            // number.
            WriteBytes(u"源/%1.html"_s.arg(k, 2, 10, QChar(u'0')), pageBytes(k));
            WriteBytes(u"源/p%1.png"_s.arg(k), "picture " + QByteArray::number(k));
        }
        LoadArticleIndex();
        QElapsedTimer timer;
        timer.start();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0)
            run();
        if (round == 0) {
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            // The first round is left to finish and must succeed, otherwise the time taken from it
            // would not be that of a whole import.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // Kept in microseconds, the unit of usleep, and at least 1000 of them.
            whole = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
        } else {
            usleep(useconds_t(whole * round / 60));
            // A child that has already finished stays unreaped until the waitpid below, so its
            // process id cannot have passed to another process.
            kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
        }
        // What the child did to its lists stayed in its own memory, so the parent loads afresh to
        // see what the child left.
        LoadArticleIndex();
        QVERIFY(LoadArticleList());
        QVERIFY2(ArticleList.size() == 0 || ArticleList.size() == Pages,
                 qPrintable(QString::number(ArticleList.size())));
        // The only names allowed in "文章"; a temporary file left there under another name fails the
        // test.
        QSet<QString> stored;
        for (int k = 0; k < Pages; ++k)
            stored.insert(u"页%1.html"_s.arg(k));
        for (const QString &name :
             QDir(ArticlesFolderName()).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(stored.contains(name), qPrintable(name));
            // Takes the number out of the name: "页12.html" loses its first character, then the
            // five of ".html", which leaves 12.
            const int k = name.mid(1).chopped(5).toInt();
            QCOMPARE(ReadBytes(ArticlesFolderName() + u'/' + name),
                     "<title>页" + QByteArray::number(k) + "</title><img src=\"../图片/"
                             + PictureName("picture " + QByteArray::number(k), u"png"_s).toUtf8()
                             + "\">");
        }
        // Checked in this direction only: each listed article must have its file, while a file
        // without a listing is allowed after a kill.
        for (const ArticleRecord &record : ArticleList)
            QVERIFY(QFileInfo::exists(ArticlePathOf(record.Title)));
        // A picture's name is the hash of its bytes, so hashing them again shows up one that was
        // cut short.
        for (const QString &name : QDir(PicturesFolderName()).entryList(QDir::Files | QDir::Hidden))
            QCOMPARE(PictureName(ReadBytes(PicturesFolderName() + u'/' + name), u"png"_s), name);
        // Cancelled from the outset, so the call brings in no pages, yet it must still clear the
        // folder left by the killed child. Its own batch goes at the end of the statement, before
        // Leftovers looks.
        const std::atomic<bool> cancel = true;
        QVERIFY(ConvertForImport({ u"源"_s }, {}, {}, cancel).Ok());
        QCOMPARE(Leftovers(), QStringList{});
    }
}

void TestArticleImport::listsUnlistedFiles()
{
    WorkDir dir;
    QVERIFY(QDir().mkpath(ArticlesFolderName()));
    WriteBytes(ArticleIndexFileName(),
               TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))));
    // "春" is listed already, c.txt has the wrong suffix, and "x .html" would give a title ending
    // in a blank. That last one is offered all the same and refused only on listing.
    for (const QString &name : { u"春.html"_s, u"b.html"_s, u"a.html"_s, u"c.txt"_s, u"x .html"_s })
        WriteBytes(ArticlesFolderName() + u'/' + name, "x"_ba);
    // A folder with an article's suffix, which must not be offered as a file.
    QVERIFY(QDir().mkpath(u"文章/d.html"_s));
    LoadArticleIndex();
    QVERIFY(LoadArticleList());
    QCOMPARE(OfferedUnlistedFiles(), (QStringList{ u"a.html"_s, u"b.html"_s, u"x .html"_s }));

    // A name that cannot be a title: nothing is listed.
    QCOMPARE(FailedAs(ArticleOperation::ListFiles({ u"a.html"_s, u"x .html"_s })),
             FailureKind::Refused);
    Result<ArticleOperation> listing = ArticleOperation::ListFiles({ u"a.html"_s, u"b.html"_s });
    QVERIFY(listing.Ok());
    QVERIFY(listing->Commit().Ok());
    // The new articles are numbered 1 and 2, which also shows that the refused attempt before them
    // added nothing, not even "a", whose name was good.
    QCOMPARE(ReadBytes(ArticleIndexFileName()),
             TextFileBytes(IndexGroup(u"0"_s, u"春"_s, ArticlePathOf(u"春"_s))
                           + IndexGroup(u"1"_s, u"a"_s, ArticlePathOf(u"a"_s))
                           + IndexGroup(u"2"_s, u"b"_s, ArticlePathOf(u"b"_s))));
    QVERIFY(LoadArticleList());
    QCOMPARE(OfferedUnlistedFiles(), QStringList{ u"x .html"_s });

    // Left by the user: not offered again, but a file that comes later is.
    QVERIFY(LeaveUnlistedFiles({ u"x .html"_s }).Ok());
    QCOMPARE(OfferedUnlistedFiles(), QStringList{});
    // Leaving a file only stops the offer; it still counts as unlisted.
    QCOMPARE(UnlistedArticleFiles(), QStringList{ u"x .html"_s });
    WriteBytes(u"文章/e.html"_s, "e"_ba);
    QCOMPARE(OfferedUnlistedFiles(), QStringList{ u"e.html"_s });
    QCOMPARE(ReadBytes(u"文章/x .html"_s), "x"_ba);
}

// Runs the tests under a QCoreApplication, so they need no display. The moc include below is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestArticleImport)
#include "tst_articleimport.moc"

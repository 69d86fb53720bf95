// SPDX-License-Identifier: GPL-3.0-or-later
// The title and page numbers added to a printed PDF, read back as a PDF reader reads them: page
// trees laid out otherwise than the engine lays them out, and files that are no such PDF.
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "common/waits.h"
#include "common/workdir.h"
#include "webview/pdfpages.h"

using namespace Qt::StringLiterals;

namespace {

// Builds small PDFs in memory, runs them through NumberPdfPages and reads the result back with
// poppler's command line tools. MakePdf joins numbered objects, cross-reference table and trailer,
// and StreamObject wraps the drawing commands of a page. The data functions pair such files with
// the text of each page, or spoil a good file in one place. One test then writes the output to
// disk and compares title, page count and page texts as pdfinfo and pdftotext report them; the
// other expects an empty result.
QByteArray StreamObject(const QByteArray &content)
{
    // Length counts the bytes of the content alone, not the line break before endstream: "0 0 m 10
    // 10 l S" gives 15.
    return "<</Length " + QByteArray::number(content.size()) + ">>\nstream\n" + content
            + "\nendstream";
}

// A PDF of these objects, numbered from 1, with the catalog first.
QByteArray MakePdf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is where "1 0 obj" begins. The header is 9
        // bytes long, hence the first offset is 9, which the row "table pointing nowhere" searches
        // for.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the list of free objects, so the table and Size count one more than the
    // objects: four objects give "0 5".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, as readers find one by multiplying its number; the
    // blank before the line break makes up the length.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(objects.size() + 1)
            + " /Root 1 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QString Poppler(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    // Only a warning: the start below then fails, and the empty text returned makes the caller's
    // check fail with this line in the log to explain it.
    if (program.isEmpty())
        qWarning("%s (poppler-utils) is not installed", qPrintable(tool));
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(WindowBudget) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString WithoutBlanks(QString text)
{
    // The tool may put blanks between glyphs it finds apart, so "1 / 3" and "1/3" have to compare
    // equal. The expected texts therefore hold no blanks either.
    return text.remove(QRegularExpression(u"\\s"_s));
}

} // namespace

class TestPdfPages : public QObject
{
    Q_OBJECT

private slots:
    void titledAndNumbered_data();
    void titledAndNumbered();
    void notSuchAPdf_data();
    void notSuchAPdf();
};

void TestPdfPages::titledAndNumbered_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QStringList>("pageTexts");
    // Object 6 in the first row and object 9 in the second; the references in the rows go by
    // position in the list, so inserting an object means renumbering them.
    const QByteArray font = "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>";
    // Resources by reference on the page tree, fonts by reference in them, contents as an array;
    // the second page with resources of its own. The first page's content leaves its graphics
    // state changed, which must not move the number.
    QTest::newRow("inherited, referred to")
            << MakePdf({ "<</Type /Catalog /Pages 2 0 R>>",
                         "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 5 0 R"
                         " /MediaBox [0 0 300 400]>>",
                         "<</Type /Page /Parent 2 0 R /Contents [7 0 R]>>",
                         "<</Type /Page /Parent 2 0 R /Contents 8 0 R"
                         " /Resources <</Font <</F1 6 0 R>>>>>>",
                         "<</Font 9 0 R>>", font,
                         StreamObject("BT /F1 12 Tf 20 300 Td (first) Tj ET 4 0 0 4 0 0 cm"),
                         StreamObject("BT /F1 12 Tf 20 300 Td (second) Tj ET"), "<</F1 6 0 R>>" })
            << QStringList{ u"first"_s, u"second"_s };
    // A tree of two levels, a page without fonts and one whose font name is ours already.
    QTest::newRow("nested tree, names taken") << MakePdf(
            { "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 3>>",
              "<</Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1>>",
              "<</Type /Page /Parent 3 0 R /MediaBox [0 0 595 842]"
              " /Resources <</ProcSet [/PDF /Text]>> /Contents 7 0 R>>",
              "<</Type /Pages /Parent 2 0 R /Kids [6 0 R 8 0 R] /Count 2>>",
              "<</Type /Page /Parent 5 0 R /MediaBox [0 0 595 842]"
              " /Resources <</Font <</ZivodeFolio 9 0 R>>>> /Contents 10 0 R>>",
              StreamObject("0 0 m 10 10 l S"),
              "<</Type /Page /Parent 5 0 R /MediaBox [0 0 595 842]"
              " /Resources <</Font <</ZivodeFolio 9 0 R>>>> /Contents 11 0 R>>",
              font, StreamObject("BT /ZivodeFolio 12 Tf 20 700 Td (two) Tj ET"),
              StreamObject("BT /ZivodeFolio 12 Tf 20 700 Td (\\(three\\)) Tj ET") })
                                              << QStringList{ QString(), u"two"_s, u"(three)"_s };
}

void TestPdfPages::titledAndNumbered()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QStringList, pageTexts);
    WorkDir dir;
    // Characters beyond Latin-1, one that takes a surrogate pair in UTF-16, and parentheses, which
    // delimit strings in PDF syntax.
    const QString title = u"长文 😀 (第二版)"_s;
    const QByteArray numbered = NumberPdfPages(pdf, title);
    // The printout as it was, the update after it.
    QVERIFY(numbered.startsWith(pdf));
    const QString file = dir.FilePath(u"out.pdf"_s);
    WriteBytes(file, numbered);
    const QString info = Poppler(u"pdfinfo"_s, { file });
    // The parentheses of the title would be a group in the pattern, hence the escape; the
    // multiline option ties ^ and $ to the one line of the report.
    QVERIFY2(info.contains(
                     QRegularExpression(u"^Title: +%1$"_s.arg(QRegularExpression::escape(title)),
                                        QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(u"^Pages: +%1$"_s.arg(pageTexts.size()),
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));
    // The tools count pages from 1, the list of texts from 0.
    for (qsizetype page = 1; page <= pageTexts.size(); ++page) {
        const QString text = Poppler(
                u"pdftotext"_s,
                { u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), file, u"-"_s });
        // pdftotext ends a page with a form feed, which would otherwise stick to a line of its
        // own.
        const QStringList lines = text.split(QRegularExpression(u"[\\n\\f]"_s), Qt::SkipEmptyParts);
        // Page 2 of 3 reads "two", then "2/3": the page's own text comes first and the number
        // after it. A page without text has the number alone.
        QStringList expected{ u"%1/%2"_s.arg(page).arg(pageTexts.size()) };
        if (!pageTexts[page - 1].isEmpty())
            expected.prepend(pageTexts[page - 1]);
        QStringList read;
        for (const QString &line : lines)
            read.append(WithoutBlanks(line));
        QCOMPARE(read, expected);
    }
}

void TestPdfPages::notSuchAPdf_data()
{
    QTest::addColumn<QByteArray>("pdf");
    // Four objects, so the table starts with "0 5"; the replacements below search for these very
    // bytes and would change nothing if an object were added.
    const QByteArray good = MakePdf(
            { "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
              "<</Type /Page /Parent 2 0 R /Contents 4 0 R>>", StreamObject("0 0 m 10 10 l S") });
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no PDF") << "<html><body>PDF</body></html>"_ba;
    // Half the length ends among the objects, so the table, the trailer and startxref are all
    // gone.
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("objects indexed by a stream")
            << QByteArray(good).replace("xref\n0 5", "5 0 obj\n<</Type /XRef");
    QTest::newRow("encrypted") << QByteArray(good).replace("/Root 1 0 R",
                                                           "/Root 1 0 R /Encrypt 9 0 R");
    // Object 3 names its own parent, object 2, as its child, so following Kids without a check
    // would never end.
    QTest::newRow("a page tree that loops") << MakePdf(
            { "<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
              "<</Type /Pages /Kids [2 0 R] /Count 1>>" });
    // The new offset is as long as the old one, so nothing else moves; 3 lies inside the header,
    // where no object begins.
    QTest::newRow("table pointing nowhere")
            << QByteArray(good).replace("xref\n0 5\n0000000000 65535 f \n0000000009",
                                        "xref\n0 5\n0000000000 65535 f \n0000000003");
}

void TestPdfPages::notSuchAPdf()
{
    QFETCH(QByteArray, pdf);
    // An empty result is how a refusal is told from a numbered file.
    QCOMPARE(NumberPdfPages(pdf, u"题"_s), QByteArray());
}

QTEST_GUILESS_MAIN(TestPdfPages)
#include "tst_pdfpages.moc"

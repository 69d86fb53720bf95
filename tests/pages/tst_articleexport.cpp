// SPDX-License-Identifier: GPL-3.0-or-later
// An article taken out as a PDF through its panel's menu on the member page: a file dialog, then
// the PDF where the user chose, holding the article's text and picture.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/articleexport.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "platform/panel.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Every stream of the PDF, inflated where it is compressed, one after another.
QByteArray InflatedStreams(const QByteArray &pdf)
{
    // Goes through the raw bytes by keyword instead of parsing the PDF's objects, which is enough
    // to search its text afterwards.
    QByteArray all;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        // 6 is the length of "stream". A line end has to follow the keyword; without one the word
        // is part of something else and the search goes on behind it.
        qsizetype start = at + 6;
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.mid(start, 1) == "\n")
            start += 1;
        else {
            at = start;
            continue;
        }
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const QByteArray data = pdf.mid(start, end - start);
        QByteArray sized(4, '\0');
        // qUncompress() wants the expected size in four big-endian bytes before the zlib data,
        // which a PDF stream does not have. Eight times the compressed size, at most 64 MiB, is a
        // first guess: 1000 bytes give 8000.
        qToBigEndian<quint32>(quint32(qMin<qsizetype>(data.size() * 8, 64 << 20)), sized.data());
        const QByteArray inflated = qUncompress(sized + data);
        // Data that does not inflate gives an empty result and is kept as it stands.
        all += inflated.isEmpty() ? data : inflated;
        all += '\n';
        at = end + 9;
    }
    return all;
}

// Answers the next file dialog with the file.
class SaveDialogAnswer : public QObject
{
public:
    // The dialog keeps the caller waiting in an event loop of its own, so it is answered from a
    // timer that runs in that loop. Each answer adds a title, by which the test counts the
    // dialogs.
    explicit SaveDialogAnswer(const QString &file)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this, file] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                titles.append(dialog->windowTitle());
                dialog->selectFile(file);
                // accept() is protected in QFileDialog, so it is called by its name.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        m_timer.start();
    }
    QStringList titles;

private:
    QTimer m_timer;
};

// What a poppler tool prints for the file; fails the test when the tool is not installed.
QString PopplerOutput(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        qWarning("%s (poppler-utils) is not installed", qPrintable(tool));
        return QString();
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(WindowBudget) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The PDF of an article as "导出为 PDF…" writes it, once the file is there.
bool Export(const QString &title, const QString &body, const QString &target)
{
    QDir().mkpath(u"文章"_s);
    const QString article = QDir::current().filePath(u"文章/"_s + title + u".html"_s);
    WriteBytes(article,
               (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>别的标题</title></head>"
                u"<body>"_s
                + body + u"</body></html>"_s)
                       .toUtf8());
    ExportArticleToPdfFile(title, article, target);
    return QTest::qWaitFor([&target] { return QFile::exists(target); }, EngineBudget);
}

QString WithoutBlanks(QString text)
{
    text.remove(QRegularExpression(u"\\s"_s));
    return text;
}

} // namespace

class TestArticleExport : public QObject
{
    Q_OBJECT

private slots:
    void exportFromPanelMenu();
    void wideLinesWrap_data();
    void wideLinesWrap();
    void titledAndNumbered();
};

void TestArticleExport::exportFromPanelMenu()
{
    WorkDir dir;
    QTemporaryDir chosen;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(QDir().mkpath(u"图片"_s) && QDir().mkpath(u"文章"_s));
    QVERIFY(picture.save(u"图片/蓝.png"_s));
    WriteBytes(dir.FilePath(u"文章/春晓.html"_s),
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
               "<p>春眠不觉晓</p><img src=\"../图片/蓝.png\"></body></html>");
    WriteBytes(dir.FilePath(u"内容.txt"_s),
               TextFileBytes(IndexGroup(u"0"_s, u"春晓"_s, dir.FilePath(u"文章/春晓.html"_s))));
    MainWindow window;
    BoxWatcher watcher;
    QVERIFY(window.WaitForLoginPage());
    CloseLoginPage();
    OpenMemberPage();
    QTRY_VERIFY(!ArticlePanels.isEmpty());
    TPanel *panel = ArticlePanels.first();

    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                            panel->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(panel, &click);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QAction *exportAction = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == u"导出为 PDF(&P)…"_s)
            exportAction = action;
    }
    QVERIFY(exportAction);
    const QString target = chosen.filePath(u"春晓"_s);
    SaveDialogAnswer answer(target);
    menu->hide();
    exportAction->trigger();
    QCOMPARE(answer.titles, QStringList{ u"导出为 PDF"_s });

    // Named as PDF files are, and only the finished file ever under that name.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target + u".pdf"_s), EngineBudget);
    QCOMPARE(QDir(chosen.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{ u"春晓.pdf"_s });
    const QByteArray pdf = ReadBytes(target + u".pdf"_s);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // The text, as the map of its glyphs to characters names them, and the picture.
    const QByteArray streams = InflatedStreams(pdf).toUpper();
    for (QChar c : u"春眠不觉晓"_s)
        QVERIFY2(streams.contains("<" + QByteArray::number(c.unicode(), 16).toUpper() + ">"),
                 qPrintable(QString(c)));
    QVERIFY(pdf.contains("/Image"));
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
    // Said in the page's notice line, not in a box.
    QTRY_COMPARE(MemberPage->NoticeLabel->text(),
                 u"文章“春晓”已经导出为“%1”。"_s.arg(target + u".pdf"_s));
    QVERIFY(MemberPage->NoticeLabel->isVisible());
}

void TestArticleExport::wideLinesWrap_data()
{
    // A body with a line far wider than the page, and that line.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("line");
    const QString letters = u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const QString line = letters.repeated(6);
    QTest::newRow("preformatted") << u"<pre>%1</pre>"_s.arg(line) << line;
    QTest::newRow("preformatted, scrolled in a box")
            << u"<style>pre { overflow: auto; border: 1px solid }</style><pre>%1</pre>"_s.arg(line)
            << line;
    QTest::newRow("code kept on one line by a style sheet")
            << u"<style>.c { white-space: nowrap; overflow-x: scroll }</style>"
               u"<p class=\"c\"><code>%1</code></p>"_s.arg(line)
            << line;
    QTest::newRow("one long word") << u"<p>%1</p>"_s.arg(line) << line;
    QTest::newRow("preformatted in a list")
            << u"<ul><li><pre style=\"white-space: pre\">%1 tail</pre></li></ul>"_s.arg(line)
            << line + u"tail"_s;
}

void TestArticleExport::wideLinesWrap()
{
    QFETCH(QString, body);
    QFETCH(QString, line);
    WorkDir dir;
    QTemporaryDir chosen;
    MainWindow window;
    BoxWatcher watcher;
    const QString target = chosen.filePath(u"代码.pdf"_s);
    QVERIFY(Export(u"代码"_s, body, target));
    // Every character of the line is in the PDF, in order, wrapped over as many lines as it takes.
    const QString text = PopplerOutput(u"pdftotext"_s, { target, u"-"_s });
    QVERIFY2(WithoutBlanks(text).contains(line), qPrintable(text));
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

void TestArticleExport::titledAndNumbered()
{
    WorkDir dir;
    QTemporaryDir chosen;
    MainWindow window;
    BoxWatcher watcher;
    QString body;
    for (int i = 1; i <= 150; ++i)
        body += u"<p>第%1段 paragraph</p>"_s.arg(i);
    const QString target = chosen.filePath(u"长文.pdf"_s);
    QVERIFY(Export(u"长文 (第二版)"_s, body, target));
    const QString info = PopplerOutput(u"pdfinfo"_s, { target });
    // The article's title, not the document's own.
    QVERIFY2(info.contains(QRegularExpression(u"^Title: +长文 \\(第二版\\)$"_s,
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));
    const QRegularExpressionMatch pages =
            QRegularExpression(u"^Pages: +(\\d+)$"_s, QRegularExpression::MultilineOption)
                    .match(info);
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    const int count = pages.captured(1).toInt();
    QVERIFY(count >= 3);
    // Each page carries its number and the count ("2 / 6", which the tool reads without its
    // blanks) as its last line; the text is all there.
    QString all;
    for (int page = 1; page <= count; ++page) {
        const QString text = PopplerOutput(
                u"pdftotext"_s,
                { u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), target, u"-"_s });
        all += text;
        // A page's text ends with a form feed.
        const QStringList lines = text.split(QRegularExpression(u"[\\n\\f]"_s), Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty() && WithoutBlanks(lines.last()) == u"%1/%2"_s.arg(page).arg(count),
                 qPrintable(u"page %1: %2"_s.arg(page).arg(lines.value(lines.size() - 1))));
    }
    for (int i = 1; i <= 150; ++i)
        QVERIFY2(all.contains(u"第%1段 paragraph"_s.arg(i)), qPrintable(QString::number(i)));
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

ZIVODE_TEST_MAIN(TestArticleExport)
#include "tst_articleexport.moc"

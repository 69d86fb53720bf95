// SPDX-License-Identifier: GPL-3.0-or-later
// An article taken out as a PDF through its panel's menu on the member page: a file dialog, then
// the PDF where the user chose, holding the article's text and picture.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "platform/panel.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Every stream of the PDF, inflated where it is compressed, one after another.
QByteArray InflatedStreams(const QByteArray &pdf)
{
    QByteArray all;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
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
        qToBigEndian<quint32>(quint32(qMin<qsizetype>(data.size() * 8, 64 << 20)), sized.data());
        const QByteArray inflated = qUncompress(sized + data);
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
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        m_timer.start();
    }
    QStringList titles;

private:
    QTimer m_timer;
};

} // namespace

class TestArticleExport : public QObject
{
    Q_OBJECT

private slots:
    void exportFromPanelMenu();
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
        if (action->text() == u"导出为 PDF…"_s)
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

ZIVODE_TEST_MAIN(TestArticleExport)
#include "tst_articleexport.moc"

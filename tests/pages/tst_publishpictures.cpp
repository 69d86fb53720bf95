// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures put into the publish page's body: pasted, dropped or chosen, each stored once as a file
// of the pictures folder named by its content, and the article refers to that file.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QWebEngineView>

#include "common/fixture.h"
#include "common/waits.h"
#include "pages/loginpage.h"
#include "pages/memberpage.h"
#include "pages/publishpage.h"
#include "shell/form1.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the publish page of a real main window and compares three views of one picture: what the
// body shows, what the written article refers to and what the pictures folder holds. A test opens
// the member page and then the publish page, puts Picture() into the editor and waits until
// ShownPictures() reports it as loaded. Only then does PublishAs() run, since the article and the
// folder are read from disk once the page has closed.
QImage Picture()
{
    // Width and height differ, so a picture stored with its sides swapped fails the size check,
    // and the width 3 is the number ShownPictures() reports.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Returns the widget that must receive synthetic keys and drags. A web view hands its input to a
// focus proxy, so events sent to the view itself would not reach the page; the view serves only
// when there is no proxy. The body gets the focus first, so that a paste lands in it.
QWidget *EditorInput()
{
    QWidget *view = PublishPage->WebView->View();
    EvaluateScript(view, u"document.body.focus();"_s);
    return view->focusProxy() ? view->focusProxy() : view;
}

// The widths of the pictures the body shows, once each has loaded.
QString ShownPictures()
{
    // A picture still loading counts as -1, and no picture at all gives an empty string. Two
    // pictures would give "3,3", so a comparison with "3" holds only for exactly one loaded
    // picture.
    return RunScript(PublishPage->WebView->View(),
                     u"[...document.images].map(i => i.complete ? i.naturalWidth : -1).join()"_s);
}

void PublishAs(const QString &title)
{
    TypeText(PublishPage->TitleEdit, title);
    QTest::mouseClick(PublishPage->PublishButton, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([] { return !PublishPage && MemberPage; }, EngineBudget));
}

QStringList Pictures()
{
    // Hidden files are listed too, so a leftover with a leading dot would also raise the count
    // above one.
    return QDir(u"图片"_s).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The names of the pictures folder that the article refers to.
QStringList ReferredPictures(const QByteArray &html)
{
    QStringList names;
    // The path starts with ../ because the articles lie in 文章, beside 图片. From src="../图片/ab.png"
    // the capture is ab.png. A picture referred to twice is listed twice, which makes the
    // comparison with Pictures() fail.
    static const QRegularExpression src(u"<img [^>]*src=\"\\.\\./图片/([^\"]+)\""_s);
    for (const QRegularExpressionMatch &match : src.globalMatch(QString::fromUtf8(html)))
        names.append(match.captured(1));
    return names;
}

// The picture file's name is its content's hash, and it holds the picture that was put in.
void CheckStoredPicture(const QString &name)
{
    const QByteArray bytes = ReadBytes(u"图片/"_s + name);
    QCOMPARE(
            name,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                    + u".png"_s);
    QImage stored;
    QVERIFY(stored.loadFromData(bytes));
    QCOMPARE(stored.size(), QSize(3, 2));
    // PNG keeps colours exactly, so the pixel can be compared without a tolerance.
    QCOMPARE(stored.pixelColor(1, 1), QColor(Qt::red));
}

} // namespace

class TestPublishPictures : public QObject
{
    Q_OBJECT

private slots:
    void pastedPictureStoredOnce();
    void droppedPictureStored_data();
    void droppedPictureStored();
};

// Publishes two articles with the same picture. After the second round the folder must still hold
// one file, and both articles must refer to it.
void TestPublishPictures::pastedPictureStoredOnce()
{
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    for (const QString &title : { u"一"_s, u"二"_s }) {
        ToPublishPage();
        QGuiApplication::clipboard()->setImage(Picture());
        QTest::keyClick(EditorInput(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(ShownPictures(), u"3"_s, EngineBudget);
        PublishAs(title);
        const QByteArray article = ReadBytes(u"文章/"_s + title + u".html"_s);
        // A picture left embedded as a data: URL would still show in the body, so its absence is
        // checked in the saved article.
        QVERIFY(!article.contains("data:"));
        QCOMPARE(ReferredPictures(article), Pictures());
        QCOMPARE(Pictures().size(), 1);
        CheckStoredPicture(Pictures().first());
    }
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

void TestPublishPictures::droppedPictureStored_data()
{
    QTest::addColumn<bool>("asFile");
    QTest::newRow("picture") << false;
    QTest::newRow("picture file") << true;
}

void TestPublishPictures::droppedPictureStored()
{
    QFETCH(bool, asFile);
    WorkDir dir;
    MainWindow window;
    BoxWatcher watcher;
    ToMemberPage(window);
    ToPublishPage();
    auto *mime = new QMimeData;
    if (asFile) {
        // The file is saved outside the pictures folder under its own name, so the single file
        // found there later is the copy made by the page.
        const QString file = dir.FilePath(u"照片.png"_s);
        QVERIFY(Picture().save(file));
        mime->setUrls({ QUrl::fromLocalFile(file) });
    } else {
        mime->setImageData(Picture());
    }
    QWidget *input = EditorInput();
    const QPoint at(20, 20);
    // Enter, move and drop follow the order of a real drag, with the same point and the same data
    // throughout.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &move);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &drop);
    QTRY_COMPARE_WITH_TIMEOUT(ShownPictures(), u"3"_s, EngineBudget);
    PublishAs(u"拖放"_s);
    const QByteArray article = ReadBytes(u"文章/拖放.html"_s);
    QCOMPARE(Pictures().size(), 1);
    QCOMPARE(ReferredPictures(article), Pictures());
    CheckStoredPicture(Pictures().first());
    // The events only point to the data and do not own it, so it is freed here, after the last
    // use.
    delete mime;
    QVERIFY2(watcher.boxes.isEmpty(), qPrintable(watcher.Texts().join(u'\n')));
}

ZIVODE_TEST_MAIN(TestPublishPictures)
#include "tst_publishpictures.moc"

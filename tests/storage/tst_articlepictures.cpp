// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures held inline by an article, stored as files of the pictures folder named by content.
#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include "common/workdir.h"
#include "platform/errors.h"
#include "storage/articlepictures.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray Png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEklEQVR4nGP4z8DAwMDAwMDAAAD/Aw3C/7kAAAAA"
        "SUVORK5CYII=");
const QByteArray Gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";

// The expected file name is worked out here from the bytes alone: the SHA-256 in lower-case hex, a
// dot and the suffix. Equal pictures therefore share one name.
QString NameOf(const QByteArray &bytes, const QString &suffix)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            + u'.' + suffix;
}

QByteArray DataAddress(const QByteArray &type, const QByteArray &bytes)
{
    return "data:" + type + ";base64," + bytes.toBase64();
}

} // namespace

class TestArticlePictures : public QObject
{
    Q_OBJECT

private slots:
    void inlinePicturesStored_data();
    void inlinePicturesStored();
    void samePictureStoredOnce();
    void linkUnderThePicturesNameRefused();
};

// The files column lists what the pictures folder must hold afterwards, in name order, which for
// these names means the order of their hashes.
void TestArticlePictures::inlinePicturesStored_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("files");
    const QByteArray png = DataAddress("image/png", Png);
    const QByteArray pngFile = "../图片/" + NameOf(Png, u"png"_s).toUtf8();
    const QByteArray gifFile = "../图片/" + NameOf(Gif, u"gif"_s).toUtf8();
    QTest::newRow("pasted picture")
            << "<p>前<img src=\"" + png + "\">后</p>"
            << "<p>前<img src=\"" + pngFile + "\">后</p>" << QStringList{ NameOf(Png, u"png"_s) };
    // The > inside the quoted alt does not end the tag. Quote style, letter case and the " />"
    // after an unquoted value stay, since only the address itself is exchanged.
    QTest::newRow("two kinds, other attributes kept")
            << "<IMG alt=\"a>b\" SRC='" + png
                    + "' width=3><img src=" + DataAddress("image/gif", Gif) + " />"
            << "<IMG alt=\"a>b\" SRC='" + pngFile + "' width=3><img src=" + gifFile + " />"
            << QStringList{ NameOf(Gif, u"gif"_s), NameOf(Png, u"png"_s) };
    QTest::newRow("the same picture twice")
            << "<img src=\"" + png + "\"><img src=\"" + png + "\">"
            << "<img src=\"" + pngFile + "\"><img src=\"" + pngFile + "\">"
            << QStringList{ NameOf(Png, u"png"_s) };
    // Left alone: an address in text or in a link, a type that is no picture, base64 that does not
    // decode, data without base64, an element merely starting with img, and a picture that is
    // already a file.
    const QByteArray untouched = "<p>src=\"" + png + "\"</p><a href=\"" + png
            + "\">x</a><img src=\"data:text/html;base64,PHA+\"><img src=\"data:image/png;base64,"
              "!!\"><img src=\"data:image/png,plain\"><imgx src=\""
            + png + "\"><img src=\"../图片/a.png\">";
    QTest::newRow("nothing else touched") << untouched << untouched << QStringList{};
}

void TestArticlePictures::inlinePicturesStored()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, files);
    WorkDir dir;
    QCOMPARE(StoreInlinePictures(html).ValueOrRaise(), stored);
    // Hidden files are included, so a leftover temporary file would fail the comparison.
    QCOMPARE(QDir(u"图片"_s).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    for (const QString &file : std::as_const(files))
        QCOMPARE(ReadBytes(u"图片/"_s + file), file.endsWith(u".png"_s) ? Png : Gif);
}

void TestArticlePictures::samePictureStoredOnce()
{
    WorkDir dir;
    const QString name = StorePicture(Png, u"png"_s).ValueOrRaise();
    QCOMPARE(name, NameOf(Png, u"png"_s));
    // The time of the first write is kept to show that storing the same bytes again leaves the
    // existing file as it is.
    const QDateTime written = QFileInfo(u"图片/"_s + name).lastModified();
    QCOMPARE(StorePicture(Png, u"png"_s).ValueOrRaise(), name);
    QCOMPARE(QFileInfo(u"图片/"_s + name).lastModified(), written);
    // A damaged copy under the name is replaced by the picture itself.
    WriteBytes(u"图片/"_s + name, "damaged");
    QCOMPARE(StorePicture(Png, u"png"_s).ValueOrRaise(), name);
    QCOMPARE(ReadBytes(u"图片/"_s + name), Png);
    QCOMPARE(QDir(u"图片"_s).entryList(QDir::Files | QDir::Hidden), QStringList{ name });
}

// A symbolic link already sits under the name the picture would get. Storing must fail as a write
// error rather than take the link for the picture or write through it to the file outside.
void TestArticlePictures::linkUnderThePicturesNameRefused()
{
    WorkDir dir;
    QDir().mkpath(u"图片"_s);
    WriteBytes(dir.FilePath(u"账号.txt"_s), "secret");
    const QString name = NameOf(Png, u"png"_s);
    QVERIFY(QFile::link(dir.FilePath(u"账号.txt"_s), u"图片/"_s + name));
    QCOMPARE(FailedAs(StorePicture(Png, u"png"_s)), FailureKind::Write);
    QCOMPARE(ReadBytes(dir.FilePath(u"账号.txt"_s)), QByteArray("secret"));
}

// A core application is enough here, as the pictures are handled as bytes and never drawn.
QTEST_GUILESS_MAIN(TestArticlePictures)
#include "tst_articlepictures.moc"

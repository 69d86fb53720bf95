// SPDX-License-Identifier: GPL-3.0-or-later
// Libraries opened at their first use: their functions, what a missing one says, and that zivode
// itself asks the loader at its start for none of those it opens so.
#include <string.h>

#include <QProcess>
#include <QTest>

#include "platform/lazylibrary.h"

using namespace Qt::StringLiterals;

// Checks libraries loaded at first use from two sides: inside the process, by asking for functions
// of a present and of an absent library, and from outside, by reading the built program's dynamic
// section with readelf. The tests share no state.
class TestLazyLibrary : public QObject
{
    Q_OBJECT
private slots:
    void functionsOfTheLibrary();
    void missingLibraryIsNamed();
    void zivodeStartsWithoutThem();
};

void TestLazyLibrary::functionsOfTheLibrary()
{
    LazyLibrary c("libc.so.6");
    auto *length = c.Function<decltype(strlen)>("strlen");
    // A missing function gives null and leaves Problem() empty; the text is for a library that
    // cannot be opened.
    QVERIFY(length);
    QCOMPARE(length("zivode"), size_t(6));
    QVERIFY(!c.Function<void()>("zivode_no_such_function"));
    QCOMPARE(c.Problem(), QString());
}

void TestLazyLibrary::missingLibraryIsNamed()
{
    LazyLibrary missing("libzivode-missing.so.0");
    QVERIFY(!missing.Function<void()>("anything"));
    QVERIFY2(missing.Problem().startsWith(u"无法载入程序库“libzivode-missing.so.0”："_s),
             qPrintable(missing.Problem()));
    // Asking again after the failed load still gives null.
    QVERIFY(!missing.Function<void()>("anything"));
}

void TestLazyLibrary::zivodeStartsWithoutThem()
{
    const QString program = qEnvironmentVariable("ZIVODE_BUILD_DIR") + u"/zivode"_s;
    QProcess readelf;
    readelf.start(u"readelf"_s, { u"--dynamic"_s, program });
    QVERIFY(readelf.waitForFinished(60000));
    QCOMPARE(readelf.exitCode(), 0);
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    // Shows that the listing is real, so that the absences checked next mean something.
    QVERIFY2(dynamic.contains(u"[libQt6Widgets.so.6]"_s), qPrintable(dynamic));
    // The names carry no version, so any libsqlite3.so.N counts.
    for (const QString &later : { u"libsqlite3"_s, u"libsodium"_s, u"libcmark-gfm"_s })
        QVERIFY2(!dynamic.contains(u"Shared library: ["_s + later), qPrintable(dynamic));
}

QTEST_GUILESS_MAIN(TestLazyLibrary)
#include "tst_lazylibrary.moc"

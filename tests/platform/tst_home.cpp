// SPDX-License-Identifier: GPL-3.0-or-later
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QTest>

#include "platform/home.h"

using namespace Qt::StringLiterals;

// Puts HOME into the state each row describes, calls TakeHomeFromPasswordDatabase() and checks the
// folder Qt then reports. An unset or empty HOME must give way to the user's entry in the password
// database, while a HOME with a value must be kept.
class TestHome : public QObject
{
    Q_OBJECT
private slots:
    void homeFromThePasswordDatabase_data();
    void homeFromThePasswordDatabase();
};

void TestHome::homeFromThePasswordDatabase_data()
{
    // The expected folder comes from the running user's own entry, and is copied at once because
    // getpwuid() returns storage that later calls may overwrite.
    const passwd *entry = getpwuid(getuid());
    QVERIFY(entry && entry->pw_dir);
    const QString own = QString::fromLocal8Bit(entry->pw_dir);
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset") << false << QByteArray() << own;
    QTest::newRow("empty") << true << QByteArray() << own;
    QTest::newRow("set") << true << QByteArray("/elsewhere/home") << u"/elsewhere/home"_s;
}

void TestHome::homeFromThePasswordDatabase()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    const QByteArray before = qgetenv("HOME");
    if (set)
        qputenv("HOME", value);
    else
        qunsetenv("HOME");
    TakeHomeFromPasswordDatabase();
    // Where Qt, and with it the Downloads folder and the state and cache folders, now look.
    const QString home = QDir::homePath();
    // HOME is put back before the comparison, since a failing QCOMPARE leaves the function at
    // once.
    qputenv("HOME", before);
    QCOMPARE(home, expected);
}

QTEST_GUILESS_MAIN(TestHome)
#include "tst_home.moc"

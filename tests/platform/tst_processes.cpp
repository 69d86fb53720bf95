// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the programs that come with zivode: installed, in the build folder, or on PATH.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "common/workdir.h"
#include "platform/processes.h"

using namespace Qt::StringLiterals;

// Checks which file CompanionProgramPath() picks when programs of the same name lie in several
// places: the private folder comes first, then the folder of the executable, then PATH. Each row
// lists what lies where, and the test builds that tree, points PATH at one of its folders and
// compares the path returned. The call gets only the program's name and the executable's folder,
// so the private folder has to be found from there.
class TestProcesses : public QObject
{
    Q_OBJECT
private slots:
    void CompanionProgram_data();
    void CompanionProgram();
};

namespace {

// The folders of an installed tree: our executable in bin, the private folder, a folder on PATH.
const QMap<QString, QString> Places{
    { u"private"_s, u"usr/lib/zivode"_s },
    { u"beside"_s, u"usr/bin"_s },
    { u"path"_s, u"elsewhere/bin"_s },
};

// Puts an entry named sp into the folder: a directory, a script that may run or the same script
// without the right to run.
void PutProgram(const QString &folder, const QString &kind)
{
    const QString path = folder + u"/sp"_s;
    if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("#!/bin/sh\n") > 0);
    file.close();
    // The permissions are set outright in both cases, so the umask has no influence and only the
    // execute bits tell a program from a plain file.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(file.setPermissions(kind == u"program"_s ? readable | QFile::ExeOwner | QFile::ExeGroup
                                                     : readable));
}

} // namespace

void TestProcesses::CompanionProgram_data()
{
    // What lies in each place as "place:kind": a program, a plain file that cannot run, a folder.
    QTest::addColumn<QStringList>("contents");
    // A key of Places, or empty when nothing fit to run exists.
    QTest::addColumn<QString>("found");
    QTest::newRow("installed") << QStringList{ u"private:program"_s } << u"private"_s;
    QTest::newRow("build folder") << QStringList{ u"beside:program"_s } << u"beside"_s;
    QTest::newRow("on PATH only") << QStringList{ u"path:program"_s } << u"path"_s;
    QTest::newRow("private folder before a namesake beside")
            << QStringList{ u"private:program"_s, u"beside:program"_s, u"path:program"_s }
            << u"private"_s;
    QTest::newRow("beside before PATH")
            << QStringList{ u"beside:program"_s, u"path:program"_s } << u"beside"_s;
    QTest::newRow("a file that cannot run is passed over")
            << QStringList{ u"private:file"_s, u"beside:file"_s, u"path:program"_s } << u"path"_s;
    QTest::newRow("a folder of that name is passed over")
            << QStringList{ u"private:folder"_s, u"beside:program"_s } << u"beside"_s;
    // Neither entry can be run, so the bare name sp is expected back.
    QTest::newRow("nowhere") << QStringList{ u"private:file"_s, u"path:folder"_s } << QString();
}

void TestProcesses::CompanionProgram()
{
    QFETCH(QStringList, contents);
    QFETCH(QString, found);
    WorkDir dir;
    // All three folders exist in each row, even when nothing is put into them.
    for (const QString &folder : Places)
        QVERIFY(QDir().mkpath(dir.FilePath(folder)));
    for (const QString &entry : contents) {
        // "beside:program" splits into the key of the folder and the kind of entry.
        const QStringList parts = entry.split(u':');
        PutProgram(dir.FilePath(Places.value(parts[0])), parts[1]);
        // A failed QVERIFY in PutProgram() only leaves that function, so the failure has to be
        // looked up here to end the test.
        if (QTest::currentTestFailed())
            return;
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds this one folder only, so a program named sp installed on the machine cannot be
    // found instead. The old value returns before the comparison, which may leave the function.
    qputenv("PATH", QFile::encodeName(dir.FilePath(Places.value(u"path"_s))));
    const QString path = CompanionProgramPath(u"sp"_s, dir.FilePath(Places.value(u"beside"_s)));
    qputenv("PATH", oldPath);

    QCOMPARE(path, found.isEmpty() ? u"sp"_s : dir.FilePath(Places.value(found) + u"/sp"_s));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"

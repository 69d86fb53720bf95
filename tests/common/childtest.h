// SPDX-License-Identifier: GPL-3.0-or-later
// One test function of a test program run in a child process, for what must not happen in the
// test's own process (the engine's start, which Qt does once per process; a folder the test must
// leave): the child writes its result as JSON to the file that its environment names.
#pragma once

#include <functional>

#include <QByteArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "common/waits.h"
#include "common/workdir.h"

struct ChildTestOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test program (or a copy of it); this one when empty.
    QString program;
    // A program that runs the test program, with its own arguments before it.
    QString wrapper;
    QStringList wrapperArguments;
    QString workingDirectory;
    // Run in the child between fork and exec.
    std::function<void()> modifier;
    int budget = ChildProgramBudget;
};

struct ChildRun
{
    // What the child wrote; null when it wrote nothing.
    QJsonDocument result;
    // Everything the child printed; in the test's log when the child failed.
    QByteArray messages;
    // The child ended on its own, with exit code 0.
    bool ended = false;
};

ChildRun RunChildTest(const WorkDir &dir, const QString &function, ChildTestOptions options = {});

// In the child: the file its result goes to; empty when the function runs in a test of its own.
QString ChildResultFile();
bool WriteChildResult(const QJsonDocument &result);

// SPDX-License-Identifier: GPL-3.0-or-later
// sp, once its executable has loaded this library: what it was asked to do, done.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>

#include "reader/commandline.h"
#include "reader/readaloud.h"
#include "reader/readerlibrary.h"
#include "reader/termination.h"

using namespace Qt::StringLiterals;

namespace {

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
            || !qEnvironmentVariableIsEmpty("DISPLAY")
            || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int Run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Command command = ParseCommandLine(arguments);

    switch (command.mode) {
    case Command::Mode::Help:
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return ExitOk;
    case Command::Mode::Invalid:
        PrintError(command.error);
        return ExitUsage;
    case Command::Mode::Wav:
    case Command::Mode::Text: {
        const QCoreApplication app(argc, argv);
        return command.mode == Command::Mode::Wav ? SaveAsWav(command) : PrintSpokenText(command);
    }
    case Command::Mode::Play: {
        if (!HasDisplay()) {
            PrintError(u"没有图形显示，只朗读，不显示窗口。"_s);
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return ReadAloud(command, argc, argv);
    }
    }
    return ExitUsage;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ZivodeReaderMain(int argc, char **argv)
{
    static_assert(sizeof(ReaderMainName) == sizeof("ZivodeReaderMain"));
    static_assert(ReaderLibraryMissing == ExitSpeechFailed);
    InstallTerminationHandler();
    // A pipe whose reader has gone (a sound device that is a pipe, the output of --text, whoever
    // follows the positions) is a failure to tell in Chinese, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    const int exitCode = Run(argc, argv);
    if (TerminationRequested())
        DieOfTermination();
    return exitCode;
}

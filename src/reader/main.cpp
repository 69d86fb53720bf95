// sp: reads a zivode article aloud (or into a WAV file) with espeak-ng.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QGuiApplication>

#include "commandline.h"
#include "readaloud.h"
#include "termination.h"

namespace {

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int Run(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const reader::Command command = reader::ParseCommandLine(arguments);

    switch (command.mode) {
    case reader::Command::Mode::Help:
        std::fputs(reader::HelpText().toLocal8Bit().constData(), stdout);
        return reader::ExitOk;
    case reader::Command::Mode::Invalid:
        reader::PrintError(command.error);
        return reader::ExitUsage;
    case reader::Command::Mode::Wav: {
        // No window is shown, but Qt's HTML parser still wants a GUI application.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return reader::SaveAsWav(command);
    }
    case reader::Command::Mode::Play: {
        if (!HasDisplay()) {
            reader::PrintError(QStringLiteral("没有图形显示，只朗读，不显示窗口。"));
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QApplication app(argc, argv);
        return reader::ReadAloud(command);
    }
    }
    return reader::ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    reader::InstallTerminationHandler();
    const int exitCode = Run(argc, argv);
    if (reader::TerminationRequested())
        reader::DieOfTermination();
    return exitCode;
}

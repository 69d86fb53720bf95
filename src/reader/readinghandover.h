// SPDX-License-Identifier: GPL-3.0-or-later
// A reading that has begun, handed to the part of sp that shows its window. That part lies in a
// library of its own, loaded once the sound runs: Qt's widgets take longer to load than the first
// words take to say.
#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "reader/commandline.h"
#include "reader/speechruns.h"

class Player;

struct ReadingHandover
{
    const Command &command;
    int &argc;
    char **argv;
    // All the article's sentences, and the length of the text their offsets count in.
    QList<Sentence> sentences = {};
    qsizetype textLength = 0;
    int first = 0;
    int speed = 100;
    // The reading, or nullptr when it could not begin, and then why and with which exit code.
    Player *player = nullptr;
    QString failure = {};
    int exitCode = ExitOk;
    // Ends the reading; called before the window goes.
    std::function<void(int exitCode)> stop = {};
};

inline constexpr char ReaderWindowLibraryName[] = "libzivode-spwindow.so";
inline constexpr char ReaderWindowMainName[] = "ZivodeReaderWindow";
// Shows the window, follows the reading until it ends or the window closes, and returns the exit
// code.
using ReaderWindowMain = int(ReadingHandover &reading);
// The same, where the program links it rather than loads it. It makes the application unless the
// program has one.
extern "C" int ZivodeReaderWindow(ReadingHandover &reading);

// SPDX-License-Identifier: GPL-3.0-or-later
// What sp does with an article: read it aloud in a window, save the speech as WAV, or show the
// text that it would speak.
#pragma once

#include "reader/commandline.h"

// Each returns the exit code. Reading aloud makes its own application once the sound has begun; the
// WAV and the text need a QCoreApplication.
// The window's part is loaded from its library unless given.
struct ReadingHandover;
using ReaderWindowMain = int(ReadingHandover &reading);
int ReadAloud(const Command &command, int &argc, char **argv, ReaderWindowMain *window = nullptr);
int SaveAsWav(const Command &command);
// Writes to stdout, one sentence a line in UTF-8, what the voices are given to say.
int PrintSpokenText(const Command &command);

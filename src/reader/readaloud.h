// SPDX-License-Identifier: GPL-3.0-or-later
// What sp does with an article: read it aloud in a window, save the speech as WAV, or show the
// text that it would speak.
#pragma once

#include "reader/commandline.h"

// Each needs a running QApplication (QGuiApplication is enough for the WAV and the text) and
// returns the exit code.
int ReadAloud(const Command &command);
int SaveAsWav(const Command &command);
// Writes to stdout, one sentence a line in UTF-8, what the voices are given to say.
int PrintSpokenText(const Command &command);

// SPDX-License-Identifier: GPL-3.0-or-later
// The two things sp does with an article: read it aloud in a window, or save the speech as WAV.
#pragma once

#include "reader/commandline.h"

// Both need a running QApplication (QGuiApplication is enough for the WAV) and return the exit
// code.
int ReadAloud(const Command &command);
int SaveAsWav(const Command &command);

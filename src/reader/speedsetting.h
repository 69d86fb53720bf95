// SPDX-License-Identifier: GPL-3.0-or-later
// The reading speed the user chose last, kept in their configuration for the next reading.
#pragma once

#include <array>

// The speeds the window steps through, in percent of the voice's own; a remembered speed that is
// none of them is taken as the nearest.
inline constexpr std::array SpeedSteps{ 50, 60, 70, 80, 90, 100, 110, 125, 150, 175, 200, 250 };
int NearestSpeed(int percent);

// In percent of the voice's own speed; 100 when none was kept or what was kept is not a number.
int RememberedSpeed();
void RememberSpeed(int percent);
// What espeak-ng is asked for at a speed, in words a minute.
int WordsPerMinute(int speedPercent);

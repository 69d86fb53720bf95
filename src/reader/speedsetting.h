// SPDX-License-Identifier: GPL-3.0-or-later
// The reading speed the user chose last, kept in their configuration for the next reading.
#pragma once

// In percent of the voice's own speed; 100 when none was kept or what was kept is not a number.
int RememberedSpeed();
void RememberSpeed(int percent);

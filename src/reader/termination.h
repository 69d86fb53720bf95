// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM (sent by zivode when its window closes) turned into an orderly, immediate stop.
#pragma once

// After this, SIGTERM and SIGINT set a flag and wake the descriptor below instead of killing at
// once.
void InstallTerminationHandler();
bool TerminationRequested();
// Readable once a termination signal arrived; for a QSocketNotifier.
int TerminationFd();
// Ends the process the way the signal would have, after our own cleanup.
[[noreturn]] void DieOfTermination();

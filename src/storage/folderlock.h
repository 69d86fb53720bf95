// One copy of zivode per working folder: the folder itself is locked for as long as a copy runs in
// it, so two copies never rewrite each other's index or accounts.
#pragma once

// Takes the working directory for this run. False when another copy of zivode holds it; nothing is
// written either way. Where the system offers no lock the folder is taken without one.
bool LockWorkingFolder();
// Gives the folder back; also done by the system when the process ends, however it ends.
void ReleaseWorkingFolder();

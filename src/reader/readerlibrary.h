// SPDX-License-Identifier: GPL-3.0-or-later
// What sp's executable and the library that holds the rest of sp agree on.
#pragma once

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

inline constexpr char ReaderLibraryName[] = "libzivode-sp.so";
inline constexpr char ReaderMainName[] = "ZivodeReaderMain";
// sp's exit code when its library is missing or damaged; the same as for espeak-ng missing.
inline constexpr int ReaderLibraryMissing = 5;

// Runs sp with its command line and returns its exit code.
using ReaderMain = int(int argc, char **argv);

// The folder of sp's executable, where its libraries lie, through the link that /proc keeps to it:
// a link to sp elsewhere still finds them beside the real file.
inline std::string ReaderFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    *slash = '\0';
    return path;
}

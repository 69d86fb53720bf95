// SPDX-License-Identifier: GPL-3.0-or-later
// What sp's executable and the library that holds the rest of sp agree on.
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

inline constexpr char ReaderLibraryName[] = "libzivode-sp.so";
inline constexpr char ReaderMainName[] = "ZivodeReaderMain";
// sp's exit code when its library is missing or damaged; the same as for espeak-ng missing.
inline constexpr int ReaderLibraryMissing = 5;

// Runs sp with its command line and returns its exit code.
using ReaderMain = int(int argc, char **argv);

// Where the library of that name lies: beside sp's executable, through the link that /proc keeps
// to it, so that a link to sp elsewhere still finds it beside the real file. Empty when the path
// does not fit.
inline void ReaderLibraryPath(const char *name, char (&path)[PATH_MAX])
{
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    char *slash = std::strrchr(path, '/');
    const std::size_t folder = slash ? std::size_t(slash - path) : 0;
    const int written =
            std::snprintf(path + folder, sizeof path - folder, "%s%s", slash ? "/" : "./", name);
    if (written < 0 || std::size_t(written) >= sizeof path - folder)
        path[0] = '\0';
}

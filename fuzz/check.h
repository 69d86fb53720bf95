// SPDX-License-Identifier: GPL-3.0-or-later
// What every fuzz target does at a broken invariant: says which on stderr and aborts, so that
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Check(bool condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

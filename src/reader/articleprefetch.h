// SPDX-License-Identifier: GPL-3.0-or-later
// An article's bytes, read on a thread of their own while sp loads the rest of itself, and checked
// for what would refuse the file as a whole: a NUL, or bytes that are not UTF-8. It needs nothing
// of Qt or of the C++ library, as espeak-ng's start does not.
#pragma once

#include <cstddef>

// Articles are small pages; anything far bigger is not one. This bound keeps reading one within
// seconds and well within 512 MB of memory.
inline constexpr std::size_t MaxArticleFileBytes = 16 * 1024 * 1024;

struct ArticlePrefetch
{
    const char *bytes = nullptr; // the file's, and a NUL after them
    std::size_t size = 0;
    bool utf8WithoutNul = false;
};

// Begins reading the file at the path, unless a reading has begun. A file that is not a regular
// one is not opened at all.
void BeginArticlePrefetch(const char *path);
// Waits for the reading, when it has begun for this very path. Null when it has not, or when the
// file could not be read whole or is larger than MaxArticleFileBytes: then it is left to the
// caller to read and to say why it cannot. What it gives stays in memory until the process ends.
const ArticlePrefetch *AwaitArticlePrefetch(const char *path);

// Whether the bytes are UTF-8 (no overlong form, no surrogate, nothing beyond U+10FFFF) without a
// NUL among them.
bool IsUtf8WithoutNul(const char *bytes, std::size_t size);

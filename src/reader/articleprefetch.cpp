// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/articleprefetch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Plain POSIX, and nothing of the C++ library: sp's executable begins this before it loads it.
namespace {

pthread_mutex_t PrefetchMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t Prefetcher;
bool Begun = false; // these two under PrefetchMutex
bool Joined = false;
char *Path = nullptr;
ArticlePrefetch Result;
bool Whole = false;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Reads the whole file, up to the bound; false when it is not a regular file that can be.
bool ReadWhole(const char *path)
{

    // Looked at before it is opened: opening a device or a FIFO can itself do something.
    struct stat before;
    if (::stat(path, &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino
        || opened.st_dev != before.st_dev || opened.st_size < 0
        || std::uint64_t(opened.st_size) > MaxArticleFileBytes) {
        ::close(fd);
        return false;
    }
    // A byte more than it tells, to see that it has not grown; a NUL after the bytes.
    const std::size_t capacity = std::size_t(opened.st_size) + 1;
    // Its pages made at once, not one fault at a time while the bytes are read into them.
    const std::size_t length = capacity + 1;
    void *mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    char *const bytes = static_cast<char *>(mapped);
    std::size_t size = 0;
    bool failed = false;
    while (size < capacity) {
        const ssize_t got = ::read(fd, bytes + size, capacity - size);
        if (got < 0 && errno == EINTR)
            continue;
        failed = got < 0;
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    // One that grew while it was read is read again, with the reasons it cannot be, by the caller.
    if (failed || size == capacity) {
        ::munmap(mapped, length);
        return false;
    }
    bytes[size] = '\0';
    Result.bytes = bytes;
    Result.size = size;
    Result.utf8WithoutNul = IsUtf8WithoutNul(bytes, size);
    return true;
}

void *Prefetch(void *)
{
    Whole = ReadWhole(Path);
    return nullptr;
}

} // namespace

bool IsUtf8WithoutNul(const char *bytes, std::size_t size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    constexpr std::uint64_t High = 0x8080808080808080u;
    constexpr std::uint64_t Low = 0x0101010101010101u;
    std::size_t i = 0;
    while (i < size) {
        // Markup is mostly ASCII: eight bytes at a time, none of them NUL.
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & High) == 0) {
                if (((word - Low) & ~word & High) != 0)
                    return false;
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == 0)
                return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char secondLow = 0x80, secondHigh = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                secondLow = 0xA0; // no overlong form
            else if (c == 0xED)
                secondHigh = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                secondLow = 0x90;
            else if (c == 0xF4)
                secondHigh = 0x8F; // nothing beyond U+10FFFF
        } else {
            return false;
        }
        if (size - i < length || s[i + 1] < secondLow || s[i + 1] > secondHigh)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (!IsContinuation(s[i + k]))
                return false;
        }
        i += length;
    }
    return true;
}

void BeginArticlePrefetch(const char *path)
{
    pthread_mutex_lock(&PrefetchMutex);
    if (!Begun && (Path = ::strdup(path)) != nullptr) {
        Begun = true;
        // Without a thread, the caller reads the file itself later.
        if (pthread_create(&Prefetcher, nullptr, Prefetch, nullptr) != 0)
            Joined = true;
    }
    pthread_mutex_unlock(&PrefetchMutex);
}

const ArticlePrefetch *AwaitArticlePrefetch(const char *path)
{
    pthread_mutex_lock(&PrefetchMutex);
    const bool join = Begun && !Joined;
    Joined = Begun;
    const bool begun = Begun;
    pthread_mutex_unlock(&PrefetchMutex);
    if (join)
        pthread_join(Prefetcher, nullptr);
    return begun && Whole && std::strcmp(Path, path) == 0 ? &Result : nullptr;
}

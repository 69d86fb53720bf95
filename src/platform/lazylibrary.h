// SPDX-License-Identifier: GPL-3.0-or-later
// A system library that is opened the first time one of its functions is called, not when the
// program starts: the libraries that only signing in, the search and the import use stay out of
// the way of the window's first frame. Each is reached through functions of the library's own
// names and prototypes (its header's), defined beside the layer that uses it, which forward here.
#pragma once

#include <mutex>

#include <QString>

class LazyLibrary
{
public:
    // `soname` as the loader knows it ("libsqlite3.so.0"); it must outlive the object.
    explicit LazyLibrary(const char *soname) : m_soname(soname) { }
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // The library's function `name` as a pointer of type F; null when the library cannot be
    // opened or lacks it. The library stays open to the program's end.
    template<typename F>
    F *Function(const char *name)
    {
        return reinterpret_cast<F *>(Symbol(name));
    }
    // Why the library could not be opened, in words for the user; empty when it is open.
    QString Problem();

private:
    void *Symbol(const char *name);
    void Open();

    const char *m_soname;
    std::once_flag m_opened;
    void *m_handle = nullptr;
    QString m_problem;
};

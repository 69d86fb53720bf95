// SPDX-License-Identifier: GPL-3.0-or-later
// sp: reads a zivode article aloud (or into a WAV file) with espeak-ng.
//
// The executable holds only what the speech needs at once, not even the C++ library: it starts
// espeak-ng on a thread, and the article's reading on another, and meanwhile loads the library
// beside it that holds the rest of sp (Qt, the article's text, and the loading of the window), so
// that the first words are heard about as soon as espeak-ng alone could say them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

#include "reader/articleprefetch.h"
#include "reader/readerlibrary.h"
#include "reader/speechstart.h"

namespace {

// --text and --help speak nothing; a wrong command line is told before any speech would be.
bool MaySpeak(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0 || std::strcmp(argv[i], "--help") == 0
            || std::strcmp(argv[i], "-h") == 0)
            return false;
    }
    return argc > 1;
}

// The article is the last argument; a WAV is made without haste.
bool ReadsAloud(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wav") == 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool speaks = MaySpeak(argc, argv);
    if (speaks) {
        // Begun first: a large article is read in about the time espeak-ng takes to read its
        // data, and the rest of sp loads faster with neither going on beside.
        if (ReadsAloud(argc, argv))
            BeginArticlePrefetch(argv[argc - 1]);
        BeginSpeechStart();
        AwaitSpeechInitialised();
    }
    char library[PATH_MAX];
    ReaderLibraryPath(ReaderLibraryName, library);
    void *handle = library[0] ? ::dlopen(library, RTLD_NOW | RTLD_LOCAL) : nullptr;
    const auto run =
            handle ? reinterpret_cast<ReaderMain *>(::dlsym(handle, ReaderMainName)) : nullptr;
    if (!run) {
        const char *why = ::dlerror();
        std::fprintf(stderr, "sp：sp 的程序文件不完整，无法载入 %s（%s）。请重新安装 zivode。\n",
                     library, why ? why : "");
        if (speaks)
            AwaitSpeechStart();
        return ReaderLibraryMissing;
    }
    const int exitCode = run(argc, argv);
    // The start's thread has ended unless nothing was spoken after all (a bad article).
    if (speaks)
        AwaitSpeechStart();
    return exitCode;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// An engine library built for another interface version than zivode's: it says so, and ends the
// process should anyone call into it all the same.
#include <cstdio>
#include <cstdlib>

#include <QtGlobal>

#include "webview/enginelibrary.h"

extern "C" Q_DECL_EXPORT int ZivodeWebEngineInterface()
{
    return EngineInterfaceVersion + 1;
}

extern "C" Q_DECL_EXPORT EngineLibrary *ZivodeWebEngine()
{
    std::fputs("stale engine library called\n", stderr);
    std::abort();
}

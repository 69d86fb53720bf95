// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/engineview.h"

#include "webengine/engine.h"

int ZivodeWebEngineInterface()
{
    return EngineInterfaceVersion;
}

EngineLibrary *ZivodeWebEngine()
{
    static Engine engine;
    return &engine;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine's own library: the views of the panes, the pages they show, and the engine's
// start in this process. Loaded on demand; its entry points say the interface version it was built
// for and hand over the rest.
#pragma once

#include <QtGlobal>

#include "webview/enginelibrary.h"

extern "C" Q_DECL_EXPORT int ZivodeWebEngineInterface();
extern "C" Q_DECL_EXPORT EngineLibrary *ZivodeWebEngine();

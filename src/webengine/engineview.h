// The web engine's own library: the views of the panes, the pages they show, and the engine's
// start in this process. Loaded on demand; its one entry point hands over the rest.
#pragma once

#include <QtGlobal>

#include "webview/enginelibrary.h"

extern "C" Q_DECL_EXPORT EngineLibrary *ZivodeWebEngine();

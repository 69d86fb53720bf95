// SPDX-License-Identifier: GPL-3.0-or-later
// What the library hands over: the engine's start in this process, the views and the printing.
#pragma once

#include "webengine/collectionaccess.h"
#include "webengine/viewshelf.h"
#include "webview/enginelibrary.h"

class Engine final : public EngineLibrary
{
public:
    void Prepare() override;
    void PrintToPdf(const QUrl &url, QObject *context,
                    std::function<void(const QByteArray &)> done) override;
    void SetReadableFolders(const QStringList &folders) override { ::SetReadableFolders(folders); }
    EngineView *CreateView(QWidget *pane, EngineViewHost *host, const QString &loadScript,
                           DocumentUse use) override;
    void WarmUp(QWidget *owner) override { m_shelf.Prepare(owner); }

private:
    ViewShelf m_shelf;
};

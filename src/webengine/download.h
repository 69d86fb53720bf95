// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's download as the pane sees it.
#pragma once

#include <QPointer>
#include <QWebEngineDownloadRequest>

#include "webview/enginelibrary.h"

// A download of a pane's page, followed while the engine holds it.
class Download final : public PaneDownload
{
public:
    explicit Download(QWebEngineDownloadRequest *request) : m_request(request) { }
    ~Download() override { delete m_watch.data(); }
    bool Present() const override { return m_request; }
    void Accept(const QString &folder, const QString &fileName) override;
    void Cancel() override;
    QString FileName() const override;
    QUrl Address() const override { return m_request ? m_request->url() : QUrl(); }
    bool IsFinished() const override { return m_request && m_request->isFinished(); }
    bool Completed() const override;
    QString InterruptReason() const override;
    void OnFinished(std::function<void()> handler) override;

private:
    QPointer<QWebEngineDownloadRequest> m_request;
    QPointer<QObject> m_watch;
};

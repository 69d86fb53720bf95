// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/download.h"

#include <QCoreApplication>

void Download::Accept(const QString &folder, const QString &fileName)
{
    if (!m_request)
        return;
    m_request->setDownloadDirectory(folder);
    m_request->setDownloadFileName(fileName);
    m_request->accept();
}

void Download::Cancel()
{
    if (m_request)
        m_request->cancel();
}

QString Download::FileName() const
{
    return m_request ? m_request->downloadFileName() : QString();
}

bool Download::Completed() const
{
    return m_request && m_request->state() == QWebEngineDownloadRequest::DownloadCompleted;
}

QString Download::InterruptReason() const
{
    return m_request ? m_request->interruptReasonString() : QString();
}

void Download::OnFinished(std::function<void()> handler)
{
    delete m_watch.data();
    // Watched apart from the request, so that its going is heard too; the handler is called
    // from the event loop, where it may drop this object.
    m_watch = new QObject(QCoreApplication::instance());
    const auto call = [watch = m_watch, handler] {
        QMetaObject::invokeMethod(
                watch,
                [watch, handler] {
                    if (watch) {
                        delete watch.data();
                        handler();
                    }
                },
                Qt::QueuedConnection);
    };
    if (!m_request || m_request->isFinished()) {
        call();
        return;
    }
    QObject::connect(m_request, &QWebEngineDownloadRequest::isFinishedChanged, m_watch,
                     [request = m_request, call] {
                         if (request && request->isFinished())
                             call();
                     });
    QObject::connect(m_request, &QObject::destroyed, m_watch, call);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's view: the engine's view while a pane holds it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineView>

#include "webview/enginelibrary.h"

class EditorKeys;
class PictureDrops;
class ReadOnlyInput;
class ViewShelf;

// A view while a pane holds it: what the view does reaches the pane, until the pane releases it.
// It belongs to the pane, and goes with it at the latest.
class PaneView final : public QObject, public EngineView
{
public:
    PaneView(ViewShelf &shelf, QWidget *pane, EngineViewHost *host, const QString &loadScript,
             DocumentUse use);
    QWidget *Widget() override { return m_view; }
    void Load(const QUrl &url) override;
    void RunScript(const QString &script) override;
    void FindText(const QString &text) override;
    void EvaluateScript(const QString &script, std::function<void(const QVariant &)> done) override;
    void Release(bool keepView) override;

private:
    void Attach(QWebEngineView *view);
    void NavigationCompleted();

    ViewShelf &m_shelf;
    EngineViewHost *m_host;
    QString m_loadScript;
    DocumentUse m_use;
    QPointer<QWidget> m_pane;
    QPointer<QWebEngineView> m_view;
    // Goes with the view's release: a view kept for the next pane may be editable there.
    QPointer<ReadOnlyInput> m_readOnlyInput;
    // The same for the drops of pictures of an editable view.
    QPointer<PictureDrops> m_pictureDrops;
    QPointer<EditorKeys> m_editorKeys;
    bool m_firstPageDone = false;
    bool m_released = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The application's one window: its start-up work, the scrolled client area that every page is
// built on, and its resize, wheel and close handlers.
#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QWidget>

class QEventLoop;
class QScrollBar;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // What whoever assembles the application gives the window, which knows no page itself: the page
    // it opens one second after it is first shown, what follows every change of its client area,
    // and what runs as it goes, before its controls go.
    void SetFirstPage(std::function<void()> open) { m_firstPage = std::move(open); }
    void SetResizeHook(std::function<void()> hook) { m_resizeHook = std::move(hook); }
    void SetTeardownHook(std::function<void()> hook) { m_teardownHook = std::move(hook); }

    // The client area is the window minus its vertical scroll bar, while that bar is shown.
    int ClientWidth() const;
    int ClientHeight() const;
    int VertScrollPosition() const;
    QScrollBar *VertScrollBar() const { return m_vertScrollBar; }

    // Keeps the control's right and bottom edges at their present distance from the client area's.
    void AnchorAllSides(QWidget *control);
    // Fits the scroll range to the extent of the shown controls.
    void UpdateScrollRange();
    // After a page has gone: with nothing left on the window, the next page starts unscrolled.
    void ResetScrollIfEmpty();
    // For a page that makes controls only for the part of its content in view: the bottom of the
    // whole content, unscrolled, which the scroll range then reaches at least; 0 when none.
    void SetContentExtent(int extent);

    // The caption names the article that a page shows: "<title> — zivode", or "zivode" for none.
    void SetArticleCaption(const QString &title);

    // True when another copy of zivode already runs in the working folder: this one did nothing.
    bool Refused() const { return m_refused; }

    // The first show returns once the window's first frame is drawn and FormShow has run.
    void setVisible(bool visible) override;

    void FormShow();
    void FormResize();
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    void FormClose();

signals:
    // The content has been scrolled to a new position; its controls have moved with it.
    void ContentScrolled();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The design size, or less where the screen's work area is smaller, centred in that area.
    void FitToScreen();
    void FitIfBeyondScreen();
    void ScrollContentTo(int position);
    void PlaceScrollBar();
    void ClientSizeChanged();
    bool IsContent(const QWidget *child) const;
    void WaitForFirstFrame();
    // Locks the working folder for this copy, or tells the user that another copy has it and
    // closes the window: false then.
    bool TakeWorkingFolder();

    struct Anchored
    {
        QPointer<QWidget> control;
        int rightMargin;
        int bottomMargin;
    };

    QScrollBar *m_vertScrollBar = nullptr;
    int m_contentOffset = 0;
    int m_contentExtent = 0;
    int m_wheelRemainder = 0;
    bool m_shown = false;
    bool m_framed = false;
    bool m_refused = false;
    bool m_folderLocked = false;
    bool m_scrollRangePending = false;
    QPointer<QEventLoop> m_firstFrameWait;
    std::vector<Anchored> m_anchored;
    std::function<void()> m_firstPage;
    std::function<void()> m_resizeHook;
    std::function<void()> m_teardownHook;
};

extern QPointer<TForm1> Form1;

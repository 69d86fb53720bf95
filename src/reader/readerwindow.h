// SPDX-License-Identifier: GPL-3.0-or-later
// The small window shown while an article is read aloud: title, current sentence, progress, and
// the controls of the reading, by button and by key.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>

#include "reader/speechruns.h"
#include "reader/speedsetting.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;

class ReaderWindow : public QWidget
{
    Q_OBJECT
public:
    ReaderWindow(const QString &title, QList<Sentence> sentences, qsizetype textLength,
                 QWidget *parent = nullptr);

    void ShowSentence(int index);
    // The speed the reading starts at, in percent of the voice's own.
    void ShowSpeed(int percent);
    int Speed() const { return m_speed; }
    bool Paused() const { return m_paused; }
    void ShowFinished();
    // Why there is nothing to hear, in place of the sentence; the button then only closes.
    void ShowFailure(const QString &message);

signals:
    // The stop button or the window's close; either way the reading ends.
    void StopRequested();
    void PauseRequested(bool paused);
    // Another sentence to read from, by the arrow keys or their buttons.
    void JumpRequested(int index);
    void SpeedChosen(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAbstractButton *AddControl(const QString &name, const QString &text, const QString &keyName,
                                const QKeySequence &key, void (ReaderWindow::*action)());
    void TogglePause();
    void PreviousSentence();
    void NextSentence();
    void PreviousParagraph();
    void NextParagraph();
    void Slower();
    void Faster();
    void Jump(int index);
    void ChangeSpeed(int steps);

    QList<Sentence> m_sentences;
    // Where each paragraph's first sentence is.
    QList<int> m_paragraphStarts;
    int m_current = 0;
    int m_speed = 100;
    bool m_paused = false;
    bool m_failed = false;
    QAbstractButton *m_pauseButton = nullptr;
    QList<QAbstractButton *> m_controls;
    QLabel *m_sentenceLabel;
    QProgressBar *m_progress;
    QPushButton *m_stopButton;
    QLabel *m_speedLabel;
};

// "我的文章.html" is shown as "我的文章".
QString ArticleTitle(const QString &path);

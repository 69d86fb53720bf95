// SPDX-License-Identifier: GPL-3.0-or-later
// The small window shown while an article is read aloud: title, current sentence, progress, stop.
#pragma once

#include <QList>
#include <QWidget>

#include "reader/speechruns.h"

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
    void ShowFinished();
    // Why there is nothing to hear, in place of the sentence; the button then only closes.
    void ShowFailure(const QString &message);

signals:
    // The stop button or the window's close; either way the reading ends.
    void StopRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QList<Sentence> m_sentences;
    QLabel *m_sentenceLabel;
    QProgressBar *m_progress;
    QPushButton *m_stopButton;
};

// "我的文章.html" is shown as "我的文章".
QString ArticleTitle(const QString &path);

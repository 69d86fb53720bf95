// SPDX-License-Identifier: GPL-3.0-or-later
// Reads sentences aloud on the audio device from a worker thread, so the window stays responsive;
// the window may pause it, move it to another sentence and change its speed meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QList>
#include <QObject>
#include <QThread>

#include "reader/audiooutput.h"
#include "reader/speechruns.h"
#include "reader/synthesizer.h"

class Player : public QObject
{
    Q_OBJECT
public:
    Player(QList<Sentence> sentences, std::unique_ptr<Synthesizer> synthesizer,
           std::unique_ptr<AudioOutput> audio, QObject *parent = nullptr);
    ~Player() override;

    // Reads from the sentence at the index on.
    void Start(int first = 0);
    // Stops speaking and releases the device. Returns false if the worker did not let go in time;
    // the caller should then end the process, which frees the device as well.
    bool Stop();

    // A pause breaks off the sentence at once; going on reads it again from its beginning, which
    // a listener follows more easily than its last syllables.
    void SetPaused(bool paused);
    // Breaks off the sentence being read and reads on from the one at the index.
    void JumpTo(int index);
    // Words a minute, as espeak-ng counts them; the sentence being read starts again at it.
    void SetRate(int wordsPerMinute);

signals:
    void SentenceStarted(int index);
    void Finished();
    void Failed(const QString &message);

private:
    void Run(int first);
    // Wakes the worker out of a sentence or a pause, to look at what it was asked.
    void Interrupt();

    QList<Sentence> m_sentences;
    std::unique_ptr<Synthesizer> m_synthesizer;
    std::unique_ptr<AudioOutput> m_audio;
    std::atomic<bool> m_stop{ false };
    // Set with every request; the worker clears it when it has taken them in.
    std::atomic<bool> m_interrupt{ false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_paused = false; // under m_mutex, as are the two below
    int m_jumpTo = -1;
    int m_rate = 0; // 0: espeak-ng's own
    std::unique_ptr<QThread> m_worker;
};

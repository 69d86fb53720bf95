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
    // The sentences may be the article's first ones only, while the rest are still being found;
    // the reading then waits at their end until Complete() gives them all.
    Player(QList<Sentence> sentences, bool complete, std::unique_ptr<Synthesizer> synthesizer,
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
    // All the article's sentences, the first ones the same as those it was given.
    void Complete(QList<Sentence> sentences);
    // The sentence at the index, as the reader reads it; from any thread.
    Sentence SentenceAt(int index);
    // Waits until the device has been given enough to play the first sound, or the reading has
    // ended, or the time is up: what else the process does meanwhile slows the reading's start.
    void WaitForFirstSound(int milliseconds);
    // What the signals below told, for whoever listens only from later on: the sentence read last,
    // and whether the reading has finished or failed (then why).
    int Current() const { return m_current; }
    enum class End { None, Finished, Failed };
    End Ended(QString *failure);

signals:
    // Emitted from the worker's thread.
    void SentenceStarted(int index);
    void Finished();
    void Failed(const QString &message);

private:
    void Run(int first);
    // Wakes the worker out of a sentence or a pause, to look at what it was asked.
    void Interrupt();
    void FirstSoundDone();
    void Fail(const QString &message);

    QList<Sentence> m_sentences; // under m_mutex, as is m_complete
    bool m_complete = true;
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
    bool m_firstSoundDone = false;
    End m_end = End::None; // these two under m_mutex
    QString m_failure;
    std::atomic<int> m_current{ 0 };
    std::condition_variable m_firstSound;
    std::unique_ptr<QThread> m_worker;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// Reads sentences aloud on the audio device from a worker thread, so the window stays responsive.
#pragma once

#include <atomic>
#include <memory>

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

    void Start();
    // Stops speaking and releases the device. Returns false if the worker did not let go in time;
    // the caller should then end the process, which frees the device as well.
    bool Stop();

signals:
    void SentenceStarted(int index);
    void Finished();
    void Failed(const QString &message);

private:
    void Run();

    QList<Sentence> m_sentences;
    std::unique_ptr<Synthesizer> m_synthesizer;
    std::unique_ptr<AudioOutput> m_audio;
    std::atomic<bool> m_stop{ false };
    std::unique_ptr<QThread> m_worker;
};

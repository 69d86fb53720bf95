// Reads sentences aloud on the audio device from a worker thread, so the window stays responsive.
#pragma once

#include <atomic>
#include <memory>

#include <QList>
#include <QObject>
#include <QThread>

#include "audiooutput.h"
#include "speechruns.h"
#include "synthesizer.h"

namespace reader {

class Player : public QObject {
    Q_OBJECT
public:
    Player(QList<Sentence> sentences, std::unique_ptr<Synthesizer> synthesizer,
        std::unique_ptr<AudioOutput> audio, QObject* parent = nullptr);
    ~Player() override;

    void Start();
    // Stops speaking and releases the device. Returns false if the worker did not let go in time;
    // the caller should then end the process, which frees the device as well.
    bool Stop();

signals:
    void sentenceStarted(int index);
    void finished();
    void failed(const QString& message);

private:
    void Run();

    QList<Sentence> sentences;
    std::unique_ptr<Synthesizer> synthesizer;
    std::unique_ptr<AudioOutput> audio;
    std::atomic<bool> stop { false };
    std::unique_ptr<QThread> worker;
};

} // namespace reader

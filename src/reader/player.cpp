// Reads sentences aloud on the audio device from a worker thread, so the window stays responsive.
#include "player.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

namespace reader {
namespace {
    // The worker notices a stop within one 50 ms audio wait; a device stuck longer is left to the
    // process's end, which releases it as well.
    constexpr int stopWaitMs = 300;
}

Player::Player(QList<Sentence> sentences, std::unique_ptr<Synthesizer> synthesizer,
    std::unique_ptr<AudioOutput> audio, QObject* parent)
    : QObject(parent)
    , sentences(std::move(sentences))
    , synthesizer(std::move(synthesizer))
    , audio(std::move(audio))
{
}

Player::~Player()
{
    if (!Stop() && worker)
        (void)worker.release(); // still blocked in the device; the process is about to end
}

void Player::Start()
{
    worker.reset(QThread::create([this] { Run(); }));
    worker->start();
}

bool Player::Stop()
{
    stop = true;
    if (worker)
        return worker->wait(QDeadlineTimer(stopWaitMs));
    audio.reset();
    return true;
}

void Player::Run()
{
    // The worker releases the device itself: releasing can block too (a plugin flushing what it
    // holds), and only the worker's end is waited for with a deadline.
    const auto release = qScopeGuard([this] { audio.reset(); });
    const SampleSink toDevice
        = [this](std::span<const std::int16_t> samples) { return audio->Write(samples, stop); };
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        if (stop)
            return;
        emit sentenceStarted(int(i));
        if (!synthesizer->Speak(sentences[i], toDevice)) {
            if (!stop && !audio->Error().isEmpty())
                emit failed(audio->Error());
            return;
        }
    }
    if (!audio->Drain(stop)) {
        if (!stop)
            emit failed(audio->Error());
        return;
    }
    emit finished();
}

} // namespace reader

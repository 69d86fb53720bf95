// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/player.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

namespace {
// The worker notices a stop within one 50 ms audio wait; a device stuck longer is left to the
// process's end, which releases it as well.
constexpr int StopWaitMs = 300;
} // namespace

Player::Player(QList<Sentence> sentences, std::unique_ptr<Synthesizer> synthesizer,
               std::unique_ptr<AudioOutput> audio, QObject *parent)
    : QObject(parent),
      m_sentences(std::move(sentences)),
      m_synthesizer(std::move(synthesizer)),
      m_audio(std::move(audio))
{
}

Player::~Player()
{
    if (!Stop() && m_worker)
        (void)m_worker.release(); // still blocked in the device; the process is about to end
}

void Player::Start()
{
    m_worker.reset(QThread::create([this] { Run(); }));
    m_worker->start();
}

bool Player::Stop()
{
    m_stop = true;
    if (m_worker)
        return m_worker->wait(QDeadlineTimer(StopWaitMs));
    m_audio.reset();
    return true;
}

void Player::Run()
{
    // The worker releases the device itself: releasing can block too (a plugin flushing what it
    // holds), and only the worker's end is waited for with a deadline.
    const auto release = qScopeGuard([this] { m_audio.reset(); });
    const SampleSink toDevice = [this](std::span<const std::int16_t> samples) {
        return m_audio->Write(samples, m_stop);
    };
    for (qsizetype i = 0; i < m_sentences.size(); ++i) {
        if (m_stop)
            return;
        emit SentenceStarted(int(i));
        if (!m_synthesizer->Speak(m_sentences[i], toDevice)) {
            if (!m_stop && !m_audio->Error().isEmpty())
                emit Failed(m_audio->Error());
            return;
        }
    }
    if (!m_audio->Drain(m_stop)) {
        if (!m_stop)
            emit Failed(m_audio->Error());
        return;
    }
    emit Finished();
}

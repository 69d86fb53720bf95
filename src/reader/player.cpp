// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/player.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QDeadlineTimer>
#include <QScopeGuard>

namespace {
// The worker notices a stop within one 50 ms audio wait; a device stuck longer is left to the
// process's end, which releases it as well.
constexpr int StopWaitMs = 300;
} // namespace

Player::Player(QList<Sentence> sentences, bool complete, std::unique_ptr<Synthesizer> synthesizer,
               std::unique_ptr<AudioOutput> audio, QObject *parent)
    : QObject(parent),
      m_sentences(std::move(sentences)),
      m_complete(complete),
      m_synthesizer(std::move(synthesizer)),
      m_audio(std::move(audio))
{
}

Player::~Player()
{
    if (!Stop() && m_worker)
        (void)m_worker.release(); // still blocked in the device; the process is about to end
}

void Player::Start(int first)
{
    m_current = first;
    m_worker.reset(QThread::create([this, first] { Run(first); }));
    m_worker->start();
}

bool Player::Stop()
{
    m_stop = true;
    Interrupt();
    if (m_worker)
        return m_worker->wait(QDeadlineTimer(StopWaitMs));
    m_audio.reset();
    return true;
}

void Player::Interrupt()
{
    {
        const std::lock_guard lock(m_mutex);
        m_interrupt = true;
    }
    m_wake.notify_all();
}

void Player::SetPaused(bool paused)
{
    {
        const std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    Interrupt();
}

void Player::JumpTo(int index)
{
    {
        const std::lock_guard lock(m_mutex);
        if (index < 0 || index >= m_sentences.size())
            return;
        m_jumpTo = index;
    }
    Interrupt();
}

void Player::Complete(QList<Sentence> sentences)
{
    {
        const std::lock_guard lock(m_mutex);
        m_sentences = std::move(sentences);
        m_complete = true;
    }
    // Not Interrupt(): the sentence being read goes on.
    m_wake.notify_all();
}

void Player::WaitForFirstSound(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    m_firstSound.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [this] { return m_firstSoundDone; });
}

void Player::Fail(const QString &message)
{
    {
        const std::lock_guard lock(m_mutex);
        m_end = End::Failed;
        m_failure = message;
    }
    emit Failed(message);
}

void Player::FirstSoundDone()
{
    {
        const std::lock_guard lock(m_mutex);
        if (std::exchange(m_firstSoundDone, true))
            return;
    }
    m_firstSound.notify_all();
}

Player::End Player::Ended(QString *failure)
{
    const std::lock_guard lock(m_mutex);
    *failure = m_failure;
    return m_end;
}

Sentence Player::SentenceAt(int index)
{
    const std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_sentences.size() ? m_sentences[index] : Sentence{};
}

void Player::SetRate(int wordsPerMinute)
{
    {
        const std::lock_guard lock(m_mutex);
        m_rate = wordsPerMinute;
    }
    Interrupt();
}

void Player::Run(int first)
{
    // The worker releases the device itself: releasing can block too (a plugin flushing what it
    // holds), and only the worker's end is waited for with a deadline.
    const auto release = qScopeGuard([this] {
        m_audio.reset();
        FirstSoundDone();
    });
    // A device plays once its buffer is full; a quarter of a second is more than any buffer here.
    qsizetype untilSounding = m_synthesizer->SampleRate() / 4;
    const SampleSink toDevice = [this, &untilSounding](std::span<const std::int16_t> samples) {
        const bool written = m_audio->Write(samples, m_interrupt);
        if (untilSounding > 0) {
            untilSounding -= qsizetype(samples.size());
            if (untilSounding <= 0 || !written || m_audio->Playing()) {
                untilSounding = 0;
                FirstSoundDone();
            }
        }
        return written;
    };
    int rate = 0;
    qsizetype i = first;
    while (true) {
        Sentence sentence;
        {
            std::unique_lock lock(m_mutex);
            // A pause of an hour is a wait here, with the device idle and nothing to time out;
            // so is the end of the first sentences while the rest are still being found.
            // The last sentence heard ends the reading, paused or not.
            const auto finished = [this, &i] {
                return m_complete && m_jumpTo < 0 && i >= m_sentences.size();
            };
            const auto more = [this, &i] {
                return m_complete || m_jumpTo >= 0 || i < m_sentences.size();
            };
            m_wake.wait(lock, [&] { return m_stop || finished() || (!m_paused && more()); });
            if (m_stop)
                return;
            m_interrupt = false;
            if (m_jumpTo >= 0)
                i = std::exchange(m_jumpTo, -1);
            i = std::clamp<qsizetype>(i, 0, m_sentences.size());
            if (i >= m_sentences.size())
                break;
            if (m_rate != rate) {
                rate = m_rate;
                m_synthesizer->SetRate(rate);
            }
            sentence = m_sentences[i];
        }
        m_current = int(i);
        emit SentenceStarted(int(i));
        if (!m_synthesizer->Speak(sentence, toDevice)) {
            if (m_stop)
                return;
            if (!m_audio->Error().isEmpty()) {
                Fail(m_audio->Error());
                return;
            }
            // Asked for something else: what is still queued of this sentence is not heard.
            m_audio->Drop();
            continue;
        }
        const std::lock_guard lock(m_mutex);
        if (m_jumpTo < 0 && !m_paused)
            ++i;
    }
    if (!m_audio->Drain(m_stop)) {
        if (!m_stop)
            Fail(m_audio->Error());
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_end = End::Finished;
    }
    emit Finished();
}

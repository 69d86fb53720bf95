// SPDX-License-Identifier: GPL-3.0-or-later
// Plays 16-bit mono samples on the default ALSA device, and says plainly when there is none.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include <QString>

struct _snd_pcm;

class AudioOutput
{
public:
    static std::unique_ptr<AudioOutput> Open(int sampleRate, QString *error);
    ~AudioOutput(); // drops what is still queued and releases the device
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // Queues the samples, waiting for room; returns false as soon as stop is set or the device
    // fails (then Error() says why).
    bool Write(std::span<const std::int16_t> samples, const std::atomic<bool> &stop);
    // Waits until everything queued has been heard.
    bool Drain(const std::atomic<bool> &stop);
    // True once the device plays what it was given, which it begins when its buffer is full.
    bool Playing() const;
    // Forgets what is queued and not yet heard, and makes the device ready for more.
    void Drop();
    QString Error() const { return m_error; }

private:
    explicit AudioOutput(_snd_pcm *pcm);

    _snd_pcm *m_pcm;
    QString m_error;
};

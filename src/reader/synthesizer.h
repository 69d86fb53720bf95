// SPDX-License-Identifier: GPL-3.0-or-later
// Speech from text through espeak-ng's library: Mandarin runs with the pinyin voice, Latin runs in
// English.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>

#include <QString>

#include "reader/speechruns.h"

// Receives 16-bit mono samples as they are made; returns false to stop the speech.
using SampleSink = std::function<bool(std::span<const std::int16_t>)>;

class Synthesizer
{
public:
    // espeak-ng has one global state, so only one Synthesizer may exist at a time.
    static std::unique_ptr<Synthesizer> Create(QString *error);
    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    int SampleRate() const { return m_sampleRate; }

    // Speaks one sentence run by run, then the pause that follows it. Returns false when the sink
    // stopped it.
    bool Speak(const Sentence &sentence, const SampleSink &sink);

    // Words a minute for what is spoken from now on; 0 for espeak-ng's own rate.
    void SetRate(int wordsPerMinute);
    static constexpr int DefaultRate = 175;

    // Writes espeak's phoneme mnemonics of everything spoken from now on to the stream; nullptr
    // turns it off.
    void SetPhonemeTrace(FILE *stream);

    static const char *VoiceName(Voice voice);

private:
    explicit Synthesizer(int rate);
    bool UseVoice(Voice voice);
    bool Silence(int milliseconds, const SampleSink &sink);

    int m_sampleRate;
    bool m_hasVoice = false;
    Voice m_currentVoice = Voice::Mandarin;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/synthesizer.h"

#include <atomic>
#include <utility>
#include <vector>

#include <espeak-ng/speak_lib.h>

#include "reader/speechstart.h"

using namespace Qt::StringLiterals;

namespace {

std::atomic<bool> InstanceAlive{ false };

struct SynthContext
{
    const SampleSink *sink;
    bool stopped = false;
};

int OnSamples(short *samples, int count, espeak_EVENT *events)
{
    auto *context = static_cast<SynthContext *>(events->user_data);
    if (!context || context->stopped)
        return 1;
    if (samples && count > 0
        && !(*context->sink)(std::span<const std::int16_t>(samples, std::size_t(count))))
        context->stopped = true;
    return context->stopped ? 1 : 0;
}

// Pauses added after espeak's own sentence pause, so lines and paragraphs are heard as such.
int ExtraPauseMs(Pause pause)
{
    switch (pause) {
    case Pause::Sentence:
        return 0;
    case Pause::Line:
        return 150;
    case Pause::Paragraph:
        return 450;
    }
    return 0;
}

} // namespace

const char *Synthesizer::VoiceName(Voice voice)
{
    return voice == Voice::Mandarin ? MandarinVoiceName : EnglishVoiceName;
}

std::unique_ptr<Synthesizer> Synthesizer::Create(QString *error)
{
    if (InstanceAlive.exchange(true)) {
        *error = u"语音合成器已经在使用中。"_s;
        return nullptr;
    }
    // Most often begun by sp's executable before anything else was loaded.
    const SpeechStart start = AwaitSpeechStart();
    if (start.sampleRate <= 0) {
        InstanceAlive = false;
        *error =
                u"无法启动 espeak-ng 语音合成，可能缺少语音数据（Debian 软件包 espeak-ng-data）。"_s;
        return nullptr;
    }
    espeak_SetSynthCallback(OnSamples);
    std::unique_ptr<Synthesizer> synthesizer(new Synthesizer(start.sampleRate));
    for (const auto &[voice, present] : { std::pair{ Voice::English, start.hasEnglish },
                                          std::pair{ Voice::Mandarin, start.hasMandarin } }) {
        if (!present) {
            *error = u"espeak-ng 中没有语音“%1”，无法朗读。"_s.arg(
                    QLatin1StringView(VoiceName(voice)));
            return nullptr;
        }
    }
    // The start left espeak-ng with the Mandarin voice; a synthesizer before this one may have
    // left it with the other, so a later one chooses again.
    static bool startTaken = false; // one Synthesizer at a time, so no two threads meet here
    synthesizer->m_hasVoice = !std::exchange(startTaken, true);
    synthesizer->m_currentVoice = Voice::Mandarin;
    return synthesizer;
}

Synthesizer::Synthesizer(int rate) : m_sampleRate(rate) { }

Synthesizer::~Synthesizer()
{
    espeak_SetPhonemeTrace(0, nullptr);
    InstanceAlive = false;
}

bool Synthesizer::UseVoice(Voice voice)
{
    if (m_hasVoice && m_currentVoice == voice)
        return true;
    if (espeak_SetVoiceByName(VoiceName(voice)) != EE_OK)
        return false;
    m_hasVoice = true;
    m_currentVoice = voice;
    return true;
}

void Synthesizer::SetRate(int wordsPerMinute)
{
    espeak_SetParameter(espeakRATE, wordsPerMinute > 0 ? wordsPerMinute : DefaultRate, 0);
}

void Synthesizer::SetPhonemeTrace(FILE *stream)
{
    espeak_SetPhonemeTrace(stream ? espeakPHONEMES_SHOW : 0, stream);
}

bool Synthesizer::Silence(int milliseconds, const SampleSink &sink)
{
    const std::vector<std::int16_t> silence(std::size_t(m_sampleRate) * std::size_t(milliseconds)
                                            / 1000);
    return silence.empty() || sink(silence);
}

bool Synthesizer::Speak(const Sentence &sentence, const SampleSink &sink)
{
    const QList<SpeechRun> runs = SpokenRuns(sentence.text);
    SynthContext context{ &sink };
    for (qsizetype i = 0; i < runs.size() && !context.stopped; ++i) {
        if (!UseVoice(runs[i].voice))
            continue;
        const QByteArray text = runs[i].text.toUtf8();
        // Without ENDPAUSE espeak adds no pause at the end, so the runs of one sentence flow on.
        const unsigned flags = espeakCHARS_UTF8 | (i + 1 == runs.size() ? espeakENDPAUSE : 0);
        espeak_Synth(text.constData(), std::size_t(text.size()) + 1, 0, POS_CHARACTER, 0, flags,
                     nullptr, &context);
    }
    return !context.stopped && Silence(ExtraPauseMs(sentence.pauseAfter), sink);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/audiooutput.h"

#include <cerrno>

#include <alsa/asoundlib.h>

#include "reader/errortext.h"

using namespace Qt::StringLiterals;

namespace {

// ALSA prints its own English diagnostics to stderr; ours say the same in the user's words.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) { }

constexpr unsigned LatencyUs = 200000;
constexpr int WaitSliceMs = 50;
// A device that takes nothing for this long is treated as gone rather than waited on forever.
constexpr int StalledLimitMs = 5000;

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::Open(int sampleRate, QString *error)
{
    snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t *pcm = nullptr;
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        *error = u"找不到可以播放声音的音频设备（%1）。可以用 sp --wav 输出.wav "
                 "文章.html 把朗读存成声音文件。"_s.arg(AlsaErrorText(rc));
        return nullptr;
    }
    rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                            unsigned(sampleRate), 1, LatencyUs);
    if (rc < 0) {
        snd_pcm_close(pcm);
        *error = u"音频设备不能播放 %1 Hz 的单声道声音（%2）。"_s.arg(sampleRate)
                         .arg(AlsaErrorText(rc));
        return nullptr;
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(pcm));
}

AudioOutput::AudioOutput(_snd_pcm *pcm) : m_pcm(pcm) { }

AudioOutput::~AudioOutput()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_close(m_pcm);
}

bool AudioOutput::Write(std::span<const std::int16_t> samples, const std::atomic<bool> &stop)
{
    int stalledMs = 0;
    while (!samples.empty()) {
        if (stop)
            return false;
        const int ready = snd_pcm_wait(m_pcm, WaitSliceMs);
        if (ready == 0) {
            stalledMs += WaitSliceMs;
            if (stalledMs >= StalledLimitMs) {
                m_error = u"音频设备没有响应，朗读中止。"_s;
                return false;
            }
            continue;
        }
        snd_pcm_sframes_t written = ready < 0
                ? ready
                : snd_pcm_writei(m_pcm, samples.data(), snd_pcm_uframes_t(samples.size()));
        if (written == -EAGAIN)
            continue;
        if (written < 0) {
            // An underrun (the reader fell behind) or a suspend is recoverable; anything else means
            // the device is gone.
            if (const int rc = snd_pcm_recover(m_pcm, int(written), 1); rc < 0) {
                m_error = u"音频设备出错，朗读中止（%1）。"_s.arg(AlsaErrorText(rc));
                return false;
            }
            continue;
        }
        stalledMs = 0;
        samples = samples.subspan(std::size_t(written));
    }
    return !stop;
}

bool AudioOutput::Playing() const
{
    return snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING;
}

void AudioOutput::Drop()
{
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
}

bool AudioOutput::Drain(const std::atomic<bool> &stop)
{
    if (stop)
        return false;
    // Blocking here is bounded by the device's short buffer.
    snd_pcm_nonblock(m_pcm, 0);
    const int rc = snd_pcm_drain(m_pcm);
    snd_pcm_nonblock(m_pcm, 1);
    if (rc < 0 && rc != -ESTRPIPE) {
        m_error = u"音频设备出错，朗读中止（%1）。"_s.arg(AlsaErrorText(rc));
        return false;
    }
    return true;
}

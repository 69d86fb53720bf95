// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/speechstart.h"

#include <mutex>
#include <thread>

#include <espeak-ng/speak_lib.h>

namespace {

std::mutex StartMutex;
std::thread Starter;
bool Begun = false;
bool Joined = false;
SpeechStart Result;

void Start()
{
    // espeak-ng 1.51 can hang in espeak_Terminate once it has been initialised a second time, so
    // it is initialised once per process and left to the process's end.
    // Chunks of 50 ms reach the sink while a sentence is still being made, so playback starts
    // early.
    Result.sampleRate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (Result.sampleRate <= 0)
        return;
    // The Mandarin voice last: the first sentence is most often Mandarin. Its name is not that of
    // its file, so this first choice also reads the list of all voices, the longest part here.
    Result.hasEnglish = espeak_SetVoiceByName(EnglishVoiceName) == EE_OK;
    Result.hasMandarin = espeak_SetVoiceByName(MandarinVoiceName) == EE_OK;
}

} // namespace

void BeginSpeechStart()
{
    const std::lock_guard lock(StartMutex);
    if (Begun)
        return;
    Begun = true;
    Starter = std::thread(Start);
}

SpeechStart AwaitSpeechStart()
{
    BeginSpeechStart();
    const std::lock_guard lock(StartMutex);
    if (!Joined) {
        Starter.join();
        Joined = true;
    }
    return Result;
}

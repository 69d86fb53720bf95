// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/speechstart.h"

#include <pthread.h>

#include <espeak-ng/speak_lib.h>

// Plain POSIX threads, and nothing of the C++ library: sp's executable is not to load it before
// espeak-ng starts.
namespace {

pthread_mutex_t StartMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t StartChanged = PTHREAD_COND_INITIALIZER;
pthread_t Starter;
bool Begun = false; // these four under StartMutex
bool Initialised = false;
bool Done = false;
bool Joined = false;
SpeechStart Result;

void SetUnderLock(bool &flag)
{
    pthread_mutex_lock(&StartMutex);
    flag = true;
    pthread_cond_broadcast(&StartChanged);
    pthread_mutex_unlock(&StartMutex);
}

void *Start(void *)
{
    // espeak-ng 1.51 can hang in espeak_Terminate once it has been initialised a second time, so
    // it is initialised once per process and left to the process's end.
    // Chunks of 50 ms reach the sink while a sentence is still being made, so playback starts
    // early.
    Result.sampleRate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
    SetUnderLock(Initialised);
    if (Result.sampleRate > 0) {
        // The Mandarin voice last: the first sentence is most often Mandarin. Its name is not that
        // of its file, so this first choice also reads the list of all voices, the longest part.
        Result.hasEnglish = espeak_SetVoiceByName(EnglishVoiceName) == EE_OK;
        Result.hasMandarin = espeak_SetVoiceByName(MandarinVoiceName) == EE_OK;
    }
    SetUnderLock(Done);
    return nullptr;
}

// Runs the start on this thread when no thread can be made.
void BeginUnderLock()
{
    if (Begun)
        return;
    Begun = true;
    if (pthread_create(&Starter, nullptr, Start, nullptr) != 0) {
        Joined = true;
        pthread_mutex_unlock(&StartMutex);
        Start(nullptr);
        pthread_mutex_lock(&StartMutex);
    }
}

} // namespace

void BeginSpeechStart()
{
    pthread_mutex_lock(&StartMutex);
    BeginUnderLock();
    pthread_mutex_unlock(&StartMutex);
}

void AwaitSpeechInitialised()
{
    pthread_mutex_lock(&StartMutex);
    while (Begun && !Initialised)
        pthread_cond_wait(&StartChanged, &StartMutex);
    pthread_mutex_unlock(&StartMutex);
}

SpeechStart AwaitSpeechStart()
{
    pthread_mutex_lock(&StartMutex);
    BeginUnderLock();
    while (!Done)
        pthread_cond_wait(&StartChanged, &StartMutex);
    const bool join = !Joined;
    Joined = true;
    pthread_mutex_unlock(&StartMutex);
    if (join)
        pthread_join(Starter, nullptr);
    return Result;
}

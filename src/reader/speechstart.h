// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-ng's start (its data, its list of voices and both voices sp speaks with), begun on a
// thread of its own as soon as sp runs, so that it goes on while the rest of sp is still loading.
// It needs nothing of Qt: sp's executable runs it before it loads the library that holds the rest.
#pragma once

// "cmn" alone writes pinyin with tone digits and then reads the digits in English.
inline constexpr char MandarinVoiceName[] = "cmn-latn-pinyin";
inline constexpr char EnglishVoiceName[] = "en";

struct SpeechStart
{
    int sampleRate = 0; // 0 or less: espeak-ng could not start
    bool hasEnglish = false;
    bool hasMandarin = false; // the voice espeak-ng is left with when it has it
};

// Begins the start unless it has begun; returns at once.
void BeginSpeechStart();
// Waits until espeak-ng has read its data, when the start has begun. Loading much else meanwhile
// slows that part several times over (the memory it takes), while the list of voices that follows
// bears it well.
void AwaitSpeechInitialised();
// Begins it unless it has begun, waits until it is done and tells how it went. espeak-ng is then
// free for the caller's thread; the start happens once in a process.
SpeechStart AwaitSpeechStart();

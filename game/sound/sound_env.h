// The sound environment: each frame a mode (chosen by the player's state,
// by game modules or by song controllers) sets the effect values of the two
// main music players, some of them swaying on slow sines, and moves the
// sound effects' default group while some modes are on.
#pragma once

#include "port.h"

struct SoundEnvironment {
    s32 baseMode;      // holds for one frame
    s32 overrideMode;
    s32 secondMode;
    s32 mode4Phase;
    float a[2];        // per player 0 and 1: effect parameter 9
    float b[2];        // effect parameter 8
    float c;           // the effect offset of all three players, x 127
    float sent;        // 1.0 once c has been sent
    float phase;       // in frames
};

extern SoundEnvironment sound_environment;

void sound_setEffectMode(s32 mode);
void sound_setEffectModeOverride(s32 mode);
void sound_setEffectModeAlt(s32 mode);
void sound_clearEffectModes();
void sound_updateEffectMode();

// The sound word that cutscene event 5/99 sets; nothing in the sound code reads it yet.
extern s32 sound_cutsceneWord;

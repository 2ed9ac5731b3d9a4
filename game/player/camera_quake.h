// Camera quakes: one per player, a short jolt of the view along x, y and z
// and about the view axis. Four sine oscillations share one amplitude that
// follows an attack, decay, sustain and release envelope; the view matrix
// adds the four outputs. A new start replaces the running quake.
#pragma once

#include <cstddef>

#include "port.h"

enum : u32 {
    QUAKE_PHASE_ATTACK = 0,
    QUAKE_PHASE_DECAY = 1,
    QUAKE_PHASE_SUSTAIN = 2,
    QUAKE_PHASE_RELEASE = 3,
    QUAKE_PHASE_RELEASED = 4,
    QUAKE_PHASE_DONE = 5,
    QUAKE_PRESET_COUNT = 9,
    QUAKE_CAMERA_FLAG_HOLD = 0x80000,  // cameraFlags: the quake stands still
};

struct CameraQuake {
    float frequency[4];  // 0: x, y, z and roll, in cycles per 30 ticks
    float attack;        // 16: the phase lengths in ticks
    float decay;         // 20
    float sustain;       // 24
    float release;       // 28
    float peak;          // 32
    float sustainLevel;  // 36
    float time;          // 40: ticks since the start, -1 when no quake runs
    float amplitude;     // 44
    float phaseEnd[4];   // 48: attack, decay, sustain and release ends
    float rate[4];       // 64: attack, decay, (unused, 0), release
    u32 phase;           // 80: QUAKE_PHASE_*
    float offset[3];     // 84: x, y and z offsets
    float roll;          // 96
    u32 reportPhases;    // 100: non-zero: phase follows the envelope
};
static_assert(offsetof(CameraQuake, time) == 40);
static_assert(offsetof(CameraQuake, phase) == 80);
static_assert(offsetof(CameraQuake, reportPhases) == 100);
static_assert(sizeof(CameraQuake) == 104);

// A preset: four frequencies, attack, decay, sustain and release ticks, the
// peak and the sustain amplitude.
struct CameraQuakePreset {
    u8 frequency[4];
    u8 attack, decay, sustain, release;
    u8 peak, sustainLevel;
};
static_assert(sizeof(CameraQuakePreset) == 10);

extern const CameraQuakePreset cameraQuakePresets[QUAKE_PRESET_COUNT];
extern CameraQuake cameraQuakes[4];

void player_resetQuake(s32 player);
void player_startCameraQuake(s32 player, s32 preset, u32 reportPhases);
void player_updateQuake(s32 player);

// The mass effect: a shower of falling streaks (rain) around the first
// player's view, with splashes where they meet the ground and a looping sound
// whose volume follows the number of streaks. One global state machine,
// stepped once a frame by whoever runs it, started and stopped by requests.
#pragma once

#include <cstddef>

#include "game/core/objsprite.h"
#include "port.h"

enum : s32 {
    MASSFX_STREAKS = 300,
    MASSFX_HALF_CUBE = 500,     // the streaks live in centre +/- this
    MASSFX_START_TICKS = 600,   // the idle timer that starts a requested shower
};

enum : s8 {
    MASSFX_IDLE = 0,
    MASSFX_FILLING = 1,
    MASSFX_FULL = 2,
    MASSFX_EMPTYING = 3,
    MASSFX_STOP_NOW = 4,
};

enum : s8 {
    MASSFX_REQ_NONE = 0,
    MASSFX_REQ_STOP = 1,
    MASSFX_REQ_RESUME = 3,
    MASSFX_REQ_START_NOW = 4,
};

struct MassEffectState {
    u16 soundHandle;
    u8 gustTimer;
    u8 gustStrength;      // 20..35 calm, 170..185 strong
    s8 request;           // MASSFX_REQ_*; other values start as MASSFX_REQ_RESUME
    u8 pad5;
    s16 count;            // live streaks
    s16 centre[3];        // the cube's centre
    u16 pad14;
    ObjectHeader** table;  // MASSFX_STREAKS entries from the heap, null when not running
    s16 timer;            // phase timer in frame ticks
    s8 phase;             // MASSFX_IDLE ...
    u8 pad23;
};
static_assert(offsetof(MassEffectState, count) == 6);
static_assert(offsetof(MassEffectState, table) == 16);
static_assert(sizeof(MassEffectState) == 24);

extern MassEffectState massfx;

// A streak or splash: a kind-14 rotating sprite. The fields the shower keeps
// sit in the bytes of the sprite record that the sprite itself leaves free.
struct MassStreak {
    ObjectHeader header;
    u8 vertices[8][16];   // 16
    s16 width;            // 144
    s16 height;           // 146
    s16 angle;            // 148: first rotation angle
    s16 tilt;             // 150: second rotation angle, byte angle in the high byte
    u16 frame;            // 152
    s16 speed;            // 154: animation speed per frame tick
    u16 massFlags;        // 156: MASSFX_STREAK_*
    u16 slot;             // 158: the streak's entry in the table
    s16 info;             // 160
    s16 position[3];      // 162
    u16 flags;            // 168
    s16 fallSpeed;        // 170
    u8 sprite;            // 172
    u8 pad173[3];
    s16 animInfo;         // 176
    s8 update;            // 178
    u8 pad179[5];
};
static_assert(offsetof(MassStreak, frame) == offsetof(ObjSpriteRotating, position));
static_assert(offsetof(MassStreak, info) == offsetof(ObjSpriteRotating, info));
static_assert(offsetof(MassStreak, flags) == offsetof(ObjSpriteRotating, flags));
static_assert(offsetof(MassStreak, update) == offsetof(ObjSpriteRotating, update));
static_assert(sizeof(MassStreak) == sizeof(ObjSpriteRotating));

enum : u16 {
    MASSFX_STREAK_HIDDEN = 0x1,   // hidden until its first wrap
    MASSFX_STREAK_LEAVES = 0x2,   // leaves at its next wrap
};

enum : s8 {
    MASSFX_HOOK_STREAK = 1,
    MASSFX_HOOK_SPLASH = 14,
};

void massfx_reset();
void massfx_clear(s32 type);
void massfx_update(s32 track);
// Level effect hook 4: the shower runs by requests only.
void massfx_levelHook(s32 arg);
// Rotating-sprite hooks 1 and 14.
void massfx_driftStreak(ObjectHeader* streak);
void massfx_fadeSplash(ObjectHeader* splash);

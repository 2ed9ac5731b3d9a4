// View shakes: objects of kind 57 that shake one player's view with six sine
// oscillators, three that move the view along x, y and z and three that turn
// it (degrees), each with its own amplitude and speed. Several can run at
// once; every running shake of a player adds into that player's offsets,
// which are cleared once a frame and applied to the view matrix. An envelope
// (attack, sustain, release) scales amplitudes and speeds together; when it
// ends, each oscillator stops at its next zero crossing and the object kills
// itself once all are still.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

enum : s32 {
    VIEW_SHAKE_KIND = 57,
    VIEW_SHAKE_PRESET_COUNT = 8,
    VIEW_SHAKE_SIZE = 104,            // the object without its extra blocks
    VIEW_SHAKE_ENVELOPE_SIZE = 160,
    VIEW_SHAKE_TIMER_START = 300,
    VIEW_SHAKE_NO_CALLBACK = -1,
    VIEW_SHAKE_ENVELOPE_DEFAULT = 0,  // player_shakeEnvelope
    VIEW_SHAKE_FADE_SCENE = 0,        // fx_sceneShakeStrength
    VIEW_SHAKE_FADE_POINT = 1,        // player_shakePointFade
};

enum : u8 {
    VIEW_SHAKE_TIMED = 0x1,      // the timer ends the shake
    VIEW_SHAKE_FINISHING = 0x2,  // oscillators stop at their next zero crossing
    VIEW_SHAKE_USE_FADE = 0x4,   // the fade callback scales the offsets
};

// Per player: the sum of this frame's shakes.
struct ViewShakeOffsets {
    float translation[3];
    float rotation[3];  // degrees: pitch, heading and roll
};
static_assert(sizeof(ViewShakeOffsets) == 24);

extern ViewShakeOffsets viewShakeOffsets[4];

// The head of a shake as its creators fill it in; the object keeps a copy.
struct ViewShakeHead {
    u8 flags;           // 0: VIEW_SHAKE_*
    s8 envelope;        // 1: envelope callback, -1 none
    s8 fade;            // 2: fade callback, -1 none
    u8 pad3;            // 3
    s16 timer;          // 4: ticks, with VIEW_SHAKE_TIMED
    u8 player;          // 6
    u8 pad7;            // 7
    float amplitude[6]; // 8: translation x, y, z; rotation x, y, z
    float speed[6];     // 32: radians per frame-time unit, same order
};
static_assert(offsetof(ViewShakeHead, timer) == 4);
static_assert(offsetof(ViewShakeHead, amplitude) == 8);
static_assert(sizeof(ViewShakeHead) == 56);

struct ViewShake {
    ObjectHeader header;  // 0
    ViewShakeHead head;   // 16
    float phase[6];       // 72: radians in [0, 2 pi)
    u8 firstHalf[6];      // 96: the phase is below pi
    u8 pad[2];            // 102
};
static_assert(offsetof(ViewShake, head) == 16);
static_assert(offsetof(ViewShake, phase) == 72);
static_assert(sizeof(ViewShake) == VIEW_SHAKE_SIZE);

// The envelope block that follows the object: the twelve values are the six
// amplitudes and the six speeds.
struct ViewShakeEnvelope {
    float attackRate[12];   // 0: value / attack ticks
    float releaseRate[12];  // 48: value / release ticks
    float value[12];        // 96: the preset's values
    float attack;           // 144
    float sustain;          // 148
    float release;          // 152
    float elapsed;          // 156
};
static_assert(sizeof(ViewShakeEnvelope) == VIEW_SHAKE_ENVELOPE_SIZE);

// The point a shake fades away from, after the envelope block.
struct ViewShakePoint {
    float point[3];
    float nearDistance;  // full strength closer than this
    float width;         // gone beyond nearDistance + width
    float inverseWidth;
};
static_assert(sizeof(ViewShakePoint) == 24);

// The values a preset is built from.
struct ViewShakePreset {
    float amplitude[6];
    float speed[6];
    float attack;
    float sustain;
    float release;
};
static_assert(sizeof(ViewShakePreset) == 60);

static inline ViewShakeEnvelope* player_viewShakeEnvelope(ViewShake* s) {
    return (ViewShakeEnvelope*)((u8*)s + VIEW_SHAKE_SIZE);
}
static inline ViewShakePoint* player_viewShakePoint(ViewShake* s) {
    return (ViewShakePoint*)((u8*)s + VIEW_SHAKE_SIZE + VIEW_SHAKE_ENVELOPE_SIZE);
}

ViewShake* player_startViewShake(s32 preset, s32 player, const ViewShakePoint* point, s32 owner, s32 list);
ViewShake* player_viewShakeFromPreset(const ViewShakePreset* preset, s32 player, s32 fade, u32 extraSize, s32 owner,
                                      s32 list);
ViewShake* player_createViewShake(const ViewShakeHead* head, u32 extraSize, s32 owner, s32 list);
void player_updateViewShake(ObjectHeader* inst, ObjectHeader* next);
void player_clearViewShakeOffsets();
s32 player_shakeEnvelope(ViewShake* shake);
float player_shakePointFade(ViewShake* shake);
float player_distanceFade(ViewShake* shake, const float* point, float nearDistance, float width, float inverseWidth);

// The entries that the impact effects put into the shared handler tables:
// particle behaviour hooks and message classes, effect-sprite update, second
// and vertex-builder rows, and the tracer sprite's hit test. Each reads and
// writes only the object it is given and the extra data behind it.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "game/particles/particle.h"
#include "port.h"

struct Character;

// Extra data of the tracer sprites (update 15).
struct TracerData {
    u8 flags;          // 0: bit 0 a hit is known
    s8 hook;           // 1: tracer hook on the hit, -1 none
    u8 pad2[2];
    Vec3f hit;         // 4: the hit point
    float side;        // 16: +1 or -1, the side of the hit the tracer starts on
    u8 pad20[28];
};
static_assert(offsetof(TracerData, hit) == 4);
static_assert(offsetof(TracerData, side) == 16);
static_assert(sizeof(TracerData) == 48);

// Extra data of the particles that follow a character (hooks 30 and 31).
struct FollowParticleData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float elapsed;         // 8: hook 31; hook 30 keeps its damping here
    float duration;        // 12
    float growth;          // 16
    float startAlpha;      // 20
    float fadeFactor;      // 24
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(FollowParticleData) == 28);

// Extra data of the sine hooks: two phase bytes, two rate bytes, two
// amplitudes and, for hooks 22 and 32, a damping factor.
struct SineParticleData {
    u8 angle[2];
    s8 rate[2];
    float amplitude[2];
    float damping;
};
static_assert(sizeof(SineParticleData) == 16);

// Extra data of the sine and splash hooks (13 to 15), as the joint trails
// lay it out: the base size, the sine data, the level below which the
// particle splashes, the ground triangle under its source and the preset row
// of the splash's particle system.
struct SplashParticleData {
    float base;            // 0
    u8 angle[2];           // 4
    s8 rate[2];            // 6
    float amplitude[2];    // 8
    float level;           // 16
    s16 triangle[9];       // 20
    u8 presetRow;          // 38
    u8 pad39;
};
static_assert(offsetof(SplashParticleData, angle) == 4);
static_assert(offsetof(SplashParticleData, level) == 16);
static_assert(offsetof(SplashParticleData, presetRow) == 38);
static_assert(sizeof(SplashParticleData) == 40);

// Particle behaviour hooks.
s32 phook_sineOut(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_splashBelow(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_sineOutSplash(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_sine(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_followCharacter(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_followGrowFade(Particle* p, const Vec3f* oldPosition, s32 view);
s32 phook_sineDamped(Particle* p, const Vec3f* oldPosition, s32 view);
s32 particle_wobbleDamped(Particle* p, const Vec3f* oldPosition, s32 view);
// Particle message classes 8 and 9.
void pmsg_ownerRef(ObjectHeader* inst, void* data, s32 message);
void pmsg_ownerRefB(ObjectHeader* inst, void* data, s32 message);

// Effect-sprite update handlers.
s32 fxsprite_fallSpin(FxSprite* s);
s32 fxsprite_trailMove(FxSprite* s);
s32 fxsprite_trailLag(FxSprite* s);
s32 fxsprite_grow(FxSprite* s);
s32 fxsprite_growB(FxSprite* s);
s32 fxsprite_tracerFly(FxSprite* s);
s32 fxsprite_dragFall(FxSprite* s);
s32 fxsprite_dragFallTail(FxSprite* s);
// Effect-sprite second-update handlers.
s32 fxsprite_fadeAboveFloor(FxSprite* s);
s32 fxsprite_flicker(FxSprite* s);
s32 fxsprite_growIn(FxSprite* s);
s32 fxsprite_shrinkFade(FxSprite* s);
s32 fxsprite_fadeLast16(FxSprite* s);
s32 fxsprite_fadeLast16B(FxSprite* s);
s32 fxsprite_fadeLast8(FxSprite* s);
s32 fxsprite_riseShrink(FxSprite* s);
// Vertex builders.
void* fxbuild_yawBillboardLow(FxSprite* s, s32 view);
void* fxbuild_yawBillboard(FxSprite* s, s32 view);
// A band from a to b, the sprite's halfWidth wide, turned to face the view's
// player: corners a - w, b - w, b + w, a + w; null when the view has no
// player or the frame block is refused.
void* fxbuild_band(FxSprite* s, s32 view, const Vec3f* a, const Vec3f* b);
void* fxbuild_beam(FxSprite* s, s32 view);
void* fxbuild_tail(FxSprite* s, s32 view);
// The sign of (hit - point) . hit as +1 (at least 0) or -1.
float tracer_sideOf(const Vec3f* hit, const Vec3f* point);
// The tail point (rotation) of a sprite 100 units above its position.
void fxsprite_tailAbove(FxSprite* s);

// The 80 bytes in front of the caller's extra bytes of a scaled preset
// sprite (s0, s1 the two sizes).
struct ScaledPresetExtra {
    float widthA, heightA;    // 15.045 s0, 0.396 s1
    float widthB, heightB;    // 5.868 s0, 0.104 s1
    float widthC, heightC;    // 12.111 s0, 0.344 s1
    float heightD;            // 0.520 s1
    float zero28[2];
    float frameSpeeds[5];     // 36: 6733, 18404, 15935, 0, 15935
    Vec3f point;              // 56: zero when none is given
    float a, b, c;            // 68
};
static_assert(offsetof(ScaledPresetExtra, frameSpeeds) == 36);
static_assert(offsetof(ScaledPresetExtra, point) == 56);
static_assert(sizeof(ScaledPresetExtra) == 80);

// A white effect sprite with fixed multiples of the two sizes (vertex
// builder 28); life -1: 300 ticks, untimed. flagBits bit 0 makes it sorted,
// bit 1 late. The caller's extraBytes follow the 80 bytes of the preset.
FxSprite* fxsprite_spawnScaledPreset(const Vec3f* position, const float* sizes, s32 life, s32 alpha, float a,
                                     float b, float c, const Vec3f* point, s32 updateHandler, s32 secondHandler,
                                     s32 expiryHandler, s32 spriteId, s32 flagBits, s32 fadeStart, s32 fadeRate,
                                     s32 extraBytes, s32 ownerTag, s32 list);

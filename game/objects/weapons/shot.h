// Shots: the hitscan bullet made visible. shot_fire traces the line at once
// against the world and the characters, then launches a tracer, an effect
// sprite that carries the trace result in a ShotTracer and flies from the
// muzzle to the hit point at a fixed speed, drawn as a streak that fades
// toward its tail. In flight it tests the characters along each frame's
// step; when its time is used up it reports a hit prop to the level and runs
// its end handler (the impact effect). Near a player it may start a fly-by
// sound.
#pragma once

#include <cstddef>

#include "game/characters/character_raycast.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct FxSprite;

enum : s32 {
    SHOT_TRACER_UPDATE = 22,    // effect-sprite update handler
    SHOT_TRACER_BUILDER = 20,   // effect-sprite vertex builder
    SHOT_TRACER_VARIANT = 4,    // picks shot_onTracerMessage
    SHOT_END_HANDLERS = 6,
    SHOT_FLYBY_ENTRIES = 8,
    SHOT_NO_SHOOTER_ID = 99,
    SHOT_NO_END_HANDLER = -1,
};

// ShotTracer::flags.
enum : u8 {
    SHOT_NOTIFY_PROP = 0x1,       // report a hit prop to the level's prop hook at the end
    SHOT_RUN_END_HANDLER = 0x2,   // run the end handler at the end
    SHOT_HITS_CHARACTERS = 0x4,   // test the characters along each step in flight
    SHOT_PRECISE_TEST = 0x8,      // the hit-mesh character test, not the bounding one
    SHOT_END_BITS = SHOT_NOTIFY_PROP | SHOT_RUN_END_HANDLER,
};

// The flight state of a shot, at the start of its tracer sprite's extra
// bytes (the caller's own extra bytes follow it).
struct ShotTracer {
    u8 flags;               // 0: SHOT_*
    u8 pad1[3];
    Vec3f velocity;         // 4: trace direction x speed, per unit of frame time
    Vec3f trail;            // 16: the streak (tail = position - trail)
    Vec3f fullTrail;        // 28: trace direction x streak length
    RayHit hit;             // 40: the trace result
    float timeLeft;         // 140: frame time until the head reaches the hit
    Character* shooter;     // 144
    u8 shooterId;           // 148: 99 without a shooter
    u8 pad149[3];
    float speed;            // 152: distance per unit of frame time
    s8 endHandler;          // 156: row of shot_endHandlers, -1 none
    u8 pad157;
    u16 flybySound;         // 158: handle of the fly-by sound, 0 none
    u8 flybyActive;         // 160
    u8 flybyPlayer;         // 161
    u8 pad162[2];
    s32 attackCode;         // 164: handed to the character hit
    s8 characterFilter;     // 168: row of character_rayFilters, -1 none
    u8 pad169[3];
    u32 ignoreMask;         // 172: bit n: slot n is never hit
};
static_assert(offsetof(ShotTracer, velocity) == 4);
static_assert(offsetof(ShotTracer, hit) == 40);
static_assert(offsetof(ShotTracer, timeLeft) == 140);
static_assert(offsetof(ShotTracer, shooter) == 144);
static_assert(offsetof(ShotTracer, speed) == 152);
static_assert(offsetof(ShotTracer, endHandler) == 156);
static_assert(offsetof(ShotTracer, flybySound) == 158);
static_assert(offsetof(ShotTracer, attackCode) == 164);
static_assert(offsetof(ShotTracer, ignoreMask) == 172);
static_assert(sizeof(ShotTracer) == 176);

// What a tracer runs when its time is used up, by ShotTracer::endHandler.
typedef void (*ShotEndHandler)(FxSprite* tracer);
extern const ShotEndHandler shot_endHandlers[SHOT_END_HANDLERS];
// Row 2: an effect file's impact that no description gives (logs once).
void shot_endEffectImpact(FxSprite* tracer);

// A fly-by sound and the range (in ticks of flight ahead of the player) in
// which it may start.
struct ShotFlyby {
    u16 sound;
    u16 range;
};
extern const ShotFlyby shot_flybys[SHOT_FLYBY_ENTRIES];

// The tracer of a shot, or null (a zero direction, no line to fly, or the
// heap refused the sprite). Byte arguments are taken from the low byte.
FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f* aimOrigin, const Vec3f* aimDirection,
                    float speed, float inverseSpeed, float halfWidth, float length, float maxTime, float preAdvance,
                    s32 aimDirectionIsUnit, const RayHit* presetHit, s32 alpha, Character* shooter, s32 traceNow,
                    s32 hitsCharacters, s32 preciseTest, s32 flybyChance, s32 notifyProp, s32 runEndHandler,
                    s32 endHandler, s32 attackCode, s32 viewMask, s32 characterFilter, s32 extraBytes, s32 ownerTag,
                    s32 ownerList);
// Fills hit and *timeLeftOut for a shot from the muzzle; 1 when the shot has
// a line to fly. clearBits are cleared in *flagsInOut where the line ends in
// nothing.
s32 shot_trace(const RayHit* presetHit, RayHit* hit, const Vec3f* muzzle, const Vec3f* direction, float inverseSpeed,
               float maxTime, float* timeLeftOut, s32 traceNow, const Vec3f* aimOrigin, const Vec3f* aimDirection,
               u8* flagsInOut, s32 clearBits, Character* shooter, s32 characterFilter, s32 hitsCharacters,
               s32 preciseTest, u32 ignoreMask, s32 retraceCharacters);
// Effect-sprite update handler 22; 0 ends the tracer.
s32 shot_updateTracer(FxSprite* sprite);
// The characters along this frame's step; 0 when one was hit (the tracer ends).
s32 shot_checkCharacters(FxSprite* sprite, ShotTracer* tracer, float frameTime);
// The time step; 0 when the time is used up (after the prop report and the
// end handler).
s32 shot_stepLife(FxSprite* sprite, ShotTracer* tracer, float frameTime);
// Effect-sprite vertex builder 20: the streak across the line of sight.
void* shot_buildTracerVertices(FxSprite* sprite, s32 view);
// The message handler of variant 4: follows a character swap.
void shot_onTracerMessage(ObjectHeader* sprite, void* data, s32 message);
// The music cue of an impact on some maps.
void shot_impactCue(Character* shooter, const Vec3f* point, const Vec3f* direction, u32 surfaceWord, float distance);
// Bit mask over the character slots: bit n cleared for each character the
// line may hit (its doubled effect sphere is entered by the ray).
u32 fxutil_charactersMissedByRay(const Vec3f* origin, const Vec3f* direction, Character* except, s32 filter);
// A weapon's hit on a character: blood, then the hit through the victim's
// reaction rules; the hit's result. The callers pass the hit point, the
// surface normal there and the ray record; flags is the attack word.
s32 fxutil_weaponHitCharacter(Character* victim, Character* attacker, const Vec3f* hitPoint, const Vec3f* normal,
                              const RayHit* shot, s32 flags, const Vec3f* direction, s32 ownerTag, s32 list);

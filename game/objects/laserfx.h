// A character's aiming beam: a flickering, scrolling textured beam (an effect
// sprite of variant 1) from a point on one of the character's joints to the
// first polygon its aim ray meets, with a glowing spot on the hit polygon
// (variant 2), a light at the far end, a pulsing glow at the muzzle and a
// glow at a target, and a sound while it runs. Each linked object clears its
// link when it dies; the beam takes the others with it.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct LightEffect;
struct Particle;

enum : s32 {
    LASER_UPDATE = 21,
    LASER_SECOND = 31,
    LASER_BEAM_BUILDER = 18,
    LASER_SPOT_BUILDER = 19,
    LASER_MUZZLE_HOOK = 11,      // particle behaviour hook
    LASER_MUZZLE_DRAW_HOOK = 0,  // particle pre-draw hooks
    LASER_TARGET_DRAW_HOOK = 1,
    LASER_MUZZLE_CLASS = 1,      // particle classes of the two glows
    LASER_TARGET_CLASS = 5,
    LASER_LIGHT_CLASS = 7,
    LASER_BEAM_VARIANT = 1,
    LASER_SPOT_VARIANT = 2,
    LASER_SOUND = 0x4D0,
    LASER_MAX_LENGTH = 3508,
    LASER_ATTACH_POINTS = 7,
    LASER_NO_VIEW = 255,
};

struct LaserBeam {
    Character* owner;        // 0
    u8 ownerId;              // 4
    u8 pad5[3];
    Vec3f startOffset;       // 8: in the joint's local space
    Vec3f aimOffset;         // 20
    u8 joint;                // 32
    u8 characterIndex;       // 33
    u8 ownerView;            // 34: 255 without a player record
    u8 flags;                // 35: bit 0 visible, bit 1 aim by the behaviour record
    FxSprite* spot;          // 36
    LightEffect* light;      // 40
    Particle* muzzle;        // 44
    FxSprite* worldObject;   // 48
    Particle* targetGlow;    // 52
    float flicker;           // 56
    float flickerTarget;
    float flickerEase;
    float length;            // 68
    float texBase;
    float texAmp;
    float texPhase;
    float texPhaseRate;
    float scroll;            // 88
    float scrollSpeed;
    float speedTarget;
    float speedRange;
    float speedTimer;
    float speedPeriod;
    float speedEase;
    float alphaLevel;        // 116
    float alphaTarget;
    float alphaBase;
    float alphaRange;
    float alphaTimer;
    float alphaPeriod;
    float alphaEase;
    u16 sound;               // 144
    u8 pad146[2];
};
static_assert(offsetof(LaserBeam, joint) == 32);
static_assert(offsetof(LaserBeam, spot) == 36);
static_assert(offsetof(LaserBeam, flicker) == 56);
static_assert(offsetof(LaserBeam, scroll) == 88);
static_assert(offsetof(LaserBeam, alphaLevel) == 116);
static_assert(offsetof(LaserBeam, sound) == 144);
static_assert(sizeof(LaserBeam) == 148);

struct LaserSpot {
    u8 flags;                // bit 0 a hit polygon is stored
    u8 spare;
    s16 polygon[9];
    FxSprite* beam;
};
static_assert(sizeof(LaserSpot) == 24);

// The extra bytes of the muzzle glow and of the target glow.
struct LaserMuzzle {
    float size[2];
    float base[2];
    float amplitude[2];
    float phase[2];
    float rate[2];
    FxSprite* beam;
    u32 visible;
};
static_assert(sizeof(LaserMuzzle) == 48);
struct LaserGlow {
    FxSprite* beam;
    u32 visible;
};

inline LaserBeam* laserfx_beamOf(FxSprite* s) { return (LaserBeam*)s->extra; }

FxSprite* weapon_effectAtCharacterPoint(Character* ch, s32 duration, s32 point, s32 aimByRecord, s32 ownerTag,
                                        s32 list);
FxSprite* laserfx_create(Character* ch, const Vec3f* startOffset, const Vec3f* aimOffset, s32 joint,
                         float flickerTarget, float texBase, float texAmp, float texPhaseRate, s32 duration, s32 red,
                         s32 green, s32 blue, s32 aimByRecord, s32 ownerTag, s32 list);

s32 laserfx_update(FxSprite* s);
s32 laserfx_animate(FxSprite* s);
void* laserfx_buildBeam(FxSprite* s, s32 view);
void* laserfx_buildSpot(FxSprite* s, s32 view);
void laserfx_killBeam(ObjectHeader* inst);
void laserfx_deleteBeam(ObjectHeader* inst);
void laserfx_killSpot(ObjectHeader* inst);
void laserfx_deleteSpot(ObjectHeader* inst);

// Hooks of the muzzle and target glows (particle classes 1 and 5) and of the
// light (light class 7): each clears the beam's link to it first.
struct Particle;
struct LightEffect;
s32 laserfx_muzzlePulse(Particle* p, const Vec3f* before, s32 view);
s32 laserfx_muzzleDrawTest(Particle* p, const Vec3f* before, s32 view);
s32 laserfx_targetDrawTest(Particle* p, const Vec3f* before, s32 view);
void laserfx_killMuzzle(ObjectHeader* inst);
void laserfx_deleteMuzzle(ObjectHeader* inst);
void laserfx_killTarget(ObjectHeader* inst);
void laserfx_deleteTarget(ObjectHeader* inst);
void laserfx_killLight(LightEffect* e);
void laserfx_deleteLight(LightEffect* e);

// Effect constructors that the characters' effect actions (script entries
// 0..110 and the effect event entries) call, not built yet.
#pragma once

#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"

#include "game/particles/particle_presets.h"

#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"

#include "port.h"

struct Character;
struct FlameJetParams;
struct GroundHit;
struct ParticleSystem;
struct Vec3f;

void fxutil_jointGroundRing(Character* ch, s32 side);
void psys_characterPuffs(Character* ch, s32 ownerTag);
void psys_endGroups34();
void fxtask_startSingleton9(Character* ch);
// impact_characterGroundBurst is in game/objects/fxcallbacks.h.
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"

// The impact request of weapon_effectsForCharacter: a kind and up to three characters.
struct WeaponImpactRequest {
    s32 kind;
    Character* first;
    Character* second;
    Character* third;
};
void weapon_fireAttached(Character* ch, s32 ownerTag, s32 list);
void worldobj_explodeAtCharacter(Character* ch, s32 ownerTag, s32 list);
void dbobj_fireFromJoint(Character* ch, s32 side, s32 ownerTag, s32 list);
void weapon_fireTwinAimed(Character* ch, s32 ownerTag, s32 list);
void weapon_fireTwinAttack(Character* ch, s32 ownerTag, s32 list, s32 a, s32 b);
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/Effects/JointBand/jointband.h"
void fx_broadcastToKinds(void* block, s32 message);
void weapon_chargeEffect(Character* ch, s32 ownerTag, s32 list);
void fx_groundDiscBurst(Character* ch, s32 ownerTag, s32 list);
void weapon_sparkAtJoint(Character* ch, s32 ownerTag, s32 list);
s32 level_checkFeature(s32 map);
void spritefx_emitterForSlot(s32 slot, s32 argument, s32 ownerTag, s32 list);
// footstep_surfaceHook is in game/Effects/ClassHooks/classhooks.h.
#include "game/Effects/ClassHooks/classhooks.h"
void weapon_muzzleLight(const Vec3f* point, s32 ownerTag, s32 list);

// The full forms (the cutscene's placeholders take the short forms).
void dbobj_launchFromCharacter(s32 variant);
void spritefx_killOwnEmitters();

// A ring of three scatter pieces of scatter kind 0 round the point (radius 80).
void fx_scatterBurst(float x, float y, float z, s32 value);
// The blast of a bursting character at its position.

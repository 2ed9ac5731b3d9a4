// Effect constructors that the characters' effect actions (script entries
// 0..110 and the effect event entries) call, not built yet.
#pragma once

#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"

#include "game/particles/particle_presets.h"

#include "game/objects/burst_model.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"

#include "port.h"

struct Character;
struct FlameJetParams;
struct GroundHit;
struct ParticleSystem;
struct Vec3f;

void fxutil_jointGroundRing(Character* ch, s32 side);
void psys_characterPuffs(Character* ch, s32 ownerTag);
void weapon_fireFromHandPair(Character* ch, s32 hand, s32 ownerTag, s32 list);
// The full form (the cutscene's placeholder takes the short form).
void weapon_fireAimed(Character* ch, s32 hand, s32 scripted, s32 attachment, s32 ownerTag, s32 list);
void psys_endGroups34();
void fxtask_startSingleton9(Character* ch);
void fx_flashScatterAtJoint(Character* ch, s32 ownerTag);
void impact_characterGroundBurst(Character* ch, s32 row, s32 ownerTag, s32 list);
void groundslam_start(Character* ch);

// The impact request of weapon_effectsForCharacter: a kind and up to three characters.
struct WeaponImpactRequest {
    s32 kind;
    Character* first;
    Character* second;
    Character* third;
};
void weapon_effectsForCharacter(Character* ch, Character* target, const WeaponImpactRequest* request, s32 impactKind,
                                s32 ownerTag, s32 list);
void weapon_rumbleOwner(Character* ch);
void weapon_fireAttached(Character* ch, s32 ownerTag, s32 list);
void worldobj_explodeAtCharacter(Character* ch, s32 ownerTag, s32 list);
void dbobj_jointFlash(Character* ch, s32 index, s32 entry);
void dbobj_spriteMessage(Character* ch, s32 value, s32 entry);
void dbobj_fireFromJoint(Character* ch, s32 side, s32 ownerTag, s32 list);
void weapon_fireSpread(Character* ch, s32 hand, s32 ownerTag, s32 list);
void weapon_fireTwinAimed(Character* ch, s32 ownerTag, s32 list);
void weapon_fireTwinAttack(Character* ch, s32 ownerTag, s32 list, s32 a, s32 b);
void shot_fireTwinAimed(Character* ch, s32 ownerTag, s32 list);
void shot_fireTwinAttack(Character* ch, s32 ownerTag, s32 list, s32 a, s32 b);
void weapon_fireFromJoints(Character* ch, s32 ownerTag, s32 list);
void weapon_fireModelShot(Character* ch, s32 ownerTag, s32 list);
void weapon_fireTracedShot(Character* ch, s32 ownerTag, s32 list);
void weapon_fireFromHand(Character* ch, s32 pointBlank, s32 traceHit, s32 ownerTag, s32 list);
void fxtask_startSideEffect(Character* ch, s32 side, s32 ownerTag, s32 list);
void dbobj_particlesForCharacter(Character* ch);
void dbobj_startTask76(Character* ch);
void fx_broadcastToKinds(void* block, s32 message);
void weapon_chargeEffect(Character* ch, s32 ownerTag, s32 list);
void charfx_sendStop(Character* ch);
void weapon_muzzleBurst(Character* ch, s32 point, s32 ownerTag, s32 list);
void fx_groundDiscBurst(Character* ch, s32 ownerTag, s32 list);
void weapon_sparkAtJoint(Character* ch, s32 ownerTag, s32 list);
void charmark_endRequest();
s32 level_checkFeature(s32 map);
void spritefx_emitterForSlot(s32 slot, s32 argument, s32 ownerTag, s32 list);
void footstep_surfaceHook(Character* ch, s32 argument);
void weapon_muzzleLight(const Vec3f* point, s32 ownerTag, s32 list);

// The full forms (the cutscene's placeholders take the short forms).
void dbobj_launchFromCharacter(s32 variant);
void spritefx_killOwnEmitters();

// A ring of three scatter pieces of scatter kind 0 round the point (radius 80).
void fx_scatterBurst(float x, float y, float z, s32 value);
// The blast of a bursting character at its position.
void fx_spawnBlastEffect(Character* ch);

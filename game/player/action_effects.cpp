// The effect actions: script entries 0..110 start a visible effect on the
// current character (bursts, puffs, blood, lights, flame jets, weapon shots)
// and a few event entries do the same from animation events. Most are a
// call of an effect constructor with the current character and fixed
// arguments; the flash light, the mounted gun, the blasts, the spark flash,
// the bubble, the debris, the floor effects and the line attack decide
// something themselves.
#include <cstring>

#include "game/Effects/CharacterMarker/charmark.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Crumble/crumble.h"
#include "game/Effects/Needle/needle.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Footstep/footstep.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/Gunfire/gunfire.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "port.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/spritefx.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/particles/particle_presets.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/particles/charfx.h"
#include "game/Effects/flame_jet_params.h"
#include "game/Effects/fxutil_player0.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_spheres.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/eye_effects.h"
#include "game/levels/joint_beam.h"
#include "game/levels/projectile.h"
#include "game/objects/gunfire.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/objects/burst_family.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/explosion.h"
#include "game/particles/pad.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 s8 character_pairPartner[2];

enum : s32 {
    OWNER_NONE = 255,
    KIND_NO_CRUMBLE = 140,
    KIND_MOUNT_GUN = 40,
    KIND_TWIN_GUN = 119,
    MAP_WEAPON_MODE_3 = 43,
    ID_EFFECT_TARGET = 18,
    MESSAGE_EFFECT_TARGET = 67,
    PART_SIDE_0 = 0x10,
    PART_SIDE_1 = 0x08,
    BOOST_SHOT_COUNTING = 0x10,
    LIGHT_TIMED_OWNED = 0x03,
};

static Character* cur() { return character_current; }

static bool hasJoints(const Character* ch) { return ch != nullptr && ch->joints != nullptr; }
// Hidden: all four low bits of the visibility byte set.
static bool visibleWithJoints(const Character* ch) { return hasJoints(ch) && (ch->visibility & 0xF) != 0xF; }

static Vec3f jointPoint(const Character* ch, s32 joint, float x, float y, float z) {
    Vec3f local = {x, y, z}, world = {};
    mtx_localToWorld(&local, &world, (const u8*)ch->joints + (u32)joint * sizeof(FloatMatrix));
    return world;
}

static Vec3f positionOf(const Character* ch) { return Vec3f{ch->posX, ch->posY, ch->posZ}; }

// A timed light that owns its light: flags 0x03, no behaviour, class 0.
// The rows of the ground bursts of actions 44, 45 and 46 are a table of the
// game's that no description gives: no row, no burst.
static const GroundBurstRow* action_groundBurstRow(s32 index) {
    (void)index;
    port_left_out("action_groundBurstRow");
    return nullptr;
}

static void timedLight(const Vec3f& at, s32 timer, s32 intensity, s32 list) {
    u8 params[6] = {LIGHT_TIMED_OWNED, 0xFF, 0, 0, 0, 0};
    const s16 t = (s16)timer;
    memcpy(params + 2, &t, sizeof t);
    const s32 position[3] = {(s32)at.x, (s32)at.y, (s32)at.z};
    light_create(params, position, intensity, 255, 255, 255, 255, 0, 0, OWNER_NONE, list);
}

// ---- Script entries with more than one call

// 15, 16, 17, 32: a projectile bound to a joint of the character.
struct ProjectileLaunch {
    s32 joint;
    s32 hitsCharacters;
    float muzzle[3];
    float aim[3];
    float length;
};
static const ProjectileLaunch kLaunches[4] = {
    {20, 0, {482, -127, -45}, {659, -211, -114}, 0.0f},
    {20, 0, {241, -127, -45}, {418, -211, -114}, 0.0f},
    {26, 0, {-181, -218, -1}, {-681, -584, -2}, 0.0f},
    {1, 1, {0, 0, 345}, {0, 0, 414}, 50.0f},
};

static void launch(s32 n) {
    Character* ch = cur();
    const ProjectileLaunch& l = kLaunches[n];
    const float speed = 40.0f + 10.0f * math_randomUnit();
    dbobj_launchProjectileB(ch, ch->id, l.joint, -1, l.muzzle[0], l.muzzle[1], l.muzzle[2], l.aim[0], l.aim[1],
                            l.aim[2], 20.0f, l.length, speed, 3, 3, 5, l.hitsCharacters);
}

static void handShot(s32 side) {
    if (fxutil_player0BehaviourByte() != 0)
        weapon_fireFromHandPair(cur(), side, OWNER_NONE, 0);
    else
        weapon_fireAimed(cur(), side, 0, -1, OWNER_NONE, 0);
}

static void flameJet(s32 preset) {
    FlameJetParams params;
    flameJet_fillPreset(&params, preset, cur());
    flamethrower_createJet(0, &params, OWNER_NONE, 0);
}

static void shotRumble(s32 timer, s32 level) {
    Character* ch = cur();
    if (ch->player == nullptr) return;
    RumbleParams r = {};
    r.flags = 1;
    r.timer = (s16)timer;
    r.level = (u8)level;
    r.playerMask = (u8)(1u << ((const Player*)ch->player)->playerNumber);
    r.hook = -1;
    pad_startRumble(&r, 0, OWNER_NONE, 1);
}

// 60: a short white flash at the character.
static void flashLight() {
    const s32 timer = 4 + (s32)math_randomBelow(5);
    const s32 intensity = 4 + (s32)math_randomBelow(3);
    timedLight(positionOf(cur()), timer, intensity, 1);
}

void action_fireMounted() {
    Character* ch = cur();
    if (ch->kind != KIND_MOUNT_GUN && ch->kind != KIND_TWIN_GUN) return;
    Character* shooter = ch;
    Character* partner = nullptr;
    bool weapons = false;
    s32 mode = 1;
    if (ch->kind == KIND_MOUNT_GUN) {
        shooter = character_findChildAny(ch);
        if (shooter == nullptr) return;
        weapon_rumbleOwner(shooter);
        weapons = shooter->brain != nullptr && shooter->brain->armed != 0;
        mode = 0;
    } else {
        const s32 slot = character_slotOf(ch);
        const s32 pair = slot <= 1 ? character_pairPartner[slot] : 0;
        if (pair > 0 && pair < CHARACTER_SLOTS && characters[pair].classId != 0) partner = &characters[pair];
        if (partner != nullptr) {
            weapon_rumbleOwner(ch);
            weapon_rumbleOwner(partner);
            weapons = true;
        } else {
            weapon_rumbleOwner(ch);
            weapons = ch->brain != nullptr && ch->brain->armed != 0;
        }
    }
    action_argument = 5;
    if (game_multiplayer) {
        action_argument = 9;
        if (ch->brain != nullptr && (ch->brain->boostFlags & BOOST_SHOT_COUNTING)) {
            action_argument = 10;
            character_brainMore(ch->brain)->shotsLeft--;
        }
    }
    if (!weapons) {
        action_fireMissile();
    } else {
        const WeaponImpactRequest request = {3, shooter, partner, ch};
        weapon_effectsForCharacter(shooter, partner, &request, mode, OWNER_NONE, 1);
    }
    if (!visibleWithJoints(ch)) return;
    const Vec3f a = {0, 12, 120}, b = {0, 27, 215};
    const Vec3f drop = jointPoint(ch, 4, a.x, a.y, a.z);
    const float dropSize = 1296.0f + 510.0f * math_randomUnit();
    const float width = 40.0f + 30.0f * math_randomUnit();
    const float span = 3.59f + 2.512f * math_randomUnit();
    const s32 life = 5 + (s32)math_randomBelow(5);
    const s32 alpha = (s32)math_randomBelow(56) + 200;
    const float widthAndSpan[2] = {width, span};
    blood_spurtAtJoint(ch, 4, &a, &b, dropSize, widthAndSpan, life, alpha, &drop, 255, 0, -1, OWNER_NONE, 1);
    fxutil_flashLightA(&drop, OWNER_NONE, 1);
}

// 76: the big muzzle blast on joint 1.
static void muzzleBlast() {
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    const Vec3f a = {0, 0, 544}, b = {0, 0, 700};
    const Vec3f at = jointPoint(ch, 1, a.x, a.y, a.z);
    const float dropSize = 3496.0f + 2496.0f * math_randomUnit();
    const float width = 151.0f + 101.0f * math_randomUnit();
    const float span = 4.0f + 4.0f * math_randomUnit();
    const s32 life = 5 + (s32)math_randomBelow(6);
    const s32 alpha = 100 + (s32)math_randomBelow(156);
    const float widthAndSpan[2] = {width, span};
    blood_spurtAtJoint(ch, 1, &a, &b, dropSize, widthAndSpan, life, alpha, &at, 255, 0, -1, OWNER_NONE, 0);
    const s32 timer = 10 + (s32)math_randomBelow(6);
    const s32 intensity = 55 + (s32)math_randomBelow(201);
    timedLight(at, timer, intensity, 0);
}

// 77, 78: the side blasts on joint 2 (side 0) or 1 (side 1), with rumble and shake.
static void sideBlast(s32 side) {
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    const s32 joint = side == 0 ? 2 : 1;
    const Vec3f a = {0, 0, 278}, b = {0, 0, 556};
    const Vec3f at = jointPoint(ch, joint, a.x, a.y, a.z);
    const float dropSize = 4000.0f + 4000.0f * math_randomUnit();
    const float width = 150.0f + 180.0f * math_randomUnit();
    const float span = 2.5f + 2.0f * math_randomUnit();
    const s32 life = 5 + (s32)math_randomBelow(5);
    const s32 alpha = 100 + (s32)math_randomBelow(156);
    const float widthAndSpan[2] = {width, span};
    blood_spurtAtJoint(ch, joint, &a, &b, dropSize, widthAndSpan, life, alpha, &at, 255, 0, -1, OWNER_NONE, 0);
    const s32 timer = 3 + (s32)math_randomBelow(5);
    const s32 intensity = 55 + (s32)math_randomBelow(201);
    timedLight(at, timer, intensity, 0);
    fxutil_rumbleAllPlayers(&at, 15, 20, OWNER_NONE, 0, 506.0f, 1013.0f, 0.000987167f);
    fxutil_shakeAllViews(&at, 5, OWNER_NONE, 0, 506.0f, 1013.0f, 0.000987167f);
}

// 102: sparks at one of four joints, at the floor.
static void sparkFlash() {
    static const s32 kJoints[4] = {13, 16, 24, 27};
    Character* ch = cur();
    if (!hasJoints(ch)) return;
    Vec3f p = jointPoint(ch, kJoints[port_traced_random_next() & 3], 0, 0, 0);
    p.y = ch->floorY + 20.0f;
    burst_presetSparkFlash(&p, OWNER_NONE, 1);
}

// 107: a bubble at joint 15, while player 1's character is in a reaction and alive.
static void bubbleAtJoint() {
    Character* ch = cur();
    const u32 r = port_traced_random_next();
    const Character* first = &characters[0];
    if ((r & 1) != 0 || !visibleWithJoints(ch) || first->reactionTimer == 0 || first->health == 0) return;
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    const Vec3f p = jointPoint(ch, 15, 0, 17, 7);
    particle_emitPresetB(&p, &ground, 0, OWNER_NONE, 1);
}

// 109: debris at joint 7: material particles, model pieces, or both.
static void debrisAtJoint() {
    static const Vec3f kPoints[3] = {{0, 2, 145}, {62, 11, 114}, {-62, 11, 114}};
    static const s32 kModels[6] = {57, 17, 18, 19, 20, 21};
    static const float kScales[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    const Vec3f& local = kPoints[math_randomBelow(3)];
    const Vec3f p = jointPoint(ch, 7, local.x, local.y, local.z);
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    if (port_traced_random_next() & 1) {
        if ((port_traced_random_next() & 1) == 0)
            particle_emitPresetA(&p, &ground, 0, OWNER_NONE, 1);
        else
            particle_emitPresetB(&p, &ground, 0, OWNER_NONE, 1);
    }
    if (port_traced_random_next() & 1) {
        // A small burst all round, thrown up a little; the colour word of the
        // pieces is the list's (red).
        BurstModelParams burst = {};
        burst.countMin = 8, burst.countRange = 5;
        burst.origin[0] = p.x, burst.origin[1] = p.y, burst.origin[2] = p.z;
        burst.yawMin = 0, burst.yawRange = 255, burst.pitchMin = -64, burst.pitchRange = 49;
        burst.speedMin = 25.0f, burst.speedRange = 0.0f;
        burst.gravityMin = -0.693f, burst.gravityRange = 0.304f;
        burst.lifeMin = 25, burst.lifeRange = 20;
        burst.sizeMin = 1.0f, burst.sizeRange = 0.0f;
        burst.spin = 25.714f;
        burst_modelParticlesFromList(&burst, kModels, kScales, 6, 0.0f, 0, OWNER_NONE, 1);
    }
}

static void projectileMode(s32 n) { launch(n); }

static void scriptEffect(s32 entry) {
    Character* ch = cur();
    switch (entry) {
    case 0:
        if (ch->kind != KIND_NO_CRUMBLE) crumble_shedChunk(ch);
        break;
    case 1: crumble_shedChunkMaybe(ch); break;
    case 3: fxtask_characterKind82(ch, OWNER_NONE, 0); break;
    case 4: burst_fxSpritesForCharacter(ch, 50, OWNER_NONE, 1); break;
    case 108: burst_fxSpritesForCharacter(ch, -1, OWNER_NONE, 1); break;
    case 6:
    case 7: fxutil_jointGroundRing(ch, entry - 6); break;
    case 8: psys_characterPuffs(ch, OWNER_NONE); break;
    case 9: flameJet(FLAMEJET_PRESET_A); break;
    case 12: flameJet(FLAMEJET_PRESET_B); break;
    case 73: flameJet(FLAMEJET_PRESET_C); break;
    case 10:
    case 31:
    case 52: flamethrower_stop(ch); break;
    case 13: flamethrower_stopJet(ch); break;
    case 33: flamethrower_create(ch, 5, OWNER_NONE, 0); break;
    case 51: flamethrower_create(ch, 6, OWNER_NONE, 0); break;
    case 15: projectileMode(0); break;
    case 16: projectileMode(1); break;
    case 17: projectileMode(2); break;
    case 32: projectileMode(3); break;
    case 19:
    case 20: handShot(entry - 19); break;
    case 23: fxtask_scatterAtCharacter(ch, 70, OWNER_NONE, 0); break;
    case 25: fxtask_scatterAtCharacter(ch, 40, OWNER_NONE, 0); break;
    case 24: snort_stop(); break;
    case 34: snort_watch(ch); break;
    case 27:
    case 28: fx_spawnGroundQuads(ch, entry - 27, OWNER_NONE); break;
    case 29: fx_flashScatterAtJoint(ch, OWNER_NONE); break;
    case 35:
    case 37: fx_spawnGroundPuffAtJoint(ch, 0); break;
    case 36:
    case 38: fx_spawnGroundPuffAtJoint(ch, 1); break;
    case 39: fx_spawnGroundPuffAtJoint(ch, 2); break;
    case 40: fx_spawnGroundPuffAtJoint(ch, 3); break;
    case 43: fx_startSparkleSpray(ch); break;
    case 44:
    case 45:
    case 46: impact_characterGroundBurst(ch, action_groundBurstRow(entry - 44), OWNER_NONE, 1); break;
    case 47: groundslam_start(ch); break;
    case 48:
        blood_spray(ch, nullptr);
        blood_startBleeding(ch, nullptr, 1000, OWNER_NONE, 0);
        break;
    case 49: blood_burstAroundCharacterB(ch, OWNER_NONE, 1); break;
    case 50: blood_burstAroundCharacter(ch, OWNER_NONE, 1); break;
    case 53: burst_modelEffectsAtJoint(ch, OWNER_NONE, 1); break;
    case 54: emitter41_presetForCharacter(ch); break;
    case 55: {
        const WeaponImpactRequest request = {1, ch, nullptr, nullptr};
        weapon_effectsForCharacter(ch, nullptr, &request, game_currentMap == MAP_WEAPON_MODE_3 ? 3 : 0, OWNER_NONE, 1);
        weapon_rumbleOwner(ch);
        break;
    }
    case 56: weapon_fireAttached(ch, OWNER_NONE, 1); break;
    case 59: worldobj_explodeAtCharacter(ch, OWNER_NONE, 1); break;
    case 60: flashLight(); break;
    case 61: action_fireMounted(); break;
    case 62:
    case 63: dbobj_zapFromEye(ch, entry - 62); break;
    case 64:
    case 65: dbobj_stopJointBeams(ch, entry - 62); break;
    case 66:
        if (!(ch->hiddenParts & PART_SIDE_0)) dbobj_fireFromJoint(ch, 0, OWNER_NONE, 1);
        if (!(ch->hiddenParts & PART_SIDE_1)) dbobj_fireFromJoint(ch, 1, OWNER_NONE, 1);
        break;
    case 67:
    case 68: weapon_fireSpread(ch, entry - 67, OWNER_NONE, 1); break;
    case 69: shot_fireTwinAimed(ch, OWNER_NONE, 1); break;
    case 70: shot_fireTwinAttack(ch, OWNER_NONE, 1, nullptr, nullptr); break;
    case 71: shot_fireTwinAimed(ch, OWNER_NONE, 1); break;
    case 72: shot_fireTwinAttack(ch, OWNER_NONE, 1, nullptr, nullptr); break;
    case 74:
    case 75: {
        const s32 related = ch->relatedSlot;
        Character* source = ch;
        if (related != 0 && related <= CHARACTER_SLOTS && characters[related - 1].classId != 0)
            source = &characters[related - 1];
        const Vec3f at = positionOf(ch);
        fx_spawnGroundBurst(source, ch, &at, entry == 74 ? 1 : 0, 0, OWNER_NONE, 0);
        break;
    }
    case 76: muzzleBlast(); break;
    case 77:
    case 78: sideBlast(entry - 77); break;
    case 81: fxtask_characterKind39(ch, nullptr, 1, (u16)ch->animId >> 8); break;
    case 82:
        weapon_fireFromJoints(ch, OWNER_NONE, 1);
        if (ch->player != nullptr) {
            const s32 timer = 10 + (s32)math_randomBelow(7);
            shotRumble(timer, 2 + (s32)math_randomBelow(7));
        }
        break;
    case 83:
        if (fxutil_player0BehaviourByte() != 0)
            weapon_fireModelShot(ch, OWNER_NONE, 1);
        else
            weapon_fireTracedShot(ch, OWNER_NONE, 1);
        if (ch->player != nullptr) {
            const s32 timer = 15 + (s32)math_randomBelow(5);
            shotRumble(timer, 3 + (s32)(port_traced_random_next() & 3));
        }
        break;
    case 84: weapon_fireFromHand(ch, 1, 0, OWNER_NONE, 1); break;
    case 92: weapon_fireFromHand(ch, 0, 0, OWNER_NONE, 1); break;
    case 93: weapon_fireFromHand(ch, 0, 1, OWNER_NONE, 1); break;
    case 85:
    case 86: fxtask_startSideEffect(ch, entry - 85, OWNER_NONE, 1); break;
    case 87: jointband_stop(ch); break;
    case 88:
    case 89:
    case 90:
        fxutil_stopTasksOfObject(ch);
        fxutil_startTask65ForCharacter(ch, entry == 88 ? 4 : entry == 89 ? 2 : 3, 120, OWNER_NONE, 1);
        break;
    case 94: {
        const Vec3f a = {-1, -38, 38}, b = {-26, -23, 51};
        fxutil_modelParticlesAlongBone(ch, &a, &b, 9, 1.0f, OWNER_NONE, 1);
        break;
    }
    case 101: {
        const Vec3f a = {0, -28, 24}, b = {0, 0, 24};
        fxutil_modelParticlesAlongBone(ch, &a, &b, 9, 0.7f, OWNER_NONE, 1);
        break;
    }
    case 95:
        if (visibleWithJoints(ch)) {
            const Vec3f p = jointPoint(ch, 5, 0, -205, 0);
            burst_presetSparksAt(&p, OWNER_NONE, 1);
        }
        break;
    case 96: {
        const Vec3f at = positionOf(ch);
        fxutil_rumbleAllPlayers(&at, 12, 15, OWNER_NONE, 0, 1502.0f, 3000.0f, 1.0f / 3000.0f);
        break;
    }
    case 97: {
        Character* it = character_findById(ID_EFFECT_TARGET);
        if (it == nullptr) break;
        dbobj_startOrbitParticle(it);
        dbobj_startTrailTask(it);
        light_followCharacter(it, 1, 2, 300, 70, 255, 130, 0, OWNER_NONE, 1);
        break;
    }
    case 98: {
        Character* it = character_findById(ID_EFFECT_TARGET);
        if (it == nullptr) break;
        struct {
            Character* character;
            u32 id;
        } message = {it, it->id};
        fx_broadcastToKinds(&message, MESSAGE_EFFECT_TARGET);
        task_broadcast(&message, MESSAGE_EFFECT_TARGET);
        break;
    }
    case 99: weapon_chargeEffect(ch, OWNER_NONE, 1); break;
    case 100: charfx_relayStop(ch); break;
    case 102: sparkFlash(); break;
    case 103:
    case 104:
    case 105: weapon_muzzleBurst(ch, entry - 103, OWNER_NONE, 1); break;
    case 106: fx_groundDiscBurst(ch, OWNER_NONE, 1); break;
    case 107: bubbleAtJoint(); break;
    case 109: debrisAtJoint(); break;
    case 110: weapon_sparkAtJoint(ch, OWNER_NONE, 1); break;
    default: break;  // 11, 41, 42: the routines called return at once
    }
}

// One routine per script entry: each passes its own number.
#define EFFECT_ENTRY(n) \
    void action_effect##n() { scriptEffect(n); }
EFFECT_ENTRY(0)
EFFECT_ENTRY(1)
EFFECT_ENTRY(3)
EFFECT_ENTRY(4)
EFFECT_ENTRY(6)
EFFECT_ENTRY(7)
EFFECT_ENTRY(8)
EFFECT_ENTRY(9)
EFFECT_ENTRY(10)
EFFECT_ENTRY(12)
EFFECT_ENTRY(13)
EFFECT_ENTRY(15)
EFFECT_ENTRY(16)
EFFECT_ENTRY(17)
EFFECT_ENTRY(19)
EFFECT_ENTRY(20)
EFFECT_ENTRY(23)
EFFECT_ENTRY(24)
EFFECT_ENTRY(25)
EFFECT_ENTRY(27)
EFFECT_ENTRY(28)
EFFECT_ENTRY(29)
EFFECT_ENTRY(31)
EFFECT_ENTRY(32)
EFFECT_ENTRY(33)
EFFECT_ENTRY(34)
EFFECT_ENTRY(35)
EFFECT_ENTRY(36)
EFFECT_ENTRY(37)
EFFECT_ENTRY(38)
EFFECT_ENTRY(39)
EFFECT_ENTRY(40)
EFFECT_ENTRY(43)
EFFECT_ENTRY(44)
EFFECT_ENTRY(45)
EFFECT_ENTRY(46)
EFFECT_ENTRY(47)
EFFECT_ENTRY(48)
EFFECT_ENTRY(49)
EFFECT_ENTRY(50)
EFFECT_ENTRY(51)
EFFECT_ENTRY(52)
EFFECT_ENTRY(53)
EFFECT_ENTRY(54)
EFFECT_ENTRY(55)
EFFECT_ENTRY(56)
EFFECT_ENTRY(59)
EFFECT_ENTRY(60)
EFFECT_ENTRY(62)
EFFECT_ENTRY(63)
EFFECT_ENTRY(64)
EFFECT_ENTRY(65)
EFFECT_ENTRY(66)
EFFECT_ENTRY(67)
EFFECT_ENTRY(68)
EFFECT_ENTRY(69)
EFFECT_ENTRY(70)
EFFECT_ENTRY(71)
EFFECT_ENTRY(72)
EFFECT_ENTRY(73)
EFFECT_ENTRY(74)
EFFECT_ENTRY(75)
EFFECT_ENTRY(76)
EFFECT_ENTRY(77)
EFFECT_ENTRY(78)
EFFECT_ENTRY(81)
EFFECT_ENTRY(82)
EFFECT_ENTRY(83)
EFFECT_ENTRY(84)
EFFECT_ENTRY(85)
EFFECT_ENTRY(86)
EFFECT_ENTRY(87)
EFFECT_ENTRY(88)
EFFECT_ENTRY(89)
EFFECT_ENTRY(90)
EFFECT_ENTRY(92)
EFFECT_ENTRY(93)
EFFECT_ENTRY(94)
EFFECT_ENTRY(95)
EFFECT_ENTRY(96)
EFFECT_ENTRY(97)
EFFECT_ENTRY(98)
EFFECT_ENTRY(99)
EFFECT_ENTRY(100)
EFFECT_ENTRY(101)
EFFECT_ENTRY(102)
EFFECT_ENTRY(103)
EFFECT_ENTRY(104)
EFFECT_ENTRY(105)
EFFECT_ENTRY(106)
EFFECT_ENTRY(107)
EFFECT_ENTRY(108)
EFFECT_ENTRY(109)
EFFECT_ENTRY(110)
#undef EFFECT_ENTRY

// ---- Event entries

// 199 (code 28).
void action_endMarkRequest() { charmark_endRequest(); }

// 203 (code 32): a fast character's argument ends its action state; sprites round the player.
void action_spritesAroundPlayer() {
    Character* ch = cur();
    if (action_argument != 0 && ch->moveSpeedFactor > 20.0f && ch->speed > 20.0f) ch->actionState = 0;
    fxutil_animSpritesAroundPlayer(character_currentSlot, 0, 24, 0, 409, 4, 170, OWNER_NONE, 0);
}

// 222 (code 51).
void action_slotEmitter() {
    if (level_checkFeature((s32)game_currentMap) != 0)
        spritefx_emitterForSlot(character_currentSlot, (s32)action_argument, OWNER_NONE, 0);
}

// 223 (code 52).
void action_spritesAroundPlayerTwice() {
    for (s32 i = 0; i < 2; i++)
        fxutil_animSpritesAroundPlayer(character_currentSlot, 10, 18, 12, 409, 4, 170, OWNER_NONE, 0);
}

// 249 (code 78): floor effects by the argument.
void action_floorEffect() {
    Character* ch = cur();
    const s32 slot = character_currentSlot;
    switch (action_argument) {
    case 0:
        if (ch->heightAboveGround == 0.0f) fx_createKind6(30, 30, 7, ch->posX, ch->posY, ch->posZ, 0.1f, 0.1f);
        break;
    case 1:
        if ((port_traced_random_next() & 0xC0) == 0) {
            fx_createKind6(10, 20, 7, ch->posX, ch->posY, ch->posZ, 0.03f, 0.02f);
            action_argument = 262;
            action_playChannelA(300, 1800);
        }
        break;
    case 2: spritefx_presetSparkle(slot, 16, OWNER_NONE, 0); break;
    case 3:
    case 4: spritefx_presetSparkle(slot, 40, OWNER_NONE, 0); break;
    case 5: spritefx_presetSparklePair(slot, 30, 20, 2, OWNER_NONE, 0); break;
    case 6:
    case 12: spritefx_presetSparklePair(slot, 18, 12, 2, OWNER_NONE, 0); break;
    case 7: spritefx_presetSparklePair(slot, 60, 120, 2, OWNER_NONE, 0); break;
    case 9:
    case 10: dbobj_launchFromCharacter((s32)action_argument - 9); break;
    case 13: spritefx_killOwnEmitters(); break;
    default: break;  // 8 and 11 (outlines in the character's frame): see below
    }
}

// 268 (code 97), 269 (code 98).
void action_footstepEvent() { footstep_onEvent(cur(), (s32)action_argument); }
void action_footstepSurfaceEvent() { footstep_surfaceHook(cur(), (s32)action_argument); }

// 288 (code 117): an attack along the aim, 5000 units out from the eye.
void action_lineAttack() {
    Character* ch = cur();
    CharacterBrain* b = ch->brain;
    s16 offset = 0;
    if (b != nullptr) {
        character_brainMore(b)->lineAttackCount--;
        offset = b->aimAngle;
    }
    const s16 pitchAngle = (s16)(200 * ch->aimPitchByte);
    const float pitch = math_headingToDegrees((float)pitchAngle);
    float d[3];
    math_polarOffset(d, (s16)(ch->heading - offset), pitch, 2000.0f);
    const float fromY = ch->posY + (float)ch->bodyCentreY;
    collision_findCharacterOnLine(ch, character_currentSlot, 18, ch->posX, fromY, ch->posZ, ch->posX + 5000.0f * d[0],
                                  fromY + 5000.0f * d[1], ch->posZ + 5000.0f * d[2]);
}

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

// Indexed by character slot, and only slots 0 and 1 have an entry, so a reader must check the slot
// first as action_fireMounted does. Since 0 means no partner, the character in slot 0 can never be
// named as one.
GAME_BSS2 s8 character_pairPartner[2];

enum : s32 {
    OWNER_NONE = 255,
    KIND_NO_CRUMBLE = 140,
    KIND_MOUNT_GUN = 40,
    KIND_TWIN_GUN = 119,
    MAP_WEAPON_MODE_3 = 43,
    ID_EFFECT_TARGET = 18,
    MESSAGE_EFFECT_TARGET = 67,
    // The PART_SIDE values are tested against hiddenParts, so a set bit means that the side is not
    // shown and does not fire.
    PART_SIDE_0 = 0x10,
    PART_SIDE_1 = 0x08,
    BOOST_SHOT_COUNTING = 0x10,
    LIGHT_TIMED_OWNED = 0x03,
};

// Hands back character_current without a null test. Routines that go through hasJoints cope with
// null, but those that read kind, id or a position straight away need the current character to be
// set before the action runs.
static Character* cur() { return character_current; }

// The pointer test must stay on the left: joints may only be read once ch is known not to be null.
static bool hasJoints(const Character* ch) { return ch != nullptr && ch->joints != nullptr; }
// Hidden: all four low bits of the visibility byte set.
static bool visibleWithJoints(const Character* ch) { return hasJoints(ch) && (ch->visibility & 0xF) != 0xF; }

// Takes a point in the joint's own space to world space. The joint number is turned into a byte
// offset into the character's array of matrices, with no range check, so callers first make sure
// that joints is not null and pass a joint the model has. A local point of 0, 0, 0 gives the
// joint's own origin.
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

// Packs the light's parameters by hand: flags in byte 0, 0xFF in byte 1, the 16-bit timer in bytes
// 2 and 3, zeros after that. The light is white, since all the colour values are 255, and takes
// whole coordinates, so 12.9 becomes 12 and -12.9 becomes -12.
static void timedLight(const Vec3f& at, s32 timer, s32 intensity, s32 list) {
    u8 params[6] = {LIGHT_TIMED_OWNED, 0xFF, 0, 0, 0, 0};
    const s16 t = (s16)timer;
    // The timer is copied bytewise because params is a plain byte array, which may not be read or
    // written through an s16 pointer.
    memcpy(params + 2, &t, sizeof t);
    const s32 position[3] = {(s32)at.x, (s32)at.y, (s32)at.z};
    light_create(params, position, intensity, 255, 255, 255, 255, 0, 0, OWNER_NONE, list);
}

// ---- Script entries with more than one call

// 15, 16, 17, 32: a projectile bound to a joint of the character.
struct ProjectileLaunch {
    // muzzle and aim are both offsets handed over together with this joint, so they have to be
    // changed as a pair if the joint changes.
    s32 joint;
    s32 hitsCharacters;
    float muzzle[3];
    float aim[3];
    // Only the row for joint 1 has a length other than zero; it is also the only row that sets
    // hitsCharacters.
    float length;
};
// launch picks a row by position, so the order is fixed: rows 0 to 3 serve actions 15, 16, 17 and
// 32. Rows 0 and 1 have the same muzzle-to-aim offset (177, -84, -69); row 1 merely starts 241
// units less far out along x.
static const ProjectileLaunch kLaunches[4] = {
    {20, 0, {482, -127, -45}, {659, -211, -114}, 0.0f},
    {20, 0, {241, -127, -45}, {418, -211, -114}, 0.0f},
    {26, 0, {-181, -218, -1}, {-681, -584, -2}, 0.0f},
    {1, 1, {0, 0, 345}, {0, 0, 414}, 50.0f},
};

static void launch(s32 n) {
    Character* ch = cur();
    const ProjectileLaunch& l = kLaunches[n];
    // The speed is drawn afresh for each launch: a draw of 0.5 gives 40 + 10 * 0.5 = 45.
    const float speed = 40.0f + 10.0f * math_randomUnit();
    dbobj_launchProjectileB(ch, ch->id, l.joint, -1, l.muzzle[0], l.muzzle[1], l.muzzle[2], l.aim[0], l.aim[1],
                            l.aim[2], 20.0f, l.length, speed, 3, 3, 5, l.hitsCharacters);
}

// Chooses between two ways of firing the same hand. The deciding byte is fetched without naming
// the current character, so the choice is the same whichever character runs the action.
static void handShot(s32 side) {
    if (fxutil_player0BehaviourByte() != 0)
        weapon_fireFromHandPair(cur(), side, OWNER_NONE, 0);
    else
        weapon_fireAimed(cur(), side, 0, -1, OWNER_NONE, 0);
}

// Shared by the three flame jet entries, which differ only in the preset. The params start out
// uninitialised, so the preset has to be filled in before the jet is created from them.
static void flameJet(s32 preset) {
    FlameJetParams params;
    flameJet_fillPreset(&params, preset, cur());
    flamethrower_createJet(0, &params, OWNER_NONE, 0);
}

static void shotRumble(s32 timer, s32 level) {
    Character* ch = cur();
    // Characters without a player record have no pad to shake, so shots by other characters leave
    // here.
    if (ch->player == nullptr) return;
    RumbleParams r = {};
    r.flags = 1;
    r.timer = (s16)timer;
    r.level = (u8)level;
    // One bit for each player, so only the shooter's pad is addressed: player number 2 gives 1 <<
    // 2 = 4.
    r.playerMask = (u8)(1u << ((const Player*)ch->player)->playerNumber);
    r.hook = -1;
    pad_startRumble(&r, 0, OWNER_NONE, 1);
}

// 60: a short white flash at the character.
static void flashLight() {
    // The two draws give a timer of 4 to 8 and an intensity of 4 to 6, so repeated flashes differ
    // slightly.
    const s32 timer = 4 + (s32)math_randomBelow(5);
    const s32 intensity = 4 + (s32)math_randomBelow(3);
    timedLight(positionOf(cur()), timer, intensity, 1);
}

// Fires a mounted gun and draws its muzzle flash. It first works out who shoots and whether the
// shot is a weapon shot, then sets action_argument, then either runs the missile action or the
// weapon effects, and last adds the flash at joint 4. Kinds other than the two guns do nothing.
void action_fireMounted() {
    Character* ch = cur();
    if (ch->kind != KIND_MOUNT_GUN && ch->kind != KIND_TWIN_GUN) return;
    Character* shooter = ch;
    Character* partner = nullptr;
    bool weapons = false;
    s32 mode = 1;
    if (ch->kind == KIND_MOUNT_GUN) {
        // This gun is fired by the character it owns. Without a living child nobody is there to
        // shoot, so there is neither shot nor flash.
        shooter = character_findChildAny(ch);
        if (shooter == nullptr) return;
        weapon_rumbleOwner(shooter);
        // For this kind the shooter's brain decides between weapon shot and missile; a shooter
        // with no brain counts as unarmed and gets the missile.
        weapons = shooter->brain != nullptr && shooter->brain->armed != 0;
        mode = 0;
    } else {
        const s32 slot = character_slotOf(ch);
        // The partner table has just two entries, so higher slots are treated as having no partner
        // instead of reading past it.
        const s32 pair = slot <= 1 ? character_pairPartner[slot] : 0;
        // A stored number counts only if it is a valid slot above 0 whose record is in use. With
        // character_pairPartner[1] = 5, the gun in slot 1 gets characters[5], unless that record's
        // classId is 0.
        if (pair > 0 && pair < CHARACTER_SLOTS && characters[pair].classId != 0) partner = &characters[pair];
        if (partner != nullptr) {
            weapon_rumbleOwner(ch);
            weapon_rumbleOwner(partner);
            // A paired gun takes the weapon branch without a look at armed; only an unpaired one
            // is decided by its own brain.
            weapons = true;
        } else {
            weapon_rumbleOwner(ch);
            weapons = ch->brain != nullptr && ch->brain->armed != 0;
        }
    }
    // Has to be set before action_fireMissile, which takes no parameters and so gets its argument
    // through this global. The value is not put back afterwards; a caller that still needs its own
    // argument wraps the call in ActionArgumentScope.
    action_argument = 5;
    if (game_multiplayer) {
        action_argument = 9;
        // The boost is looked up on the gun's character, not on the shooter. While the counting
        // bit is set, each multiplayer shot costs one from shotsLeft, whether it then goes out as
        // a missile or as a weapon shot.
        if (ch->brain != nullptr && (ch->brain->boostFlags & BOOST_SHOT_COUNTING)) {
            action_argument = 10;
            character_brainMore(ch->brain)->shotsLeft--;
        }
    }
    if (!weapons) {
        action_fireMissile();
    } else {
        // The request lives on the stack and is handed over by address, so it is valid only for
        // the length of the call. Here ch is the gun itself, which for a gun with a rider differs
        // from the shooter.
        const WeaponImpactRequest request = {3, shooter, partner, ch};
        weapon_effectsForCharacter(shooter, partner, &request, mode, OWNER_NONE, 1);
    }
    // The test comes after the shot on purpose of order: a hidden gun still fires and rumbles, and
    // only the flash is skipped. It also guards the joint lookup below.
    if (!visibleWithJoints(ch)) return;
    const Vec3f a = {0, 12, 120}, b = {0, 27, 215};
    // The world position of the spurt's local start point a, so that the flash light sits at the
    // same place as the spurt's root.
    const Vec3f drop = jointPoint(ch, 4, a.x, a.y, a.z);
    const float dropSize = 1296.0f + 510.0f * math_randomUnit();
    const float width = 40.0f + 30.0f * math_randomUnit();
    const float span = 3.59f + 2.512f * math_randomUnit();
    const s32 life = 5 + (s32)math_randomBelow(5);
    // Gives 200 to 255, so the sum never leaves the range of a byte.
    const s32 alpha = (s32)math_randomBelow(56) + 200;
    // The spurt takes these two as one array, width first and span second.
    const float widthAndSpan[2] = {width, span};
    blood_spurtAtJoint(ch, 4, &a, &b, dropSize, widthAndSpan, life, alpha, &drop, 255, 0, -1, OWNER_NONE, 1);
    fxutil_flashLightA(&drop, OWNER_NONE, 1);
}

// 76: the big muzzle blast on joint 1.
static void muzzleBlast() {
    Character* ch = cur();
    // Nothing is drawn and no light is made for a hidden character, and the check also ensures
    // that joints exists before jointPoint reads it.
    if (!visibleWithJoints(ch)) return;
    const Vec3f a = {0, 0, 544}, b = {0, 0, 700};
    // Computed once and used twice, so the spurt and the light below share one origin. The spurt
    // itself runs from 544 to 700 along the joint's z axis, 156 units long.
    const Vec3f at = jointPoint(ch, 1, a.x, a.y, a.z);
    const float dropSize = 3496.0f + 2496.0f * math_randomUnit();
    const float width = 151.0f + 101.0f * math_randomUnit();
    const float span = 4.0f + 4.0f * math_randomUnit();
    const s32 life = 5 + (s32)math_randomBelow(6);
    const s32 alpha = 100 + (s32)math_randomBelow(156);
    const float widthAndSpan[2] = {width, span};
    blood_spurtAtJoint(ch, 1, &a, &b, dropSize, widthAndSpan, life, alpha, &at, 255, 0, -1, OWNER_NONE, 0);
    const s32 timer = 10 + (s32)math_randomBelow(6);
    // Gives 55 to 255. This draw is much wider than the one in flashLight, so the brightness
    // changes strongly from blast to blast.
    const s32 intensity = 55 + (s32)math_randomBelow(201);
    timedLight(at, timer, intensity, 0);
}

// 77, 78: the side blasts on joint 2 (side 0) or 1 (side 1), with rumble and shake.
static void sideBlast(s32 side) {
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    // Side and joint number run in opposite directions: side 0 uses joint 2 and side 1 uses joint
    // 1.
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
    // The last factor is the reciprocal of the distance before it, 1 / 1013 = 0.000987, so the two
    // have to be changed together. The view shake below uses the same pair and so covers the same
    // area.
    fxutil_rumbleAllPlayers(&at, 15, 20, OWNER_NONE, 0, 506.0f, 1013.0f, 0.000987167f);
    fxutil_shakeAllViews(&at, 5, OWNER_NONE, 0, 506.0f, 1013.0f, 0.000987167f);
}

// 102: sparks at one of four joints, at the floor.
static void sparkFlash() {
    static const s32 kJoints[4] = {13, 16, 24, 27};
    Character* ch = cur();
    if (!hasJoints(ch)) return;
    // Keeping the two low bits gives 0 to 3, which matches the four joints in the list exactly; a
    // list of another length needs another way of drawing.
    Vec3f p = jointPoint(ch, kJoints[port_traced_random_next() & 3], 0, 0, 0);
    // Only x and z come from the joint. The height is replaced, so with a floor at 100 the sparks
    // start at 120 however high the limb is.
    p.y = ch->floorY + 20.0f;
    burst_presetSparkFlash(&p, OWNER_NONE, 1);
}

// 107: a bubble at joint 15, while player 1's character is in a reaction and alive.
static void bubbleAtJoint() {
    Character* ch = cur();
    // Drawn before the tests, so each call uses up exactly one random number even when no bubble
    // appears. The low bit then lets about half of the calls through.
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
    // Models and scales are passed as parallel lists with the single count 6 below, so an added
    // model needs a scale and a new count.
    static const s32 kModels[6] = {57, 17, 18, 19, 20, 21};
    static const float kScales[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    // Picks one of three points in front of joint 7: one in the middle and two mirrored at x = 62
    // and x = -62.
    const Vec3f& local = kPoints[math_randomBelow(3)];
    const Vec3f p = jointPoint(ch, 7, local.x, local.y, local.z);
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    // The particles and the model pieces are decided by separate draws, so a call may show one of
    // them, both or neither. If particles are chosen, a further draw picks between the two
    // presets.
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
        // Each property is given as a minimum and a range added to it. The pitch, for instance,
        // starts at -64 and with the range of 49 reaches up to about -15; fields not set here stay
        // zero from the initialiser above.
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

// ---- Script entries: one routine per row of the action table (the row in
// the comment beside it); rows 11, 41 and 42 run routines that return at once.

void action_shedChunk() {  // 0
    // The kind that must not crumble is filtered out here, before the call. Entry 1 passes the
    // character on without this test.
    Character* ch = cur();
    if (ch->kind != KIND_NO_CRUMBLE) crumble_shedChunk(ch);
}
void action_shedChunkMaybe() { crumble_shedChunkMaybe(cur()); }                           // 1
void action_kind82Task() { fxtask_characterKind82(cur(), OWNER_NONE, 0); }                 // 3
// The same constructor as entry 108, which passes -1 where this one passes 50.
void action_timedFxSprites() { burst_fxSpritesForCharacter(cur(), 50, OWNER_NONE, 1); }   // 4
void action_groundRingSide0() { fxutil_jointGroundRing(cur(), 0); }                        // 6
void action_groundRingSide1() { fxutil_jointGroundRing(cur(), 1); }                        // 7
void action_characterPuffs() { psys_characterPuffs(cur(), OWNER_NONE); }                   // 8
void action_flameJetA() { flameJet(FLAMEJET_PRESET_A); }                                   // 9
void action_stopFlamethrower() { flamethrower_stop(cur()); }                               // 10, 31, 52
void action_flameJetB() { flameJet(FLAMEJET_PRESET_B); }                                   // 12
void action_stopFlameJet() { flamethrower_stopJet(cur()); }                                // 13
void action_launchFromJoint20Far() { launch(0); }                                          // 15
void action_launchFromJoint20Near() { launch(1); }                                         // 16
void action_launchFromJoint26() { launch(2); }                                             // 17
void action_handShotSide0() { handShot(0); }                                               // 19
void action_handShotSide1() { handShot(1); }                                               // 20
void action_scatterFor70() { fxtask_scatterAtCharacter(cur(), 70, OWNER_NONE, 0); }       // 23
void action_snortStop() { snort_stop(); }                                                  // 24
void action_scatterFor40() { fxtask_scatterAtCharacter(cur(), 40, OWNER_NONE, 0); }       // 25
void action_groundQuadsFoot0() { fx_spawnGroundQuads(cur(), 0, OWNER_NONE); }              // 27
void action_groundQuadsFoot1() { fx_spawnGroundQuads(cur(), 1, OWNER_NONE); }              // 28
void action_flashScatterAtJoint() { fx_flashScatterAtJoint(cur(), OWNER_NONE); }           // 29
void action_launchFromJoint1() { launch(3); }                                              // 32
void action_flamethrowerRow5() { flamethrower_create(cur(), 5, OWNER_NONE, 0); }           // 33
void action_snortWatch() { snort_watch(cur()); }                                           // 34
void action_groundPuffSlot0() { fx_spawnGroundPuffAtJoint(cur(), 0); }                     // 35, 37
void action_groundPuffSlot1() { fx_spawnGroundPuffAtJoint(cur(), 1); }                     // 36, 38
void action_groundPuffSlot2() { fx_spawnGroundPuffAtJoint(cur(), 2); }                     // 39
void action_groundPuffSlot3() { fx_spawnGroundPuffAtJoint(cur(), 3); }                     // 40
void action_sparkleSpray() { fx_startSparkleSpray(cur()); }                                // 43
static void groundBurst(s32 row) {
    impact_characterGroundBurst(cur(), action_groundBurstRow(row), OWNER_NONE, 1);
}
void action_groundBurstRow0() { groundBurst(0); }                                          // 44
void action_groundBurstRow1() { groundBurst(1); }                                          // 45
void action_groundBurstRow2() { groundBurst(2); }                                          // 46
void action_groundSlam() { groundslam_start(cur()); }                                      // 47
void action_bloodSprayAndBleed() {  // 48
    Character* ch = cur();
    blood_spray(ch, nullptr);
    blood_startBleeding(ch, nullptr, 1000, OWNER_NONE, 0);
}
void action_bloodBurstB() { blood_burstAroundCharacterB(cur(), OWNER_NONE, 1); }           // 49
void action_bloodBurst() { blood_burstAroundCharacter(cur(), OWNER_NONE, 1); }             // 50
void action_flamethrowerRow6() { flamethrower_create(cur(), 6, OWNER_NONE, 0); }           // 51
void action_modelEffectsAtJoint() { burst_modelEffectsAtJoint(cur(), OWNER_NONE, 1); }     // 53
void action_emitter41Preset() { emitter41_presetForCharacter(cur()); }                     // 54
void action_weaponImpact() {  // 55
    Character* ch = cur();
    // Compared with action_fireMounted, the request has no partner and no separate gun; the
    // character is the shooter itself.
    const WeaponImpactRequest request = {1, ch, nullptr, nullptr};
    // The weapon mode is 3 on map 43 and 0 on the other maps.
    weapon_effectsForCharacter(ch, nullptr, &request, game_currentMap == MAP_WEAPON_MODE_3 ? 3 : 0, OWNER_NONE, 1);
    weapon_rumbleOwner(ch);
}
void action_fireAttached() { weapon_fireAttached(cur(), OWNER_NONE, 1); }                  // 56
void action_explodeAtCharacter() { worldobj_explodeAtCharacter(cur(), OWNER_NONE, 1); }    // 59
void action_flashLight() { flashLight(); }                                                 // 60
void action_zapFromEyeSide0() { dbobj_zapFromEye(cur(), 0); }                              // 62
void action_zapFromEyeSide1() { dbobj_zapFromEye(cur(), 1); }                              // 63
void action_stopJointBeamsSide2() { dbobj_stopJointBeams(cur(), 2); }                      // 64
void action_stopJointBeamsSide3() { dbobj_stopJointBeams(cur(), 3); }                      // 65
void action_fireFromShownSides() {  // 66
    Character* ch = cur();
    // The sides are tested one by one with no else, so hiddenParts of 0 fires both, 0x10 only side
    // 1, and 0x18 none.
    if (!(ch->hiddenParts & PART_SIDE_0)) dbobj_fireFromJoint(ch, 0, OWNER_NONE, 1);
    if (!(ch->hiddenParts & PART_SIDE_1)) dbobj_fireFromJoint(ch, 1, OWNER_NONE, 1);
}
void action_fireSpreadHand0() { weapon_fireSpread(cur(), 0, OWNER_NONE, 1); }              // 67
void action_fireSpreadHand1() { weapon_fireSpread(cur(), 1, OWNER_NONE, 1); }              // 68
void action_fireTwinAimed() { shot_fireTwinAimed(cur(), OWNER_NONE, 1); }                  // 69, 71
void action_fireTwinAttack() { shot_fireTwinAttack(cur(), OWNER_NONE, 1, nullptr, nullptr); }  // 70, 72
void action_flameJetC() { flameJet(FLAMEJET_PRESET_C); }                                   // 73
// 74, 75: a ground burst at the character from its source (the related
// character while that lives), attack mode 1 or 0.
static void sourceGroundBurst(s32 attackMode) {
    Character* ch = cur();
    // The related slot is stored plus 1, with 0 for none: a value of 3 means characters[2]. If
    // that record is no longer in use, the character becomes its own source.
    const s32 related = ch->relatedSlot;
    Character* source = ch;
    if (related != 0 && related <= CHARACTER_SLOTS && characters[related - 1].classId != 0)
        source = &characters[related - 1];
    // The burst appears at the current character even when another one is its source.
    const Vec3f at = positionOf(ch);
    fx_spawnGroundBurst(source, ch, &at, attackMode, 0, OWNER_NONE, 0);
}
void action_sourceGroundBurstMode1() { sourceGroundBurst(1); }                             // 74
void action_sourceGroundBurstMode0() { sourceGroundBurst(0); }                             // 75
void action_muzzleBlast() { muzzleBlast(); }                                               // 76
void action_sideBlastSide0() { sideBlast(0); }                                             // 77
void action_sideBlastSide1() { sideBlast(1); }                                             // 78
void action_kind39Task() {  // 81
    Character* ch = cur();
    // Passes the high byte of the animation number. The cast comes before the shift so that a
    // negative number does not drag its sign along: -1 gives 0xFFFF >> 8 = 255, and 0x0312 gives
    // 3.
    fxtask_characterKind39(ch, nullptr, 1, (u16)ch->animId >> 8);
}
void action_fireFromJoints() {  // 82
    Character* ch = cur();
    weapon_fireFromJoints(ch, OWNER_NONE, 1);
    if (ch->player != nullptr) {
        // The timer is drawn in a statement of its own because C++ leaves the order of evaluating
        // call arguments open; this way the timer always takes the first random number and the
        // level the second. They come out as 10 to 16 and 2 to 8.
        const s32 timer = 10 + (s32)math_randomBelow(7);
        shotRumble(timer, 2 + (s32)math_randomBelow(7));
    }
}
void action_fireModelOrTracedShot() {  // 83
    Character* ch = cur();
    if (fxutil_player0BehaviourByte() != 0)
        weapon_fireModelShot(ch, OWNER_NONE, 1);
    else
        weapon_fireTracedShot(ch, OWNER_NONE, 1);
    if (ch->player != nullptr) {
        // As in action_fireFromJoints, the timer is drawn before the level. The ranges here are 15
        // to 19 and 3 to 6.
        const s32 timer = 15 + (s32)math_randomBelow(5);
        shotRumble(timer, 3 + (s32)(port_traced_random_next() & 3));
    }
}
// Entries 84, 92 and 93 call the same routine with two switches: (1, 0) here, (0, 0) for 92 and
// (0, 1) for 93.
void action_fireFromHandPointBlank() { weapon_fireFromHand(cur(), 1, 0, OWNER_NONE, 1); }  // 84
void action_sideEffectSide0() { fxtask_startSideEffect(cur(), 0, OWNER_NONE, 1); }         // 85
void action_sideEffectSide1() { fxtask_startSideEffect(cur(), 1, OWNER_NONE, 1); }         // 86
void action_stopJointBand() { jointband_stop(cur()); }                                     // 87
static void restartTask65(s32 pointKind) {
    Character* ch = cur();
    // The stop has to come first. It names only the character and not a particular task, so if it
    // ran second it could take away the task that was just started.
    fxutil_stopTasksOfObject(ch);
    fxutil_startTask65ForCharacter(ch, pointKind, 120, OWNER_NONE, 1);
}
void action_task65Points4() { restartTask65(4); }                                          // 88
void action_task65Points2() { restartTask65(2); }                                          // 89
void action_task65Points3() { restartTask65(3); }                                          // 90
void action_fireFromHand() { weapon_fireFromHand(cur(), 0, 0, OWNER_NONE, 1); }            // 92
void action_fireFromHandTraced() { weapon_fireFromHand(cur(), 0, 1, OWNER_NONE, 1); }      // 93
void action_bonePiecesLong() {  // 94
    const Vec3f a = {-1, -38, 38}, b = {-26, -23, 51};
    fxutil_modelParticlesAlongBone(cur(), &a, &b, 9, 1.0f, OWNER_NONE, 1);
}
void action_sparksBelowJoint5() {  // 95
    Character* ch = cur();
    if (!visibleWithJoints(ch)) return;
    // The offset lies along the joint's own y axis, so the point turns with the joint and is
    // straight below it only while the joint is upright.
    const Vec3f p = jointPoint(ch, 5, 0, -205, 0);
    burst_presetSparksAt(&p, OWNER_NONE, 1);
}
void action_rumbleNearby() {  // 96
    const Vec3f at = positionOf(cur());
    // Here the reciprocal is written out: 1 / 3000 belongs to the outer distance 3000, and both
    // must change together.
    fxutil_rumbleAllPlayers(&at, 12, 15, OWNER_NONE, 0, 1502.0f, 3000.0f, 1.0f / 3000.0f);
}
void action_targetOrbit() {  // 97
    // The effect goes to the character with id 18 and not to the one running the action. If there
    // is none, nothing is started.
    Character* it = character_findById(ID_EFFECT_TARGET);
    if (it == nullptr) return;
    dbobj_startOrbitParticle(it);
    dbobj_startTrailTask(it);
    light_followCharacter(it, 1, 2, 300, 70, 255, 130, 0, OWNER_NONE, 1);
}
void action_targetMessage() {  // 98
    Character* it = character_findById(ID_EFFECT_TARGET);
    if (it == nullptr) return;
    struct {
        Character* character;
        u32 id;
    } message = {it, it->id};
    // Both broadcasts hand out the address of the same local message, so receivers may use it only
    // during the call. They see a pointer followed by the id, and that field order must stay as it
    // is.
    fx_broadcastToKinds(&message, MESSAGE_EFFECT_TARGET);
    task_broadcast(&message, MESSAGE_EFFECT_TARGET);
}
void action_chargeEffect() { weapon_chargeEffect(cur(), OWNER_NONE, 1); }                  // 99
void action_relayStop() { charfx_relayStop(cur()); }                                       // 100
void action_bonePiecesShort() {  // 101
    const Vec3f a = {0, -28, 24}, b = {0, 0, 24};
    fxutil_modelParticlesAlongBone(cur(), &a, &b, 9, 0.7f, OWNER_NONE, 1);
}
void action_sparkFlash() { sparkFlash(); }                                                 // 102
void action_muzzleBurstPoint0() { weapon_muzzleBurst(cur(), 0, OWNER_NONE, 1); }           // 103
void action_muzzleBurstPoint1() { weapon_muzzleBurst(cur(), 1, OWNER_NONE, 1); }           // 104
void action_muzzleBurstPoint2() { weapon_muzzleBurst(cur(), 2, OWNER_NONE, 1); }           // 105
void action_groundDiscBurst() { fx_groundDiscBurst(cur(), OWNER_NONE, 1); }                // 106
void action_bubbleAtJoint() { bubbleAtJoint(); }                                           // 107
void action_fxSprites() { burst_fxSpritesForCharacter(cur(), -1, OWNER_NONE, 1); }         // 108
void action_debrisAtJoint() { debrisAtJoint(); }                                           // 109
void action_sparkAtJoint() { weapon_sparkAtJoint(cur(), OWNER_NONE, 1); }                  // 110

// ---- Event entries

// 199 (code 28).
void action_endMarkRequest() { charmark_endRequest(); }

// 203 (code 32): a fast character's argument ends its action state; sprites round the player.
void action_spritesAroundPlayer() {
    Character* ch = cur();
    // All three conditions are needed, and both comparisons are strict: a speed of exactly 20
    // keeps the action state. The sprites below appear in any case.
    if (action_argument != 0 && ch->moveSpeedFactor > 20.0f && ch->speed > 20.0f) ch->actionState = 0;
    fxutil_animSpritesAroundPlayer(character_currentSlot, 0, 24, 0, 409, 4, 170, OWNER_NONE, 0);
}

// 222 (code 51).
void action_slotEmitter() {
    // The emitter depends on the current map's feature check; where that returns 0 the event has
    // no effect.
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
        // Compares with exactly 0, so the effect appears only while the character stands on the
        // ground and not at the slightest height above it.
        if (ch->heightAboveGround == 0.0f) fx_createKind6(30, 30, 7, ch->posX, ch->posY, ch->posZ, 0.1f, 0.1f);
        break;
    case 1:
        // Two bits must both be zero, so the effect and its sound come in about one of four
        // events.
        if ((port_traced_random_next() & 0xC0) == 0) {
            fx_createKind6(10, 20, 7, ch->posX, ch->posY, ch->posZ, 0.03f, 0.02f);
            // action_playChannelA takes its sound word from action_argument, so the event's own
            // argument is overwritten. That does not disturb the switch, which has already chosen
            // its case. As 262 is below 2000, the id is not replaced through the character's sound
            // row.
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
    // Maps the arguments 9 and 10 to 0 and 1 for the launch.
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
        // The count drops for each attack, whether or not the line meets a character. A character
        // without a brain has no count and attacks with an offset of 0.
        character_brainMore(b)->lineAttackCount--;
        offset = b->aimAngle;
    }
    const s16 pitchAngle = (s16)(200 * ch->aimPitchByte);
    const float pitch = math_headingToDegrees((float)pitchAngle);
    float d[3];
    // The cast back to 16 bits makes the angle wrap round: 32000 - (-1000) = 33000 becomes -32536,
    // which is the same direction.
    math_polarOffset(d, (s16)(ch->heading - offset), pitch, 2000.0f);
    // The line starts at the height of the body centre above the character's position. The same
    // height is used for the end point, so only the pitch makes the line rise or fall.
    const float fromY = ch->posY + (float)ch->bodyCentreY;
    collision_findCharacterOnLine(ch, character_currentSlot, 18, ch->posX, fromY, ch->posZ, ch->posX + 5000.0f * d[0],
                                  fromY + 5000.0f * d[1], ch->posZ + 5000.0f * d[2]);
}

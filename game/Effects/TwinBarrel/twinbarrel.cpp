// The twin-barrel weapon fires from the first muzzle on joint 9 towards the
// aim, with a streak along the barrel, a short light and a recoil rumble on
// its player's pad.
#include "game/Effects/TwinBarrel/twinbarrel.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/Streak/streak.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/particles/charfx.h"
#include "game/objects/weapons/shot.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/message.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/camera_quake.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

namespace {

// Fires a weapon from points on a character's joint and spawns the effects around it, along with a
// separate flash-and-sparks burst, two scatter spawners and a level rule. shot_fireTwinAimed takes
// the aim point, lets shot_fireTwinAttack work out two world points and start the attack, light,
// spurt and rumble, then launches the shot with the second point and the aim. The spawners fill a
// cleared parameter record, partly at random, and pass it to the effect system. The points here
// are in the joint's own space and become world positions only through its matrix.
const Vec3f twinWeaponPoints[3] = {
    {0.0f, -155.0f, 27.0f},  // the first muzzle
    {0.0f, 10.0f, 27.0f},    // the second point
    {0.0f, -210.0f, 27.0f},  // the far end of the spurt
};
const Vec3f flashScatterPoint = {58.0f, -30.0f, 0.0f};

enum : s32 {
    TWIN_ATTACK = 35,
    TWIN_ALL_VIEWS = 255,
    TWIN_QUAKE_PRESET = 6,
    TWIN_NO_HOOK = -1,
    RUMBLE_TIMED = 1,
    ASK_INSIDE = 6,
    ABOUT_CHARACTER = 0x2000,
    ABOUT_PLAYER_0 = 0x9000,
};

// Stands in for the joint's position when the character has no joint matrices: the attack then
// comes from this far above its origin.
const float TWIN_NO_JOINTS_HEIGHT = 70.0f;
const float TWIN_SHOT_SPEED = 300.0f;

// Only steps through the matrix array and does not test it, so callers must have checked that
// ch->joints is not null.
const void* twin_joint(const Character* ch, s32 joint) { return (const FloatMatrix*)ch->joints + joint; }

// The low four bits stand for one view each. A value of 0xF hides the character in all four, while
// 0x7 still leaves view 3.
bool twin_culledEverywhere(const Character* ch) { return (ch->hiddenInViews & 0xF) == 0xF; }

const Player* twin_player(const Character* ch) { return (const Player*)ch->player; }

// Writes the bits in both directions: on false they are cleared, and the other bits of the word
// keep their value.
void twin_setFlag(u32* word, u32 bits, bool on) { *word = on ? (*word | bits) : (*word & ~bits); }

}  // namespace

// The two points are computed first because the attack, the light and the spurt all start from
// them. A null character returns before outA and outB are written, so a caller that passes them
// must not rely on them in that case.
void shot_fireTwinAttack(Character* ch, s32 ownerTag, s32 list, Vec3f* outA, Vec3f* outB) {
    if (ch == nullptr) return;
    Vec3f a, b;
    if (ch->joints != nullptr) {
        const Vec3f* in[2] = {&twinWeaponPoints[0], &twinWeaponPoints[1]};
        Vec3f* out[2] = {&a, &b};
        mtx_localToWorldMany(in, out, twin_joint(ch, TWIN_WEAPON_JOINT), 2);
    } else {
        // Both points coincide here, so the midpoint used for the attack is this same position.
        a = b = {ch->posX, ch->posY + TWIN_NO_JOINTS_HEIGHT, ch->posZ};
    }
    fxutil_attackAtMidpoint(ch, &a, &b, TWIN_ATTACK);
    fxutil_flashLightA(&a, ownerTag, list);
    // The spurt is placed by the joint matrix, so it needs joints, and it is not made for a
    // character hidden in all four views. The attack and the light go ahead regardless.
    if (ch->joints != nullptr && !twin_culledEverywhere(ch)) shot_twinMuzzleSpurt(ch, &a, ownerTag, list);
    // shot_twinRecoilRumble reads the player's number without a test, so this check must stay in
    // front of it.
    if (ch->player != nullptr) shot_twinRecoilRumble(ch);
    if (outA != nullptr) *outA = a;
    if (outB != nullptr) *outB = b;
}

// The attack has to run before the shot, since it fills a and b. The null test above it guarantees
// that both are written.
void shot_fireTwinAimed(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    Vec3f target, direction;
    character_aimDirection(ch, &target, &direction);  // the point 2000 ahead
    Vec3f a, b;
    shot_fireTwinAttack(ch, ownerTag, list, &a, &b);
    float halfWidth = 25.0f + 10.0f * math_randomUnit();
    float length = 600.0f + 200.0f * math_randomUnit();
    // The random part is below 56, so the sum ends at 255 and still fits the byte.
    u8 alpha = (u8)(200 + math_randomBelow(56));
    shot_fire(&b, &target, nullptr, nullptr, TWIN_SHOT_SPEED, 1.0f / TWIN_SHOT_SPEED, halfWidth, length, 50.0f, 0.0f,
              0, nullptr, alpha, ch, 1, 1, 0, 255, 1, 1, 0, TWIN_SHOT_KIND, 255, -1, 0, (u8)ownerTag, list);
}

// Shares twinWeaponPoints[0] and the joint with shot_fireTwinAttack, so moving that muzzle moves
// both results.
void shot_twinWeaponPoint(Character* ch, s32, Vec3f* out) {
    fxutil_jointPoint(ch, out, &twinWeaponPoints[0], TWIN_WEAPON_JOINT, 0.0f);
}

// Expects a character with joints, which its caller tests. The spurt is described by two points of
// the joint, 55 units apart along its y axis (-155 and -210), while `a` is the first of them
// already in world space.
void shot_twinMuzzleSpurt(Character* ch, const Vec3f* a, s32 ownerTag, s32 list) {
    float dropSize = 500.0f + 301.0f * math_randomUnit();
    // The ribbon's width, then the share of the way from A to B it covers.
    const float widthAndSpan[2] = {35.0f + 15.0f * math_randomUnit(), 3.71f + 2.0f * math_randomUnit()};
    s32 life = 4 + (s32)math_randomBelow(3);
    s32 alpha = 200 + (s32)math_randomBelow(56);
    s32 viewMask = TWIN_ALL_VIEWS;
    // A player looking through the Character's eyes does not see the spurt.
    const Player* p = twin_player(ch);
    // Takes the player's own bit out of the mask: for player 1 it becomes 255 & ~2 = 253, and the
    // other views still show the spurt.
    if (ch->brain != nullptr && ch->brain->lookFlag != 0 && p != nullptr)
        viewMask = TWIN_ALL_VIEWS & ~(1 << p->playerNumber);
    blood_spurtAtJoint(ch, TWIN_WEAPON_JOINT, &twinWeaponPoints[0], &twinWeaponPoints[2], dropSize, widthAndSpan, life,
                       alpha, a, viewMask, 0, -1, ownerTag, list);
}

// Needs a character with a player. The mask has one bit per player, so player 2 gives 4 and only
// that pad is addressed.
void shot_twinRecoilRumble(Character* ch) {
    RumbleParams r = {};
    r.flags = RUMBLE_TIMED;
    r.timer = (s16)(20 + math_randomBelow(13));
    r.level = 8;
    r.playerMask = (u8)(1 << twin_player(ch)->playerNumber);
    r.hook = TWIN_NO_HOOK;
    pad_startRumble(&r, 0, 255, 1);
}

// Without joints nothing happens at all, not even the camera quake, because the test comes before
// every effect.
void fx_flashScatterAtJoint(Character* ch, s32 ownerTag) {
    if (ch == nullptr || ch->joints == nullptr) return;
    player_startCameraQuake(playerCountMinusOne, TWIN_QUAKE_PRESET, 1);
    Vec3f s;
    mtx_localToWorld(&flashScatterPoint, &s, twin_joint(ch, FLASH_SCATTER_JOINT));
    // The upper byte of the 16-bit heading is an angle of 256 steps per turn, and 64 adds a
    // quarter turn. A heading of 0x4000 gives 64 + 64 = 128.
    s32 heading = ((u16)ch->heading >> 8) + 64;
    // Between 40 and 70 pieces, for which the row passed below selects scatter_kind44Streak.
    s32 count = 40 + (s32)math_randomBelow(31);
    scatter_verticalFan(heading, 0, 255, count, SCATTER_ROW_KIND44_STREAK, &s, 10.0f, 0.0f, nullptr, 0, ownerTag);
    RumbleParams r = {};
    r.flags = RUMBLE_TIMED;
    r.timer = (s16)(12 + math_randomBelow(16));
    r.level = (u8)(5 + math_randomBelow(4));
    r.playerMask = 1;
    r.hook = TWIN_NO_HOOK;
    pad_startRumble(&r, 0, (u8)ownerTag, 0);
    fxutil_flashLightB(&s, ownerTag, 0);
}

s32 scatter_kind44Streak(s32, s32, s32 a, const Vec3f* point, const Vec3f*, float, float, s32 h, void*, s32,
                         s32 ownerTag) {
    StreakParams d;
    memset(&d, 0, sizeof d);
    d.start = *point;
    // Two byte angles, h around the vertical and a for the tilt, make a vector of length 10. With
    // both at 0 it is (0, 0, 10); with a at 64, a quarter turn, it points straight down as (0,
    // -10, 0).
    d.direction = {10.0f * math_sinByte((u32)h) * math_cosByte((u32)a), -10.0f * math_sinByte((u32)a),
                   10.0f * math_cosByte((u32)h) * math_cosByte((u32)a)};
    d.wideSpeed = 3.736f + 1.953f * math_randomUnit();
    d.tipSpeed = 2.223f + 0.94f * math_randomUnit();
    math_randomColour(8, &d.wideColour[0], &d.wideColour[1], &d.wideColour[2]);
    d.wideColour[3] = 255;
    math_randomColour(8, &d.tipColour[0], &d.tipColour[1], &d.tipColour[2]);
    d.tipColour[3] = 255;
    d.flags = 9;
    d.life = (s16)(15 + math_randomBelow(16));
    d.presets = 0x1601;
    d.halfWidth = 1.85f + 2.66f * math_randomUnit();
    d.alpha = 255;
    d.fadeStart = 10;
    d.fadeRate = 25;
    // One parameter record feeds both creators, so they share the same random speeds, colours and
    // life.
    fxk44_create(&d, 1, 0, ownerTag, 1);
    fxk44_createSimple(&d, 1, 0);
    return 1;
}

s32 scatter_puffParticle(s32, s32, s32 h, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                         s32 ownerTag) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.renderPreset = 0x0E03;
    t.life = (s16)(25 + math_randomBelow(16));
    const u8 first[4] = {64, 11, 106, 255};
    memcpy(t.colour1, first, 4);
    t.colour2[0] = 176, t.colour2[1] = 160, t.colour2[2] = 42;
    t.alpha = (u8)(60 + math_randomBelow(71));
    t.brightness = 0xFF;
    t.sprite = 41;
    t.fadeStart = 28;
    t.fadeRate = 9;
    t.growStart = 25;
    t.growFactor = 1.0333f;
    // One random draw serves both sizes, which keeps the particle square.
    t.sizeX = t.sizeY = 246.99f + 157.38f * math_randomUnit();
    t.position = *point;
    float speed = 20.5f + 15.4f * math_randomUnit();
    // Only x and z are set from the angle h; the vertical velocity remains 0 from the clearing
    // above.
    math_polarXZByte(h, &t.velocity.x, &t.velocity.z, speed);
    t.flags = 0xCE05;
    // Two separate draws set the two bits independently, so the flags end as 0xCE05, 0xCE45,
    // 0xCE85 or 0xCEC5.
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    t.primMode = 3;
    t.envMode = 3;
    t.behaviourHook = 10;
    t.deathHook = -1;
    t.preDrawHook = -1;
    particle_spawnWithDrag(&t, 0.91724f, ownerTag, 1);
    return 1;
}

// Each call rewrites these bits of the player's first camera flag word from the answers, so they
// drop again as soon as a question is answered with 0. The second question is asked only when the
// first gives 0.
void levelRule_twoZoneFlags(Player* p, s32, u32*) {
    u32* flags = &p->cameraFlags[0];
    bool in = msg_ask(1, 0x4063, ASK_INSIDE, ABOUT_CHARACTER) != 0 ||
              msg_ask(1, 0x4001, ASK_INSIDE, ABOUT_PLAYER_0) != 0;
    twin_setFlag(flags, 0x1010, in);
    twin_setFlag(flags, 0x1000000, msg_ask(1, 0x4069, ASK_INSIDE, ABOUT_CHARACTER) != 0);
}

// One shot of the two-handed gunfire: the shot from a hand's muzzle, a light
// and a spark spurt now and then, and for an aiming player the muzzle flash
// on the screen.
#include "game/Effects/Gunfire/gunfire.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/flow/lifecycle.h"
#include "game/objects/weapons/shot.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/weapons/weapon_muzzle.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

// Fires one shot for one hand and adds its visible effects. gunfire_muzzle checks its input,
// settles once whether the shooter is an aiming player, and asks gunfire_muzzlePoints for the
// muzzle; if that returns false, nothing further happens. The same muzzle data then feeds the
// shot, the light and the spark spurt, while the screen flash needs only the hand and the player.
// Sizes, lengths and speeds are drawn at random for each shot, so repeated fire does not look
// uniform.
enum : s32 {
    MUZZLE_ALPHA_MIN = 225,
    MUZZLE_ALPHA_RANGE = 30,
    MUZZLE_FLYBY_CHANCE = 50,
    MUZZLE_ATTACK = 44,
    MUZZLE_END_HANDLER = 4,
    MUZZLE_END_HANDLER_DARK_MAPS = 5,  // maps 38 and 52
    MUZZLE_LIGHT_TIMER = 3,
    MUZZLE_LIGHT_SIZE = 6,
    MUZZLE_SPURT_LIFE = 6,
    MUZZLE_SPURT_ALPHA = 255,
    FLASH_LIFE = 128,
    FLASH_SPRITE_LEFT = 57,
    FLASH_SPRITE_RIGHT = 59,
    FLASH_MESSAGE = 55,
};

static const float MUZZLE_SPEED = 252.0f;
static const float MUZZLE_MAX_TIME = 50.0f;
static const float FLASH_X = 59.0f;
static const float FLASH_Y = 68.0f;

// The data of the muzzle-flash message.
struct GunfireFlashMessage {
    s32 hand;
    void* player;
};

// Only a character with a player and a brain can count as aiming, and mz_flash relies on that when
// it reads the player without a test.
static bool mz_aiming(const Character* ch) {
    return ch->player != nullptr && ch->brain != nullptr && ch->brain->aimMode != 0;
}

static void mz_shot(Character* shooter, const Vec3f* muzzle, const Vec3f* direction, bool aiming, s32 ownerTag,
                    s32 list) {
    Vec3f aimPoint, aimDirection;
    // Both pointers stay null for a shooter who is not aiming, and the shot then has only the
    // muzzle and direction to go by.
    Vec3f *aimOrigin = nullptr, *aimRay = nullptr;
    if (aiming) {
        static const Vec3f up = {0.0f, 1.0f, 0.0f};
        fxutil_aimLinePoint(shooter, muzzle, direction, &up, &up, &aimPoint, &aimDirection, &aimOrigin, &aimRay,
                            nullptr);
    }
    const float halfWidth = 75.0f + 20.0f * math_randomUnit();
    const float length = 502.0f + 250.0f * math_randomUnit();
    const s32 alpha = math_randomRange(MUZZLE_ALPHA_MIN, MUZZLE_ALPHA_RANGE);
    const s32 endHandler =
        game_currentMap == 38 || game_currentMap == 52 ? MUZZLE_END_HANDLER_DARK_MAPS : MUZZLE_END_HANDLER;
    // The speed is passed together with its reciprocal, so both must come from the same constant.
    shot_fire(muzzle, direction, aimOrigin, aimRay, MUZZLE_SPEED, 1.0f / MUZZLE_SPEED, halfWidth, length,
              MUZZLE_MAX_TIME, 0.0f, 0, nullptr, alpha, shooter, 1, 1, playerCount == 1 ? 1 : 0, MUZZLE_FLYBY_CHANCE,
              0, 1, endHandler, MUZZLE_ATTACK, aiming ? weapon_viewsBut(shooter) : 255, -1, 0, ownerTag, list);
}

// A spark spurt from the muzzle along a random direction.
static void mz_spurt(Character* shooter, const GunfireMuzzle* m, s32 ownerTag, s32 list) {
    const float size = 1497.0f + 1012.0f * math_randomUnit();
    // Each coordinate moves by 2r - 1, between -1 and 1, so the target is a random point in a
    // small cube around the muzzle, in the joint's frame. For r = 0.25 the offset is -0.5.
    const Vec3f toward = {m->local.x + 2.0f * math_randomUnit() - 1.0f, m->local.y + 2.0f * math_randomUnit() - 1.0f,
                          m->local.z + 2.0f * math_randomUnit() - 1.0f};
    const float speeds[2] = {3.534f + 2.435f * math_randomUnit(), 48.4f + 43.4f * math_randomUnit()};
    blood_spurtAtJoint(shooter, m->joint, &m->local, &toward, size, speeds, MUZZLE_SPURT_LIFE, MUZZLE_SPURT_ALPHA,
                       &m->world, 255, 0, -1, ownerTag, list);
}

static void mz_flash(Character* shooter, s32 hand, s32 ownerTag, s32 list) {
    // The caller must have found the shooter aiming, which guarantees a player here.
    const Player* p = (const Player*)shooter->player;
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    // The two hands mirror each other about x = 0: hand 0 at -59, hand 1 at 59.
    t.x = hand == 0 ? -FLASH_X : FLASH_X;
    t.y = FLASH_Y;
    t.halfWidth = 40.0f + 20.0f * math_randomUnit();
    t.halfHeight = 80.0f + 20.0f * math_randomUnit();
    t.image = (u8)(hand == 0 ? FLASH_SPRITE_LEFT : FLASH_SPRITE_RIGHT);
    t.timer = FLASH_LIFE;
    t.flags = SPLAT_TIMED;
    memset(t.colour, 255, sizeof t.colour);
    memset(t.colour2, 255, sizeof t.colour2);
    t.intensity = 255;
    t.view = p->playerNumber;
    splat_spawnUnlessNear(&t, 0, nullptr, 0, 0, ownerTag, list);
    // The message lives on the stack and is sent whether or not a new splat was made.
    GunfireFlashMessage m = {hand, shooter->player};
    splat_broadcast(FLASH_MESSAGE, &m);
}

void gunfire_muzzle(Character* shooter, s32 hand, s32 ownerTag, s32 list) {
    // The null test has to come first, since the joints are read through the same pointer.
    if (shooter == nullptr || (hand != 0 && hand != 1) || shooter->joints == nullptr) return;
    const bool aiming = mz_aiming(shooter);
    GunfireMuzzle m;
    if (!gunfire_muzzlePoints(shooter, hand, aiming, &m)) return;
    mz_shot(shooter, &m.world, &m.direction, aiming, ownerTag, list);
    if (!weapon_isHidden(shooter)) {
        // The low three bits are all zero for one value in eight, so about every eighth shot gets
        // a light; the single bit tested below gives a spurt to about half.
        if ((port_traced_random_next() & 7) == 0)
            weapon_light(&m.world, MUZZLE_LIGHT_TIMER, MUZZLE_LIGHT_SIZE, 255, 255, 0, ownerTag, list);
        if (port_traced_random_next() & 1) mz_spurt(shooter, &m, ownerTag, list);
    }
    // The flash sits outside the hidden test, so an aiming player gets it even when the light and
    // spurt are left out.
    if (aiming) mz_flash(shooter, hand, ownerTag, list);
}

// Strafing fire. Each frame the aim point moves one step along its path and
// shots are fired from the gun at random points around the stretch covered
// that frame, dropped onto the ground below them; drops are thrown from the
// gun. About 1.14 shots and 0.17 drops per unit of frame time.
#include "game/Effects/Strafe/strafe.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/core/math_random.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/hit.h"
#include "game/objects/weapons/shot.h"
#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_fpu.h"
#include "port_ram.h"

// Sends gunfire and drops out from a gun while the aim moves towards a fixed point, a Character or
// a moving point. The start functions all go through fx_createKind39, which fills the effect and
// registers it in this table. From then on strafe_update moves the aim, and the fractions saved in
// shotCarry and dropCarry decide how many shots and drops leave in a frame. The endings here go
// through strafe_stopOne, which frees the slot and silences the gun before the kill. Starters
// return slot + 1, which leaves 0 to mean failure there and "all" in strafe_stopBySlot.
GAME_BSS StrafeFire* strafeSlots[STRAFE_SLOTS];

namespace {

enum : s32 {
    STRAFE_OWNER = 255,
    STRAFE_LIST = 0,
    STRAFE_GUN_SOUND = 720,
    STRAFE_END_SOUND = 727,
    STRAFE_SOUND_VOLUME = 24000,
    STRAFE_SOUND_NEAR = 1000,
    STRAFE_SOUND_FAR = 6000,
    STRAFE_TRACKING_SHOT_KIND = 26,
    STRAFE_MUSIC_SIGNAL = 2,
    // The shot hooks: the first shot of a frame attacks, the others only spark.
    STRAFE_SHOT_ATTACK = 1,
    STRAFE_SHOT_SPARKS = 2,
    STRAFE_DROP_KIND = 6,
    STRAFE_ALL_VIEWS = 255,
};

const float STRAFE_NO_GROUND = -10000.0f;
const float STRAFE_SHOT_SPEED = 190.0f;
const float STRAFE_SHOT_HEIGHT = 200.0f;   // shots aim from this far above the path
// Counted from the raised point, not from the path: with the path at height 0 the ground search
// starts at 200 and ends at -800.
const float STRAFE_GROUND_DEPTH = 1000.0f;
const float STRAFE_OVERRUN_REACH = 500.0f;

// Takes the first free slot. With all eight taken the effect still runs but carries number 0 like
// the one registered there, so strafe_stopBySlot(1) stops both.
void strafe_register(StrafeFire* e) {
    for (s32 n = 0; n < STRAFE_SLOTS; n++) {
        if (strafeSlots[n] == nullptr) {
            strafeSlots[n] = e;
            e->slot = (u8)n;
            return;
        }
    }
    e->slot = 0;  // runs unregistered
}

// One shot at a random point around this frame's stretch of path.
void strafe_fireShot(StrafeFire* e, const float* oldAim, const float* stretch, float t, s32 mode) {
    // u places the shot along this frame's stretch, so several shots in one long frame spread over
    // it. The angle and a radius of up to 129 units then scatter it sideways.
    float u = math_randomUnit();
    s32 a = (s32)(port_traced_random_next() & 0xFF);
    float r = math_randomUnit() * 129.0f;
    float dx, dz;
    math_polarXZByte(a, &dx, &dz, r);
    Vec3f p = {oldAim[0] + u * stretch[0] + dx, oldAim[1] + u * stretch[1] + STRAFE_SHOT_HEIGHT,
               oldAim[2] + u * stretch[2] + dz};
    GroundHit hit;
    // With no ground in reach the shot aims at the raised point, 200 above the path, and e->ground
    // keeps its previous height.
    if (collision_findGround(&p, 0, &hit, p.y - STRAFE_GROUND_DEPTH)) {
        p.y = hit.height;
        e->ground = hit.height;
    }
    Vec3f to = {p.x - e->gun[0], p.y - e->gun[1], p.z - e->gun[2]};
    Vec3f dir = to;
    float length = 0.0f;
    Vec3f start = {e->gun[0], e->gun[1], e->gun[2]};
    if (vec_normalize(&to, &dir, &length, nullptr)) {
        // Moves the start forward by a random part of one frame's flight, so shots of the same
        // frame don't leave side by side. With t = 1 and a random value of 0.5, k is 95: a shot of
        // length 1000 starts 95 units out and has 905 left, ending at the same point.
        float k = math_randomUnit() * t * STRAFE_SHOT_SPEED;
        start = {start.x + dir.x * k, start.y + dir.y * k, start.z + dir.z * k};
        length -= k;
    }
    RayHit d;
    memset(&d, 0, sizeof d);
    d.distance = length;
    d.point = d.sphereCentre = d.second = p;
    d.origin = start;
    d.direction = dir;
    // The 28 bytes are shotOptions (18) and the three shotOption fields after it (2 + 4 + 4), so
    // these four must stay adjacent and in this order.
    memcpy(d.triangle, e->shotOptions, 28);  // the options, through the prop word
    float halfWidth = 10.0f + math_randomUnit() * 50.0f;
    float len = 160.0f + math_randomUnit() * 191.0f;
    u8 alpha = (u8)(80 + math_randomBelow(176));
    shot_fire(&start, nullptr, nullptr, nullptr, STRAFE_SHOT_SPEED, 1.0f / STRAFE_SHOT_SPEED, halfWidth, len, 80.0f,
              0.0f, 0, &d, alpha, nullptr, 0, 0, 0, 0, 0, 1, (s8)mode, e->shotKind, STRAFE_ALL_VIEWS, -1, 0,
              e->head.ownerTag, e->head.list);
}

// Saves up fractions of a drop and throws one whenever the sum passes 1. At t = 1 and a random
// value of 0.5 a frame adds 0.1735, so a drop comes about every sixth frame.
void strafe_throwDrops(StrafeFire* e, float t) {
    e->dropCarry += (56.0f + math_randomUnit() * 235.0f) * 0.001f * t;
    while (e->dropCarry > 1.0f) {
        s32 life = STRAFE_DROP_KIND + (s32)(port_traced_random_next() & 3);
        s32 alpha = 100 + (s32)((port_traced_random_next() / 4) % 156);
        float size = 1093.0f + math_randomUnit() * 1548.0f;
        blood_spawnDrop(life, alpha, e->gun, STRAFE_ALL_VIEWS, size, e->head.ownerTag, e->head.list);
        e->dropCarry -= 1.0f;
    }
}

}  // namespace

// Only forgets the pointers; effects that are still running are not stopped by this.
void strafe_resetSlots() { memset(strafeSlots, 0, sizeof strafeSlots); }

// The target's x comes before speed and the gun, its y and z after them, so check the order at
// every call. The character and targetPoint pointers are kept and read again each frame, so both
// must stay valid while the effect runs.
StrafeFire* fx_createKind39(s32 startX, s32 startY, s32 startZ, s32 targetX, float speed, s32 gunX, s32 gunY,
                            s32 gunZ, s32 targetY, s32 targetZ, s32 shotKind, Character* character,
                            const float* targetPoint, s32 life) {
    StrafeFire* e = (StrafeFire*)object_create(STRAFE_KIND, STRAFE_LIST, sizeof(StrafeFire), 1, STRAFE_OWNER, 1);
    if (e == nullptr) return nullptr;
    e->aim[0] = (float)startX, e->aim[1] = (float)startY, e->aim[2] = (float)startZ;
    e->target[0] = (float)targetX, e->target[1] = (float)targetY, e->target[2] = (float)targetZ;
    e->gun[0] = (float)gunX, e->gun[1] = (float)gunY, e->gun[2] = (float)gunZ;
    e->speed = speed;
    e->startY = (float)startY;
    e->character = character;
    e->shotKind = shotKind;
    e->overrunTicks = 0;
    e->sound = 0;
    e->shotCarry = 0.0f;
    e->dropCarry = 0.0f;
    e->ground = STRAFE_NO_GROUND;
    memset(e->shotOptions, 0, sizeof e->shotOptions);
    e->shotOption18 = 0;
    e->shotOption20 = 0;
    e->shotOption24 = 0;
    e->targetPoint = targetPoint;
    e->life = (s16)life;
    strafe_register(e);
    return e;
}

s32 strafe_startBetween(s32 startX, s32 startY, s32 startZ, s32 endX, s32 endY, s32 endZ, s32 shotKind,
                        s32 durationTicks) {
    // A path of 600 units in 30 ticks gives a speed of 20 units per tick.
    float length = (float)math_approxLength3i(startX - endX, startY - endY, startZ - endZ);
    // No time to sweep: the aim covers the whole path in its first tick.
    float speed = durationTicks > 0 ? length / (float)durationTicks : length;
    StrafeFire* e = fx_createKind39(startX, startY, startZ, endX, speed, 0, 0, 0, endY, endZ, shotKind, nullptr,
                                    nullptr, STRAFE_NO_LIFE);
    return e != nullptr ? e->slot + 1 : 0;
}

// The zero target is a placeholder: strafe_update writes the Character's position over it before
// using it.
s32 strafe_startAtCharacter(s32 startX, s32 startY, s32 startZ, Character* character, float speed, s32 shotKind) {
    StrafeFire* e = fx_createKind39(startX, startY, startZ, 0, speed, 0, 0, 0, 0, 0, shotKind, character, nullptr,
                                    STRAFE_NO_LIFE);
    return e != nullptr ? e->slot + 1 : 0;
}

// The target begins at the start point and is copied from targetPoint on each update. Reaching it
// doesn't end this effect; running out of life or a stop does.
StrafeFire* strafe_startTracking(const float* gun, const s32* start, const float* targetPoint, s32 life) {
    StrafeFire* e = fx_createKind39(start[0], start[1], start[2], start[0], 10.0f, 0, 0, 0, start[1], start[2],
                                    STRAFE_TRACKING_SHOT_KIND, nullptr, targetPoint, life);
    // Copied as floats afterwards, because fx_createKind39 takes whole numbers and would lose the
    // fractions.
    if (e != nullptr) memcpy(e->gun, gun, sizeof e->gun);
    return e;
}

s32 strafe_startWithSound(s32 gunX, s32 gunY, s32 gunZ, s32 startX, float speed, s32 startY, s32 startZ,
                          Character* character, s32 shotKind) {
    StrafeFire* e = fx_createKind39(startX, startY, startZ, 0, speed, gunX, gunY, gunZ, 0, 0, shotKind, character,
                                    nullptr, STRAFE_NO_LIFE);
    if (e == nullptr) return 0;
    // Queued only once the effect exists, since strafe_stopOne needs the id stored in it to end
    // the sound.
    e->sound = (u16)sound_queue(STRAFE_GUN_SOUND, gunX, gunY, gunZ, STRAFE_SOUND_VOLUME, STRAFE_SOUND_FAR,
                                STRAFE_SOUND_NEAR, strafe_soundCallback, 0, 0, 0, 0);
    return e->slot + 1;
}

// The aim starts on the point itself, cut to whole units, and then chases it as it moves.
void fx_createKind39Between(const float* from, const float* to, s32 life) {
    s32 start[3] = {math_truncToInt(to[0]), math_truncToInt(to[1]), math_truncToInt(to[2])};
    strafe_startTracking(from, start, to, life);
}

void strafe_stopBySlot(s32 n) {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        // Stopping kills the effect; the next one is taken first.
        ObjectHeader* next;
        for (ObjectHeader* inst = object_lists.heads[list][STRAFE_KIND]; inst != nullptr; inst = next) {
            next = inst->next;
            StrafeFire* e = (StrafeFire*)inst;
            if (n == 0 || e->slot == n - 1) strafe_stopOne(e);
        }
    }
}

void strafe_stopOne(StrafeFire* e) {
    // The pointer is compared first because an unregistered effect also has slot 0 and must not
    // clear another effect's entry.
    if (strafeSlots[e->slot] == e) strafeSlots[e->slot] = nullptr;
    if (e->sound != 0) {
        sound_stop(e->sound);
        // A cleared id keeps a second call, which strafe_update can make within one frame, from
        // playing the end sound again.
        e->sound = 0;
        sound_playAt(STRAFE_END_SOUND, STRAFE_SOUND_VOLUME, 0, 0, 0, math_truncToInt(e->gun[0]),
                     math_truncToInt(e->gun[1]), math_truncToInt(e->gun[2]), STRAFE_SOUND_NEAR, STRAFE_SOUND_FAR);
    }
    object_kill(&e->head);
}

// A word of 0 is answered with 0 and sends no signal; any other value is passed on to the music.
s32 strafe_soundCallback(SoundRequest*, s32*, s32* word, s32*, s32*, s32*, s32*) {
    if (*word == 0) return 0;
    music_signal(STRAFE_MUSIC_SIGNAL, *word);
    return 1;
}

// Works in a fixed order: life, target, arrival, aim movement, then shots and drops. Arrival is
// tested before the move, so an effect with a fixed target stops without firing in the frame in
// which it would get there.
void strafe_update(ObjectHeader* inst, ObjectHeader*) {
    StrafeFire* e = (StrafeFire*)inst;
    s32 n = (s32)game_frameTicks;
    float t = game_frameTime;
    if (e->life != STRAFE_NO_LIFE) {
        // Ends below 0, not at 0: a life of 4 at 2 ticks per frame goes 2, 0, -2 and stops in the
        // third frame.
        e->life = (s16)(e->life - n);
        if (e->life < 0) strafe_stopOne(e);  // the rest of this frame still runs
    }
    if (e->character != nullptr) {
        // A classId of 0 ends the fire before the position is read.
        if (e->character->classId == 0) return strafe_stopOne(e);
        e->target[0] = e->character->posX, e->target[1] = e->character->posY, e->target[2] = e->character->posZ;
    } else if (e->targetPoint != nullptr) {
        memcpy(e->target, e->targetPoint, sizeof e->target);
    }
    float d[3] = {e->target[0] - e->aim[0], e->target[1] - e->aim[1], e->target[2] - e->aim[2]};
    float dist = port_sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float step = (float)n * e->speed;
    if (e->targetPoint == nullptr) {
        // Once the overrun has begun only this countdown ends the fire, and the distance is no
        // longer tested. From 30 ticks at 2 per frame it stops on the fifteenth frame after the
        // one that started it.
        if (e->overrunTicks > 0) {
            e->overrunTicks -= n;
            if (e->overrunTicks <= 0) return strafe_stopOne(e);
        } else if (dist <= step) {
            if (e->character == nullptr) return strafe_stopOne(e);
            // Pushes the target far beyond the Character along the remaining way, so the aim
            // sweeps on past. d is not a unit vector: a remainder of (3, 0, 4) moves the target by
            // (1500, 0, 2000). Clearing character keeps the next frame from pulling the target
            // back.
            for (s32 i = 0; i < 3; i++) e->target[i] += STRAFE_OVERRUN_REACH * d[i];
            e->character = nullptr;
            e->overrunTicks = STRAFE_OVERRUN_TICKS;
        }
    }
    float oldAim[3] = {e->aim[0], e->aim[1], e->aim[2]};
    float stretch[3] = {0.0f, 0.0f, 0.0f};
    if (dist != 0.0f) {
        for (s32 i = 0; i < 3; i++) {
            // With d = (30, 0, 40), dist 50 and step 10 the stretch is (6, 0, 8). The step isn't
            // shortened near the target, so an aim that tracks a point can pass it and turn back
            // in the next frame.
            stretch[i] = d[i] * step / dist;
            e->aim[i] += stretch[i];
        }
    } else {
        // Already on the target: dividing by dist would fail, and the stretch stays zero, so this
        // frame's shots scatter around one spot.
        memcpy(e->aim, e->target, sizeof e->aim);
    }
    // Time counts as fractions of a shot, which keeps the rate independent of frame length. A
    // carry of 0.4 plus 1.14 gives 1.54: one shot leaves and 0.54 waits for the next frame.
    e->shotCarry += (526.0f + math_randomUnit() * 1228.0f) * 0.001f * t;
    // Fire that tracks a point starts with the sparks hook, so none of its shots gets the attack
    // hook; it throws no drops either.
    s32 mode = e->targetPoint != nullptr ? STRAFE_SHOT_SPARKS : STRAFE_SHOT_ATTACK;
    while (e->shotCarry > 1.0f) {
        strafe_fireShot(e, oldAim, stretch, t, mode);
        mode = STRAFE_SHOT_SPARKS;
        e->shotCarry -= 1.0f;
    }
    if (e->targetPoint != nullptr) return;
    strafe_throwDrops(e, t);
}

// ---- Shot end handlers ----

enum : s32 {
    STRAFE_HOOK_ATTACK_BITS = 0x60000,
    STRAFE_HOOK_NO_SLOT = -1,
};

// Does nothing when the shot's attackCode is 0. Otherwise the heading comes from the shot's
// velocity, and the end point is cut to whole units.
void strafe_shotHookAttack(FxSprite* tracer) {
    const ShotTracer* tr = (const ShotTracer*)tracer->extra;
    if (tr->attackCode == 0) return;
    const Vec3f& at = tr->hit.point;
    character_attackAt(tr->attackCode | STRAFE_HOOK_ATTACK_BITS, STRAFE_HOOK_NO_SLOT, fxutil_headingOf(&tr->velocity),
                       0, (s32)at.x, (s32)at.y, (s32)at.z, nullptr);
}

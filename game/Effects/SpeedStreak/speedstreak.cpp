// The speed streak and the dust puff of a run. See speedstreak.h.
#include "game/Effects/SpeedStreak/speedstreak.h"

#include <cmath>
#include <cstring>

#include "game/Effects/TrailBand/trailband.h"
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    STREAK_TIMER = 300,
    LAID_ALPHA = 155,
    HEAD_ALPHA = 128,
};

constexpr u16 STREAK_FLAGS = 0x06;
// Below this speed the streak stops laying points; see streak_lay.
constexpr float MIN_SPEED = 15.0f;
constexpr float POINTS_PER_UNIT = 0.003722f;
constexpr float PHASE_PER_UNIT = 4.409548f;
// Counted down by game_frameTime in streak_move, so it is in the same unit.
constexpr float POINT_LIFE = 13.0f;
// Alpha gained per unit of path from the tail; the full 155 is reached after about 314 units.
constexpr float ALPHA_PER_UNIT = 0.494f;
constexpr float HALF_WIDTH = 10.0f;
constexpr float S_START = -16384.0f;


// Takes streak_lay out of the system and marks it as fading. Nothing in this code turns it back,
// so a character that speeds up again needs a new streak.
void stopLaying(ParticleSystem* s) {
    s->behaviour = 0;
    s->t.flags |= STREAK_FADING;
}

}  // namespace

// Needs a valid character. The ring starts empty, and streak_lay fills it once more than one point
// is owed.
ParticleSystem* streak_start(Character* ch, s32 ownerTag, s32 list) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {ch->posX, ch->posY, ch->posZ};
    t.timer = STREAK_TIMER;
    t.flags = STREAK_FLAGS;
    t.psClass = STREAK_CLASS;
    t.extraIndex = -1;
    t.capacity = STREAK_CAPACITY;
    ParticleSystem* s = psys_create(&t, sizeof(StreakData), sizeof(StreakPoint), STREAK_HANDLERS, STREAK_HANDLERS,
                                    STREAK_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    StreakData* d = streak_data(s);
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    // The first points are spread from here, so it must hold the starting position before
    // streak_lay runs.
    d->lastPoint = t.origin;
    d->accumulator = 0.0f;
    d->ageCarry = 0.0f;
    d->phase = S_START;
    d->lastS = S_START;
    d->pathDistance = 0.0f;
    return s;
}

// A single particle at the character's position that does not follow it. The random draws come in
// a fixed order: the two mirror flags, alpha, life, size.
void streak_dustPuff(Character* ch, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0;
    t.renderPreset = 0xE03;
    t.colour1[0] = 221, t.colour1[1] = 211, t.colour1[2] = 205, t.colour1[3] = 255;
    t.colour2[0] = 87, t.colour2[1] = 85, t.colour2[2] = 90;
    t.brightness = 255;
    t.sprite = 41;
    t.fadeStart = 18, t.fadeRate = 14, t.growStart = 40;
    // The growth factor is given as the bits of a float and copied in with memcpy, which sets the
    // exact value without a conversion.
    u32 bits = 0x3F87437C;
    memcpy(&t.growFactor, &bits, sizeof bits);
    t.position = {ch->posX, ch->posY, ch->posZ};
    t.flags = 0x1CE01;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    // The base leaves room for the random part: 200 + 55 = 255 still fits the byte.
    t.alpha = (u8)(200 + math_randomBelow(56));
    t.life = (s16)(30 + math_randomBelow(10));
    t.sizeX = t.sizeY = 89.0f + 50.0f * math_randomUnit();
    t.primMode = 3, t.envMode = 3;
    t.behaviourHook = -1, t.deathHook = -1, t.preDrawHook = -1;
    t.handlerClass = 0;
    particle_spawnFromTemplate(&t, 1, nullptr, 0, ownerTag, list);
}

// Spreads the points owed from lastPoint toward the character, giving each the age, texture
// coordinate and path distance of its place on the line. A missing or slow character ends the
// laying for good.
s32 streak_lay(ParticleSystem* s, s32) {
    StreakData* d = streak_data(s);
    const Character* ch = d->character;
    // The order matters: the speed is read after the check that the record still belongs to this
    // character.
    if (character_isGone(ch, d->characterId) || ch->speed < MIN_SPEED) {
        stopLaying(s);
        return 1;
    }
    s->t.origin = {ch->posX, ch->posY, ch->posZ};
    const Vec3f dv = {s->t.origin.x - d->lastPoint.x, s->t.origin.y - d->lastPoint.y, s->t.origin.z - d->lastPoint.z};
    const float L = sqrtf(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    const float dt = game_frameTime;
    d->accumulator += L * POINTS_PER_UNIT * dt;
    d->phase += L * PHASE_PER_UNIT;
    if (d->accumulator > 1.0f) {
        // Kept apart because the loop counts the accumulator down, while all step sizes must come
        // from the same starting value.
        const float n = d->accumulator;
        const Vec3f step = {dv.x / n, dv.y / n, dv.z / n};
        // The earliest point on the line is the oldest and gets the least time. With dt 2, no
        // carry and 2.5 points owed, ageStep is 0.8: the points start with 11 and 11.8 left, and
        // an age of 0.4 is carried on.
        float age = dt + d->ageCarry;
        const float ageStep = age / n;
        const float sStep = (d->phase - d->lastS) / n;
        const float distStep = L / n;
        Vec3f at = d->lastPoint;
        while (d->accumulator > 1.0f) {
            StreakPoint* p = streak_point(s, s->headSlot);
            memset(p, 0, sizeof *p);
            p->position = at;
            p->timeLeft = POINT_LIFE - age;
            p->alpha = LAID_ALPHA;
            // Wrapped for storage alone; d->lastS runs on unwrapped so that its difference to
            // d->phase stays right.
            p->s = trailband_wrapS(d->lastS);
            // The running path length at this point. streak_move uses the differences between
            // these values, so their starting value does not matter.
            p->pathDistance = d->pathDistance;
            psys_ringPush(s);
            d->accumulator -= 1.0f;
            age -= ageStep;
            d->lastS += sStep;
            d->pathDistance += distStep;
            at = {at.x + step.x, at.y + step.y, at.z + step.z};
        }
        // The place of the next point, which lies short of the character by the fraction still
        // owed.
        d->lastPoint = at;
        d->ageCarry = age;
    }
    return 1;
}

// Drops expired points, then sets each remaining alpha from its path distance to the tail. It
// returns 0 once laying has stopped and fewer than two points remain.
s32 streak_move(ParticleSystem* s, s32) {
    if (s->count < 2 && (s->t.flags & STREAK_FADING)) return 0;
    const float dt = game_frameTime;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        StreakPoint* p = streak_point(s, slot);
        p->timeLeft -= dt;
        // The first expired point stays as the tail and the older ones go. It gives the ribbon an
        // end at alpha 0 and is dropped when a newer point expires.
        if (p->timeLeft < 0.0f) {
            s->tail = (s8)slot;
            s->count = (s8)(i + 1);
            break;
        }
    }
    if (s->count > 0) {
        const float tailDistance = streak_point(s, s->tail)->pathDistance;
        slot = s->tail;
        // Walks from the tail toward the newest point, the opposite way to the loop above.
        for (s32 i = 0; i < s->count; i++, slot = math_ringNext(slot, s->t.capacity)) {
            StreakPoint* p = streak_point(s, slot);
            float a = (p->pathDistance - tailDistance) * ALPHA_PER_UNIT;
            // 100 units from the tail give 49, and 400 units would give 197 and are held at 155.
            // The limit is applied before the cast, as a larger value would wrap in the byte. The
            // alpha set by streak_lay is overwritten here.
            p->alpha = (u8)(a >= (float)LAID_ALPHA ? LAID_ALPHA : math_truncToInt(a));
        }
        s->lightPosition = streak_point(s, s->tail)->position;
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

// Builds the point list newest first and hands it to the shared band drawing. The extra array
// entry is for the character's position, so a full ring still fits.
DisplayListCommand* streak_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // The band's points newest first: the system's position while laying.
    TrailBandPoint points[STREAK_CAPACITY + 1];
    s32 n = 0;
    // Ties the band to the system's position, with its own alpha and texture coordinate 0.
    if (s->t.flags & STREAK_LAYING) points[n++] = {s->t.origin, 0, HEAD_ALPHA};
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const StreakPoint* p = streak_point(s, slot);
        points[n++] = {p->position, math_truncToInt(p->s), p->alpha};
    }
    return trailband_drawStreak(gfx, s->frameBlocks, view, s->t.capacity, points, n, HALF_WIDTH);
}

// A vanished record is matched by pointer alone, without the id. Both handled codes read data
// directly, so it must not be null for them.
void streak_onMessage(ParticleSystem* s, void* data, s32 code) {
    StreakData* d = streak_data(s);
    if (code == OBJECT_MSG_RECORD_GONE) {
        void* record;
        memcpy(&record, data, sizeof record);
        if (record == d->character) stopLaying(s);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        // A local void pointer is swapped and written back, together with the id, so that both go
        // on naming the same character.
        void* ref = d->character;
        object_swapReference(&ref, &d->characterId, (const ObjectSwapData*)data);
        d->character = (Character*)ref;
    }
}

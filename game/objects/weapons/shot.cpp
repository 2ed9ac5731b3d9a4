// Shots: the trace at firing, the tracer sprite's flight (character test,
// time step, fly-by sound), its streak and its message, the impact's music
// cue, and the hit a shot deals to a character.
#include "game/objects/weapons/shot.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Strafe/strafe.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_services.h"
#include "game/characters/character_slots.h"
#include "game/characters/hit.h"
#include "game/collision/collision_nodes.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_setup.h"
#include "game/levels/character_fx_tasks.h"
#include "game/objects/impact_handlers.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/quad.h"
#include "game/objects/trackers.h"
#include "game/objects/weapons/explosion.h"
#include "game/player/player_camera.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_diag.h"

namespace {

// Carries a shot from the trace at firing to its end as a moving streak. shot_fire builds the
// flight state on the stack, has shot_trace fill in the hit and the flight time, then copies the
// state into the extra bytes of a new effect sprite. From then on shot_updateTracer works on that
// copy: it tests the characters, moves the sprite, counts the time down and runs the fly-by sound.
// Time left and speed must belong together, since their product is taken as the distance still to
// fly. Characters are hurt in flight through shot_checkCharacters, not by the trace.
enum : s32 {
    TRACER_SPRITE = 65,
    TRACER_RENDER_PRESET = 3,
    TRACER_COMBINE_PRESET = 69,
    TRACER_LIFE = 300,
    FLYBY_VOLUME = 26000,
    FLYBY_NEAR = 9999,
    FLYBY_FAR = 10000,
    FLYBY_PAN_CENTRE = 64,
    PAN_MASK = 0x7F,
    PAN_REAR = 0x80,
    CUE_KIND = 8,
    CUE_NEAR_VOLUME = 255,
    CUE_MIN_VOLUME = 16,
    CUE_GAIN_VOLUME = 0x7FFF,
    CUE_GAIN_MIN = 0x1000,
    CUE_GAIN_FAR = 1000,
    NO_PROP = -1,
    ALL_SLOTS_MISSED = -1,
    MAP_ANY_KIND = 35,
    KIND_NOT_HITTABLE = 255,
    STATE_GONE = 3,
    RAY_HITTABLE = 0x40,
    WEAPON_SHOT_KIND = 778,
    HIT_GOES_ON = 0x60000,
    HIT_DEAD_RECORD = 0x100020,
};

constexpr u32 TRACER_FLAGS = 0xC04C0008u;
// Share of the missing length that the streak gains per tick, so it grows fast at first and then
// slower: 22.9% of the full trail after one tick, 40.5% after two, 54.1% after three.
constexpr float TRAIL_GROWTH = 0.228659f;
// Compared with a cosine: 0.9 admits directions within about 26 degrees of the flight line.
constexpr float FLYBY_FACING = 0.9f;
constexpr float CUE_DISTANCE_FALLOFF = 0.1f;

ShotTracer* tracerOf(FxSprite* s) { return (ShotTracer*)s->extra; }

bool isCharacterHit(u8 kind) { return kind == RAYHIT_BODY || kind == RAYHIT_SPHERE; }

// from -> to normalised into out; false for a zero vector.
bool aimAt(const Vec3f* from, const Vec3f* to, Vec3f* out) {
    Vec3f d;
    vec_subtract(to, from, &d);
    return vec_normalize(&d, out, nullptr, nullptr) != 0;
}

// A world-only ray; its hit kind, the hit in *out.
s32 worldRay(const Vec3f* from, const Vec3f* direction, RayHit* out) {
    return character_raycast(nullptr, out, 0, 1, from->x, from->y, from->z, direction->x, direction->y,
                             direction->z, 0.0f, 1, RAY_NO_FILTER, 0, 0);
}

// Valid only for null or a pointer into prop_array, since the index comes from pointer
// subtraction.
s32 propIndexOf(const Prop* prop) { return prop != nullptr ? (s32)(prop - prop_array) : NO_PROP; }

}  // namespace

// Row 2 is an impact effect of an effect file that no description gives:
// the tracer ends without one.
void shot_endEffectImpact(FxSprite*) { port_left_out("shot_endEffectImpact"); }

// The order of the rows is fixed by the callers' numbers: weapon_shotDefaults picks row 0 and
// weapon_fireSpread row 3. Moving a row changes how those shots end.
const ShotEndHandler shot_endHandlers[SHOT_END_HANDLERS] = {
    shot_endImpact, strafe_shotHookAttack, shot_endEffectImpact, shot_endMaterialImpact, shot_targetFlash, dbobj_shotImpactDebris,
};

// flybyStep masks a random number with 7 to pick a row, so the table has to keep eight entries.
const ShotFlyby shot_flybys[SHOT_FLYBY_ENTRIES] = {
    {807, 40}, {808, 30}, {809, 60}, {810, 20}, {811, 15}, {800, 5}, {801, 5}, {802, 5},
};

// ---- Tracing ----

s32 shot_trace(const RayHit* presetHit, RayHit* hit, const Vec3f* muzzle, const Vec3f* direction, float inverseSpeed,
               float maxTime, float* timeLeftOut, s32 traceNow, const Vec3f* aimOrigin, const Vec3f* aimDirection,
               u8* flagsInOut, s32 clearBits, Character* shooter, s32 characterFilter, s32 hitsCharacters,
               s32 preciseTest, u32 ignoreMask, s32 retraceCharacters) {
    // Half a pair is not enough: with either pointer null the shot falls back to the muzzle and
    // direction.
    const bool aimed = aimOrigin != nullptr && aimDirection != nullptr;
    // shot_fire passes SHOT_END_BITS as clearBits, so a shot that ends in empty air neither
    // reports a prop nor runs an end handler.
    auto flyOn = [&]() {  // no end in sight: the tracer flies its longest time
        *flagsInOut = (u8)(*flagsInOut & ~clearBits);
        *timeLeftOut = maxTime;
    };

    if (presetHit != nullptr) {
        *hit = *presetHit;
        // The record may have been traced from another place. The tracer must still leave the
        // muzzle and arrive at the same point, so origin and direction are rewritten. A muzzle
        // exactly on the point leaves no direction, and the shot is refused.
        if (hit->origin.x != muzzle->x || hit->origin.y != muzzle->y || hit->origin.z != muzzle->z) {
            if (!aimAt(muzzle, &hit->point, &hit->direction)) return 0;
            hit->origin = *muzzle;
        }
        // shot_fire passes 0 for this switch. When set, a character hit in the record is swapped
        // for what the same ray meets in the world; if it meets nothing, the character hit stays.
        if (retraceCharacters && isCharacterHit(hit->kind)) {
            RayHit again;
            if (character_raycast(shooter, &again, 0, 1, hit->origin.x, hit->origin.y, hit->origin.z,
                                  hit->direction.x, hit->direction.y, hit->direction.z, 0.0f, 1, RAY_NO_FILTER, 0,
                                  ignoreMask) != RAYHIT_NONE)
                *hit = again;
        }
        *timeLeftOut = hit->distance * inverseSpeed;
        return 1;
    }

    // Nothing is looked up on this path, so the record gets just an origin and a direction;
    // shot_fire has zeroed the rest beforehand.
    if (!traceNow) {
        flyOn();
        hit->origin = *muzzle;
        // Under shot_fire at most one of the two is set, because an aim pair leaves the plain
        // direction null.
        if (direction != nullptr) hit->direction = *direction;
        else if (aimDirection != nullptr) hit->direction = *aimDirection;
        else return 0;
        return 1;
    }

    const Vec3f* from = aimed ? aimOrigin : muzzle;
    const Vec3f* along = aimed ? aimDirection : direction;
    if (along == nullptr) return 0;
    const s32 bodyOnly = !(preciseTest && hitsCharacters);
    s32 kind = character_raycast(shooter, hit, 0, !hitsCharacters, from->x, from->y, from->z, along->x, along->y,
                                 along->z, 0.0f, bodyOnly, characterFilter, 0, ignoreMask);
    const s32 prop = propIndexOf(hit->prop);

    float distance = hit->distance;
    if (kind == RAYHIT_NONE) {
        flyOn();
        return 1;
    }
    if (isCharacterHit((u8)kind)) {
        // The tracer meets the character in flight; it flies on to the world
        // behind, or its longest time when there is none.
        Vec3f toWorld = *along;
        if (aimed && !aimAt(muzzle, &hit->point, &toWorld)) return 0;
        RayHit world;
        // Measured without characters, so that a target that moves away before the tracer arrives
        // does not leave the streak ending in mid-air.
        if (worldRay(muzzle, &toWorld, &world) == RAYHIT_NONE) {
            flyOn();
            return 1;
        }
        distance = aimed ? hit->distance + world.distance : world.distance;
    }

    *timeLeftOut = distance * inverseSpeed;
    // An aimed trace starts at the aim origin but the tracer starts at the muzzle, so it is turned
    // toward the point that was hit. With the muzzle at (0, 0, 0) and an aim from (0, 50, 0) that
    // hits (0, 50, 1000), the direction becomes about (0, 0.05, 0.999).
    if (hit->origin.x != muzzle->x || hit->origin.y != muzzle->y || hit->origin.z != muzzle->z) {
        if (!aimAt(muzzle, &hit->point, &hit->direction)) return 0;
        hit->origin = *muzzle;
    }
    // Sent at firing, before the tracer has flown. Preset hits, untraced shots and shots that end
    // in nothing return earlier and send no cue.
    shot_impactCue(shooter, &hit->point, &hit->direction, hit->surface, distance);
    hit->prop = prop != NO_PROP ? &prop_array[prop] : nullptr;
    return 1;
}

// Starts with all bits set and clears one for each character whose sphere the ray meets: with only
// slot 2 in line the result is 0xFFFFFFFB. shot_fire takes the mask once and keeps it for the
// whole flight, so a character outside the line at that moment stays ignored even if it walks into
// it later.
u32 fxutil_charactersMissedByRay(const Vec3f* origin, const Vec3f* direction, Character* except, s32 filter) {
    u32 mask = (u32)ALL_SLOTS_MISSED;
    Vec3f unit;
    if (!vec_normalize(direction, &unit, nullptr, nullptr)) return mask;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || ch->kindMode == STATE_GONE || ch == except || !(ch->flagsB & RAY_HITTABLE)) continue;
        if (ch->kind == KIND_NOT_HITTABLE && game_currentMap != MAP_ANY_KIND) continue;
        // The unsigned compare also catches negative rows other than RAY_NO_FILTER, so a row
        // outside the table rejects the character and is not used as an index.
        if (filter != RAY_NO_FILTER &&
            ((u32)filter >= RAY_FILTERS || !character_rayFilters[filter](ch, except, 0)))
            continue;
        Vec3f centre, enter, exit;
        float a, b, tEnter, tExit;
        fxutil_characterFxBoxA(ch, &centre, &a, &b);
        // Twice the larger of the two: 30 and 80 give a radius of 160. The margin matters because
        // the mask is not refreshed while the tracer flies.
        const float radius = 2.0f * (a > b ? a : b);
        // The shift needs CHARACTER_SEARCH_SLOTS to be 32 or less. Bits past the last slot
        // searched stay set.
        if (math_raySphere(origin, &unit, &centre, &enter, radius, &exit, &tEnter, &tExit)) mask &= ~(1u << slot);
    }
    return mask;
}

// ---- Firing ----

FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f* aimOrigin, const Vec3f* aimDirection,
                    float speed, float inverseSpeed, float halfWidth, float length, float maxTime, float preAdvance,
                    s32 aimDirectionIsUnit, const RayHit* presetHit, s32 alpha, Character* shooter, s32 traceNow,
                    s32 hitsCharacters, s32 preciseTest, s32 flybyChance, s32 notifyProp, s32 runEndHandler,
                    s32 endHandler, s32 attackCode, s32 viewMask, s32 characterFilter, s32 extraBytes, s32 ownerTag,
                    s32 ownerList) {
    ShotTracer tr;
    // Zeroing gives a trail of no length to grow from, and a flybySound of 0, which flybyStep
    // reads as no sound started.
    memset(&tr, 0, sizeof tr);
    // Only the low byte of these switches counts, so 0x100 reads as off.
    if (notifyProp & 0xFF) tr.flags |= SHOT_NOTIFY_PROP;
    if (runEndHandler & 0xFF) tr.flags |= SHOT_RUN_END_HANDLER;
    if (hitsCharacters & 0xFF) tr.flags |= SHOT_HITS_CHARACTERS;
    if (preciseTest & 0xFF) tr.flags |= SHOT_PRECISE_TEST;
    // The chance is flybyChance in 256: 1 gives 1 in 256, 8 gives 1 in 32, 0 gives none. The
    // number is drawn even for 0, so the random sequence moves on either way.
    tr.flybyActive = (port_traced_random_next() & 0xFF) < (u32)(flybyChance & 0xFF);

    // The line: the aim pair when both are given, else the muzzle direction.
    Vec3f aimUnit, dirUnit;
    const Vec3f* aimDir = nullptr;
    const Vec3f* dir = nullptr;
    // All bits set means that nobody can be hit. This stays when the shot does not hit characters,
    // or when a preset hit is the only line given.
    tr.ignoreMask = (u32)ALL_SLOTS_MISSED;
    if (aimOrigin != nullptr && aimDirection != nullptr) {
        aimUnit = *aimDirection;
        // With the unit flag set the direction is used as it is, so the caller must have
        // normalised it. Otherwise a zero vector ends the shot here.
        if (!(aimDirectionIsUnit & 0xFF) && !vec_normalize(aimDirection, &aimUnit, nullptr, nullptr)) return nullptr;
        aimDir = &aimUnit;
        // Searches along the aim line, the one shot_trace follows, although the tracer itself
        // leaves from the muzzle.
        if (hitsCharacters & 0xFF)
            tr.ignoreMask = fxutil_charactersMissedByRay(aimOrigin, aimDir, shooter, (s8)characterFilter);
    } else if (direction != nullptr) {
        if (!vec_normalize(direction, &dirUnit, nullptr, nullptr)) return nullptr;
        dir = &dirUnit;
        if (hitsCharacters & 0xFF)
            tr.ignoreMask = fxutil_charactersMissedByRay(muzzle, dir, shooter, (s8)characterFilter);
    }
    if (!shot_trace(presetHit, &tr.hit, muzzle, dir, inverseSpeed, maxTime, &tr.timeLeft, traceNow & 0xFF,
                    aimDir != nullptr ? aimOrigin : nullptr, aimDir, &tr.flags, SHOT_END_BITS, shooter,
                    (s8)characterFilter, hitsCharacters & 0xFF, preciseTest & 0xFF, tr.ignoreMask, 0))
        return nullptr;

    // Taken from the trace and not from the arguments, as shot_trace may have turned the line
    // toward the hit point.
    const Vec3f& d = tr.hit.direction;
    tr.velocity = {d.x * speed, d.y * speed, d.z * speed};
    tr.fullTrail = {d.x * length, d.y * length, d.z * length};
    tr.shooter = shooter;
    tr.shooterId = shooter != nullptr ? shooter->id : (u8)SHOT_NO_SHOOTER_ID;
    tr.speed = speed;
    tr.endHandler = (s8)endHandler;
    tr.attackCode = attackCode;
    tr.characterFilter = (s8)characterFilter;

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = TRACER_SPRITE;
    t.variant = SHOT_TRACER_VARIANT;
    t.renderPreset = TRACER_RENDER_PRESET;
    t.combinePreset = TRACER_COMBINE_PRESET;
    t.life = TRACER_LIFE;
    t.colour[3] = 255;
    t.halfWidth = halfWidth;
    t.halfHeight = length;
    t.position = *muzzle;
    t.flags = TRACER_FLAGS;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.viewMask[0] = (u8)viewMask;
    // The ShotTracer has to come first in the extra bytes, as tracerOf casts their start. The
    // caller's extraBytes lie behind it and are not filled here.
    FxSprite* s = fxsprite_create(&t, nullptr, SHOT_TRACER_UPDATE, 0, 0, SHOT_TRACER_BUILDER, 0, 0, 0,
                                  (s32)sizeof(ShotTracer) + extraBytes, ownerTag, ownerList);
    if (s == nullptr) return nullptr;
    ShotTracer* live = tracerOf(s);
    memcpy(live, &tr, sizeof tr);

    // Pre-advance: the streak grows as over that many ticks, then one step of
    // preAdvance frame time.
    for (s32 i = 0; i < (s32)preAdvance; i++) {
        live->trail.x += (live->fullTrail.x - live->trail.x) * TRAIL_GROWTH;
        live->trail.y += (live->fullTrail.y - live->trail.y) * TRAIL_GROWTH;
        live->trail.z += (live->fullTrail.z - live->trail.z) * TRAIL_GROWTH;
    }
    // The || keeps shot_stepLife from running once a character is hit, so no prop is reported and
    // no end handler runs then. Even with preAdvance 0, a hit at distance 0 ends the shot here.
    bool ended = !shot_checkCharacters(s, live, preAdvance) || !shot_stepLife(s, live, preAdvance);
    s->t.position.x += live->velocity.x * preAdvance;
    s->t.position.y += live->velocity.y * preAdvance;
    s->t.position.z += live->velocity.z * preAdvance;
    // The caller gets the same null as for a refused shot, though a hit or an end handler may
    // already have taken effect.
    if (ended) {
        object_kill(&s->head);
        return nullptr;
    }
    return s;
}

// ---- Flight ----

s32 shot_checkCharacters(FxSprite* sprite, ShotTracer* tr, float frameTime) {
    if (!(tr->flags & SHOT_HITS_CHARACTERS)) return 1;
    // Cut to the time left so that the ray does not pass the traced end: speed 300, time left 0.4
    // and frame time 1 cover 120 units, not 300.
    const float step = (tr->timeLeft < frameTime ? tr->timeLeft : frameTime) * tr->speed;
    // shot_trace passes 0 as the length of its long traces, so a zero step must not reach the
    // raycast.
    if (step == 0.0f) return 1;
    RayHit hit;
    const Vec3f& p = sprite->t.position;
    const Vec3f& d = tr->hit.direction;
    s32 kind = character_raycast(tr->shooter, &hit, 1, 0, p.x, p.y, p.z, d.x, d.y, d.z, step,
                                 !(tr->flags & SHOT_PRECISE_TEST), tr->characterFilter, 0, tr->ignoreMask);
    // A world hit does not stop the tracer; that end is left to timeLeft.
    if (!isCharacterHit((u8)kind)) return 1;
    // The return value is dropped: the tracer ends here whatever the hit comes to.
    fxutil_weaponHitCharacter(hit.character, tr->shooter, &hit.point, &hit.second, &hit, tr->attackCode, &d,
                              sprite->head.ownerTag, sprite->head.list);
    return 0;
}

// Counts in frame time, not distance: a hit 1500 units away at speed 300 starts with 5, and at a
// frame time of 1 the fifth call ends the flight. The prop is reported before the end handler
// runs.
s32 shot_stepLife(FxSprite* sprite, ShotTracer* tr, float frameTime) {
    tr->timeLeft -= frameTime;
    if (tr->timeLeft > 0.0f) return 1;
    if ((tr->flags & SHOT_NOTIFY_PROP) && level_shotHitPropHook != nullptr && tr->hit.prop != nullptr)
        level_shotHitPropHook(&tr->hit.point.x, propIndexOf(tr->hit.prop));
    // A row of -1 is passed over in silence; other values outside the table are reported and not
    // called.
    if ((tr->flags & SHOT_RUN_END_HANDLER) && tr->endHandler != SHOT_NO_END_HANDLER) {
        if ((u32)tr->endHandler >= (u32)SHOT_END_HANDLERS) port_suspicious("shot end handler", tr->endHandler);
        else shot_endHandlers[(s32)tr->endHandler](sprite);
    }
    return 0;
}

namespace {

// The pan of the tracer's position for a player: 64 unless it is in range.
s32 flybyPan(const FxSprite* s, s32 player) {
    const float* eye = player_getPosition(player);
    u8 pan = FLYBY_PAN_CENTRE;
    if (eye == nullptr) return pan;
    const s32 dx = (s32)(s->t.position.x - eye[0]), dy = (s32)(s->t.position.y - eye[1]),
              dz = (s32)(s->t.position.z - eye[2]);
    // One byte brings back two things: the low seven bits are the pan, and the top bit is handed
    // to the sound separately.
    sound_gainFromDistance(dx, dy, dz, dx, dy, dz, player_getHeadingDegrees(player), FLYBY_NEAR, FLYBY_FAR, &pan,
                           nullptr);
    return pan;
}

// Whether player p stands ahead of the tracer within the entry's range,
// close to the line.
bool flybyHears(const FxSprite* s, const ShotTracer* tr, const ShotFlyby* entry, s32 p) {
    const float* eye = player_getPosition(p);
    if (eye == nullptr) return false;
    const Vec3f to = {eye[0] - s->t.position.x, eye[1] - s->t.position.y, eye[2] - s->t.position.z};
    const Vec3f& d = tr->hit.direction;
    const float ahead = to.x * d.x + to.y * d.y + to.z * d.z;
    // The range scales with the speed: range 40 at speed 300 means 9000 to 12000 units ahead. For
    // range 5 the lower bound is negative, and the facing test below then rules out players behind
    // the tracer.
    if (!((entry->range - 10) * tr->speed < ahead && ahead < entry->range * tr->speed)) return false;
    const float e = vec_length(&to);
    // The zero check comes first because the last test divides by e. The middle one asks that the
    // flight reach farther than the player's distance, so a shot that stops short makes no sound.
    return e != 0.0f && tr->timeLeft * tr->speed > e && ahead / e > FLYBY_FACING;
}

// Has two states, told apart by flybySound. At 0 it looks for a player to play to, and the first
// one who fits gets the sound; after that it only keeps the pan up to date. It returns 1 on each
// path, so the sound does not end the tracer.
s32 flybyStep(FxSprite* s, ShotTracer* tr) {
    if (tr->flybySound == 0) {
        // A new row is drawn on each call until a sound starts, so the range that has to fit
        // changes from frame to frame.
        const ShotFlyby* entry = &shot_flybys[port_traced_random_next() & 7];
        const s32 players = playerCountMinusOne + 1;
        for (s32 p = 0; p < players; p++) {
            if (!flybyHears(s, tr, entry, p)) continue;
            tr->flybyPlayer = (u8)p;
            const s32 pan = flybyPan(s, p);
            // A handle of 0 leaves the tracer in its searching state, and the next frame tries
            // again.
            tr->flybySound = (u16)sound_play(entry->sound, FLYBY_VOLUME, pan & PAN_MASK, 0, pan & PAN_REAR);
            break;
        }
        return 1;
    }
    // Clearing flybyActive stops shot_updateTracer from calling in again, so a tracer does not
    // start a second sound.
    if (!sound_isPlaying(tr->flybySound)) {
        tr->flybyActive = 0;
        return 1;
    }
    const s32 pan = flybyPan(s, tr->flybyPlayer);
    sound_setParam(tr->flybySound, SOUND_PARAM_PAN, pan & PAN_MASK);
    sound_setParam(tr->flybySound, SOUND_PARAM_EFFECT, pan & PAN_REAR);
    return 1;
}

}  // namespace

// The streak grows per tick, the flight per frame time. Characters are tested before the move, as
// the ray must start where the last frame ended. shot_stepLife runs even after a character hit, so
// if the time runs out in the same frame, the prop report and the end handler still happen.
s32 shot_updateTracer(FxSprite* s) {
    ShotTracer* tr = tracerOf(s);
    for (u32 i = 0; i < game_frameTicks; i++) {
        tr->trail.x += (tr->fullTrail.x - tr->trail.x) * TRAIL_GROWTH;
        tr->trail.y += (tr->fullTrail.y - tr->trail.y) * TRAIL_GROWTH;
        tr->trail.z += (tr->fullTrail.z - tr->trail.z) * TRAIL_GROWTH;
    }
    const float dt = game_frameTime;
    const s32 flying = shot_checkCharacters(s, tr, dt);
    s->t.position.x += tr->velocity.x * dt;
    s->t.position.y += tr->velocity.y * dt;
    s->t.position.z += tr->velocity.z * dt;
    if (!shot_stepLife(s, tr, dt)) return 0;
    if (!tr->flybyActive) return flying;
    if (!flying) return 0;
    return flybyStep(s, tr);
}

// ---- Drawing and messages ----

void* shot_buildTracerVertices(FxSprite* s, s32 view) {
    const ShotTracer* tr = tracerOf(s);
    const Vec3f head = s->t.position;
    const Vec3f tail = {head.x - tr->trail.x, head.y - tr->trail.y, head.z - tr->trail.z};
    EffectVertex* v = (EffectVertex*)fxbuild_band(s, view, &head, &tail);
    if (v == nullptr) return nullptr;
    // Vertices 0 and 3 carry the sprite's alpha and 1 and 2 have none, which makes the fade along
    // the streak.
    v[0].a = v[3].a = s->t.alpha;
    v[1].a = v[2].a = 0;
    return v;
}

// Without this a tracer in flight would go on naming the old record as its shooter after a swap.
// Pointer and id go through one call so that they stay in step.
void shot_onTracerMessage(ObjectHeader* inst, void* data, s32 message) {
    if (message != OBJECT_MSG_SWAP_REFERENCES) return;
    ShotTracer* tr = tracerOf((FxSprite*)inst);
    void* shooter = tr->shooter;
    object_swapReference(&shooter, &tr->shooterId, (const ObjectSwapData*)data);
    tr->shooter = (Character*)shooter;
}

// ---- The impact's music cue ----

void shot_impactCue(Character* shooter, const Vec3f* point, const Vec3f*, u32 surfaceWord, float distance) {
    const u32 map = game_currentMap;
    if (map != 19 && map != 147 && map != 36 && map != 77 && map != 133) return;
    s32 volume, pan;
    const bool playerShot = shooter != nullptr && shooter->classId == CHARACTER_CLASS_PLAYER;
    if (playerCountMinusOne == 0 && playerShot && (map == 19 || map == 36)) {
        // A distance of 1000 gives 255 - 100 = 155. From about 2390 units on the result is 16 or
        // less and the cue is dropped.
        volume = CUE_NEAR_VOLUME - math_truncToInt(distance * CUE_DISTANCE_FALLOFF);
        if (volume <= CUE_MIN_VOLUME) return;
        const float* eye = player_getPosition(0);
        // Turns degrees into 256 steps a turn: 90 degrees become 64.
        const s32 heading = math_truncToInt(player_getHeadingDegrees(0) * 256.0f / 360.0f);
        pan = FLYBY_PAN_CENTRE;
        if (eye != nullptr) pan = sound_panFromDirection(heading, (s32)(point->x - eye[0]), (s32)(point->z - eye[2]));
    } else {
        SoundGain g;
        sound_gainAt((s32)point->x, (s32)point->y, (s32)point->z, CUE_GAIN_VOLUME, 0, CUE_GAIN_FAR, &g, 1);
        if (g.volume <= CUE_GAIN_MIN) return;
        // Brings the gain down to a byte: 0x7FFF gives 255. The check above keeps the result at 32
        // or more.
        volume = g.volume >> 7;
        pan = g.pan;
    }
    // Packs three bytes into one word: surface kind plus one, volume, pan. Kind 4, volume 155 and
    // pan 64 give 0x409B05. A volume above 255 would spill into the pan.
    music_signal(CUE_KIND, (collision_surfaceKind(surfaceWord) + 1) | volume << 8 | (pan & 0xFF) << 16);
}

// ---- A weapon's hit on a character ----

s32 fxutil_weaponHitCharacter(Character* victim, Character* attacker, const Vec3f* hitPoint, const Vec3f* normal,
                              const RayHit*, s32 flags, const Vec3f* direction, s32 ownerTag, s32 list) {
    // Compares the whole word, so 778 with further bits set does not count as a weapon shot.
    const bool weaponShot = flags == WEAPON_SHOT_KIND;
    auto burst = [&]() { blood_spawnBurst(victim, &hitPoint->x, &normal->x, &direction->x, ownerTag, list); };
    auto strip = [&]() {
        character_stripAttachments(victim);
        blood_sprayFromCharacter(victim, 1, 1, 1, 1, 0, ownerTag, list);
        burst();
    };
    // A victim without health only bleeds: character_hit is not called and the result is 0.
    if (victim->health == 0) {
        if (weaponShot) strip();
        else burst();
        return 0;
    }
    // At health 1 or 2 a weapon shot brings the health to 0 and replaces the attack word as a
    // whole. At 3 it takes one point, which puts the victim within reach of the next such shot.
    if (weaponShot && victim->health < 3) {
        victim->health = 0;
        strip();
        flags = HIT_DEAD_RECORD;
    } else {
        if (weaponShot) victim->health--;
        burst();
        flags |= HIT_GOES_ON;
    }

    // The low bit is set, so the heading cannot be 0. A shot straight along z gives atan2 0, then
    // 0xC001, which the s16 cast below turns into -16383.
    const s32 heading = ((s32)(math_atan2(direction->x, direction->z) * MATH_RAD_TO_HEADING) + 0xC000) | 1;
    // The hit goes through the stand-in of slot 25 with the attacker's hit
    // table, which character_hit reads from the current character.
    flags &= ~HIT_USE_CURRENT_KIND;
    // The bit depends on the attacker alone, as any value the attack word brought in has just been
    // cleared.
    if (attacker != nullptr) flags |= HIT_USE_CURRENT_KIND;
    const CharacterScope current(attacker != nullptr ? attacker : character_current);
    return character_hit(victim, flags | HIT_WITH_RULES, (s16)heading,
                         attacker != nullptr ? character_slotOf(attacker) : -1);
}

// The spark set of a moving character. See sparkstreak.h.
#include "game/Effects/SparkStreak/sparkstreak.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/TrailBand/trailband.h"
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_setup.h"

namespace {

enum : s32 {
    STREAK_TIMER = 300,
    HEAD_ALPHA = 0x80,
    ALPHA_PER_TICK = 25,
    MOST_VIEWS = 2,         // the sparkle emitter only with one or two views
    MOST_PLAYERS = 4,
    // The sparkle emitter.
    SPARKLE_SPAWN_KIND = 4,
    SPARKLE_LIFE = 300,
    SPARKLE_MESSAGE_CLASS = 1,  // the character and its id lead the extra bytes
    SPARKLE_BEHAVIOUR = 0,      // kept while the character's record is in use
    // The light.
    LIGHT_BEHAVIOUR_TRACK = 14,
    LIGHT_CLASS_SPARK = 31,
    LIGHT_TRACK_CHARACTER = 0,
    LIGHT_MESSAGE_HOOK = 0,
    LIGHT_INTENSITY = 40,
    LIGHT_MASK = 255,
};

constexpr u16 STREAK_FLAGS = 0x0006;
// Scaled by the frame time where it is used: at a frame time of 1, a length of about 20.5 units
// owes one point.
constexpr float POINTS_PER_UNIT = 0.048708f;
// Applied to length alone, without the frame time, so the texture keeps its scale along the ribbon
// at different frame rates.
constexpr float TEXTURE_PER_UNIT = 9.708836f;
constexpr float HALF_WIDTH = 35.0f;
constexpr float S_START = -16384.0f;
constexpr float SPARKLE_SIZE = 15.0f;
constexpr float SPARKLE_RATE = 0.3034f;

// The character and its id byte, as the emitter and the light keep them.
struct CharacterRef {
    Character* character;
    u8 id;
    u8 pad[3];
};
static_assert(sizeof(CharacterRef) == 8);

// Clears the behaviour row so that sparkstreak_emit is no longer selected, and sets the flag that
// lets sparkstreak_move end the system once the remaining points have aged away.
void stopEmitting(ParticleSystem* s) {
    s->behaviour = 0;
    s->t.flags |= SPARKSTREAK_STOPPED;
}

// The emitter is given the addresses of the character's coordinates, not their values, so it
// follows the character without further calls. The character and its id go into the extra bytes,
// where the message class and the behaviour row look for them.
void startSparkles(Character* ch, s32 ownerTag, s32 list) {
    TrackingEmitterParams p;
    memset(&p, 0, sizeof p);
    p.pointerX = &ch->posX, p.pointerY = &ch->posY, p.pointerZ = &ch->posZ;
    p.size = SPARKLE_SIZE;
    // The level's effect density scales the rate, so a density of 0.5 gives half the sparkles.
    p.rate = SPARKLE_RATE * level_fxDensity;
    p.lifetime = SPARKLE_LIFE;
    // Timed, as the sparkles end by their life, and the behaviour row run.
    p.flags = TRACKER_TIMED | TRACKER_RUN_BEHAVIOUR;
    p.spawnKind = SPARKLE_SPAWN_KIND;
    p.messageClass = SPARKLE_MESSAGE_CLASS;
    p.behaviour = SPARKLE_BEHAVIOUR;
    TrackingEmitter* e = emitter_createTracker(&p, (s32)sizeof(CharacterRef), ownerTag, list);
    if (e == nullptr) return;
    const CharacterRef ref = {ch, ch->id, {}};
    memcpy(e->extra, &ref, sizeof ref);
}

// Tracks the character through the addresses of its coordinates, like the sparkles. The reference
// must lie directly behind the LightTrackBlock, and its size is passed to the creator so that the
// space is there.
void startLight(Character* ch, s32 ownerTag, s32 list) {
    const LightEffectParams params = {LIGHT_FX_OWNS_LIGHT, LIGHT_BEHAVIOUR_TRACK, STREAK_TIMER, LIGHT_CLASS_SPARK, 0};
    LightEffect* e = light_createTracking((const u8*)&params, &ch->posX, &ch->posY, &ch->posZ, LIGHT_TRACK_CHARACTER,
                                          LIGHT_MESSAGE_HOOK, LIGHT_INTENSITY, 255, 255, 255, LIGHT_MASK, 0,
                                          (s32)sizeof(CharacterRef), ownerTag, list);
    if (e == nullptr) return;
    const CharacterRef ref = {ch, ch->id, {}};
    memcpy(lightEffect_data(e) + sizeof(LightTrackBlock), &ref, sizeof ref);
}

}  // namespace

// Needs a valid character, as its position is read at once. No point is laid here: the ring stays
// empty until sparkstreak_emit owes more than one point.
ParticleSystem* sparkstreak_create(Character* ch, s32 ownerTag, s32 list) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {ch->posX, ch->posY, ch->posZ};
    t.timer = STREAK_TIMER;
    t.flags = STREAK_FLAGS;
    t.psClass = SPARKSTREAK_CLASS;
    t.extraIndex = -1;
    t.capacity = SPARKSTREAK_CAPACITY;
    ParticleSystem* s = psys_create(&t, sizeof(SparkStreakParams), sizeof(SparkStreakPoint), SPARKSTREAK_HANDLERS,
                                    SPARKSTREAK_HANDLERS, SPARKSTREAK_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    SparkStreakParams* d = sparkstreak_params(s);
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->tag = ch->id;
    // The first points are spread from this spot, so it must be the character's position at the
    // start and not the zero left by the memset.
    d->lastSample = t.origin;
    d->textureTarget = S_START;
    d->lastS = S_START;
    return s;
}

// The three effects are created independently, and a refusal of one does not hold back the others.
void fx_spawnCharacterSparkSet(Character* ch, s32 ownerTag, s32 list) {
    if (playerCountMinusOne + 1 <= MOST_VIEWS && playerCount <= MOST_PLAYERS) startSparkles(ch, ownerTag, list);
    sparkstreak_create(ch, ownerTag, list);
    startLight(ch, ownerTag, list);
}

// Adds to the points owed and writes them along the line from lastSample to the character. With
// 2.5 points owed over 25 units, the step is 10 units: points land at 0 and 10, lastSample moves
// to 20, and 0.5 stays owed for a later call.
s32 sparkstreak_emit(ParticleSystem* s, s32) {
    SparkStreakParams* d = sparkstreak_params(s);
    const Character* ch = d->character;
    // Tested before the position is read, since the record may already serve another character.
    // The origin then keeps its last value while the points age away.
    if (character_isGone(ch, d->tag)) {
        s->t.flags |= SPARKSTREAK_STOPPED;
        return 1;
    }
    s->t.origin = {ch->posX, ch->posY, ch->posZ};
    const Vec3f dv = {s->t.origin.x - d->lastSample.x, s->t.origin.y - d->lastSample.y,
                      s->t.origin.z - d->lastSample.z};
    const float len = vec_magnitude(&dv);
    d->accumulator += len * POINTS_PER_UNIT * game_frameTime;
    d->textureTarget += len * TEXTURE_PER_UNIT;
    // Beyond this test n is greater than 1, so the divisions below are sound. Written as a
    // negation, it also returns if the accumulator is not a number.
    if (!(d->accumulator > 1.0f)) return 1;
    // The points owed are spread evenly from the last sample toward the
    // character, and so are their texture coordinates.
    const float n = d->accumulator;
    const Vec3f step = {dv.x / n, dv.y / n, dv.z / n};
    const float sStep = (d->textureTarget - d->lastS) / n;
    Vec3f at = d->lastSample;
    float lastS = d->lastS;
    while (d->accumulator > 1.0f) {
        SparkStreakPoint* p = sparkstreak_point(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->position = at;
        p->life = SPARKSTREAK_POINT_LIFE;
        p->alpha = SPARKSTREAK_POINT_ALPHA;
        // The stored coordinate is wrapped, while the running lastS is not. Wrapping lastS as well
        // would break its difference to textureTarget and so the next sStep.
        p->s = trailband_wrapS(lastS);
        psys_ringPush(s);
        d->accumulator -= 1.0f;
        at = {at.x + step.x, at.y + step.y, at.z + step.z};
        lastS += sStep;
    }
    // This is one step past the newest point, the place where the next point will go, and not the
    // character's position.
    d->lastSample = at;
    d->lastS = lastS;
    return 1;
}

// Ages the points from newest to oldest, cuts the ring at the first expired one and fades the
// rest. It returns 0 when the character is gone and fewer than two points are left, too few to
// draw a ribbon.
s32 sparkstreak_move(ParticleSystem* s, s32) {
    if (s->count < 2 && (s->t.flags & SPARKSTREAK_STOPPED)) return 0;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        SparkStreakPoint* p = sparkstreak_point(s, slot);
        p->life = (s16)(p->life - (s32)game_frameTicks);
        // Points are laid in time order, so everything older than the first expired point has
        // expired too, and the walk can stop there.
        if (p->life < 0) {
            // Older points go; this one stays as the transparent tail.
            p->alpha = 0;
            s->tail = (s8)slot;
            s->count = (s8)(i + 1);
            break;
        }
        // Alpha can fall here but not rise. A new point has alpha 100, so at life 9 the product
        // 225 changes nothing, and neither does 100 at life 4; the visible fade is 75, 50, 25 and
        // 0 over lives 3 to 0.
        if (p->life <= SPARKSTREAK_FADE_TICKS && p->life * ALPHA_PER_TICK < p->alpha)
            p->alpha = (u8)(p->life * ALPHA_PER_TICK);
    }
    // Follows the tail, the oldest point still kept; an empty ring gives the zero vector.
    s->lightPosition = s->count > 0 ? sparkstreak_point(s, s->tail)->position : Vec3f{0.0f, 0.0f, 0.0f};
    return 1;
}

DisplayListCommand* sparkstreak_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // The ribbon's points newest first, led by the system's position.
    TrailBandPoint points[SPARKSTREAK_CAPACITY + 1];
    s32 n = 0;
    // Joins the ribbon to the character's current position, ahead of the newest laid point. This
    // is why the array has one entry more than the ring.
    if (s->t.flags & SPARKSTREAK_HEAD_AT_ORIGIN) points[n++] = {s->t.origin, 0, HEAD_ALPHA};
    s32 slot = psys_ringPrevious(s, s->headSlot);
    // The bound on n lets the last write go to index SPARKSTREAK_CAPACITY, the final entry of the
    // array.
    for (s32 i = 0; i < s->count && n <= SPARKSTREAK_CAPACITY; i++, slot = psys_ringPrevious(s, slot)) {
        const SparkStreakPoint* p = sparkstreak_point(s, slot);
        points[n++] = {p->position, math_truncToInt(p->s), p->alpha};
    }
    return trailband_drawStreak(gfx, s->frameBlocks, view, s->t.capacity, points, n, HALF_WIDTH);
}

// Keeps the character reference valid. A vanished record matches by pointer or by id byte and
// stops the emission, while the points already laid fade out normally.
void sparkstreak_onMessage(ParticleSystem* s, void* data, s32 code) {
    SparkStreakParams* d = sparkstreak_params(s);
    if (data == nullptr) return;
    if (code == OBJECT_MSG_RECORD_GONE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        if (about->record == d->character || *(const u8*)&about->tag == d->tag) stopEmitting(s);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        // The swap works on a void pointer by address, so the typed field goes through a local and
        // is written back. The id byte is passed along because pointer and id must keep naming the
        // same character.
        void* ref = d->character;
        object_swapReference(&ref, &d->tag, (const ObjectSwapData*)data);
        d->character = (Character*)ref;
    }
}

// Joint effects (object kind 32): effect sprites that sit on points fixed to a character's joints for a short
// random hold, follow the joints as the character animates, then let go, fall under gravity, fade and leave a small
// splash where they land.

#include "game/objects/jointfx.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/collision/collision_ground.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"
#include "port_ram.h"

namespace {

// Keeps a set of sprites on a character's joints and feeds it with new ones at a steady rate. An
// update moves the held sprites, lets go those whose hold has run out, links the empty slots into
// a list and fills some of them from a credit that grows with time. A sprite that is let go gets
// new handlers and leaves its slot, and from then on falls, fades and splashes without the effect.
// When the character's model is away, a waiting task carries the parameters and creates the effect
// anew. Both ways of ending the effect release its sprites first.
enum : s32 {
    JOINTFX_FLAG_TIMED = 1,
    JOINTFX_HEAP_MODE = 1,
    MSG_ENDS_A = 12,
    MSG_ENDS_B = 14,
    MSG_ENDS_C = 80,
    MSG_ENDS_ALWAYS = 78,
    SPRITE_LIFE = 300,
    SPRITE_RENDER_PRESET = 1,
    SPRITE_COMBINE_PRESET = 16,
    GROUND_SOURCE_COLOURED = 3,
};

// Stands in for the surface when the character is in no liquid, low enough that the height test in
// makeSprite passes.
constexpr float NO_LIQUID_SURFACE = -10000.0f;
constexpr float FALL_GRAVITY = -1.0f;
// The factor on the horizontal speed, so a small value stops a sprite quickly: a speed of 5 is
// down to 1 after one step at frame time 1.
constexpr float FALL_DRAG = 0.2f;
// Start and rate belong together: 15 * 17 = 255, so the fade sets in just below full alpha, with
// 238 at life 14.
constexpr s16 FADE_START = 15;
constexpr s16 FADE_RATE = 17;
constexpr float LEAN = 0.2f;

// Unlike math_randomBelow, a size of 0 or less draws nothing.
s32 randomMod(s32 n) { return n <= 0 ? 0 : (s32)math_randomBelow((u32)n); }

// Carries a point from its joint's space into the world. The joints must exist; jointfx_update
// tests that before any call.
Vec3f jointPoint(const Character* ch, const JointFxPoint& p) {
    Vec3f local = {p.x, p.y, p.z}, out;
    mtx_localToWorld(&local, &out, (const FloatMatrix*)ch->joints + p.joint);
    return out;
}

JointSpriteExtra* extraOf(FxSprite* s) { return (JointSpriteExtra*)s->extra; }

// The message data begins with a record pointer, and the id byte follows at offset 4, which relies
// on 4-byte pointers. Either one is enough for a match.
bool matches(const JointFxParams& p, const void* data) {
    const u8* d = (const u8*)data;
    return *(void* const*)d == (void*)p.character || d[4] == p.characterId;
}

// The id is compared as well as the class, because the slot may have been taken by another
// character since.
bool characterGone(const JointFxParams& p) {
    return p.character == nullptr || p.character->classId == 0 || p.character->id != p.characterId;
}

// A sprite whose hold ran out lets go with its point's horizontal speed.
void letGo(JointFx* fx, JointFxSlot* slot, float vx, float vz) {
    FxSprite* s = slot->sprite;
    JointSpriteExtra* e = extraOf(s);
    // The fall starts level: the joint's sideways motion is kept, its vertical motion is not.
    e->vx = vx, e->vy = 0.0f, e->vz = vz;
    fxsprite_setHandlers(s, JOINTFX_FALL_UPDATE, JOINTFX_FADE_SECOND, 0, JOINTFX_BUILDER);
    const JointSpriteStyle& st = jointfx_styles[e->style < JOINTFX_STYLES ? e->style : 0];
    // A least life of 20 with a range of 20 gives 20 to 40 ticks; the +1 makes the upper end
    // reachable.
    s->t.life = (s16)(st.fallLifeMin + randomMod(st.fallLifeRange + 1));
    // The sprite was made without this flag, so its life starts to count only now.
    s->t.flags |= FXSPRITE_TIMED;
    // Empties the slot at once, so the update that let the sprite go can fill it again in the same
    // pass.
    slot->sprite = nullptr;
    fx->liveCount--;
}

// Makes the sprite of one free slot; none when the point lies too near the
// surface of the liquid the character is in, or the heap refuses.
FxSprite* makeSprite(JointFx* fx, const JointFxType& type, const JointFxPoint& point, const GroundHit& ground) {
    const JointSpriteStyle& st = jointfx_styles[type.style];
    // The alpha is 100 to 200 and the two phase speeds 4 to 8, so neighbouring sprites neither
    // look nor swing alike.
    s32 alpha = 100 + randomMod(101);
    u8 speedA = (u8)(4 + randomMod(5));
    u8 speedB = (u8)(4 + randomMod(5));
    Character* ch = fx->p.character;
    Vec3f at = jointPoint(ch, point);
    float surface = ch->liquidState != 0 ? ch->liquidSurfaceY : NO_LIQUID_SURFACE;
    // The sprite hangs down from its point, so its greatest height must fit above the liquid: a
    // base of 20 with a swing of 6 needs more than 26 units.
    if (!(at.y > surface + st.baseHeight + st.heightSwing)) return nullptr;
    // The value is not used, but the draw moves the random sequence on; without it the draws that
    // follow would change.
    port_traced_random_next();
    u8 level = fx->levelStyle < JOINTFX_LEVEL_STYLES ? fx->levelStyle : 0;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = jointfx_levelSprites[level];
    t.renderPreset = SPRITE_RENDER_PRESET;
    t.combinePreset = SPRITE_COMBINE_PRESET;
    t.life = SPRITE_LIFE;
    t.colour[3] = 255;
    t.position = at;
    // The rotation holds the previous position. Starting both at the same point means no speed and
    // no lean in the first frame.
    t.rotation = at;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = (u8)alpha;
    t.brightness = 255;
    s32 imageFlags = (level >= 6 && level <= 8) ? 0 : 2;
    FxSprite* s = fxsprite_createWhite(&t, JOINTFX_HOLD_UPDATE, 0, 0, JOINTFX_BUILDER, imageFlags,
                                       JOINTFX_SPRITE_EXTRA, 255, 0);
    if (s == nullptr) return nullptr;
    // What is not set below stays 0. That includes `trail`, so during the fall the rotation point
    // sits on the position and the sprite hangs straight.
    JointSpriteExtra e;
    memset(&e, 0, sizeof e);
    e.gravity = FALL_GRAVITY;
    e.drag = FALL_DRAG;
    e.fadeStart = FADE_START;
    e.fadeRate = FADE_RATE;
    e.lean = LEAN;
    e.style = type.style;
    e.phaseSpeedA = speedA;
    e.phaseSpeedB = speedB;
    e.baseWidth = st.baseWidth, e.baseHeight = st.baseHeight;
    e.widthSwing = st.widthSwing, e.heightSwing = st.heightSwing;
    // Each sprite gets its own copy, which its fall then updates independently of the character.
    e.ground = ground;
    e.levelStyle = level;
    memcpy(s->extra, &e, sizeof e);
    return s;
}

// New sprites on the free slots, one per whole unit of credit. The free
// slots form a ring walked from the last one found toward lower points.
void spawnSprites(JointFx* fx, const JointFxType& type, JointFxSlot* first, JointFxSlot* last, s32 freeCount) {
    // Returns before the credit grows, so none is saved up while the slots are full; `first` and
    // `last` are null in this case.
    if (freeCount == 0) return;
    // A rate of 0.45 at frame time 1 gives 0.45, 0.9, 1.35: the third frame makes one sprite and
    // keeps 0.35.
    fx->spawnCredit += type.rate * game_frameTime;
    if (type.points == nullptr) return;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, fx->p.character);
    // Closes the list into a ring. With slots 0, 2 and 5 free it runs 5, 2, 0 and back to 5.
    first->nextFree = last;
    JointFxSlot* start = last;
    // Throughout the loop `before` is the slot whose link leads to `start`, which is what taking a
    // slot out of the ring needs.
    JointFxSlot* before = first;
    while (fx->spawnCredit > 1.0f && freeCount > 0 && fx->liveCount < type.maxLive) {
        // A random number of steps round the ring picks the slot, so the points fill in no fixed
        // order.
        s32 k = randomMod(freeCount);
        JointFxSlot* cand = start;
        for (s32 i = 0; i < k; i++) {
            before = cand;
            cand = cand->nextFree;
        }
        // Slot and point share an index: slot i holds the sprite of point i.
        s32 index = (s32)(cand - fx->slots);
        FxSprite* s = makeSprite(fx, type, type.points[index], ground);
        if (s != nullptr) {
            cand->sprite = s;
            cand->hold = type.holdMin + randomMod(type.holdRange + 1);
            // Takes the filled slot out of the ring and goes on from its successor, so it cannot
            // be picked twice in this pass.
            before->nextFree = cand->nextFree;
            start = cand->nextFree;
            cand->nextFree = nullptr;
            fx->liveCount++;
            freeCount--;
        } else {
            // The slot stays free and may be picked again, with `before` still in front of it.
            start = cand;
        }
        // Paid for a refused sprite too, so the loop comes to an end even when nothing can be
        // made.
        fx->spawnCredit -= 1.0f;
    }
}

}  // namespace

// A type whose points are null makes no sprites, as the update counts its points as 0. The empty
// last row also serves any type number out of range, so it has to stay last.
GAME_DATA2 JointFxType jointfx_types[JOINTFX_TYPES] = {
    {0, 51, nullptr, 0.45f, 51, 10, 20},
    {0, 54, nullptr, 0.45f, 54, 10, 20},
    {1, 26, nullptr, 0.18f, 20, 20, 40},
    {0, 38, nullptr, 0.45f, 38, 10, 20},
    {0, 0, nullptr, 0.0f, 0, 0, 0},
};
const JointSpriteStyle jointfx_styles[JOINTFX_STYLES] = {
    {20, 20, 4.0f, 20.0f, 2.0f, 6.0f},
    {30, 20, 4.0f, 42.0f, 6.0f, 15.0f},
};
// Indexed by the effect's level style; a style past the end uses entry 0.
const u8 jointfx_levelSprites[JOINTFX_LEVEL_STYLES] = {176, 164, 172, 169, 168, 170, 174,
                                                       175, 164, 177, 178, 171, 173};

JointFx* jointfx_create(const JointFxParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    ObjectAboutData about = {params->character,
                             params->character != nullptr ? (u32)params->character->id : 0u};
    // Ends an effect or waiting task that already serves this character. It must come before the
    // creation, or the new effect would receive the message and end itself.
    jointfx_broadcast(&about, MSG_ENDS_B);
    if (extraBytes < 0) extraBytes = 0;
    JointFx* fx = (JointFx*)object_create(JOINTFX_KIND, list, sizeof(JointFx) + (u32)extraBytes, 0, ownerTag,
                                          JOINTFX_HEAP_MODE);
    if (fx == nullptr) return nullptr;
    fx->p = *params;
    fx->spawnCredit = 0.0f;
    fx->liveCount = 0;
    // The slots lie inside the object itself, and the caller's extra bytes follow directly behind
    // it.
    fx->slots = fx->slotArray;
    fx->extra = (u8*)(fx + 1);
    memset(fx->slotArray, 0, sizeof fx->slotArray);
    // Read once here, so the effect keeps its style for its whole life.
    fx->levelStyle = (u8)particle_levelSetting();
    return fx;
}

// Reaches both forms an effect can have: the waiting tasks and the live objects of this kind.
void jointfx_broadcast(void* data, s32 message) {
    static const u8 kinds[1] = {JOINTFX_KIND};
    task_broadcast(data, message);
    object_sendToKinds(kinds, 1, data, message);
}

// The sprites outlive the effect: each drops straight down from where it is. Clearing the slots
// and the count makes a second call harmless.
void jointfx_releaseAll(JointFx* fx) {
    fx->spawnCredit = 0.0f;
    for (s32 i = 0; i < JOINTFX_SLOTS; i++) {
        JointFxSlot* slot = &fx->slots[i];
        if (slot->sprite != nullptr) letGo(fx, slot, 0.0f, 0.0f);
        memset(slot, 0, sizeof *slot);
    }
    fx->liveCount = 0;
}

void jointfx_update(ObjectHeader* inst, ObjectHeader*) {
    JointFx* fx = (JointFx*)inst;
    JointFxParams& p = fx->p;
    bool ended = false;
    if (p.flags & JOINTFX_FLAG_TIMED) {
        // Counts ticks and ends below 0, so a timer that reaches exactly 0 has one more update.
        p.timer = (s16)(p.timer - (s32)game_frameTicks);
        if (p.timer < 0) ended = true;
    }
    if (characterGone(p)) ended = true;
    // The character is read only if the test above found it present.
    if (!ended && p.character->joints == nullptr) {
        // The model is gone: a waiting task starts the effect again once it
        // is back.
        ended = true;
        // The task takes over the time that is left, so a timed effect does not gain any by
        // waiting. If no task can be made, the effect simply ends.
        s32 timer = (p.flags & JOINTFX_FLAG_TIMED) ? p.timer : JOINTFX_UNTIMED_WAIT;
        TimedTask* t = task_createSimple(timer, -1, JOINTFX_WAIT_UPDATE, p.flags & JOINTFX_FLAG_TIMED,
                                         JOINTFX_WAIT_TASK_KIND, sizeof(JointFxParams), 255, 0);
        if (t != nullptr) memcpy(t->data, &p, sizeof p);
    }
    if (ended) {
        object_kill(inst);
        return;
    }
    const JointFxType& type = jointfx_types[p.type < JOINTFX_TYPES ? p.type : JOINTFX_TYPES - 1];
    s32 count = type.points != nullptr ? type.pointCount : 0;
    if (count > JOINTFX_SLOTS) count = JOINTFX_SLOTS;
    JointFxSlot* first = nullptr;
    JointFxSlot* last = nullptr;
    s32 freeCount = 0;
    for (s32 i = 0; i < count; i++) {
        JointFxSlot* slot = &fx->slots[i];
        if (slot->sprite != nullptr) {
            FxSprite* s = slot->sprite;
            // The old position is kept before the new one is set: the difference gives the builder
            // its lean and letGo its speed.
            s->t.rotation = s->t.position;
            s->t.position = jointPoint(p.character, type.points[i]);
            slot->hold -= (s32)game_frameTicks;
            if (slot->hold < 0) {
                // Turns the distance moved in this frame into a speed: 3 units at an inverse of
                // 0.5 give 1.5.
                float f = game_frameTimeInverse;
                letGo(fx, slot, (s->t.position.x - s->t.rotation.x) * f, (s->t.position.z - s->t.rotation.z) * f);
            }
        }
        // A second test rather than an else, since letGo may have emptied the slot just above.
        if (slot->sprite == nullptr) {
            // Each free slot points to the one found before it, so `first` ends up lowest and
            // `last` highest, as spawnSprites expects.
            slot->nextFree = last;
            if (first == nullptr) first = slot;
            last = slot;
            freeCount++;
        }
    }
    if (count > 0) spawnSprites(fx, type, first, last, freeCount);
}

void jointfx_onMessage(ObjectHeader* inst, void* data, s32 message) {
    JointFx* fx = (JointFx*)inst;
    switch (message) {
    case JOINTFX_MSG_END_SOON:
        if (matches(fx->p, data)) {
            // Sets the flag along with the time, so an effect without a time limit starts to count
            // down as well.
            fx->p.timer = JOINTFX_END_SOON_TICKS;
            fx->p.flags |= JOINTFX_FLAG_TIMED;
        }
        return;
    case MSG_ENDS_A:
    case MSG_ENDS_B:
    case MSG_ENDS_C:
        if (matches(fx->p, data)) object_kill(inst);
        return;
    case MSG_ENDS_ALWAYS:
        object_kill(inst);
        return;
    default:
        // Passes the addresses of the character pointer and its id, so that both can be changed in
        // place.
        object_handleRefMessage(data, message, (void**)&fx->p.character, &fx->p.characterId, inst);
    }
}

// Releases before the object goes, because letting go still needs its slots.
void jointfx_kill(ObjectHeader* inst) {
    jointfx_releaseAll((JointFx*)inst);
    object_killDefault(inst);
}

void jointfx_delete(ObjectHeader* inst) {
    jointfx_releaseAll((JointFx*)inst);
    object_free(inst);
}

s32 jointfx_spriteHold(FxSprite* s) {
    JointSpriteExtra* e = extraOf(s);
    // The phases are bytes and wrap at 256, one full swing. At 4 to 8 a tick a swing takes 64 to
    // 32 ticks.
    e->phaseA = (u8)(e->phaseA + e->phaseSpeedA * (s32)game_frameTicks);
    e->phaseB = (u8)(e->phaseB + e->phaseSpeedB * (s32)game_frameTicks);
    // Taking off 64, a quarter turn, makes the cosine a sine: phase 0 gives the base size and
    // phase 64 the widest.
    float w = e->baseWidth + math_cosByteWrapped((s32)e->phaseA - 64) * e->widthSwing;
    float h = e->baseHeight + math_cosByteWrapped((s32)e->phaseB - 64) * e->heightSwing;
    // Goes half of the way a call. The template's half sizes are left at 0, so a new sprite swells
    // up instead of popping in.
    s->t.halfWidth += (w - s->t.halfWidth) * 0.5f;
    s->t.halfHeight += (h - s->t.halfHeight) * 0.5f;
    return 1;
}

s32 jointfx_spriteFall(FxSprite* s) {
    JointSpriteExtra* e = extraOf(s);
    FxSpriteTemplate& t = s->t;
    float dt = game_frameTime;
    float a = dt * e->drag, g = dt * e->gravity;
    float vx = a * e->vx, vz = a * e->vz;
    // Sideways the step uses the mean of old and new speed, downward the exact fall: from rest at
    // frame time 1 it drops 0.5, then 1.5.
    Vec3f d = {(vx + e->vx) * 0.5f * dt, dt * e->vy + dt * g * 0.5f, (vz + e->vz) * 0.5f * dt};
    e->vx = vx, e->vz = vz;
    e->vy += g;
    float oldY = t.position.y;
    Vec3f prev = {t.rotation.x + d.x, t.rotation.y + d.y, t.rotation.z + d.z};
    t.position = {t.position.x + d.x, t.position.y + d.y, t.position.z + d.z};
    t.rotation = {t.position.x + (prev.x - t.position.x) * e->trail, t.position.y + (prev.y - t.position.y) * e->trail,
                  t.position.z + (prev.z - t.position.z) * e->trail};
    // The test point has the bottom edge at the old height while the search is also given the new
    // one, so the two span this step's fall.
    Vec3f bottom = {t.position.x, oldY - t.halfHeight, t.position.z};
    // Outside the world the sprite ends without a splash.
    if (!math_insideWorldBounds(&bottom)) return 0;
    if (!collision_findGround(&bottom, 0, &e->ground, t.position.y - t.halfHeight)) return 1;
    Vec3f splash = {t.position.x, e->ground.height, t.position.z};
    // A larger sprite leaves a larger splash: 4 by 20 gives 80, which becomes 20 for the coloured
    // quad, 12 for the plain one and 4 for the sprite.
    float area = t.halfWidth * t.halfHeight;
    if (e->ground.source == GROUND_SOURCE_COLOURED) {
        particle_spawnColouredQuad(e->levelStyle, t.alpha, e->ground.tri, &splash, area * 0.25f, s->head.ownerTag,
                                   s->head.list);
    } else if (port_traced_random_next() & 1) {
        // 80 to 120 ticks. Ground of any other source gets this quad or the sprite below with
        // equal chance.
        s32 life = 80 + randomMod(41);
        particle_spawnQuadSprite(e->levelStyle, t.alpha, e->ground.tri, &splash, area * 0.15f, life, 1, 1, 0,
                                 s->head.ownerTag, s->head.list);
    } else {
        particle_spawnFxSprite(e->levelStyle, t.alpha, &splash, 1, area * 0.05f, s->head.ownerTag, s->head.list);
    }
    return 0;
}

s32 jointfx_spriteFade(FxSprite* s) {
    JointSpriteExtra* e = extraOf(s);
    if (s->t.life < e->fadeStart) {
        s32 v = (s32)s->t.life * e->fadeRate;
        // Lowers the alpha only, so a sprite created dim does not brighten when its fade begins.
        if (v < (s32)s->t.alpha) s->t.alpha = (u8)v;
    }
    return 1;
}

void* jointfx_buildSpriteVertices(FxSprite* s, s32 view) {
    s32 created = 0;
    EffectVertex* out = (EffectVertex*)fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (out == nullptr) return nullptr;
    // Both halves get the sprite's vertices once; afterwards just position and flag are written.
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    const FxSpriteTemplate& t = s->t;
    float cA = object_viewCosine[view], cB = object_viewSine[view];
    // The move since the last position, measured along the view's sideways axis and divided by the
    // frame time. Motion toward or away from the viewer does not tilt the sprite.
    float lean = ((t.rotation.z - t.position.z) * cA - (t.rotation.x - t.position.x) * cB) * game_frameTimeInverse;
    float sign = lean < 0.0f ? 1.0f : -1.0f;
    // The square root tames high speeds: with a factor of 0.2 a speed of 9 leans 0.6 radians and
    // 25 leans 1.0. From about 62 on the limit of a quarter turn holds.
    float amount = sqrtf(fabsf(lean)) * extraOf(s)->lean;
    if (amount > MATH_HALF_PI) amount = MATH_HALF_PI;
    float angle = sign * amount;
    float cs = math_cosf(angle), sn = math_sinf(angle);
    float w = t.halfWidth, h = t.halfHeight;
    const Vec3f& p = t.position;
    // The position is the middle of the top edge, and the quad hangs `h` below it and swings about
    // that point. At angle 0 the lower corners lie at p.y - h, the bottom edge that the fall tests
    // against the ground.
    const Vec3f corners[4] = {
        {p.x - w * cs * cB, p.y + w * sn, p.z + w * cs * cA},
        {p.x + w * cs * cB, p.y - w * sn, p.z - w * cs * cA},
        {p.x + (w * cs - h * sn) * cB, p.y - w * sn - h * cs, p.z - (w * cs - h * sn) * cA},
        {p.x - (w * cs + h * sn) * cB, p.y + w * sn - h * cs, p.z + (w * cs + h * sn) * cA},
    };
    for (s32 i = 0; i < 4; i++) {
        out[i].x = (s16)math_truncToInt(corners[i].x);
        out[i].y = (s16)math_truncToInt(corners[i].y);
        out[i].z = (s16)math_truncToInt(corners[i].z);
        out[i].flag = 0;
    }
    return out;
}

void jointfx_waitTaskUpdate(TimedTask* task) {
    JointFxParams p;
    // Copied out, because the message sent by jointfx_create can end this task while the
    // parameters are still in use.
    memcpy(&p, task->data, sizeof p);
    if (characterGone(p)) {
        task_kill(task);
        return;
    }
    // The character is there but its model is not, so the task goes on waiting.
    if (p.character->joints == nullptr) return;
    if (task->flags & TASK_FLAG_COUNTDOWN) {
        // The countdown ran on in the task, so the new effect gets what is left of it.
        p.timer = task->timer;
        p.flags |= JOINTFX_FLAG_TIMED;
    } else {
        p.timer = JOINTFX_UNTIMED_WAIT;
    }
    // Read before the creation for the same reason as the copy above.
    s32 ownerTag = task->ownerTag, list = task->list;
    // The new effect's message 14 ends this task already (it matches the
    // same character); it is killed here only when that did not happen.
    jointfx_create(&p, 0, ownerTag, list);
    if (task->kind == TASK_OBJECT_KIND || task->kind == TASK_OBJECT_KIND_LATE) task_kill(task);
}

void jointfx_waitTaskMessage(TimedTask* task, void* data, s32 message) {
    JointFxParams* p = (JointFxParams*)task->data;
    switch (message) {
    case MSG_ENDS_A:
    case MSG_ENDS_B:
    case MSG_ENDS_C:
        // Matches the character as a live effect does; this is how a new effect replaces one that
        // is still waiting.
        if (matches(*p, data)) task_kill(task);
        return;
    case MSG_ENDS_ALWAYS:
        task_kill(task);
        return;
    default:
        task_handleRefMessage(data, message, (void**)&p->character, &p->characterId, task);
    }
}

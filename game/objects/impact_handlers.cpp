// The impact effects' entries in the shared handler tables.
#include "game/objects/impact_handlers.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"
#include "port_diag.h"

// Moves, fades, shapes and ends the particles and effect sprites of the impact effects, one object
// a call. Hooks and update handlers return 1 to keep their object and 0 to end it. An update
// handler moves a sprite, a second handler changes its size and alpha, and a builder writes four
// corners into the view's frame block. The template's fields change meaning between them: rotation
// is angles for the falling spin, a tail point for trails and beams, and a direction for the
// tracer and the tail builder. Handler, builder and the layout behind `extra` must therefore be
// chosen together.
enum : s32 {
    TRACER_HIT_KNOWN = 1,
    TRACER_HOOKS = 1,
    SPLASH_PRESET_LIFE = 16,
    SPLASH_PRESET_BYTE = 15,
    FLICKER_SECOND = 4,
    GROWIN_WIDTH_REACHED = 0x4,
    GROWIN_HEIGHT_REACHED = 0x100,
};

// Unlike math_randomBelow, a size of 0 or less draws nothing.
static s32 impact_modOr0(s32 m) { return m > 0 ? (s32)math_randomBelow((u32)m) : 0; }

// A character that is gone: its slot free or taken by another character.

// ---- Particle behaviour hooks ----

s32 phook_sineOut(Particle* p, const Vec3f*, s32) {
    // The sine step is given the offset and not the position, so the sway stays apart from the
    // particle's own path.
    SplashParticleData* d = (SplashParticleData*)p->data;
    particle_sineOffsetsOut(d->angle, d->rate, d->amplitude, &p->t.offset.x, d->base, &p->t.offset.z);
    return 1;
}

// Lets the particle live while it is at or above `level`; the first call that finds it below
// leaves a quad and a small particle system there and ends it.
s32 phook_splashBelow(Particle* p, const Vec3f*, s32) {
    SplashParticleData* d = (SplashParticleData*)p->data;
    if (p->t.position.y >= d->level) return 1;
    // A copy, so both spawns get the same point, whatever becomes of the particle.
    const Vec3f at = p->t.position;
    particle_spawnQuadSprite(d->presetRow, p->t.alpha, nullptr, &at, 1.0f, -1, 0, 0, 0, p->head.ownerTag,
                             p->head.list);
    // A draw of 0 gives a pitch of -1.207 and a length of 5.336, a draw of 1 gives -0.207 and
    // 8.893, so the burst varies within a fixed cone of tilt and speed.
    float yaw = MATH_TWO_PI * math_randomUnit();
    float pitch = (1000.0f * math_randomUnit() - 1207.0f) * 0.001f;
    float length = (3557.0f * math_randomUnit() + 5336.0f) * 0.001f;
    Vec3f velocity;
    math_directionFromAngles(&velocity, yaw, pitch, length);
    particle_spawnSystemPreset(&at, &velocity, SPLASH_PRESET_LIFE, SPLASH_PRESET_BYTE, 0.0f, 0.0f, 0.0f, 0.0f, 1, 0,
                               0, d->presetRow, nullptr, 0, 0, 0, p->head.ownerTag, p->head.list);
    return 0;
}

// The sway's result is dropped: the level test alone decides whether the particle lives, and it
// looks at the position without the sway.
s32 phook_sineOutSplash(Particle* p, const Vec3f* old, s32 view) {
    phook_sineOut(p, old, view);
    return phook_splashBelow(p, old, view);
}

s32 phook_sine(Particle* p, const Vec3f*, s32) {
    SineParticleData* d = (SineParticleData*)p->data;
    particle_sineOffsets(p, d->amplitude, d->angle, d->rate);
    return 1;
}

// Sways as phook_sine does, then damps the velocity, so the next frame's motion is the first to
// feel the damping.
s32 phook_sineDamped(Particle* p, const Vec3f*, s32) {
    SineParticleData* d = (SineParticleData*)p->data;
    particle_sineOffsets(p, d->amplitude, d->angle, d->rate);
    particle_dampVector(&p->t.velocity.x, d->damping);
    return 1;
}

s32 particle_wobbleDamped(Particle* p, const Vec3f* old, s32 view) { return phook_sineDamped(p, old, view); }

s32 phook_followCharacter(Particle* p, const Vec3f*, s32) {
    FollowParticleData* d = (FollowParticleData*)p->data;
    // Has to come before any read of the character: the slot may be free or belong to another one
    // by now.
    if (character_isGone(d->character, d->characterId)) return 0;
    const Character* ch = d->character;
    // The position is pinned again on every call, so the particle's own motion can build up only
    // in the offset.
    p->t.position = {ch->posX, ch->posY + 60.0f, ch->posZ};
    Vec3f before = p->t.velocity;
    // `elapsed` holds the damping for this hook, not a time.
    particle_dampVector(&p->t.velocity.x, d->elapsed);
    // The half-step rule: the offset moves by the mean of the old and the new
    // velocity over the frame.
    float dt = game_frameTime;
    // With a velocity of 10 before damping, 8 after it and a frame time of 1, the offset moves by
    // 9.
    p->t.offset.x += (before.x + p->t.velocity.x) * 0.5f * dt;
    p->t.offset.y += (before.y + p->t.velocity.y) * 0.5f * dt;
    p->t.offset.z += (before.z + p->t.velocity.z) * 0.5f * dt;
    return 1;
}

// Clamps before the cast, because a float outside the byte's range has no defined u8 value: 300
// gives 255, -5 gives 0, 127.9 gives 127.
static u8 impact_alphaByte(float a) {
    if (a <= 0.0f) return 0;
    if (a >= 255.0f) return 255;
    return (u8)(s32)a;
}

s32 phook_followGrowFade(Particle* p, const Vec3f*, s32) {
    FollowParticleData* d = (FollowParticleData*)p->data;
    if (character_isGone(d->character, d->characterId)) return 0;
    const Character* ch = d->character;
    p->t.position = {ch->posX, ch->posY + 60.0f, ch->posZ};
    // The time before this frame is used, so a particle starting at 0 is first shown with size 0
    // and its full start alpha. The size follows the square root of the time (growth 10: 10 at
    // time 1, 20 at time 4) while the loss of alpha follows its square (200 with factor 2: 198,
    // then 168).
    float e = d->elapsed;
    p->t.sizeX = p->t.sizeY = d->growth * sqrtf(e);
    p->t.alpha = impact_alphaByte(d->startAlpha - d->fadeFactor * e * e);
    d->elapsed = e + game_frameTime;
    // Ends the particle on the call that brings the time up to `duration`.
    return d->elapsed < d->duration;
}

// ---- Particle message classes 8 and 9 ----

// The data begins with two owner records; their id bytes are data bytes 8
// and 9. Message 0 ends the particle with its owner; message 45 swaps it.
struct OwnerRefData {
    void* owner;
    void* other;
    u8 ownerId;
    u8 otherId;
};

// Keeps the particle's two references valid when records go away or change places; other messages
// are ignored.
void pmsg_ownerRef(ObjectHeader* inst, void* data, s32 message) {
    OwnerRefData* d = (OwnerRefData*)((Particle*)inst)->data;
    if (message == OBJECT_MSG_RECORD_GONE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        // Either the record's address or the first byte of the tag is enough for a match, and just
        // the current owner is tested, not `other`.
        if (about->record == d->owner || *(const u8*)&about->tag == d->ownerId) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        // Pointer and id byte must change places together, or the test above would compare an id
        // with the wrong record.
        void* o = d->owner;
        d->owner = d->other;
        d->other = o;
        u8 id = d->ownerId;
        d->ownerId = d->otherId;
        d->otherId = id;
    }
}

void pmsg_ownerRefB(ObjectHeader* inst, void* data, s32 message) { pmsg_ownerRef(inst, data, message); }

// ---- Effect-sprite update handlers ----

struct FallSpinData {
    Vec3f velocity;
    float spin[2];
};

// Speeds up the fall first and moves by the new speed: a vertical speed of 3 at frame time 1
// becomes 2.4, and the sprite rises by 2.4. It always returns 1, so the sprite's end has to come
// from elsewhere.
s32 fxsprite_fallSpin(FxSprite* s) {
    FallSpinData* d = (FallSpinData*)s->extra;
    float dt = game_frameTime;
    d->velocity.y -= 0.6f * dt;
    s->t.position.x += d->velocity.x * dt;
    s->t.position.y += d->velocity.y * dt;
    s->t.position.z += d->velocity.z * dt;
    s->t.rotation.x += d->spin[0] * dt;
    s->t.rotation.y += d->spin[1] * dt;
    return 1;
}

struct TrailData {
    Vec3f velocity;
    float gravity;
    float damping;
};

// The motion shared by both trail handlers. Gravity acts on the vertical speed, the damping factor
// on the two horizontal ones once a call, and the distance moved is handed back for the lagging
// tail.
static void fxsprite_trailStep(FxSprite* s, Vec3f* step) {
    TrailData* d = (TrailData*)s->extra;
    float dt = game_frameTime;
    d->velocity.y += d->gravity * dt;
    d->velocity.x *= d->damping;
    d->velocity.z *= d->damping;
    *step = {d->velocity.x * dt, d->velocity.y * dt, d->velocity.z * dt};
    s->t.position.x += step->x;
    s->t.position.y += step->y;
    s->t.position.z += step->z;
}

s32 fxsprite_trailMove(FxSprite* s) {
    // Must come before the step: the tail point becomes the place the sprite is about to leave, so
    // the trail spans one frame of motion.
    s->t.rotation = s->t.position;
    Vec3f step;
    fxsprite_trailStep(s, &step);
    return 1;
}

s32 fxsprite_trailLag(FxSprite* s) {
    Vec3f old = s->t.rotation, step;
    fxsprite_trailStep(s, &step);
    const Vec3f& p = s->t.position;
    float k = s->t.scale.y;
    // The old tail is carried along by the step and then drawn toward the new position, which
    // leaves the gap at scale.y times its former size. With a factor of 0.8 a tail 10 units away
    // is 8 away after one call and 6.4 after two.
    s->t.rotation = {p.x + (old.x + step.x - p.x) * k, p.y + (old.y + step.y - p.y) * k,
                     p.z + (old.z + step.z - p.z) * k};
    return 1;
}

// scale.x is a growth speed here; both half sizes gain the same amount, so a sprite that is not
// square becomes more nearly so.
s32 fxsprite_grow(FxSprite* s) {
    float g = s->t.scale.x * game_frameTime;
    s->t.halfWidth += g;
    s->t.halfHeight += g;
    return 1;
}

s32 fxsprite_growB(FxSprite* s) { return fxsprite_grow(s); }

// The dividing plane passes through `hit` with `hit` itself as its normal. For a hit at (10, 0,
// 0), a point at x = 4 gives 6 * 10 = 60 and so +1, and a point at x = 12 gives -20 and so -1. A
// point on the plane counts as +1.
float tracer_sideOf(const Vec3f* hit, const Vec3f* point) {
    float d = (hit->x - point->x) * hit->x + (hit->y - point->y) * hit->y + (hit->z - point->z) * hit->z;
    return d >= 0.0f ? 1.0f : -1.0f;
}

// Tracer hook 0: a black mark quad where the tracer hit; the tracer ends.
static s32 tracer_hookMark(FxSprite* s) {
    TracerData* d = (TracerData*)s->extra;
    QuadTemplate t;
    // Cleared first, since just some of the fields are set below.
    memset(&t, 0, sizeof t);
    t.flags = 1;
    t.life = 100;
    t.spriteId = 58;
    t.alpha = 255;
    t.brightness = 255;
    t.colourAlpha = 255;
    t.presets = 0x13u << 16 | 1;
    quad_spawnAttached(&t, 0, 0, nullptr, d->hit.x, d->hit.y, d->hit.z, 1.0f, 1.0f,
                       (s32)(port_traced_random_next() & 0xFF), 0, 0, s->head.ownerTag, s->head.list);
    return 0;
}

typedef s32 (*TracerHookFn)(FxSprite* s);
// Indexed by TracerData.hook. TRACER_HOOKS is also the bound tested before the call, so a new hook
// needs both an entry and a higher count; a count without an entry would leave a null pointer to
// call.
static const TracerHookFn tracer_hooks[TRACER_HOOKS] = {tracer_hookMark};

s32 fxsprite_tracerFly(FxSprite* s) {
    FxSpriteTemplate& t = s->t;
    // rotation is the direction of flight and scale.y the speed along it.
    float k = t.scale.y * game_frameTime;
    t.position.x += t.rotation.x * k;
    t.position.y += t.rotation.y * k;
    t.position.z += t.rotation.z * k;
    TracerData* d = (TracerData*)s->extra;
    // With no known hit there is nothing to cross, and the tracer just flies on.
    if (!(d->flags & TRACER_HIT_KNOWN)) return 1;
    // An exact float comparison works because tracer_sideOf returns nothing but +1 and -1; `side`
    // must come from the same rule. A change of sign means this step carried the tracer past the
    // hit.
    if (tracer_sideOf(&d->hit, &t.position) == d->side) return 1;
    // A negative hook ends the tracer without a mark.
    if (d->hook < 0) return 0;
    // A hook outside the table is reported and ends the tracer instead of being called.
    if (d->hook >= TRACER_HOOKS) {
        port_suspicious("tracer hook", d->hook);
        return 0;
    }
    return tracer_hooks[(s32)d->hook](s);
}

// Drag motion data: the velocity, the drag factor a tick and the lift; the
// bend factor of the tail sits at byte 76.
struct DragData {
    Vec3f velocity;
    float drag;
    float lift;
};

static void fxsprite_dragMotion(FxSprite* s) {
    DragData* d = (DragData*)s->extra;
    float dt = game_frameTime;
    Vec3f old = d->velocity;
    // The drag is applied once a tick, so the slowdown does not depend on how many ticks a frame
    // spans: a factor of 0.9 over two ticks leaves 0.81 of the speed. The vertical speed has lift
    // but no drag.
    for (u32 i = 0; i < game_frameTicks; i++) {
        d->velocity.x *= d->drag;
        d->velocity.z *= d->drag;
    }
    d->velocity.y += d->lift * dt;
    // Moves by the mean of old and new velocity: 10 slowed to 8.1 moves the sprite 9.05 at frame
    // time 1.
    s->t.position.x += (old.x + (d->velocity.x - old.x) * 0.5f) * dt;
    s->t.position.y += (old.y + (d->velocity.y - old.y) * 0.5f) * dt;
    s->t.position.z += (old.z + (d->velocity.z - old.z) * 0.5f) * dt;
}

void fxsprite_bendTailUp(FxSprite* s);

s32 fxsprite_dragFall(FxSprite* s) {
    fxsprite_dragMotion(s);
    fxsprite_bendTailUp(s);
    return 1;
}

void fxsprite_tailAbove(FxSprite* s) {
    s->t.rotation = {s->t.position.x, s->t.position.y + 100.0f, s->t.position.z};
}

// Returns null when the sprite is refused. `sizes` must hold two floats; the caller fills its own
// extra bytes behind the preset's afterwards.
FxSprite* fxsprite_spawnScaledPreset(const Vec3f* position, const float* sizes, s32 life, s32 alpha, float a,
                                     float b, float c, const Vec3f* point, s32 updateHandler, s32 secondHandler,
                                     s32 expiryHandler, s32 spriteId, s32 flagBits, s32 fadeStart, s32 fadeRate,
                                     s32 extraBytes, s32 ownerTag, s32 list) {
    enum : s32 { UNTIMED_LIFE = 300, SCALED_PRESET_BUILDER = 28, SCALED_PRESET_IMAGE_FLAGS = 2 };
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = (u8)spriteId;
    t.renderPreset = 3;
    t.combinePreset = 34;
    t.life = (s16)(life == -1 ? UNTIMED_LIFE : life);
    t.frameSpeed = 15935;
    t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
    t.position = *position;
    // The same tail point as fxsprite_tailAbove sets, so the sprite has a proper tail before its
    // first update.
    t.rotation = {position->x, position->y + 100.0f, position->z};
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = FXSPRITE_LOAD_MODE_62 | 0x6C0000u | (life != -1 ? FXSPRITE_TIMED : 0u) |
              ((flagBits & 1) ? FXSPRITE_SORTED_KIND : 0u) | ((flagBits & 2) ? FXSPRITE_LATE_KIND : 0u);
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.envMode = 7;
    t.fadeStart = (s16)fadeStart;
    t.fadeRate = (s16)fadeRate;
    // Gives 2 or 3. The draw is made before the sprite exists, so the random sequence moves on
    // even when the creation fails.
    const s32 imageFlags = SCALED_PRESET_IMAGE_FLAGS | (s32)(port_traced_random_next() & 1);
    FxSprite* s = fxsprite_create(&t, nullptr, updateHandler, secondHandler, expiryHandler, SCALED_PRESET_BUILDER,
                                  imageFlags, 0, 0, extraBytes + (s32)sizeof(ScaledPresetExtra), ownerTag, list);
    if (s == nullptr) return nullptr;
    const float s0 = sizes[0], s1 = sizes[1];
    // The values must stand in the struct's field order. Sizes of 10 and 100 give a first pair of
    // 150.45 by 39.6 and a second of 58.68 by 10.4.
    const ScaledPresetExtra x = {15.045f * s0, 0.396f * s1, 5.868f * s0, 0.104f * s1, 12.111f * s0, 0.344f * s1,
                                 0.520f * s1, {0.0f, 0.0f}, {6733.0f, 18404.0f, 15935.0f, 0.0f, 15935.0f},
                                 point != nullptr ? *point : Vec3f{0.0f, 0.0f, 0.0f}, a, b, c};
    memcpy(s->extra, &x, sizeof x);
    return s;
}

// The tail is set after the motion; the other way round it would hang above the place the sprite
// has just left.
s32 fxsprite_dragFallTail(FxSprite* s) {
    fxsprite_dragMotion(s);
    fxsprite_tailAbove(s);
    return 1;
}

// ---- Second-update handlers ----

s32 fxsprite_fadeAboveFloor(FxSprite* s) {
    // The extra data begins with the floor's height; a sprite below it ends at once.
    float h = s->t.position.y - *(const float*)s->extra;
    if (h < 0.0f) return 0;
    // The life limits the alpha too: 10 ticks allow 160, and from 16 ticks on the limit is the
    // full 255.
    s32 cap = 16 * (s32)s->t.life;
    if (cap > 255) cap = 255;
    // The lower of the two limits wins. At 20 units above the floor the height allows 80, which
    // holds with 10 ticks of life (160) but gives way with 3 (48). From 63.75 units up the height
    // no longer matters.
    float a = 4.0f * h;
    if (a <= 255.0f && a < (float)cap) s->t.alpha = (u8)(s32)a;
    else s->t.alpha = (u8)(cap < 0 ? 0 : cap);
    return 1;
}

// Second handler 4: the three smoothed random channels of the flicker sprites.
s32 fxsprite_flicker(FxSprite* s) {
    FlickerExtra* x = (FlickerExtra*)s->extra;
    const s32 t = (s32)game_frameTicks;
    // The three channels work alike: a timer counts ticks, and once below 0 it is drawn anew
    // together with a new target, which the value then approaches by a fixed share of the gap a
    // call.
    x->heightTimer = (s16)(x->heightTimer - t);
    if (x->heightTimer < 0) {
        x->heightTimer = (s16)impact_modOr0(6);
        // One time in four the target lies between A and C, otherwise between B and A.
        if ((port_traced_random_next() & 3) == 0)
            x->heightTarget = x->heightA + (x->heightC - x->heightA) * math_randomUnit();
        else x->heightTarget = x->heightB + (x->heightA - x->heightB) * math_randomUnit();
    }
    // Closes 35.9 percent of the gap: 100 units off becomes 64.1. The width below follows more
    // slowly and changes target less often.
    s->t.halfHeight += (x->heightTarget - s->t.halfHeight) * 0.359f;
    x->widthTimer = (s16)(x->widthTimer - t);
    if (x->widthTimer < 0) {
        x->widthTimer = (s16)impact_modOr0(17);
        x->widthTarget = x->widthB + (x->widthA - x->widthB) * math_randomUnit();
    }
    s->t.halfWidth += (x->widthTarget - s->t.halfWidth) * 0.186f;
    x->frameTimer = (s16)(x->frameTimer - t);
    if (x->frameTimer < 0) {
        x->frameTimer = (s16)impact_modOr0(15);
        // The +1 makes frameSpeedA itself reachable. If it lies below frameSpeedB the range is 0
        // or less, so the target is frameSpeedB and no random number is used.
        x->frameTarget = x->frameSpeedB + impact_modOr0(x->frameSpeedA + 1 - x->frameSpeedB);
    }
    // The cast drops the fraction, so the speed stops short of its target: a gap of 5 still moves
    // it by 1, a gap of 4 (0.924) not at all.
    s->t.frameSpeed += (s32)((float)(x->frameTarget - s->t.frameSpeed) * 0.231f);
    return 1;
}

// Second handler 5: the sizes grow toward their targets, then the flicker.
s32 fxsprite_growIn(FxSprite* s) {
    FlickerExtra* x = (FlickerExtra*)s->extra;
    // Width first, then height, each remembered by a bit in the sprite's state. From 0 toward 100
    // the width goes 70, 91, 97.3 and passes the 95 percent mark on the third call; the height
    // starts on the call after.
    if (!(s->state & GROWIN_WIDTH_REACHED)) {
        s->t.halfWidth += (x->widthTarget - s->t.halfWidth) * 0.7f;
        if (s->t.halfWidth > 0.95f * x->widthTarget) s->state |= GROWIN_WIDTH_REACHED;
    } else if (!(s->state & GROWIN_HEIGHT_REACHED)) {
        s->t.halfHeight += (x->heightTarget - s->t.halfHeight) * 0.7f;
        if (s->t.halfHeight > 0.95f * x->heightTarget) s->state |= GROWIN_HEIGHT_REACHED;
    }
    // Once both bits are set the sprite changes its own second handler to the flicker, which goes
    // on from the sizes reached here.
    if ((s->state & (GROWIN_WIDTH_REACHED | GROWIN_HEIGHT_REACHED)) == (GROWIN_WIDTH_REACHED | GROWIN_HEIGHT_REACHED))
        s->secondHandler = FLICKER_SECOND;
    return 1;
}

// Shrink and fade data: the fraction lost a frame, the life below which the
// alpha follows the life, and the factor.
struct ShrinkFadeData {
    float shrink;
    s16 fadeStart;
    u16 pad;
    float fadeFactor;
};

s32 fxsprite_shrinkFade(FxSprite* s) {
    ShrinkFadeData* d = (ShrinkFadeData*)s->extra;
    // Takes a share of what is left: with 0.1 a half width of 100 becomes 90, then 81, and does
    // not reach 0 by itself.
    s->t.halfWidth -= s->t.halfWidth * d->shrink;
    s->t.halfHeight -= s->t.halfHeight * d->shrink;
    // Sets the alpha outright, so it can also raise it. For a fade without a jump, fadeFactor
    // times fadeStart should be near the alpha the sprite had until then.
    if (s->t.life < d->fadeStart) s->t.alpha = impact_alphaByte(d->fadeFactor * (float)s->t.life);
    return 1;
}

// Lowers the alpha with the last ticks of life but does not brighten a sprite that is dimmer
// already. The callers keep below * step at 256, so the largest product, 15 * 16 = 240 or 7 * 32 =
// 224, fits a byte.
static s32 fxsprite_fadeLastN(FxSprite* s, s32 below, s32 step) {
    s32 life = s->t.life;
    if (life < below) {
        s32 a = step * (life < 0 ? 0 : life);
        if (a < (s32)s->t.alpha) s->t.alpha = (u8)a;
    }
    return 1;
}

s32 fxsprite_fadeLast16(FxSprite* s) { return fxsprite_fadeLastN(s, 16, 16); }
s32 fxsprite_fadeLast16B(FxSprite* s) { return fxsprite_fadeLastN(s, 16, 16); }
s32 fxsprite_fadeLast8(FxSprite* s) { return fxsprite_fadeLastN(s, 8, 32); }

s32 fxsprite_riseShrink(FxSprite* s) {
    FlickerExtra* x = (FlickerExtra*)s->extra;
    float dt = game_frameTime;
    s->t.halfWidth -= s->t.halfWidth * x->shrink;
    s->t.halfHeight -= s->t.halfHeight * x->shrink;
    // scale.y is the rising speed and scale.x its acceleration. The old speed is kept for the
    // move: speed 2 and acceleration 1 at frame time 1 rise 2.5 and leave a speed of 3.
    float rise = s->t.scale.y;
    s->t.scale.y += s->t.scale.x * dt;
    s->t.position.y += rise * dt + 0.5f * s->t.scale.x * dt * dt;
    // Ends the sprite as soon as either half size has shrunk below 10.
    return s->t.halfWidth >= 10.0f && s->t.halfHeight >= 10.0f;
}

// ---- Vertex builders ----

static EffectVertex* impact_viewBlock(FxSprite* s, s32 view) {
    s32 created = 0;
    void* half = fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (half == nullptr) return nullptr;
    // A new block gets the sprite's vertices in both halves, because the builders write little
    // more than the position and rely on the other fields being there already.
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    return (EffectVertex*)half;
}

// Drops the fraction of each coordinate; the values have to fit an s16. Other vertex fields keep
// what the block holds.
static void impact_corner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)math_truncToInt(x);
    v->y = (s16)math_truncToInt(y);
    v->z = (s16)math_truncToInt(z);
    v->flag = 0;
}

// An upright quad across the view: its corners at position +- hw along the
// view's sideways axis, from bottom to bottom + 2 hh (low) or centred.
static void* fxbuild_yawFacing(FxSprite* s, s32 view, float widthScale, bool low) {
    EffectVertex* out = impact_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const FxSpriteTemplate& t = s->t;
    float sn = object_viewSine[view], cs = object_viewCosine[view];
    float hw = t.halfWidth * widthScale;
    // A half height of 30 spans 0 to 60 above the position when low, and -30 to 30 when centred.
    float bottom = low ? 0.0f : -t.halfHeight, top = low ? 2.0f * t.halfHeight : t.halfHeight;
    // The corners run round the quad in a fixed order, since out[i] keeps the remaining fields of
    // vertex i; another order would twist the image.
    const float plane[4][2] = {{hw, top}, {-hw, top}, {-hw, bottom}, {hw, bottom}};
    for (s32 i = 0; i < 4; i++)
        impact_corner(&out[i], t.position.x + plane[i][0] * cs, t.position.y + plane[i][1],
                      t.position.z - plane[i][0] * sn);
    return out;
}

void* fxbuild_yawBillboardLow(FxSprite* s, s32 view) { return fxbuild_yawFacing(s, view, 1.0f, true); }
void* fxbuild_yawBillboard(FxSprite* s, s32 view) { return fxbuild_yawFacing(s, view, s->t.scale.x, false); }

void* fxbuild_band(FxSprite* s, s32 view, const Vec3f* a, const Vec3f* b) {
    // Tested before the frame block is asked for, so a view without a player takes none.
    const float* eye = player_getPosition(view);
    if (eye == nullptr) return nullptr;
    EffectVertex* out = impact_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    Vec3f l = {b->x - a->x, b->y - a->y, b->z - a->z};
    Vec3f toMid = {a->x + l.x * 0.5f - eye[0], a->y + l.y * 0.5f - eye[1], a->z + l.z * 0.5f - eye[2]};
    Vec3f w;
    // The cross product is at right angles to both the band and the line of sight, which turns the
    // flat side to the eye.
    vec_cross(&l, &toMid, &w);
    float len = sqrtf(w.x * w.x + w.y * w.y + w.z * w.z);
    // The length is 0 when both ends coincide or the eye lies in line with the band. The band then
    // collapses to no width instead of dividing by 0.
    if (len != 0.0f) {
        float f = s->t.halfWidth / len;
        w = {w.x * f, w.y * f, w.z * f};
    } else {
        w = {0.0f, 0.0f, 0.0f};
    }
    const Vec3f* ends[4] = {a, b, b, a};
    const float side[4] = {-1, -1, 1, 1};
    for (s32 i = 0; i < 4; i++)
        impact_corner(&out[i], ends[i]->x + side[i] * w.x, ends[i]->y + side[i] * w.y, ends[i]->z + side[i] * w.z);
    return out;
}

void* fxbuild_beam(FxSprite* s, s32 view) {
    const FxSpriteTemplate& t = s->t;
    // Works on copies: the cut below shortens what is drawn, not the sprite's stored tail point.
    Vec3f a = t.position, b = t.rotation;
    Vec3f d = {b.x - a.x, b.y - a.y, b.z - a.z};
    float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // scale.x is the longest beam allowed. A tail 200 away with a limit of 50 gives k = 0.25 and
    // is drawn a quarter of the way.
    if (len > t.scale.x && len > 0.0f) {
        float k = t.scale.x / len;
        b = {a.x + d.x * k, a.y + d.y * k, a.z + d.z * k};
    }
    return fxbuild_band(s, view, &a, &b);
}

void* fxbuild_tail(FxSprite* s, s32 view) {
    const FxSpriteTemplate& t = s->t;
    Vec3f a = t.position;
    // rotation is a direction here and halfHeight the tail's length along it, so the tail ends
    // behind the position.
    Vec3f b = {a.x - t.rotation.x * t.halfHeight, a.y - t.rotation.y * t.halfHeight,
               a.z - t.rotation.z * t.halfHeight};
    EffectVertex* out = (EffectVertex*)fxbuild_band(s, view, &a, &b);
    // The band leaves the alpha in the vertices alone, so it is written here, and only if there
    // was a block to write to.
    if (out != nullptr)
        for (s32 i = 0; i < 4; i++) out[i].a = t.alpha;
    return out;
}

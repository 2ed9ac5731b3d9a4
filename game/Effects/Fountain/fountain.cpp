// Fountains (class 9): creation with their sound, the blob emission with its
// wavering speed and splash ribbons, the blob motion, the band draw and the
// stop message. Drip areas (kind 26): creation from the level's block, the
// proximity-gated emission of falling ribbons and their splash below the box.
#include "game/Effects/Fountain/fountain.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Fountain/liquid_band.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/geometry.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Two liquid effects live here. A fountain is a particle system whose ring of blobs is filled by
// the emit hook, aged by the move hook and drawn as one continuous textured band, with ribbons
// splashing off as it emits. Its stop message ends emission but leaves the blobs to run out. A
// drip area is a plain object that, while a player is near, spawns falling ribbons that each carry
// the height of the box's bottom, where a hook makes their splash. Both turn rates into whole
// particles with accumulators that keep the fraction for later frames.
enum : s32 {
    FOUNTAIN_TIMER = 500,
    FOUNTAIN_SOUND_VOLUME = 25000,
    FOUNTAIN_SOUND_FAR = 4000,
    FOUNTAIN_SOUND_NEAR = 600,
    FOUNTAIN_SOUND_FLAGS = 8,
    FOUNTAIN_SOUND_PITCH = 64,
    FOUNTAIN_SPRITE_ROW = 146,
    FOUNTAIN_COMBINE = 77,
    FOUNTAIN_T_PLUS = 0x43C0,
    FOUNTAIN_T_MINUS = 0x4000,
    // The whole span of the frame counter: 256 values at 64 texture units each come to 0x4000, so
    // subtracting it shifts a coordinate by one full cycle.
    FOUNTAIN_S_WRAP = 0x4000,
    SPLASH_LIFE = 70,
    SPLASH_FADE_STEP = 7,
    DRIPAREA_RETEST_TICKS = 50,
    DRIPAREA_RIBBON_TEXTURE = 3,
    DRIPAREA_FADE_START = 16,
    DRIPAREA_FADE_RATE = 15,
    DRIPAREA_SPLASH_STEP = 10,
    DRIPAREA_EXTRA_BYTES = 8,
};

enum : u32 {
    FOUNTAIN_GEOMETRY_SET = 0x1,
    FOUNTAIN_GEOMETRY_CLEAR = 0x160600,
    FOUNTAIN_OTHER_HIGH = 0x82CA0,
    FOUNTAIN_OTHER_LOW = 0x5049D8,
};

constexpr float DRIPAREA_NEAR_SQUARED = 2500000.0f;  // 1581 units
constexpr float DRIPAREA_SPLASH_CHANCE = 0.8f;
constexpr float DRIPAREA_SPLASHED = -10000.0f;       // below any level: a ribbon splashes once
constexpr float DRIPAREA_SPLASH_SCALE = 6.0f;

// Splash preset 0, the only one.
struct FountainSplashPreset {
    s32 spread;                      // byte angles either way
    float speedMin, speedRange;
    float halfWidthMin, halfWidthRange;
    float gravityMin, gravityRange;
    s32 life;
    u8 textureMin, textureRange;
};
// Values come as a minimum and a range added to it, so speeds run from 2 up to 5 and half-widths
// from 20 up to 40.
static const FountainSplashPreset fountain_splashPresets[1] = {
    {5, 2.0f, 3.0f, 20.0f, 20.0f, 1.7f, 0.605f, SPLASH_LIFE, 4, 3},
};

// The render block of the drip-area ribbons.
static const RibbonRenderBlock driparea_renderBlock = {0, 0x1, 0x160600, 3, 34, {0, 0, 0}, 0x80, 0x20, 0, 7, {0, 0}};

// Rounds to nearest, with halves away from zero, so -2.5 becomes -3. Starting and stopping the
// sound share it so that both name the same integer position.
static s32 fountain_round(float v) { return (s32)lroundf(v); }

// ---- Fountains.

ParticleSystem* fountain_create(const FountainParams* params, const Vec3f* position, s32 capacity) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = *position;
    t.timer = FOUNTAIN_TIMER;
    t.flags = FOUNTAIN_EMITTING;
    t.psClass = FOUNTAIN_CLASS;
    t.extraIndex = -1;
    t.capacity = (u8)capacity;
    ParticleSystem* s = psys_create(&t, FOUNTAIN_DATA_SIZE, FOUNTAIN_BLOB_SIZE, FOUNTAIN_HANDLERS, FOUNTAIN_HANDLERS,
                                    FOUNTAIN_HANDLERS, 0, 0, nullptr, OBJECT_NO_OWNER, 1);
    if (s == nullptr) return nullptr;
    FountainData* d = fountain_data(s);
    // Clears both accumulators, the waver angle and the frame counter, which the emit hook reads
    // before it first writes them.
    memset(d, 0, sizeof *d);
    d->params = *params;
    // The speed begins at the top of the waver range and moves toward the wavering target once
    // blobs are emitted.
    d->currentSpeed = params->baseSpeed + params->speedWaver;
    // A coin toss gives each fountain one of two pitch values, so neighbours need not sound
    // identical.
    s32 pitch = (port_traced_random_next() & 1) ? FOUNTAIN_SOUND_PITCH : 0;
    sound_queue(FOUNTAIN_SOUND, fountain_round(position->x), fountain_round(position->y), fountain_round(position->z),
                FOUNTAIN_SOUND_VOLUME, FOUNTAIN_SOUND_FAR, FOUNTAIN_SOUND_NEAR, sound_stopWhenSilent, 0, 0,
                FOUNTAIN_SOUND_FLAGS, pitch);
    return s;
}

// The sound is identified by its number and position, not by a handle, so this relies on the
// origin being unchanged since creation.
static void fountain_stopSound(ParticleSystem* s) {
    sound_stopRequest(FOUNTAIN_SOUND, fountain_round(s->t.origin.x), fountain_round(s->t.origin.y),
                      fountain_round(s->t.origin.z), FOUNTAIN_SOUND_FAR);
}

void fountain_kill(ParticleSystem* s) {
    // Comes first because the origin is read from the system, which must still be intact.
    fountain_stopSound(s);
    psys_killDefault(s);
}

void fountain_delete(ParticleSystem* s) {
    // As with a kill, the origin has to be read before the system is released.
    fountain_stopSound(s);
    psys_deleteDefault(s);
}

void fountain_onMessage(ParticleSystem* s, void*, s32 code) {
    if (code != FOUNTAIN_STOP_MESSAGE) return;
    // Ends emission without emptying the ring, so the liquid already in the air keeps falling. The
    // stopped flag set below is what later allows fountain_move to end the system.
    s->t.flags &= (u16)~FOUNTAIN_EMITTING;
    s->behaviour = 0;
    fountain_data(s)->params.flags |= FOUNTAIN_STOPPED;
}

void fountain_stopAll() {
    psys_sendMessage(nullptr, FOUNTAIN_STOP_MESSAGE);
    static const u8 taskKinds[6] = {0, 2, 4, 1, 3, 5};
    // The first word of each message carries the kind being addressed, so the broadcast is
    // repeated once per listed kind.
    for (u8 k : taskKinds) {
        u32 data[2] = {k, 0};
        task_broadcast(data, FOUNTAIN_TASK_STOP_MESSAGE);
    }
}

// The byte angles of a direction in the ribbons' convention (x = sin yaw cos
// pitch, z = cos yaw cos pitch, y = -sin pitch).
static void fountain_byteAngles(const Vec3f& d, s32* yaw, s32* pitch) {
    *yaw = math_truncToInt(math_atan2(d.x, d.z) * MATH_RAD_TO_BYTE_ANGLE);
    *pitch = math_truncToInt(math_atan2(-d.y, sqrtf(d.x * d.x + d.z * d.z)) * MATH_RAD_TO_BYTE_ANGLE);
}

static void fountain_splash(ParticleSystem* s, FountainData* d) {
    const FountainSplashPreset& preset = fountain_splashPresets[0];
    // One ribbon is made for each whole unit, and the rest is kept: 2.5 makes two ribbons and
    // leaves 0.5 for a later call.
    while (d->splashAccumulator > 1.0f) {
        s32 yaw, pitch;
        fountain_byteAngles(d->params.direction, &yaw, &pitch);
        // Drawing from 0 to 10 and subtracting 5 spreads the yaw evenly around the fountain's
        // direction; the pitch gets its own draw.
        yaw += math_randomRange(0, 2 * preset.spread) - preset.spread;
        pitch += math_randomRange(0, 2 * preset.spread) - preset.spread;
        float speed = preset.speedMin + math_randomUnit() * preset.speedRange;
        ParticleSystemTemplate t;
        memset(&t, 0, sizeof t);
        t.origin = s->t.origin;
        t.timer = (s16)preset.life;
        t.flags = PSYS_TIMED;
        t.extraIndex = -1;
        t.capacity = s->t.capacity;
        RibbonParams p;
        memset(&p, 0, sizeof p);
        // The jitter can push an angle below 0 or past 255, and the mask wraps it back into the
        // byte range, so -3 becomes 253.
        float cp = math_cosByte((u32)pitch & 0xFF), sp = math_sinByte((u32)pitch & 0xFF);
        p.xSpeed = math_sinByte((u32)yaw & 0xFF) * cp * speed;
        p.zSpeed = math_cosByte((u32)yaw & 0xFF) * cp * speed;
        // Positive pitch points down, hence the negated sine. An upward fountain has a negative
        // pitch, so its ribbons start with a positive vertical speed.
        p.startSpeed = -sp * speed;
        p.halfWidth = preset.halfWidthMin + math_randomUnit() * preset.halfWidthRange;
        p.gravity = preset.gravityMin + math_randomUnit() * preset.gravityRange;
        p.brightness = d->params.brightness;
        p.alpha = (u8)d->params.alphaFactor;
        p.texture = (u8)math_randomRange(preset.textureMin, preset.textureRange);
        psys_createWithParams(&t, &p, 0, 1, SPLASH_FADE_STEP, 0, 0, 0, 0, 0, 0, &ribbon_sparkRenderBlock, nullptr,
                              s->head.ownerTag, s->head.list);
        // Charged whether or not the ribbon could be created, so the loop ends even when no system
        // is available.
        d->splashAccumulator -= 1.0f;
    }
}

s32 fountain_emit(ParticleSystem* s, s32) {
    FountainData* d = fountain_data(s);
    const FountainParams& p = d->params;
    const float dt = game_frameTime;
    // The byte cast lets the angle wrap round the circle. A random step scaled by the elapsed
    // ticks makes the speed waver irregularly instead of in a fixed rhythm.
    d->waverAngle = (u8)(d->waverAngle + (s32)game_frameTicks * math_randomRange(0, p.waverStepRange));
    d->targetSpeed = p.baseSpeed + math_sinByte(d->waverAngle) * p.speedWaver;
    d->accumulator += dt * p.emissionRate;
    // With no blob due, the current speed is left alone, so the speed change waits for the next
    // frame that emits.
    if (d->accumulator <= 1.0f) return 1;
    const float n = d->accumulator;
    // Speed and age are spread over the blobs due, so several made in one frame do not land on the
    // same spot. With 2.5 due, a frame time of 1 and speed going from 10 to 15, the steps are 2
    // and 0.4: the blobs leave at speeds 10 and 12 with ages 1 and 0.6.
    const float speedStep = (d->targetSpeed - d->currentSpeed) / n;
    const float ageStep = dt / n;
    float speed = d->currentSpeed;
    float age = dt;
    while (d->accumulator > 1.0f) {
        // Splashes build up per blob, not per second, so a faster flow throws off more of them.
        d->splashAccumulator += p.splashRate;
        if (d->splashAccumulator > 1.0f) fountain_splash(s, d);
        FountainBlob* b = fountain_blob(s, s->headSlot);
        // The slot may still hold an old blob, so it is cleared before being filled.
        memset(b, 0, sizeof *b);
        b->vx = p.direction.x * speed, b->vy = p.direction.y * speed, b->vz = p.direction.z * speed;
        b->size = p.startSize;
        b->alpha = 255;
        b->life = p.blobLife;
        b->frame = d->frameCounter;
        // The counter is a byte and wraps past 255; fountain_draw detects that wrap. The fraction
        // of each step is dropped, so a step below 1 repeats the same frame value.
        d->frameCounter = (u8)(d->frameCounter + math_truncToInt(p.frameBase + p.frameRange * math_randomUnit()));
        // Gravity goes into the speed before the position is worked out, the same order as in
        // fountain_move, and covers the part of the frame the blob has already lived.
        b->vy += age * p.gravity;
        b->x = s->t.origin.x + b->vx * age;
        b->y = s->t.origin.y + b->vy * age;
        b->z = s->t.origin.z + b->vz * age;
        // The blob is written into the head slot first and pushed afterwards, since the push moves
        // the head on.
        psys_ringPush(s);
        speed += speedStep;
        age -= ageStep;
        d->accumulator -= 1.0f;
    }
    // Keeps the speed actually reached rather than the target, so the next batch carries on
    // without a jump. In the example above that is 14, not 15.
    d->currentSpeed = speed;
    return 1;
}

s32 fountain_move(ParticleSystem* s, s32) {
    FountainData* d = fountain_data(s);
    // A band needs two points, so a stopped fountain with fewer has nothing left to show and
    // returns 0 instead of 1. A running one may be this short and still carries on.
    if (s->count < 2 && (d->params.flags & FOUNTAIN_STOPPED)) return 0;
    const float dt = game_frameTime;
    // The head slot is the next one to be written, so the newest blob sits just before it. The
    // walk goes from newest to oldest.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        FountainBlob* b = fountain_blob(s, slot);
        // The draw overwrites alpha near the ends of the band, so full alpha is restored here
        // before the ramps are applied to new end blobs.
        b->alpha = 255;
        b->life = (s16)(b->life - (s32)game_frameTicks);
        b->x += dt * b->vx;
        // The vertical speed is updated before it is used for the height, unlike x and z, whose
        // speeds stay constant.
        b->vy += dt * d->params.gravity;
        b->y += b->vy * dt;
        b->z += dt * b->vz;
        b->size += dt * d->params.growth;
        if (b->life < 0) {
            // This blob becomes the oldest; every older one goes.
            s->tail = (s8)slot;
            // The expired blob itself stays in the count: if it is at index 3 from the newest, 4
            // blobs remain. Blobs start with the same life, so those behind it have run out as
            // well.
            s->count = (s8)(i + 1);
            break;
        }
        slot = psys_ringPrevious(s, slot);
    }
    if (s->count > 0) {
        const FountainBlob* o = fountain_blob(s, s->tail);
        // The light follows the oldest blob, the far end of the stream; an empty ring puts it at
        // the origin of the world.
        s->lightPosition = {o->x, o->y, o->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}


static void fountain_ramps(ParticleSystem* s, const FountainParams& p) {
    // Fades the far end in from zero: with a step of 64 the oldest blobs get 0, 64 and 128. The
    // count test stops a short ring from being walked past its end.
    if (p.flags & FOUNTAIN_TAIL_RAMP) {
        s32 slot = s->tail;
        for (s32 i = 0; i < p.tailRampCount && i < s->count; i++) {
            fountain_blob(s, slot)->alpha = (u16)(i * p.tailRampStep);
            slot = math_ringNext(slot, s->t.capacity);
        }
    }
    // The same ramp from the newest blob. It runs second, so where a short band makes both ramps
    // overlap, these values win.
    if (p.flags & FOUNTAIN_HEAD_RAMP) {
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < p.headRampCount && i < s->count; i++) {
            fountain_blob(s, slot)->alpha = (u16)(i * p.headRampStep);
            slot = psys_ringPrevious(s, slot);
        }
    }
}

DisplayListCommand* fountain_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // Each blob needs one pair of vertices, the source one more, and each wrap of the frame
    // counter another. That leaves 4 spare pairs for wraps in a full ring; when they run out, the
    // band is cut short rather than overrunning the block.
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * LIQUID_BAND_PAIR, nullptr);
    if (block == nullptr) return gfx;
    FountainData* d = fountain_data(s);
    const FountainParams& p = d->params;
    fountain_ramps(s, p);
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(FOUNTAIN_SPRITE_ROW);
    // Without the sprite the band is still drawn: the texture load and the palette mode bits are
    // both left out.
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, FOUNTAIN_SPRITE_ROW, 6, nullptr, &sync, 3);
    gfx = dl_setGeometryMode(gfx, FOUNTAIN_GEOMETRY_SET, FOUNTAIN_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, FOUNTAIN_COMBINE, &sync);
    gfx = dl_setEnvColour(gfx, p.brightness, p.brightness, p.brightness, 255, &sync);
    gfx = dl_setOtherMode(gfx, (info != nullptr ? sprite_paletteMode : 0u) | FOUNTAIN_OTHER_HIGH, FOUNTAIN_OTHER_LOW,
                          &sync);
    // The points: the source while emitting, then the blobs newest first.
    const bool emitting = (s->t.flags & FOUNTAIN_EMITTING) != 0;
    const s32 count = s->count + (emitting ? 1 : 0);
    const float* camera = player_getPosition(view);
    LiquidBand band = {block, 0, maxPairs, gfx};
    s32 newestSlot = psys_ringPrevious(s, s->headSlot);
    // While emitting, index 0 is the source and blob indices shift by one, so index 3 means the
    // third newest blob. Each lookup walks from the newest slot, so the cost grows with the index.
    auto blobAt = [&](s32 index) -> const FountainBlob* {
        s32 k = emitting ? index - 1 : index;
        if (k < 0) k = 0;  // the source takes the newest blob's values
        s32 slot = newestSlot;
        for (s32 i = 0; i < k; i++) slot = psys_ringPrevious(s, slot);
        return fountain_blob(s, slot);
    };
    auto pointAt = [&](s32 index) -> Vec3f {
        if (emitting && index == 0) return s->t.origin;
        const FountainBlob* b = blobAt(index);
        return {b->x, b->y, b->z};
    };
    Vec3f previous = pointAt(0);
    // Starts from the first point's own frame so that the first comparison in the loop sees no
    // false wrap. While emitting, points 0 and 1 share the newest blob's value.
    s32 previousFrame = blobAt(0)->frame;
    for (s32 i = 0; i < count; i++) {
        const Vec3f at = pointAt(i);
        const FountainBlob* b = blobAt(i);
        // The band is widened across its direction of travel. The first point has no predecessor,
        // so it borrows the direction to the next one, which exists because at least two blobs are
        // present.
        Vec3f side;
        if (i == 0)
            side = liquid_bandSide(at, pointAt(1), at, camera, blobAt(1)->size);
        else
            side = liquid_bandSide(previous, at, at, camera, b->size);
        // Dividing by 256 instead of 255 costs a little opacity: two values of 255 give 254.
        const s32 alpha = (p.alphaFactor * b->alpha / 256) & 0xFF;
        const s32 sCoord = b->frame * 64;
        // Going from newest to oldest the frame should fall, so a rise marks a wrap. From frame 2
        // to frame 250 the coordinates would leap from 128 to 16000; the lowered copy uses -384,
        // so the texture runs on smoothly. The second pair at 16000 then matches the older blobs
        // that follow.
        if (i > 0 && b->frame > previousFrame) {
            // The frame counter wrapped: this segment uses a copy a whole
            // texture lower, and the next starts from the true pair.
            if (!band.put(at, side, sCoord - FOUNTAIN_S_WRAP, FOUNTAIN_T_PLUS, FOUNTAIN_T_MINUS, alpha)) break;
            band.segment(band.pairs - 2);
            if (!band.put(at, side, sCoord, FOUNTAIN_T_PLUS, FOUNTAIN_T_MINUS, alpha)) break;
        } else {
            if (!band.put(at, side, sCoord, FOUNTAIN_T_PLUS, FOUNTAIN_T_MINUS, alpha)) break;
            // The first point has no earlier pair to join, so segments begin with the second.
            if (i > 0) band.segment(band.pairs - 2);
        }
        previous = at;
        previousFrame = b->frame;
    }
    // The band kept its own copy of the list pointer and moved it forward; returning the local one
    // would lose its commands.
    return band.gfx;
}

// ---- Drip areas.

DripArea* fx_createLevelArea(const LevelAreaBlock* block, s32 splash) {
    DripArea* a = (DripArea*)object_create(DRIPAREA_KIND, 1, DRIPAREA_SIZE, 1, OBJECT_NO_OWNER, 1);
    if (a == nullptr) return nullptr;
    // The block is copied into the object, so the caller's copy need not outlive this call.
    a->block = *block;
    const float* c = block->corner;
    const float* size = block->size;
    collision_selectAreaTraced(0);
    // The node under the middle of the box stands for the whole area when visibility is tested.
    // Sizes may be negative and the middle still holds: corner 100 with size -40 gives 80.
    a->node = collision_findNode((s32)(c[0] + size[0] * 0.5f), (s32)(c[2] + size[2] * 0.5f));
    // Starting at zero makes the first update that passes any ticks test for a nearby player
    // straight away.
    a->timer = 0;
    a->accumulator = 0.0f;
    // A negative height means the corner is the top of the box, so the bottom is the sum: corner
    // 200 with size -150 gives 50.
    a->bottom = size[1] < 0.0f ? c[1] + size[1] : c[1];
    a->splash = (u8)splash;
    return a;
}

static bool driparea_playerNear(const DripArea* a) {
    for (s32 v = 0; v <= playerCountMinusOne; v++) {
        const float* p = player_getPosition(v);
        if (p == nullptr) continue;
        // Distance is measured in three dimensions from the box's corner, not its middle, so a
        // large box reaches further on one side than the other.
        float dx = p[0] - a->block.corner[0], dy = p[1] - a->block.corner[1], dz = p[2] - a->block.corner[2];
        if (dx * dx + dy * dy + dz * dz < DRIPAREA_NEAR_SQUARED) return true;
    }
    return false;
}

static void driparea_ribbon(DripArea* a) {
    const LevelAreaBlock& b = a->block;
    // One random number serves all three axes, so starting points lie along the diagonal from the
    // corner to its opposite. In a box of 100 by 200 by 100, a draw of 0.25 gives offsets 25, 50
    // and 25.
    const float r = math_randomUnit();
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {b.corner[0] + r * b.size[0], b.corner[1] + r * b.size[1], b.corner[2] + r * b.size[2]};
    t.capacity = (u8)math_randomRange((s32)b.capacityBase, (s32)b.capacityRange);
    t.timer = (s16)math_randomRange(b.lifeBase, b.lifeRange);
    t.flags = PSYS_TIMED | 0x04;
    t.extraIndex = -1;
    // Gives the base yaw plus or minus the range: base 64 with range 10 starts at 74 and takes off
    // 0 to 20, ending between 54 and 74.
    s32 yaw = b.yawBase + b.yawRange - math_randomRange(0, 2 * b.yawRange);
    s32 pitch = math_randomRange(b.pitchBase, b.pitchRange);
    float speed = b.speed + b.speedRange * math_randomUnit();
    float cp = math_cosByte((u32)pitch & 0xFF), sp = math_sinByte((u32)pitch & 0xFF);
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.xSpeed = speed * cp * math_sinByte((u32)yaw & 0xFF);
    p.zSpeed = speed * cp * math_cosByte((u32)yaw & 0xFF);
    // Positive pitch aims downward, so the sine is negated to give a falling start speed.
    p.startSpeed = -speed * sp;
    p.halfWidth = b.halfWidth + b.halfWidthRange * math_randomUnit();
    p.gravity = b.gravity + b.gravityRange * math_randomUnit();
    p.flags = RIBBON_FADE_BY_TIMER | 0x08;
    p.texture = DRIPAREA_RIBBON_TEXTURE;
    p.brightness = 255;
    p.alpha = (u8)math_randomRange(b.alphaBase, b.alphaRange);
    p.fadeStart = DRIPAREA_FADE_START;
    p.fadeRate = DRIPAREA_FADE_RATE;
    // The extra bytes reserve two floats behind the ribbon parameters for the splash level. An
    // area without splashes passes a step of 0 in place of the splash hook's.
    ParticleSystem* s = psys_createWithParams(&t, &p, DRIPAREA_EXTRA_BYTES, 1, a->splash ? DRIPAREA_SPLASH_STEP : 0, 0,
                                              0, 0, 0, 0, 0, &driparea_renderBlock, nullptr, a->head.ownerTag,
                                              a->head.list);
    if (s == nullptr) return;
    // The level sits directly after the parameters; drip_splashBelow reads it from the same
    // offset, so the two must change together.
    float* below = (float*)(s->extra + RIBBON_PARAMS_SIZE);
    below[0] = a->bottom;
    below[1] = 0.0f;
}

void driparea_update(ObjectHeader* inst, ObjectHeader*) {
    DripArea* a = (DripArea*)inst;
    // While the node is masked out, both the timer and the accumulator stand still, so no backlog
    // of drips bursts out when the area comes back into view.
    if (a->node != nullptr && view_isMaskedOut(a->node)) return;
    a->timer = (s16)(a->timer - (s32)game_frameTicks);
    if (a->timer < 0) {
        // Only a successful test keeps the area going for the next 50 ticks;
        // otherwise the test is made again next frame.
        if (!driparea_playerNear(a)) {
            // Holding the timer at -1 repeats the test on the next frame and keeps a long absence
            // from driving the timer ever lower.
            a->timer = -1;
            return;
        }
        // Added rather than assigned, so the overshoot counts toward the next interval: -2 becomes
        // 48.
        a->timer = (s16)(a->timer + DRIPAREA_RETEST_TICKS);
    }
    const LevelAreaBlock& b = a->block;
    // The rate is drawn anew each frame, which makes the drips uneven while frame time keeps their
    // average pace steady.
    a->accumulator += (b.rate + b.rateRange * math_randomUnit()) * game_frameTime;
    while (a->accumulator > 1.0f) {
        driparea_ribbon(a);
        a->accumulator -= 1.0f;
    }
}

s32 drip_splashBelow(ParticleSystem* s) {
    // An empty ring has no valid tail element to read.
    if (s->count == 0) return 1;
    float* below = (float*)(s->extra + RIBBON_PARAMS_SIZE);
    // The oldest element is tested, so the splash waits until the trailing end of the ribbon has
    // dropped below the box.
    const RibbonElement* o = ribbon_element(s, s->tail);
    if (!(o->y < below[0])) return 1;
    RibbonParams* p = ribbon_params(s);
    // One ribbon in five makes no splash, but the changes after this block still apply to it, so
    // it gets no second draw on a later call.
    if (math_randomUnit() < DRIPAREA_SPLASH_CHANCE) {
        // The splash is placed at the stored level, not at the element, which may already have
        // fallen some way past it.
        Vec3f at = {o->x, below[0], o->z};
        particle_spawnColouredQuad(particle_levelSetting(), p->alpha, nullptr, &at,
                                   DRIPAREA_SPLASH_SCALE * p->halfWidth, s->head.ownerTag, s->head.list);
    }
    p->motionStep = 4;
    // With a level of 50, an element at 48 triggers this once; lowering the level to -10000 makes
    // the height test fail on later calls.
    below[0] = DRIPAREA_SPLASHED;
    return 1;
}

// Leaves the system unchanged and returns 1, the same result drip_splashBelow gives.
s32 ribbon_hookNothing(ParticleSystem*, const GroundHit*, float, float, float, float) { return 1; }

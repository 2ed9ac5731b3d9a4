// Tumbling shards and their cone burst. See shard_tumble.h.
#include "game/Effects/Shard/shard_tumble.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_model.h"
#include "port_calltrace.h"

namespace {

// Spawns solid shards whose flight is driven by two hooks, one that moves them and one that builds
// their matrix. burst_linesInCone draws random values for each piece and hands them to
// fx_spawnKind55FromPoints, which creates the shard and writes a ShardTumble into its extra bytes.
// From then on kind55_tumble advances that flight data and the shard's position, and kind55_matrix
// turns both into the display matrix.
enum : s32 {
    TUMBLE_HOOK = 1,            // update row and matrix row
    TUMBLE_LIGHT_SETS = 3,
    TUMBLE_LIGHT_WORD = 255,
    TUMBLE_LATER_GROUP = 1,     // kind 85
    TUMBLE_FADE_START = 12,
    TUMBLE_FADE_RATE = 21,
    TUMBLE_SHAPE_PAIR = 2,      // colourChoice picks shapes 2 and 3 instead of 0 and 1
    TUMBLE_REFERENCE_TAG = 2,
};

// The template words every tumbling shard shares.
enum : u32 {
    TUMBLE_GEOMETRY_CLEAR = 0x220205,
    TUMBLE_GEOMETRY_SET = 0x40600,
    TUMBLE_RENDER_ROW = 1,
    TUMBLE_COMBINE = 74,
    TUMBLE_OTHER_MODE_B = 0x80,
    TUMBLE_OTHER_MODE_C = 0x20,
    TUMBLE_PRIM_MODE = 7,
};

// min + (r mod (range + 1)), the burst family's integer draw.
s32 tumble_int(s32 min, s32 range) { return min + (s32)burst_randomRange((u32)range); }
// A byte angle: min read unsigned, range signed, only the low 8 bits count.
s32 tumble_angle(s16 min, s16 range) { return (s32)(((u32)(u16)min + burst_randomRange((u32)(s32)range)) & 0xFF); }

}  // namespace

Shard* fx_spawnKind55FromPoints(const Vec3f* position, const Vec3f* rotation, const Vec3f* velocity,
                                const Vec3f* spin, float scale, float gravity, float drag, s32 flags, s32 life,
                                s32 colourChoice, s32 extraBytes, s32 ownerTag, s32 list) {
    ShardTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = (u8)flags;
    t.byte1 = TUMBLE_HOOK;
    t.updateHook = TUMBLE_HOOK;
    t.preDrawHook = TUMBLE_HOOK;
    t.timer = (s16)life;
    // With colourChoice 0 the base is 0 and the draw adds 0 or 1; a nonzero choice gives 2 or 3,
    // so shape 4 never comes from here.
    t.shape = (u8)((colourChoice ? TUMBLE_SHAPE_PAIR : 0) + (s32)math_randomBelow(2));
    t.geometryClear = TUMBLE_GEOMETRY_CLEAR;
    t.geometrySet = TUMBLE_GEOMETRY_SET;
    t.renderModeRow = TUMBLE_RENDER_ROW;
    t.combinePreset = TUMBLE_COMBINE;
    t.otherModeB = TUMBLE_OTHER_MODE_B;
    t.otherModeC = TUMBLE_OTHER_MODE_C;
    t.primMode = TUMBLE_PRIM_MODE;
    memset(t.colourA, 0xFF, sizeof t.colourA);
    memset(t.colourB, 0xFF, sizeof t.colourB);
    t.referenceTag = TUMBLE_REFERENCE_TAG;
    t.position = *position;
    // The caller's extraBytes start after the 56 bytes of ShardTumble, and this function writes
    // nothing to them.
    Shard* s = shard_create(&t, TUMBLE_LIGHT_SETS, TUMBLE_LIGHT_WORD, TUMBLE_LATER_GROUP,
                            (s32)sizeof(ShardTumble) + extraBytes, ownerTag, list);
    if (s == nullptr) return nullptr;
    ShardTumble* d = (ShardTumble*)s->extra;
    d->fade.fadeStart = TUMBLE_FADE_START;
    d->fade.fadeRate = TUMBLE_FADE_RATE;
    d->flight.angles = *rotation;
    d->flight.scale = scale;
    d->flight.velocity = *velocity;
    d->flight.spin = *spin;
    d->flight.gravity = gravity;
    d->flight.drag = drag;
    return s;
}

void burst_linesInCone(const BurstLineParams* p, s32 colourChoice, s32 ownerTag, s32 list) {
    // The range is inclusive: countMin 3 with countRange 2 gives 3 to 5 pieces.
    const s32 count = tumble_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        Vec3f rotation;
        rotation.x = math_randomUnit() * 360.0f;
        rotation.y = math_randomUnit() * 360.0f;
        rotation.z = math_randomUnit() * 360.0f;
        // The mask makes angles wrap at 256 to a turn: a min of -16 is read as 65520, and a draw
        // of 20 gives 65540, whose low 8 bits are 4.
        const s32 yaw = tumble_angle(p->yawMin, p->yawRange);
        const s32 pitch = tumble_angle(p->pitchMin, p->pitchRange);
        const float speed = p->speedMin + math_randomUnit() * p->speedRange;
        Vec3f velocity;
        math_directionFromByteAngles(yaw, pitch, &velocity, speed);
        Vec3f spin;
        // With spin 3 a draw of 0.25 gives -1.5. The y angle gets no spin and keeps its random
        // start value.
        spin.x = 2.0f * p->spin * math_randomUnit() - p->spin;
        spin.z = 2.0f * p->spin * math_randomUnit() - p->spin;
        spin.y = 0.0f;
        const float scale = p->scaleMin + math_randomUnit() * p->scaleRange;
        const float gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        const s32 life = tumble_int(p->lifeMin, p->lifeRange);
        fx_spawnKind55FromPoints(&p->origin, &rotation, &velocity, &spin, scale, gravity, p->drag, p->pieceFlags, life,
                                 colourChoice, 0, ownerTag, list);
    }
}

s32 kind55_tumble(Shard* s) {
    // The fade words are read from the start of extra, so ShardFade must stay the first member of
    // ShardTumble.
    shard_fade(s);
    ShardFlight* f = &((ShardTumble*)s->extra)->flight;
    const float dt = game_frameTime;
    // Kept so that the move can use the mean of the old and new velocity. With y velocity 10,
    // gravity -1, frame time 2, two ticks and drag 0.9, y becomes 8, then 6.48, and the shard
    // moves 8.24 * 2 = 16.48.
    const Vec3f old = f->velocity;
    f->velocity.y += dt * f->gravity;
    for (u32 i = 0; i < game_frameTicks; i++) {
        f->velocity.x *= f->drag;
        f->velocity.y *= f->drag;
        f->velocity.z *= f->drag;
    }
    Vec3f& p = s->t.position;
    p.x += (old.x + f->velocity.x) * 0.5f * dt;
    p.y += (old.y + f->velocity.y) * 0.5f * dt;
    p.z += (old.z + f->velocity.z) * 0.5f * dt;
    f->angles.x += dt * f->spin.x;
    f->angles.y += dt * f->spin.y;
    f->angles.z += dt * f->spin.z;
    return 1;
}

s32 kind55_matrix(FixedMatrix* slot, Shard* s) {
    shard_flightMatrix(slot, &s->t.position, &((const ShardTumble*)s->extra)->flight);
    return 1;
}

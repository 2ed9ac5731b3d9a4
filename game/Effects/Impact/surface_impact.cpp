// Surface impacts.
#include "game/Effects/Impact/surface_impact.h"
#include "game/Effects/Impact/rotating_sprites.h"

#include <cmath>
#include <cstring>

#include "game/collision/collision_boxtest.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_world.h"
#include "game/core/prop.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/objects/curve.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Looks up the surface kind in a table and spawns debris curves, chips, a chance spark flash and a
// flash sprite in that order, scaled by a mode from 0 to 2. The chip step takes the wall or floor
// decision from the target triangle's plane, fills in the caller's record, and may throw one model
// chunk along the last chip's direction. That chunk returns here through its ground-contact
// handler, which reflects it off the triangle it lands on. A prop impact enters the same path with
// a triangle found by a collision query. Plane results come back in the shared collision_plane, so
// they are read straight after being set.
enum : s32 {
    CURVE_TO_POINT_KIND = 19,
    CURVE_COLOUR = 0xB5AD,
    CHIPS_SMALL = 12,
    CHIP_FALL = -218,
    CHIP_FALL_LARGE = -373,
    CHIP_FRAME = 385,
    CHIP_LIFE = 10,
    CHUNK_MODEL_SET4 = 6,
    CHUNK_MODEL_SET9 = 8,
    CHUNK_MODEL = 7,
    SPARKED = 100,
    PROP_IMPACT_TRIES = 5,
};

const SurfaceImpactRow SurfaceImpactTable[SURFACE_IMPACT_ROWS] = {
    {0, 0, 50, 0, 17, 40},   {58, 59, 2, 10, 30, 12}, {62, 0, 0, 10, 60, 20},  {0, 63, 50, 4, 30, 12},
    {0, 63, 50, 4, 30, 12},  {0, 63, 50, 5, 17, 40},  {0, 63, 50, 9, 30, 12},  {55, 0, 2, 0, 30, 12},
    {62, 19, 0, 8, 60, 20},  {0, 63, 100, 0, 20, 6},  {58, 59, 2, 10, 30, 12}, {58, 59, 2, 10, 30, 12},
    {58, 0, 0, 10, 30, 12},  {0, 0, 0, 0, 0, 0},      {55, 0, 0, 17, 30, 12},  {55, 56, 1, 17, 30, 12},
    {55, 56, 1, 17, 30, 12}, {55, 56, 1, 17, 30, 12}, {55, 56, 0, 17, 30, 12}, {0, 0, 0, 0, 0, 0},
};

static const float curveFactor[3] = {0.33f, 1.0f, 2.0f};
// Indexed by mode. In the chip burst this is only a size scale: sides run from 95/256 to 225/256
// of it, so mode 1 gives 95 to 225 units.
static const s16 flashHeight[3] = {96, 256, 384};

GAME_BSS2 const SpriteInfo* impact_chipSprites[4];

// The remainder of a random value taken as signed keeps its sign.
static s32 si_signedMod(s32 value, s32 m) { return m != 0 ? value % m : 0; }

void fx_spawnRotatingSprites(s32 mode, s32 surfaceKind, ImpactTarget target, ImpactRecord* record, float x, float y,
                             float z) {
    // The flag has to come off before the table lookup. It is joined to the chip set again further
    // down, so the chip step still sees it.
    const s32 k = surfaceKind & ~SURFACE_IMPACT_NO_CHIPS;
    // Surface kinds run to 31 but the table has 20 rows: the others show nothing.
    if (k < 0 || k >= SURFACE_IMPACT_ROWS || mode < 0 || mode > 2) return;
    const SurfaceImpactRow* row = &SurfaceImpactTable[k];
    if (row->curveKind != 0) {
        // The remainder may be negative, so the count spreads to both sides of countBase + 1. With
        // base 30 and range 12, n is 20 to 42; mode 0 cuts that to 6 to 13 and mode 2 doubles it
        // to 40 to 84.
        const s32 n = row->countBase + 1 + si_signedMod((s32)math_randomStep(), row->countRange);
        const s32 amount = (s32)((float)n * curveFactor[mode]);
        const s32 life = mode == 1 ? 120 : 30;
        // This kind goes to the point spawner even when a triangle is given, with its own fixed
        // arguments in place of life and CURVE_COLOUR.
        if (row->curveKind == CURVE_TO_POINT_KIND)
            curve_spawnToPoint(x, y, z, 0, 30, 0, CURVE_TO_POINT_KIND, 0, amount, 15, 85, 0, 255, 0);
        else if (target != nullptr)
            curve_spawnParabola(target, life, CURVE_COLOUR, row->curveKind, x, y, z, amount, 0, 0, 0, 255, 0);
        else
            curve_spawnToPoint(x, y, z, 0, life, CURVE_COLOUR, row->curveKind, 0, amount, 0, 0, 0, 255, 0);
    }
    if (row->chipSet != 0)
        fx_impactChips(row->chipSet | (surfaceKind & SURFACE_IMPACT_NO_CHIPS), mode, target, record, x, y, z);
    bool sparked = false;
    if (mode != 0 && si_signedMod((s32)port_traced_random_next(), 100) < row->sparkChance) {
        const Vec3f at = {x, y + 20.0f, z};
        burst_presetSparkFlash(&at, 255, 1);
        sparked = true;
    }
    // Must come after the chip step, which zeroes this byte for hits that are not on a wall. The
    // value written here is the one the caller sees.
    if (record != nullptr) record->sparked = sparked ? SPARKED : 0;
    if (row->flashSprite != 0) impact_spawnFlashSprite(mode, row->flashSprite, x, y, z);
}

// The look-at matrix from the origin toward n.
static void si_lookToward(FloatMatrix* m, const Vec3f* n) {
    mtx_lookAt(m, 0.0f, 0.0f, 0.0f, n->x, n->y, n->z, 0.0f, 1.0f, 0.0f);
}
// Row vector times the upper 3x3 part. The translation row is left out because only directions go
// through here.
static Vec3f si_apply(const FloatMatrix* m, float x, float y, float z) {
    return {x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0], x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1],
            x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2]};
}

static s32 si_chipTable(s32 set) {
    if (set == 17) return 0;
    if (set == 4 || set == 9 || set == 10) return 1;
    if (set == 8) return 2;
    return 3;
}

void fx_impactChips(s32 chipSet, s32 mode, ImpactTarget target, ImpactRecord* record, float x, float y, float z) {
    const s32 s = chipSet & ~SURFACE_IMPACT_NO_CHIPS;
    Vec3f n = {0.0f, 1.0f, 0.0f};
    if (target != nullptr) {
        float tri[9];
        for (s32 v = 0; v < 3; v++)
            for (s32 c = 0; c < 3; c++) tri[v * 3 + c] = (float)target[v][c];
        // The plane normal is negated and scaled to unit length. A triangle with no area has no
        // usable normal, so the function leaves before touching the record or making a chip.
        collision_setTrianglePlane(tri);
        n = {-collision_plane.nx, -collision_plane.ny, -collision_plane.nz};
        const float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len < 0.0001f) return;
        n = {n.x / len, n.y / len, n.z / len};
    }
    FloatMatrix look;
    // A wall needs a triangle, a record and a normal clear of the vertical. The 0.9 limit also
    // keeps the look-at well defined, since its up vector is the y axis. A steep face hit with a
    // null record is handled as floor.
    const bool wall = target != nullptr && record != nullptr && fabsf(n.y) < 0.9f;
    if (wall) {
        si_lookToward(&look, &n);
        const Vec3f d = si_apply(&look, 0.0f, 0.0f, 1.0f);
        record->direction[0] = d.x, record->direction[1] = d.y, record->direction[2] = d.z;
    } else if (record != nullptr) {
        record->sparked = 0;
    }
    // Placed after the record is written, so the flag still leaves a wall direction behind. It
    // skips the chunk at the end as well as the chips.
    if (chipSet & SURFACE_IMPACT_NO_CHIPS) return;
    const SpriteInfo* table = impact_chipSprites[si_chipTable(s)];
    const float h = (float)flashHeight[mode];
    // Mode 0 makes 12 chips from base 407.5 and mode 1 a single chip from 815. Mode 2 makes 12 and
    // draws one base for the whole burst: 407.5, 815 or 1222.5. The mode is not checked here, so
    // callers must keep it within 0 to 2.
    s32 count = CHIPS_SMALL;
    float base = 407.5f;
    if (mode == 1) count = 1, base = 815.0f;
    if (mode == 2) base = 815.0f * (float)(1 + (s32)math_randomBelow(3)) / 2.0f;
    Vec3f d = {0.0f, 1.0f, 0.0f};
    for (s32 i = 0; i < count; i++) {
        float size[2];
        for (s32 j = 0; j < 2; j++)
            size[j] = s == 8 ? 180.0f + math_randomUnit() * 200.0f
                             : h * 95.0f / 256.0f + math_randomUnit() * h * 130.0f / 256.0f;
        float speed = base + math_randomUnit() * 957.0f;
        // Doubling comes after the random part is added. The top mode 2 speed is about (1222.5 +
        // 957) * 2 = 4359, which still fits the signed 16-bit velocities below.
        if (mode == 2) speed *= 2.0f;
        const s32 a = (s32)(port_traced_random_next() & 0xFF);
        // Angles have 256 steps to a turn, so taking off 64 turns the cosine into a sine. On a
        // floor the pair forms a circle around straight up; on a wall it forms a half-size circle
        // around the look matrix's z axis.
        const float sa = math_cosByteWrapped(a - 64), ca = math_cosByteWrapped(a);
        d = wall ? si_apply(&look, 0.5f * sa, 0.5f * ca, 1.0f) : Vec3f{sa, 1.0f, ca};
        // Checked only after the random draws and d, so a missing table uses up the same draws for
        // size, speed and angle, and still leaves a direction for the chunk.
        if (table == nullptr) continue;
        ObjSpriteExtended r;
        memset(&r, 0, sizeof r);
        r.anim = table;
        r.textureWord = (u32)(CHIP_FRAME + (s32)math_randomBelow(3));
        r.flags = OBJSPRITE_EXT_TEXTURE_WORD;
        r.pos[0] = (s16)x, r.pos[1] = (s16)y, r.pos[2] = (s16)z;
        r.velX = (s16)(s32)(d.x * 0.315f * speed);
        r.velY = (s16)(s32)(d.y * speed);
        r.velZ = (s16)(s32)(d.z * 0.315f * speed);
        r.accY = mode == 2 ? CHIP_FALL_LARGE : CHIP_FALL;
        r.width = (s16)size[0], r.height = (s16)size[1];
        r.life = CHIP_LIFE;
        r.prim[0] = r.prim[1] = r.prim[2] = 0xB4, r.prim[3] = 0xFF;
        r.update = -1;
        // The spawner is handed the record from just past its object header. A null result ends
        // the burst, as further chips would be asked of the same spawner.
        if (objsprite_createExtended((const u8*)&r + sizeof(ObjectHeader), 0, 0, -1, 255, 0) == nullptr) break;
    }
    // One time in five for these sets. d holds the direction of the last chip tried, so the chunk
    // follows that chip.
    if ((s == 4 || s == 5 || s == 9) && math_randomBelow(5) == 0) fx_impactChunk(s, mode, x, y, z, d.x, d.y, d.z);
}

void fx_impactChunk(s32 chipSet, s32, float x, float y, float z, float dx, float dy, float dz) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = chipSet == 4 ? 0.6f : 0.3f;
    t.width = t.height = 0.17f;
    t.rotation[1] = dz != 0.0f ? math_atan2(dx, dz) * MATH_RAD_TO_DEG : 90.0f;
    t.rotation[2] = dy != 0.0f ? math_atan2(dx, dy) * MATH_RAD_TO_DEG : 90.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = x, t.position[1] = y, t.position[2] = z;
    // One factor from 1.5 to 6.1 scales all three components, so speed varies while the
    // direction's proportions stay the same.
    const float k = 1.5f + math_randomUnit() * 4.6f;
    t.velocity[0] = k * dx, t.velocity[1] = -k * dy, t.velocity[2] = k * dz;
    for (s32 i = 0; i < 3; i++) t.spin[i] = math_randomUnit() * 6.0f - 3.0f;
    t.gravity = -0.78f;
    t.flags = 0x29E9;
    t.life = (s16)(60 + (s32)math_randomBelow(60));
    t.modelId = chipSet == 4 ? CHUNK_MODEL_SET4 : chipSet == 9 ? CHUNK_MODEL_SET9 : CHUNK_MODEL;
    t.alpha = 255;
    t.motionHandler = 1;
    t.groundHandler = IMPACT_CHUNK_CONTACT;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.fadeStart = 32;
    t.fadeRate = 7;
    partmodel_spawn(&t, 3, 255, 0, 255, 0);
}

// Lifts the chunk just clear of the ground, then either stops it or reflects its velocity and
// damps its spin. Both outcomes return 1.
s32 chunk_bounce(ModelParticle* p, const s16* triangle, const float*, float groundHeight) {
    ModelParticleTemplate* t = &p->t;
    t->position[1] = groundHeight + 1.1f * t->groundOffset;
    // Falling slower than 2 units, or not falling, counts as landed. Clearing these flag bits
    // turns the chunk's 0x29E9 into 0x2980.
    if (t->velocity[1] > -2.0f) {
        memset(t->velocity, 0, sizeof t->velocity);
        t->flags &= ~0x6Fu;
        return 1;
    }
    const float e = t->bounce;
    if (triangle != nullptr) {
        float tri[9];
        for (s32 i = 0; i < 9; i++) tri[i] = (float)triangle[i];
        collision_setTrianglePlane(tri);
        const float n[3] = {-collision_plane.nx, -collision_plane.ny, -collision_plane.nz};
        const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (sqrtf(nn) > 0.00001f) {
            const float vn = t->velocity[0] * n[0] + t->velocity[1] * n[1] + t->velocity[2] * n[2];
            // Mirrors the velocity in the plane. Dividing by nn means the normal need not be unit
            // length, and its sign cancels out. On level ground with bounce 0.6, (2, -5, 0)
            // becomes (2, 5, 0) and then (0.96, 3, 0) after damping.
            for (s32 i = 0; i < 3; i++) t->velocity[i] -= 2.0f * vn * n[i] / nn;
            t->velocity[0] *= e * 0.8f;
            t->velocity[2] *= e * 0.8f;
            t->velocity[1] *= e;
        }
    } else {
        // Without a triangle the ground is taken as level, and the sideways speed loses only the
        // bounce factor, not the extra 0.8.
        t->velocity[1] = -t->velocity[1] * e;
        t->velocity[0] *= e;
        t->velocity[2] *= e;
    }
    for (s32 i = 0; i < 3; i++) t->spin[i] *= e;
    return 1;
}

void fx_propImpact(Prop* prop) {
    if (prop == nullptr || prop_array == nullptr) return;
    const s32 index = (s32)(prop - prop_array);
    if (index < 0 || index >= prop_count) return;
    const u16 list[1] = {(u16)index};
    const s32 radius = prop->sizeA;
    for (s32 attempt = 0; attempt < PROP_IMPACT_TRIES; attempt++) {
        s32 x = prop->position[0], z = prop->position[2];
        if (radius != 0) {
            // Picks even steps across the prop's square: a radius of 50 gives offsets -50, -48 and
            // so on up to 48. A zero radius uses the centre and draws no random number.
            x = x - radius + 2 * (s32)math_randomBelow((u32)radius);
            z = z - radius + 2 * (s32)math_randomBelow((u32)radius);
        }
        collision_selectAreaTraced(COLLISION_SET_PROPS);
        port_traced_node_list_apply(1, list, 0);
        const s32 n = port_traced_node_list_query(x, z, 1, list);
        if (n <= 0) continue;
        s32 best = 0;
        // The highest candidate is the prop's top at this point; on a tie the first one stays.
        for (s32 i = 1; i < n; i++)
            if (collision_candidates[i].height > collision_candidates[best].height) best = i;
        const TriCandidate& c = collision_candidates[best];
        // The gathered triangles are the prop's, already carried into the
        // world by its matrix this frame.
        s16 corners[3][3];
        for (s32 k = 0; k < 3; k++) memcpy(corners[k], collision_vertex(c.base, c.tri->v[k]), sizeof corners[k]);
        const s16* target[3] = {corners[0], corners[1], corners[2]};
        // The pointer difference turns the triangle into its index within the prop set. Candidate
        // heights carry 8 fractional bits, hence the division by 256 below.
        const u32 surface =
            collision_propSurface(index, (s32)(c.tri - collision_setTriangles[COLLISION_SET_PROPS]));
        fx_spawnRotatingSprites(1, collision_surfaceKind(surface), target, nullptr, (float)x, (float)c.height / 256.0f,
                                (float)z);
        return;
    }
}

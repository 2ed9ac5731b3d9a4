// The ground slam and its ripple. The ripple's amplitude rises while the
// timer is above fadeInEnd, holds, and falls over the last fadeOutStart
// ticks; its radius grows by frame time, so a slow frame moves it farther.
// Points more than 3300.65 units from the world's origin stay flat and
// transparent: the ripple is only drawn on the floor of the arena.
#include "game/Effects/GroundSlam/groundslam.h"

#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_fpu.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/player/camera_quake.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

// Starts a character's ground slam and runs the ring ripple that spreads from it. groundslam_start
// finds the ground point, shakes and rumbles the players, creates the ripple and, only when ground
// was found, adds the crater and two scatter fans. The ripple is an object with its own copy of
// its parameters: ripple_update advances its timer, radius and amplitude, throws pieces at the
// front and knocks characters, and ripple_draw rebuilds its vertices from that state. The last
// functions move ballistic model pieces, spawn single pieces of a scatter, and end particle
// systems that hold another object.
const RippleProfilePoint RippleProfile[RIPPLE_PROFILE_POINTS] = {{0, 0}, {-1, 3}, {-3, 5}, {-8, 5}, {-18, 0}};

// The ripple's vertices are computed in world space, so the modelview matrix has to be the
// identity; a matrix left from an earlier object would move the whole ring.
const DisplayListCommand RippleLeadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},
    {dl_word(DL_OP_ENDDL), 0},
};
// Switches texturing off again, undoing what the lead list and ripple_loadTexture switched on.
const DisplayListCommand RippleTrailList[] = {
    {dl_word(DL_OP_TEXTURE, 0x000000), 0},
    {dl_word(DL_OP_ENDDL), 0},
};

namespace {

enum : s32 {
    SLAM_QUAKE_PRESET = 7,
    // groundslam_start passes this value as a literal 255 to the ripple and the rumble; change
    // them together if the slam's effects are to keep one owner tag.
    SLAM_OWNER = 255,
    SLAM_CRATER_UPDATE = 12,  // fades out over its last 32 ticks
    RIPPLE_HIT_KIND = 14,
    RIPPLE_HIT_FLAGS = 0x60000,
    RIPPLE_BAND = 250,          // the band behind the front that knocks
    RIPPLE_KNOCK_SLOTS = 25,
    // Two columns of RIPPLE_PROFILE_POINTS vertices, the two edges of one segment. A change to the
    // profile's length must also change this and the four strips per segment in ripple_draw.
    RIPPLE_SEGMENT_VERTICES = 10,
    RIPPLE_GEOMETRY_CLEAR = 0x200205,
    RIPPLE_GEOMETRY_SET = 0x70400,
    RIPPLE_COMBINE = 33,
    RIPPLE_OTHER_HIGH = 0x1DACA0,
    RIPPLE_RENDER_PRESET = 14,
};

const float RIPPLE_ARENA_SQUARED = 10894295.0f;  // 3300.65 units from the origin

// The pieces at the front, by the ripple's spawn byte.
const RippleSpawnFn RippleSpawnTable[2] = {ripple_spawnDust, ripple_spawnClod};
// Frame rows; the end rows share the storage (row 0 empty, row 1 the knock).
const RippleFrameFn RippleFrameTable[1] = {ripple_knockCharacters};

// Compares squares to avoid a root. The test is strict, so a point exactly on the limit counts as
// outside.
bool ripple_inArena(float x, float z) { return x * x + z * z < RIPPLE_ARENA_SQUARED; }

// The floor's planar texture mapping, in 1/32 texel.
s16 ripple_s(float x, float z) { return (s16)math_truncToInt(-32.0f * (0.0398866f * x + 0.0371374f * z + 110.23006f)); }
// Both coordinates come from the world position alone, so the texture stays fixed to the floor
// while the ripple passes through it, and neighbouring segments agree at their shared edge. At the
// origin s is -32 * 110.23006, cut to -3527, and t is -1604. Within the arena both stay below
// about 10000 in size and fit 16 bits.
s16 ripple_t(float x, float z) { return (s16)math_truncToInt(-32.0f * (0.0541240f * x - 0.0581445f * z + 50.14429f)); }

// Writes segments + 1 columns of five vertices, 70 for the slam's 13 segments. Each column is the
// profile scaled by the amplitude and laid along its direction from the ring's front, with
// negative offsets toward the centre.
void ripple_fillVertices(GroundRipple* r, RippleVertex* v) {
    const s32 n = r->p.segments;
    for (s32 k = 0; k <= n; k++) {
        // The extra last column reuses direction 0, so the ring closes on exactly the same points,
        // with no gap from rounding.
        const float* sc = &r->sinCos[2 * (k == n ? 0 : k)];
        const float sine = sc[0], cosine = sc[1];
        const float bx = r->p.centre.x + r->radius * sine, bz = r->p.centre.z + r->radius * cosine;
        // Tested once per column, at the front point, so a column is raised and opaque as a whole
        // or flat and transparent as a whole. Between an inside and an outside column the alpha
        // blends from 255 to 0.
        const bool inside = ripple_inArena(bx, bz);
        for (s32 j = 0; j < RIPPLE_PROFILE_POINTS; j++, v++) {
            const float x = bx + sine * r->amplitude * RippleProfile[j].offset;
            const float z = bz + cosine * r->amplitude * RippleProfile[j].offset;
            const float y = r->p.centre.y + (inside ? r->amplitude * RippleProfile[j].height : 0.0f);
            v->x = (s16)math_truncToInt(x);
            v->y = (s16)math_truncToInt(y);
            v->z = (s16)math_truncToInt(z);
            v->flag = 0;
            v->s = ripple_s(x, z);
            v->t = ripple_t(x, z);
            float red, green, blue;
            fxutil_colourByDepth(&red, &green, &blue, z);
            v->r = (u8)math_truncToInt(red), v->g = (u8)math_truncToInt(green), v->b = (u8)math_truncToInt(blue);
            v->a = inside ? 255 : 0;
        }
    }
}

// Loads the texels, describes the tile levels, then loads the palette, which is the last 32 bytes
// of the texture data. texture_getAddress must therefore fill in size before the palette address
// is formed. The load sync keeps the palette's tile setup and load behind the texel load.
DisplayListCommand* ripple_loadTexture(DisplayListCommand* gfx) {
    u32 size = 0;
    const u32 address = texture_getAddress(RIPPLE_TEXTURE, &size, 0, 0);
    static const u32 levels[12][2] = {
        {dl_word(DL_OP_SET_TILE, 0x400400), 0x01018050}, {dl_word(DL_OP_TILE_SIZE, 0x402402), 0x0147E4FE}, {dl_word(DL_OP_SET_TILE, 0x400280), 0x02014441}, {dl_word(DL_OP_TILE_SIZE, 0x202202), 0x0223E27E},
        {dl_word(DL_OP_SET_TILE, 0x4002A0), 0x03010832}, {dl_word(DL_OP_TILE_SIZE, 0x102102), 0x0311E13E}, {dl_word(DL_OP_SET_TILE, 0x4002B0), 0x0400CC23}, {dl_word(DL_OP_TILE_SIZE, 0x082082), 0x0408E09E},
        {dl_word(DL_OP_SET_TILE, 0x4002B8), 0x05009014}, {dl_word(DL_OP_TILE_SIZE, 0x042042), 0x0504604E}, {dl_word(DL_OP_SET_TILE, 0x6004BC), 0x00017C5F}, {dl_word(DL_OP_TILE_SIZE, 0x802802), 0x0087E87E},
    };
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x500000), address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x500000), 0x07000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x073EF000);
    for (const auto& w : levels) gfx = dl_emit(gfx, w[0], w[1]);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), address + size - 32);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x600100), 0x06000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_TLUT), 0x0603C000);
    return dl_emit(gfx, dl_word(DL_OP_TEXTURE, 0x002002), 0xFFFFFFFF);
}

// The microcode takes vertex indices doubled: tri1(0, 1, 6) packs the bytes 0, 2 and 12.
u32 tri1(s32 a, s32 b, s32 c) { return dl_word(DL_OP_TRI1, (u32)(a * 2) << 16 | (u32)(b * 2) << 8 | (u32)(c * 2)); }

// One sprite particle in the direction (yaw, pitch) at the given speed.
void slam_particleDefaults(ParticleTemplate* t, const Vec3f* point) {
    // Clears the whole template, so it has to run before a caller sets any field. behaviourHook is
    // left at 0 here, and both callers set it themselves.
    memset(t, 0, sizeof *t);
    t->geometrySet = 0x00200005;
    t->brightness = 0xFF;
    t->growFactor = 1.0f;
    t->position = *point;
    t->deathHook = -1;
    t->preDrawHook = -1;
}

// The crater: four quads, the quarters of a square of side 2s turned by a,
// in the ground's colour.
void groundslam_crater(const Character* ch, const Vec3f* point, float red, float green, float blue) {
    // The heading's high byte gives 256 steps to a turn, and the mask wraps the negative result:
    // heading 0 gives 192, heading 0x4000 gives 128.
    const s32 a = (-64 - ((u16)ch->heading >> 8)) & 0xFF;
    const float s = (352.0f + 96.0f * math_randomUnit()) / 2.0f;
    // c1 and c2 are s times the cosine and sine of a. With s = 200 and a = 0 they are 200 and 0,
    // and the quad centres below fall at (200, 200), (200, -200), (-200, 200) and (-200, -200)
    // from the point; other angles turn that square.
    const float c1 = s * math_cosByteWrapped(a), c2 = s * math_cosByteWrapped(a - 64);
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = 0x701;
    t.life = 0x408;
    t.alpha = (u8)(180 + math_randomBelow(41));
    t.brightness = 0xFF;
    t.red = t.green = 0xFF;
    t.blue = 0x06;
    t.colourAlpha = 0x00;
    t.primMode = t.envMode = 0xFF;
    t.presets = 0x00260001;
    QuadColours colours;
    memset(&colours, 0, sizeof colours);
    // All four corners get the same colour, so each quad is evenly tinted with the depth colour
    // the caller worked out.
    for (QuadColour& c : colours.corner) {
        c.red = (s16)(u8)math_truncToInt(red);
        c.green = (s16)(u8)math_truncToInt(green);
        c.blue = (s16)(u8)math_truncToInt(blue);
        c.alpha = 255;
    }
    const struct {
        u8 sprite;
        float dx, dz;
    } quarters[4] = {
        {81, c1 - c2, c1 + c2}, {82, c1 + c2, c2 - c1}, {83, -c1 - c2, c1 - c2}, {84, c2 - c1, -c1 - c2}};
    for (const auto& q : quarters) {
        t.spriteId = q.sprite;
        quad_spawnRotated(&t, &colours, SLAM_CRATER_UPDATE, 0, point->x + q.dx, point->y + 10.0f, point->z + q.dz, s,
                          s, a, 0, 0, SLAM_OWNER, 0);
    }
}

}  // namespace

// Returns null when no object can be made. The parameters are copied, so the caller's may be on
// the stack. segments must be at least 1, because the angle step divides by it.
GroundRipple* ripple_create(const RippleParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    const s32 n = params->segments;
    // One allocation holds the object, its directions, both vertex buffers and the extra bytes.
    // The layout below must fit this sum: RIPPLE_FIXED_BYTES has to cover the rounded object and
    // also the closing column of each buffer, since the per-point part counts only n columns.
    const u32 size = RIPPLE_FIXED_BYTES + RIPPLE_RING_POINT_BYTES * (u32)n + (u32)extraBytes;
    GroundRipple* r = (GroundRipple*)object_create(RIPPLE_KIND, list, size, 1, ownerTag, 1);
    if (r == nullptr) return nullptr;
    memcpy(&r->p, params, sizeof r->p);
    // Rounded up to 8 bytes for the data behind the object. The direction table is 8 * n bytes, a
    // sine and cosine pair for each segment, so the vertices after it keep that alignment.
    u8* at = (u8*)r + ((sizeof(GroundRipple) + 7) & ~7u);
    r->sinCos = (float*)at;
    at += 8 * n;
    const u32 frameBytes = (u32)(n + 1) * RIPPLE_PROFILE_POINTS * sizeof(RippleVertex);
    r->vertices[0] = (RippleVertex*)at;
    // Two buffers, so that a new frame's vertices don't overwrite those the previous frame's
    // display list still points to.
    r->vertices[1] = (RippleVertex*)(at + frameBytes);
    r->extra = extraBytes > 0 ? at + 2 * frameBytes : nullptr;
    r->amplitude = 0.0f;
    r->radius = 0.0f;
    r->angleStep = MATH_TWO_PI / (float)n;
    r->accumulator = 0.0f;
    // The timer counts down, so its start is kept to measure the ticks elapsed during the fade in.
    r->startTimer = r->p.timer;
    float angle = 0.0f;
    for (s32 k = 0; k < n; k++) {
        r->sinCos[2 * k] = math_sinf(angle);
        r->sinCos[2 * k + 1] = math_cosf(angle);
        angle += r->angleStep;
    }
    return r;
}

// The order matters: the timer can end the ripple before anything else happens, and the radius
// moves before the spawns and the knock, so both use the front's new position. The timer runs on
// whole ticks, the radius and spawning on frame time.
void ripple_update(ObjectHeader* inst, ObjectHeader*) {
    GroundRipple* r = (GroundRipple*)inst;
    const float dt = game_frameTime;
    if (r->p.flags & RIPPLE_TIMED) {
        r->p.timer = (s16)(r->p.timer - (s32)game_frameTicks);
        if (r->p.timer < 0) return object_kill(inst);
    }
    const float oldRadius = r->radius;
    r->radius += dt * r->p.speed;
    // With the slam's numbers, timer 89 gives (101 - 89) * 1.677, about 20.1. From 88 down to 19
    // neither line applies and the last amplitude stays. Timer 18 gives 18 * 1.147, about 20.6,
    // and timer 0 gives 0, so the ring is flat before it is killed. Since the held value is the
    // last one computed, larger tick steps can leave it lower.
    if (r->p.timer > r->p.fadeInEnd) r->amplitude = (float)(r->startTimer - r->p.timer) * r->p.fadeInRate;
    if (r->p.timer < r->p.fadeOutStart) r->amplitude = (float)r->p.timer * r->p.fadeOutRate;
    // Any index outside the spawn table, such as -1, means no pieces.
    if (r->p.spawnHook >= 0 && r->p.spawnHook < 2) {
        // The expected number of pieces grows with the ring's circumference. At the slam's density
        // of 7.99e-5, a radius of 2000 and a frame time of 1 add about 1.004: one piece now, with
        // the fraction carried to the next update.
        r->accumulator += dt * r->p.density * r->radius * MATH_TWO_PI;
        while (r->accumulator > 1.0f) {
            // Only the arc that faces the current player's camera.
            const Player* p = player_get(playerCountMinusOne);
            s32 a = math_truncToInt(p->yawOffset * MATH_DEG_TO_BYTE_ANGLE) + (s32)math_randomBelow(81);
            // Centres the random 0 to 80 on the camera's yaw, giving 40 steps of 256 to either
            // side, about 56 degrees. The count was taken for the full circle, so pieces lie about
            // three times as dense on this arc.
            s32 angle = (a - 40) & 0xFF;
            const float sine = math_sinByte((u32)angle), cosine = math_cosByte((u32)angle);
            Vec3f point = {r->p.centre.x + r->radius * sine, r->p.centre.y, r->p.centre.z + r->radius * cosine};
            if (ripple_inArena(point.x, point.z)) RippleSpawnTable[r->p.spawnHook](sine, cosine, r, &point, angle);
            // Taken off even when the point was outside the arena and nothing was spawned;
            // otherwise the loop would not end there, or pieces would pile up for later.
            r->accumulator -= 1.0f;
        }
    }
    if (r->p.frameHook == 0) RippleFrameTable[0](oldRadius, r);
    // End row 1 is the knock; row 0 and every other row end nothing.
    if (r->p.endHook == 1) RippleFrameTable[0](oldRadius, r);
}

DisplayListCommand* ripple_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    GroundRipple* r = (GroundRipple*)inst;
    u8 sync = 0;
    gfx = dl_setGeometryMode(gfx, RIPPLE_GEOMETRY_SET, RIPPLE_GEOMETRY_CLEAR);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, 255, &sync);
    gfx = dl_setPrimColour(gfx, 0xF2, 0, 255, 255, 255, 255, &sync);
    gfx = dl_setCombinePreset(gfx, RIPPLE_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, RIPPLE_OTHER_HIGH, renderPreset_mode(RIPPLE_RENDER_PRESET), &sync);
    gfx = ripple_loadTexture(gfx);
    // Frame parity picks the buffer, and it has to be filled before return because the vertex
    // commands below hold only its address.
    RippleVertex* v = r->vertices[game_frameParity & 1];
    ripple_fillVertices(r, v);
    for (s32 k = 0; k < r->p.segments; k++) {
        // Loads columns k and k + 1 as vertices 0 to 4 and 5 to 9. The last segment reads the
        // closing column that ripple_fillVertices added.
        gfx = dl_emit(gfx, dl_word(DL_OP_VTX, RIPPLE_SEGMENT_VERTICES << 12 | RIPPLE_SEGMENT_VERTICES * 2),
                      (u32)(uintptr_t)(v + k * RIPPLE_PROFILE_POINTS));
        // Each of the four strips between profile points is a quad split in two: for j = 0 the
        // triangles are (0, 1, 6) and (0, 6, 5). That makes 8 triangles per segment.
        for (s32 j = 0; j < 4; j++) {
            gfx = dl_emit(gfx, tri1(j, j + 1, 6 + j), 0);
            gfx = dl_emit(gfx, tri1(j, 6 + j, 5 + j), 0);
        }
    }
    return gfx;
}

// Only characters of class 1, less than 20 units above the ground and with no guard timer running
// are hit. No record is kept of who was hit, so a character is passed to character_hit on each
// update that finds it in the band.
void ripple_knockCharacters(float, GroundRipple* r) {
    for (s32 slot = 0; slot < RIPPLE_KNOCK_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId != 1 || !(ch->heightAboveGround < 20.0f) || ch->guardTimer != 0) continue;
        const float dx = ch->posX - r->p.centre.x, dz = ch->posZ - r->p.centre.z;
        // The 100 units let the front reach a character early. At radius 1000 the test holds for
        // distances above 850 and up to 1100. The radius must grow by less than the band's 250
        // units per update, or the front could step over someone.
        const float d = port_sqrtf(dx * dx + dz * dz) - 100.0f;
        const float f = r->radius - d;
        if (f >= 0.0f && f < (float)RIPPLE_BAND)
            character_hit(ch, RIPPLE_HIT_KIND | RIPPLE_HIT_FLAGS, ch->heading, -1);
    }
}

// The speed is about 0.96 to 1.2 times the ripple's own, so the dust keeps roughly level with the
// front. The direction comes from the byte angle; the sine and cosine are not needed.
void ripple_spawnDust(float, float, GroundRipple* r, const Vec3f* point, s32 angle) {
    ParticleTemplate t;
    slam_particleDefaults(&t, point);
    t.renderPreset = 0x0C01;
    t.life = (s16)(25 + math_randomBelow(81));
    t.colour1[0] = 0xFF;
    t.alpha = (u8)(100 + math_randomBelow(156));
    t.sprite = 38;
    t.fadeStart = 20;
    t.fadeRate = 12;
    t.sizeX = t.sizeY = 500.0f + 500.0f * math_randomUnit();
    float speed = r->p.speed * (0.961f + 0.243f * math_randomUnit());
    s32 pitch = -18 + (s32)math_randomBelow(11);
    math_directionFromByteAngles(angle, pitch, &t.velocity, speed);
    t.gravity = -1.416f + 0.55f * math_randomUnit();
    t.flags = 0x207;
    // Two separate random bits give four combinations of these flags, so sprites sharing one image
    // differ.
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.primMode = 5, t.envMode = 5;
    t.behaviourHook = -1;
    // Pieces take the ripple's owner tag and list, so they are grouped with the ripple that threw
    // them.
    particle_spawn(&t, 1, 0, r->head.ownerTag, r->head.list);
}

void ripple_spawnClod(float, float, GroundRipple* r, const Vec3f* point, s32 angle) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    t.width = t.height = 0.199f + 0.4f * math_randomUnit();
    for (float& a : t.rotation) a = math_randomUnit() * 360.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point->x, t.position[1] = point->y, t.position[2] = point->z;
    Vec3f v;
    // Works out to about 0.6 to 1.41 times the ripple's speed, or 26 to 61 for the slam's 43.2, so
    // some clods fall behind the front and others run ahead of it.
    float speed = (60.0f + 81.0f * math_randomUnit()) * r->p.speed * 0.01f;
    math_directionFromByteAngles(angle, -45 + (s32)math_randomBelow(26), &v, speed);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    // Only axes 0 and 2 spin, by up to 13 either way; the memset leaves axis 1 at 0.
    t.spin[0] = (math_randomUnit() * 260.0f - 130.0f) * 0.1f;
    t.spin[2] = (math_randomUnit() * 260.0f - 130.0f) * 0.1f;
    t.gravity = -2.5f + 1.533f * math_randomUnit();
    t.flags = 0x29E8;
    t.life = (s16)(40 + math_randomBelow(41));
    t.modelId = 32;
    t.alpha = (u8)(155 + math_randomBelow(101));
    t.motionHandler = 7;
    t.lightMode = 2;
    t.fadeStart = 32;
    t.fadeRate = 7;
    partmodel_spawn(&t, 3, 255, 0, r->head.ownerTag, r->head.list);
}

// Throws 10 to 30 pieces from a radius of about 170 to 229 units.
void groundslam_scatterDust(const Vec3f* point) {
    s32 count = 10 + (s32)math_randomBelow(21);
    float radius = 170.0f + 59.0f * math_randomUnit();
    scatter_fan(0, 255, count, SCATTER_ROW_SLAM_DUST, point, radius, 0.0f, nullptr, 0, SLAM_OWNER);
}

// A null character does nothing. Without ground within reach the quake, rumble and ripple still
// happen at the character's floorY, but the crater and both fans are left out.
void groundslam_start(Character* ch) {
    if (ch == nullptr) return;
    GroundHit g;
    collision_loadCharacterGround(&g, ch);
    player_startCameraQuake(playerCountMinusOne, SLAM_QUAKE_PRESET, 1);
    // The search starts 100 units above the character and goes no lower than 300 below, so ground
    // level with the feet or slightly above them is still found. point.y is replaced by the ground
    // height before the rumble and ripple use it.
    Vec3f point = {ch->posX, ch->posY + 100.0f, ch->posZ};
    GroundHit hit = g;
    const bool found = collision_findGround(&point, 0, &hit, ch->posY - 300.0f) != 0;
    point.y = found ? hit.height : ch->floorY;  // the cached ground height
    float red, green, blue;
    fxutil_colourByDepth(&red, &green, &blue, point.z);
    // The last value is 1 / 5000, the inverse of the width before it; change the two together.
    fxutil_rumbleAllPlayers(&point, 12, 15, 255, 0, 500.0f, 5000.0f, 0.0002f);
    RippleParams p;
    memset(&p, 0, sizeof p);
    p.centre = point;
    p.flags = RIPPLE_TIMED;
    p.endHook = -1;
    p.speed = 43.2f;
    p.segments = 13;
    p.timer = 101;
    p.fadeInEnd = 88;
    p.fadeInRate = 1.677f;
    p.fadeOutStart = 19;
    p.fadeOutRate = 1.147f;
    p.density = 7.99e-5f;
    // Row 1 throws clods at the front, and frame row 0 knocks characters on every update.
    p.spawnHook = 1;
    p.frameHook = 0;
    ripple_create(&p, 0, 255, 1);
    if (!found) return;
    groundslam_crater(ch, &point, red, green, blue);
    groundslam_scatterDust(&point);
    s32 count = 10 + (s32)math_randomBelow(21);
    float radius = 150.0f + 81.0f * math_randomUnit();
    const u8 colour[3] = {(u8)math_truncToInt(red), (u8)math_truncToInt(green), (u8)math_truncToInt(blue)};
    u32 word = 0;  // the colour's three bytes in memory order, the fourth 0
    // Packs the colour into the single integer that scatter_fan takes. Colour 10, 20, 30 reads as
    // 0x001E140A on a little-endian machine, so it must be unpacked by memory order, not by
    // shifts.
    memcpy(&word, colour, 3);
    scatter_fan(0, 255, count, SCATTER_ROW_SLAM_CLOD, &point, radius, 0.0f, nullptr, (s32)word, SLAM_OWNER);
}

// Moves a piece by one frame under constant gravity, with no ground test, and always returns 1.
s32 fx_ballisticState(ModelParticle* p) {
    const float dt = game_frameTime;
    ModelParticleTemplate* t = &p->t;
    for (s32 i = 0; i < 3; i++) t->rotation[i] += dt * t->spin[i];
    t->position[0] += dt * t->velocity[0];
    t->position[2] += dt * t->velocity[2];
    // Uses the velocity from before this frame, so gravity must be added to it afterwards. With
    // velocity 10, gravity -2 and a frame time of 2, the height gains 20 - 4 = 16 and the velocity
    // becomes 6; updating the velocity first would count gravity twice and gain only 8.
    t->position[1] += dt * t->velocity[1] + 0.5f * dt * dt * t->gravity;
    t->velocity[1] += dt * t->gravity;
    return 1;
}

// Makes one dust sprite at the given point, leaving along the byte angle at a speed of about 50 to
// 80 that is given a drag factor of 0.951. It sets growFactor over the default of 1, so this dust
// changes size, unlike the ripple's.
s32 groundslam_spawnDust(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                         s32 ownerTag) {
    ParticleTemplate t;
    slam_particleDefaults(&t, point);
    t.renderPreset = 0x0E03;
    t.life = (s16)(25 + math_randomBelow(26));
    const u8 colour[4] = {0xFF, 0x6A, 0x0B, 0x40};
    memcpy(t.colour1, colour, 4);
    t.colour2[0] = 0xB0, t.colour2[1] = 0xA0, t.colour2[2] = 0x2A;
    t.alpha = (u8)(100 + math_randomBelow(156));
    t.sprite = 41;
    t.fadeStart = 25;
    t.fadeRate = 10;
    t.growStart = 32;
    t.growFactor = 1.04f;
    t.sizeX = t.sizeY = 800.0f + 401.0f * math_randomUnit();
    float speed = (498.0f + 300.0f * math_randomUnit()) * 0.1f;
    math_directionFromByteAngles(angle, -21 + (s32)math_randomBelow(12), &t.velocity, speed);
    t.flags = 0xE05;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.primMode = 3, t.envMode = 3;
    t.behaviourHook = 9;
    particle_spawnWithDrag(&t, 0.951f, ownerTag, 1);
    return 1;
}

// Differs from the ripple's clod in that its speed, about 50 to 70, depends on no ripple, and its
// rotation starts at 0 on all axes because the memset is left standing.
s32 groundslam_spawnClod(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                         s32 ownerTag) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    t.width = t.height = 0.2f + 0.601f * math_randomUnit();
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point->x, t.position[1] = point->y, t.position[2] = point->z;
    Vec3f v;
    float speed = (500.0f + 204.0f * math_randomUnit()) * 0.1f;
    math_directionFromByteAngles(angle, -40 + (s32)math_randomBelow(21), &v, speed);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    t.spin[0] = (math_randomUnit() * 260.0f - 130.0f) * 0.1f;
    t.spin[2] = (math_randomUnit() * 260.0f - 130.0f) * 0.1f;
    t.gravity = -3.085f + 1.008f * math_randomUnit();
    t.flags = 0x29E8;
    t.life = (s16)(50 + math_randomBelow(51));
    t.modelId = 32;
    t.alpha = (u8)(180 + math_randomBelow(76));
    t.motionHandler = 4;
    t.lightMode = 2;
    t.fadeStart = 32;
    t.fadeRate = 7;
    partmodel_spawn(&t, 3, 255, 0, ownerTag, 0);
    return 1;
}

// ---- Particle-system class 16 ----

static void psys_killHeldObject(ParticleSystem* s) {
    // The system's extra bytes begin with a pointer to the object it holds, copied out with memcpy
    // because they are raw storage. A null pointer means nothing is held.
    ObjectHeader* held;
    memcpy(&held, s->extra, sizeof held);
    if (held != nullptr) object_kill(held);
}

// The held object goes first, because its pointer lies in the system's own storage and must be
// read before the default handler ends the system.
void psys_killWithObject(ParticleSystem* s) {
    psys_killHeldObject(s);
    psys_killDefault(s);
}

// Same order as for a kill, so the held object does not outlive its system whichever way the
// system ends.
void psys_deleteWithObject(ParticleSystem* s) {
    psys_killHeldObject(s);
    psys_deleteDefault(s);
}

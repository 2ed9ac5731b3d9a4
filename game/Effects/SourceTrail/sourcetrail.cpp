// Source trails with a glow sprite. See sourcetrail.h.
#include "game/Effects/SourceTrail/sourcetrail.h"

#include <cmath>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/TrailBand/trailband.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"
#include "port_ram.h"

namespace {

enum : s32 {
    TRAIL_TIMER = 300,
    TEXTURE_ROW = 120,
    LOAD_MODE = 3,
    COMBINE_PRESET = 86,
    RENDER_PRESET = 3,
    // S_PLUS and S_MINUS are the texture coordinates of the band's two edges, so the texture runs
    // across the band's width and not along its length.
    S_PLUS = 5,
    S_MINUS = 0x1FA4,
    LAID_ALPHA = 255,
};

constexpr u16 TRAIL_FLAGS = 0x14;
constexpr u32 GEOMETRY_SET = 0x200005;
constexpr u32 GEOMETRY_CLEAR = 0x1F0600;
constexpr u32 OTHER_HIGH = 0x82CA0;
constexpr float MAX_LENGTH = 1198.0f;
constexpr float HALF_WIDTH = 29.0f;
constexpr float AHEAD = -250.0f;

// Reads the live record, so the trail follows the character without being told. A null pointer, a
// zero classId or an id that differs from the stored one gives 0, and *out is then left as it was.
// The id test catches a record that now holds a different character.
s32 characterPosition(const void* params, Vec3f* out) {
    const TrailSourceCharacter* p = (const TrailSourceCharacter*)params;
    const Character* ch = p->character;
    if (ch == nullptr || ch->classId == 0 || ch->id != p->characterId) return 0;
    *out = {ch->posX, ch->posY, ch->posZ};
    return 1;
}

// Ends the trail when the record it follows goes away. The message data starts with the record's
// pointer, with the id byte right behind it at offset 4, and a match on either one kills the
// system.
void characterMessage(ParticleSystem* s, const void* params, void* data, s32 code) {
    if (code != OBJECT_MSG_RECORD_GONE) return;
    const TrailSourceCharacter* p = (const TrailSourceCharacter*)params;
    void* record;
    // Copied byte by byte because data is untyped and need not be aligned for a pointer.
    memcpy(&record, data, sizeof record);
    if (record == p->character || ((const u8*)data)[4] == p->characterId) object_kill(&s->head);
}

// Places the local point (0, 0, AHEAD) through a matrix built as rotation, then scale on the three
// rows, then translation in row 3. With no rotation, axisScale 2 and position (10, 0, 0) the
// result is (10, 0, -500). It has no failing case, so a trail on this source is not ended from
// here.
s32 axisPosition(const void* params, Vec3f* out) {
    const TrailSourceAxis* p = (const TrailSourceAxis*)params;
    FloatMatrix m;
    mtx_rotationDegrees(&m, p->rotation[0], p->rotation[1], p->rotation[2]);
    for (s32 j = 0; j < 3; j++) {
        m.m[0][j] *= p->axisScale;
        m.m[1][j] *= p->upScale;
        m.m[2][j] *= p->axisScale;
    }
    // The translation is written after the scaling loop, so the position itself is not scaled.
    m.m[3][0] = p->position[0], m.m[3][1] = p->position[1], m.m[3][2] = p->position[2];
    mtx_transformPoint(&m, &out->x, &out->y, &out->z, 0.0f, 0.0f, AHEAD);
    return 1;
}

typedef s32 (*TrailPositionFn)(const void* params, Vec3f* out);
typedef void (*TrailMessageFn)(ParticleSystem* s, const void* params, void* data, s32 code);
// Both tables and the byte counts below are indexed by the source number and must keep the same
// order. A null message routine means that source ignores messages.
const TrailPositionFn TrailPositionTable[SOURCETRAIL_SOURCES] = {characterPosition, axisPosition};
const TrailMessageFn TrailMessageTable[SOURCETRAIL_SOURCES] = {characterMessage, nullptr};
// The bytes each source routine reads.
const s32 TrailParameterBytes[SOURCETRAIL_SOURCES] = {5, (s32)sizeof(TrailSourceAxis)};

// Shared by all trails: after the first invalid request is logged, later ones fail silently.
GAME_BSS2 u8 sourceReported;

// Builds the glow sprite at the trail's starting point; from then on sourcetrail_lay moves it. The
// random draws come in a fixed order (sprite, size, the two mirror flags), and reordering them
// would give each field a different draw from the sequence.
Particle* spawnGlow(const Vec3f& at, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0;
    t.renderPreset = 0x1303;
    t.life = 300;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = 255;
    t.brightness = 255;
    // The low two bits of the draw pick one of four consecutive sprites, 96 to 99.
    t.sprite = (u8)(96 + (port_traced_random_next() & 3));
    t.fadeStart = 1, t.fadeRate = 255, t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = 1700.0f + 800.0f * math_randomUnit();
    t.position = at;
    t.flags = 0x4C000;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.primMode = 6, t.envMode = 5;
    t.behaviourHook = -1, t.deathHook = -1, t.preDrawHook = -1;
    t.handlerClass = 0;
    t.viewMask = 255;
    return particle_spawnFromTemplate(&t, 1, nullptr, 0, ownerTag, list);
}

s32 sourceOf(ParticleSystem* s) { return sourcetrail_data(s)->source; }

}  // namespace

// Checks the request, creates the system with room for a private copy of the source parameters,
// and asks the source for its position before anything visible is spawned. The caller's parameter
// block is not needed after the return, though a character named in it is still read through its
// pointer.
ParticleSystem* psys_createSet14(const void* parameters, s32 sourceNumber, s32 parametersSize, s32 ownerTag, s32 list) {
    // The unsigned cast turns a negative source number into a huge one, so one comparison covers
    // both ends of the table. It has to come first, because the size test indexes a table with the
    // same number.
    if ((u32)sourceNumber >= SOURCETRAIL_SOURCES || parameters == nullptr ||
        parametersSize < TrailParameterBytes[sourceNumber]) {
        if (!sourceReported) port_log("source trail source %d with %d parameter bytes is not valid: no trail\n",
                                      (int)sourceNumber, (int)parametersSize);
        sourceReported = 1;
        return nullptr;
    }
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.timer = TRAIL_TIMER;
    t.flags = TRAIL_FLAGS;
    t.psClass = SOURCETRAIL_CLASS;
    t.extraIndex = SOURCETRAIL_EXTRA;
    t.capacity = SOURCETRAIL_CAPACITY;
    ParticleSystem* s = psys_create(&t, parametersSize + SOURCETRAIL_DATA_SIZE, sizeof(TrailPoint), 0,
                                    SOURCETRAIL_BEHAVIOUR, SOURCETRAIL_DRAW, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    SourceTrailData* d = sourcetrail_data(s);
    // Clears the fixed header; the bytes behind it are filled by the memcpy of the parameters
    // below.
    memset(d, 0, SOURCETRAIL_DATA_SIZE);
    d->glow = nullptr;
    // Points into the system's own extra block, so the copy lives exactly as long as the system
    // does.
    d->parameters = d->copy;
    d->source = (u8)sourceNumber;
    memcpy(d->copy, parameters, (size_t)parametersSize);
    // The first position becomes the origin from which sourcetrail_lay measures its first step.
    // Asking before the glow is spawned means a failing source leaves no sprite behind.
    if (!TrailPositionTable[sourceNumber](d->parameters, &s->t.origin)) {
        object_kill(&s->head);
        return nullptr;
    }
    // May be null when the spawn fails; the trail then runs without a glow, and sourcetrail_lay
    // tests for that.
    d->glow = spawnGlow(s->t.origin, ownerTag, list);
    return s;
}

// Moves the origin and the glow to the source and writes one point there. When the source has no
// position it returns 0 and lays nothing.
s32 sourcetrail_lay(ParticleSystem* s, s32) {
    // With no ticks elapsed there is nothing to lay; a point here would just repeat the last
    // position with a zero step.
    if (game_frameTicks == 0) return 1;
    SourceTrailData* d = sourcetrail_data(s);
    // Must be a copy and not a reference, because the position routine overwrites the origin on
    // the next line.
    const Vec3f old = s->t.origin;
    if (!TrailPositionTable[sourceOf(s)](d->parameters, &s->t.origin)) return 0;
    const Vec3f& at = s->t.origin;
    if (d->glow != nullptr) d->glow->t.position = at;
    // headSlot is the free slot to write next; psys_ringPush then makes it the newest point. That
    // is why the readers start at psys_ringPrevious(headSlot).
    TrailPoint* p = sourcetrail_point(s, s->headSlot);
    memset(p, 0, sizeof *p);
    p->position = at;
    const Vec3f dv = {at.x - old.x, at.y - old.y, at.z - old.z};
    p->step = sqrtf(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
    p->alpha = LAID_ALPHA;
    psys_ringPush(s);
    return 1;
}

// Shortens the trail to MAX_LENGTH and then sets the alphas from the remaining length. With steps
// 500, 500 and 400 from the newest point, the sum reaches 1400, which is 202 too much. So f = 202
// / 400 = 0.505, the older end of the last segment moves just over half way toward its newer
// neighbour, and that step becomes 198.
s32 sourcetrail_cut(ParticleSystem* s, s32) {
    if (s->count < 2) return 1;
    // A point's step is the segment to its older neighbour.
    float sum = 0.0f;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i + 1 < s->count; i++) {
        TrailPoint* p = sourcetrail_point(s, slot);
        s32 olderSlot = psys_ringPrevious(s, slot);
        sum += p->step;
        // The step test keeps the division below away from zero when two points coincide.
        if (sum > MAX_LENGTH && p->step > 0.0f) {
            TrailPoint* o = sourcetrail_point(s, olderSlot);
            float f = (sum - MAX_LENGTH) / p->step;
            o->position.x += (p->position.x - o->position.x) * f;
            o->position.y += (p->position.y - o->position.y) * f;
            o->position.z += (p->position.z - o->position.z) * f;
            p->step -= p->step * f;
            s->tail = (s8)olderSlot;
            // Point i and its older neighbour both stay, so i + 2 points remain and the older one
            // becomes the tail.
            s->count = (s8)(i + 2);
            sum = MAX_LENGTH;
            break;
        }
        slot = olderSlot;
    }
    // Summed again after the cut. The tail's own step is left out, because it leads to a point
    // that is no longer part of the trail.
    float total = 0.0f;
    slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i + 1 < s->count; i++, slot = psys_ringPrevious(s, slot)) total += sourcetrail_point(s, slot)->step;
    float r = total;
    slot = psys_ringPrevious(s, s->headSlot);
    // r is the length left between a point and the tail. For steps 500, 500 and 198 the alphas are
    // 255, 148, 42 and about 0 at the tail. If all points coincide the total is 0 and the trail is
    // fully transparent.
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        TrailPoint* p = sourcetrail_point(s, slot);
        p->alpha = total > 0.0f ? (u8)(u32)math_truncToInt(r * 255.0f / total) : 0;
        r -= p->step;
    }
    return 1;
}

// Turns the ring into a band of vertex pairs, one pair per point, widened sideways toward the eye
// of this view. With fewer than two points or no frame block the display list comes back
// unchanged.
DisplayListCommand* sourcetrail_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * TRAILBAND_PAIR_BYTES, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(TEXTURE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, TEXTURE_ROW, 6, nullptr, &sync, LOAD_MODE);
    gfx = dl_setGeometryMode(gfx, GEOMETRY_SET, GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, COMBINE_PRESET, &sync);
    // The palette bits are added just when a sprite was found and its texture loaded.
    gfx = dl_setOtherMode(gfx, OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u), renderPreset_mode(RENDER_PRESET),
                          &sync);
    const float* e = player_getPosition(view);
    const Vec3f eye = {e[0], e[1], e[2]};
    // Collected newest first, so pts[i - 1] is the newer neighbour of pts[i].
    const TrailPoint* pts[SOURCETRAIL_CAPACITY];
    s32 n = 0;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count && n < SOURCETRAIL_CAPACITY; i++, slot = psys_ringPrevious(s, slot))
        pts[n++] = sourcetrail_point(s, slot);
    TrailBandPair pairs[SOURCETRAIL_CAPACITY];
    for (s32 i = 0; i < n; i++) {
        const Vec3f& p = pts[i]->position;
        // The newest point has no newer neighbour, so it borrows the direction of the first
        // segment. The others use the segment that leads to them. pts[1] exists because fewer than
        // two points returned early.
        const Vec3f& newer = i == 0 ? p : pts[i - 1]->position;
        const Vec3f& older = i == 0 ? pts[1]->position : p;
        const Vec3f side = trailband_facingSide(newer, older, p, eye, HALF_WIDTH);
        TrailBandPair& q = pairs[i];
        memset(&q, 0, sizeof q);
        trailband_vertex(&q.v[0], p.x + side.x, p.y + side.y, p.z + side.z, S_PLUS, 0);
        trailband_vertex(&q.v[1], p.x - side.x, p.y - side.y, p.z - side.z, S_MINUS, 0);
        // Only the alpha byte carries the trail's fade; the colour is white.
        for (s32 k = 0; k < 2; k++) q.v[k].r = q.v[k].g = q.v[k].b = 255, q.v[k].a = pts[i]->alpha;
        q.wraps = false;
    }
    return trailband_drawPairs(gfx, block, maxPairs, pairs, n, TRAILBAND_WRAP_S, 0, true);
}

// Passes the message to the routine of this trail's source. A source number past the table falls
// back to entry 0, and a null entry drops the message.
void sourcetrail_onMessage(ParticleSystem* s, void* data, s32 code) {
    TrailMessageFn fn = TrailMessageTable[sourceOf(s) < SOURCETRAIL_SOURCES ? sourceOf(s) : 0];
    if (fn != nullptr) fn(s, sourcetrail_data(s)->parameters, data, code);
}


// Wedge bursts (object kind 13): three textured wedges fanned out from a point at random headings; their texture
// slides along them for ten updates, at the fifth each throws an animated sprite from its far end, and then the
// burst is gone.

#include "game/objects/wedgeburst.h"

#include <cmath>
#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/levels/scenery.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritespray.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Runs two separate effects: the wedge burst and a model particle whose size pulses. Creating a
// burst fixes one matrix per wedge, and both the drawing and the sprite throw read those matrices;
// afterwards the counter alone changes, driving the texture slide, the throw and the end of the
// burst. Pre-draw loads the shared image and post-draw puts the identity matrix back. The particle
// half keeps its phase and base size in the particle's extra bytes, written at spawn and advanced
// by its motion routine.
GAME_BSS2 const SpriteInfo* crossquad_image;

namespace {

enum : u32 {
    WEDGE_VERTICES = 6,
    DL_OP_MODIFYVTX = 0x02,
    G_MWO_POINT_ST = 0x14,
    // The vertex count sits from bit 12 up and the end index is doubled in the low byte, so six
    // vertices give 0x600C.
    WEDGE_VTX = dl_word(DL_OP_VTX, WEDGE_VERTICES << 12 | WEDGE_VERTICES * 2),
    SPRITE_MODE = 4,
    SPRITE_FLAGS = 0x200,
    SPRITE_SIZE = 4000,       // times the burst's scale
    SPRITE_LIFE_BASE = 85,    // + random 0..127
    // Texture coordinates (10.5): the slide runs 4096 over the ten updates.
    S_NEAR = 10240,
    // With five fraction bits, the S span of 2048 is 64 texels and the T span of 1024 is 32, so
    // the whole slide covers two S spans.
    S_FAR = 12288,
    T_BOTTOM = 8192,
    T_TOP = 9216,
};

struct WedgeVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
// The display list points straight at the WEDGE array, so this must match the 16-byte vertex the
// graphics microcode reads.
static_assert(sizeof(WedgeVertex) == 16);

// The first three vertices form the end at x -400 and the last three the end at the burst's point.
// Texture coordinates stay zero because crossquad_draw supplies them; it relies on this order.
const WedgeVertex WEDGE[WEDGE_VERTICES] = {
    {-400, -34, -40, 0, 0, 0, 255, 255, 255, 255}, {-400, -34, 40, 0, 0, 0, 255, 255, 255, 255},
    {-400, 34, 0, 0, 0, 0, 255, 255, 255, 255},    {0, -34, -40, 0, 0, 0, 255, 255, 255, 255},
    {0, -34, 40, 0, 0, 0, 255, 255, 255, 255},     {0, 34, 0, 0, 0, 0, 255, 255, 255, 255},
};
// The two sloping sides of the prism.
const u8 WEDGE_TRIANGLES[4][3] = {{5, 3, 0}, {2, 5, 0}, {1, 4, 5}, {1, 5, 2}};
// Marks the ridge vertices, 2 and 5, which take T_TOP; keep it in step with the order of WEDGE.
const bool WEDGE_TOP[WEDGE_VERTICES] = {false, false, true, false, false, true};
const float SPRITE_FROM[3] = {-400.0f, 10.0f, 0.0f};

// The microcode takes vertex indices doubled: {5, 3, 0} packs to 0x0A0600.
u32 tri1(const u8* v) { return dl_word(DL_OP_TRI1, (u32)v[0] * 2 << 16 | (u32)v[1] * 2 << 8 | (u32)v[2] * 2); }

// Carries a point at the wedge's outer end through the wedge's own matrix, so the sprite starts
// where that wedge was drawn, heading and scale included.
void throwSprite(const CrossQuad* q, const FixedMatrix* m) {
    FloatMatrix f;
    mtx_fixedToFloat(&f, m);
    float x, y, z;
    mtx_transformPoint(&f, &x, &y, &z, SPRITE_FROM[0], SPRITE_FROM[1], SPRITE_FROM[2]);
    // Drawn before the image test, so the random number is used up whether or not a sprite
    // follows. Life ranges from 85 to 212.
    const s32 life = SPRITE_LIFE_BASE + (s32)math_randomBelow(128);
    if (crossquad_image == nullptr) return;
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.image = crossquad_image;
    r.mode = SPRITE_MODE;
    r.pos[0] = (s16)x, r.pos[1] = (s16)y, r.pos[2] = (s16)z;
    r.frameHook = -1;
    // The product must fit an s16, which holds for scales up to about 8.19.
    r.scaleX = r.scaleY = (s16)(q->scale * SPRITE_SIZE);
    r.life = (s16)life;
    r.colour[0] = r.colour[1] = r.colour[2] = r.colour[3] = 255;
    r.flags = SPRITE_FLAGS;
    objsprite_createExtended(&r, 0, 0, -1, q->head.ownerTag, q->head.list);
}

}  // namespace

// The pipe sync precedes the combine, blend colour and other-mode words because the RDP must
// finish earlier primitives before those settings change.
const DisplayListCommand crossquad_leadList[] = {
    {DL_GEOMETRY_SET, 0x400},                 // cull back faces
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF},                 // texturing on, full scale
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF279},
    {dl_word(DL_OP_BLEND_COLOUR), 1},
    {dl_word(DL_OP_OTHER_MODE, 0x082CAF), 0x00504B50},
    {dl_word(DL_OP_ENDDL), 0},
};

void crossquad_create(s16 x, s16 y, s16 z, float scale, s32 list) {
    CrossQuad* q = (CrossQuad*)object_create(CROSSQUAD_KIND, list, sizeof(CrossQuad), 0, OBJECT_NO_OWNER,
                                             HEAP_MODE_REFUSE);
    // A refused allocation skips the whole burst, including the move of the scenery origin at the
    // end.
    if (q == nullptr) return;
    q->state = 0;
    q->spare = 0;
    q->counter = CROSSQUAD_UPDATES;
    q->x = x, q->y = y, q->z = z;
    q->scale = scale;
    s32 yaw = (s32)math_randomBelow(128);
    for (s32 i = 0; i < CROSSQUAD_WEDGES; i++) {
        // Gaps of 90 to 153 degrees keep the wedges apart. Two of them sum to 180 to 306, which
        // leaves at least 54 between the last wedge and the first.
        if (i > 0) yaw += 90 + (s32)math_randomBelow(64);
        if (scale == 1.0f)
            mtx_fixedFromRotTrans(&q->matrices[i], 0.0f, (float)yaw, 0.0f, x, y, z);
        else
            mtx_fixedFromRotScaleTrans(&q->matrices[i], 0.0f, (float)yaw, 0.0f, scale, scale, scale, x, y, z);
    }
    scenery_setOrigin(x, y, z);
}

void crossquad_update(ObjectHeader* inst, ObjectHeader*) {
    CrossQuad* q = (CrossQuad*)inst;
    // Counting down comes before both tests: the first update leaves 9, the fifth throws and the
    // tenth kills. CROSSQUAD_THROW_AT is compared with updates left, so with a life of 12 the
    // throw would come on the seventh update.
    q->counter--;
    if (q->counter == CROSSQUAD_THROW_AT)
        for (s32 i = 0; i < CROSSQUAD_WEDGES; i++) throwSprite(q, &q->matrices[i]);
    if (q->counter == 0) object_kill(inst);
}

DisplayListCommand* crossquad_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    const CrossQuad* q = (const CrossQuad*)inst;
    // Runs from -4096 at counter 10 through -2048 at 5 to -409 at 1. Multiplying before dividing
    // keeps the steps from being rounded to whole tenths.
    const s32 slide = -((s32)q->counter * 4096 / CROSSQUAD_UPDATES);
    for (s32 i = 0; i < CROSSQUAD_WEDGES; i++) {
        gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&q->matrices[i]);
        gfx = dl_emit(gfx, WEDGE_VTX, (u32)(uintptr_t)WEDGE);
        // Patches the vertices already loaded, so it must follow the vertex load and precede the
        // triangles. Each wedge needs it again, since its load brings back the zero coordinates.
        for (u32 v = 0; v < WEDGE_VERTICES; v++) {
            // The mask keeps S to 16 bits before it is shifted above T in the same word.
            const u32 s = (u32)((v < 3 ? S_NEAR : S_FAR) + slide) & 0xFFFF;
            const u32 t = WEDGE_TOP[v] ? T_TOP : T_BOTTOM;
            gfx = dl_emit(gfx, dl_word(DL_OP_MODIFYVTX, G_MWO_POINT_ST << 16 | v * 2), s << 16 | t);
        }
        for (const u8* tri : WEDGE_TRIANGLES) gfx = dl_emit(gfx, tri1(tri), 0);
    }
    return gfx;
}

DisplayListCommand* crossquad_preDraw(DisplayListCommand* gfx, s32, s32, s32) {
    static SpriteParams state;
    if (crossquad_image == nullptr) return gfx;
    state.flags = 1;
    return sprite_draw(gfx, crossquad_image, 0, &state, 0, 0, 0, 1, 3);
}

DisplayListCommand* crossquad_postDraw(DisplayListCommand* gfx, s32, s32) {
    // The last wedge's matrix is still loaded at this point and would otherwise apply to whatever
    // is drawn next.
    return dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
}

// ---- Pulsing model particles ----

namespace {

enum : s32 {
    PULSING_MODEL = 3,
    PULSING_MOTION = 6,
    PULSING_GROUND = 6,
    PULSING_MATRIX = 2,
    PULSING_ENDLESS = -1,
    PULSING_ENDLESS_LIFE = 300,
};
const u32 PULSING_FLAGS = 0x3900;
const float PULSING_RATE = 0.556f;   // radians per unit of frame time
const float PULSING_DEPTH = 0.061f;

// The base size is kept apart because the motion overwrites width and height; pulsing from those
// would compound the change.
struct PulsingExtra {
    float phase;
    float baseSize;
};

}  // namespace

// Position is required, while a null rotation, spin or velocity leaves zeros, and for the last two
// also leaves the matching flag off. Returns null when the spawn fails.
ModelParticle* partmodel_spawnPulsing(const Vec3f* position, float phase, const Vec3f* rotation, const Vec3f* spin,
                                      float size, const Vec3f* velocity, s32 life, s32 alpha, s32 fadeTicks,
                                      s32 groundTest, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.modelId = PULSING_MODEL;
    // Follows the starting size only, for example 16.2 for size 2; the pulse does not change it
    // here.
    t.groundOffset = 8.1f * size;
    t.width = t.height = size;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.flags = PULSING_FLAGS;
    if (rotation != nullptr) memcpy(t.rotation, rotation, sizeof t.rotation);
    memcpy(t.position, position, sizeof t.position);
    if (velocity != nullptr) {
        memcpy(t.velocity, velocity, sizeof t.velocity);
        t.flags |= PARTMODEL_MOVE;
    }
    if (spin != nullptr) {
        memcpy(t.spin, spin, sizeof t.spin);
        t.flags |= PARTMODEL_SPIN;
    }
    if (groundTest) t.flags |= PARTMODEL_GROUND_TEST;
    t.alpha = (u8)alpha;
    if (life == PULSING_ENDLESS) {
        // Without PARTMODEL_LIFE_TIMER, this value is not meant as a countdown, and fadeTicks is
        // ignored on this path.
        t.life = PULSING_ENDLESS_LIFE;
    } else {
        t.flags |= PARTMODEL_LIFE_TIMER;
        // The fade is added to the requested life: life 60 with fadeTicks 20 gives 80 in total, a
        // fade start of 20 and a rate of 255 / 20 = 12.
        t.life = (s16)(life + fadeTicks);
        t.fadeStart = (s16)fadeTicks;
        // No fade time: the particle goes out at once when its fade starts.
        t.fadeRate = (s16)(fadeTicks > 0 ? 255 / fadeTicks : 255);
    }
    t.motionHandler = PULSING_MOTION;
    t.groundHandler = PULSING_GROUND;
    t.matrixHandler = PULSING_MATRIX;
    t.drawHook = -1;
    ModelParticle* p = partmodel_spawn(&t, 3, 255, sizeof(PulsingExtra), ownerTag, list);
    if (p == nullptr) return nullptr;
    const PulsingExtra e = {phase, size};
    memcpy(p->extra, &e, sizeof e);
    return p;
}

// Sets the new size before handing over to the ballistic motion, whose result it returns. A base
// size of 10 swings between 9.39 and 10.61, one cycle taking about 11.3 units of frame time.
s32 partmodel_movePulsing(ModelParticle* p) {
    PulsingExtra e;
    memcpy(&e, p->extra, sizeof e);
    e.phase += game_frameTime * PULSING_RATE;
    // Using floor brings the phase into one turn however far out it is: 13 becomes about 0.43, and
    // a negative start such as -1 becomes about 5.28.
    e.phase -= floorf(e.phase / MATH_TWO_PI) * MATH_TWO_PI;
    p->t.width = p->t.height = e.baseSize * (1.0f + PULSING_DEPTH * math_sinf(e.phase));
    memcpy(p->extra, &e, sizeof e);
    return partmodel_moveBallisticGround(p);
}

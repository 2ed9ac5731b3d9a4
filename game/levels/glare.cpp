// Glares: effect sprites of class 3, soft camera-facing quads on light sources that are brightest seen along their
// axis, fade with distance, hide behind geometry (read from the previous frame's depth image) and may carry a lens-
// flare glow; their size can flicker, pulse, blink or orbit.

#include "game/levels/glare.h"

#include <cmath>
#include <cstring>

#include "game/Effects/AttachJet/attachjet.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/fxcallbacks.h"
#include "port/port_calltrace.h"
#include "game/core/math_trig.h"
#include "game/core/geometry.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/beam.h"
#include "game/levels/joint_beam.h"
#include "game/levels/level_state.h"
#include "game/particles/glow.h"
#include "port.h"
#include "game/particles/pad.h"
#include "gfx/gfx_dl.h"
#include "game/particles/lighting.h"
#include "game/particles/charkind.h"
#include "game/particles/pad_state.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "port_ram.h"

// Builds, animates and ends glare sprites, whose state sits in a GlareData in the sprite's extra
// bytes. Update handlers change a glare's scale or place; objClass3_buildGlare computes its quad
// for one view and records where it fell on screen. objClass3_sampleDepth later reads the depth
// image at those points, and the next build compares the sample with the glare's own depth to ease
// its visibility up or down. The row byte picks end and message handlers from glare_rows, so other
// effects can build on a glare. The level's sun glow is set up apart from this.
GAME_BSS s32 objClass3_liveCount;

struct GlareRow {
    ObjectKillFn kill;
    ObjectKillFn destroy;
    ObjectMessageFn message;
};

// Rows whose own handlers belong to other effect kinds forward to the
// effect sprite's defaults until those kinds exist.
static const GlareRow glare_rows[GLARE_ROWS] = {
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
    /* 10 */ {dbobj_killBeamGlow, dbobj_deleteBeamGlow, dbobj_onBeamGlowMessage},
    /* 11 */ {fxsprite_kill, fxsprite_delete, jointpair_onMessage},
    /* 12 */ {fxsprite_kill, fxsprite_delete, signallamp_onMessage}, {fxsprite_kill, fxsprite_delete, signallamp_onMessage},
    /* 14 */ {fxsprite_kill, fxsprite_delete, signallamp_onMessage},
    /* 15 */ {attachjet_endKill, attachjet_endDelete, nullptr},
    {fxsprite_kill, fxsprite_delete, nullptr}, {fxsprite_kill, fxsprite_delete, nullptr},
};

// A result of 0 hides the glare; a null table entry or an index outside the table counts as shown.
typedef s32 (*GlareQuery)(FxSprite* s);
// Entry 0 (a query on the sprite's owner) is not built: such glares show.
static const GlareQuery glare_queries[GLARE_QUERY_COUNT] = {nullptr, objClass6_isOn, objClass3_never};

// The level glow table by descriptor byte 0x10: only entry 1 is set.
struct GlareSunEntry {
    u8 set;
    s16 x, y, z;
};
static const GlareSunEntry glare_sunTable[GLARE_SUN_ENTRIES] = {{0, 0, 0, 0}, {1, -73, 80, -95}};

static const u8 glare_sampledKinds[4] = {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED, FXSPRITE_KIND_EXTRA};
static const u8 glare_messageKinds[2] = {FXSPRITE_KIND, FXSPRITE_KIND_SORTED};

GlareData* glare_data(FxSprite* s) { return (GlareData*)s->extra; }

// Changes the caller's template by adding the class flags and variant. Data may be shorter than
// GlareData, and anything longer is cut to 132 bytes.
FxSprite* objClass3_create(const void* data, s32 size, FxSpriteTemplate* t, s32 update, s32 second, s32 expiry,
                           s32 imageFlags, s32 ownerTag, s32 list, s32 query) {
    t->flags |= GLARE_TEMPLATE_FLAGS;
    t->variant = GLARE_CLASS;
    FxSprite* s = fxsprite_createWhite(t, update, second, expiry, GLARE_VERTEX_BUILDER, imageFlags,
                                       (s32)sizeof(GlareData), ownerTag, list);
    if (s == nullptr) return nullptr;
    GlareData* g = glare_data(s);
    if (size > (s32)sizeof(GlareData)) size = (s32)sizeof(GlareData);
    if (size > 0) memcpy(g, data, (u32)size);
    // Query and glow are set after the copy, since a full-sized data block such as the joint
    // beam's also covers these fields.
    g->query = (s8)query;
    g->glow = nullptr;
    objClass3_liveCount++;
    return s;
}

// The glow is removed first because the row's handler may release the sprite and g with it. A row
// outside the table uses row 0.
static void glare_end(ObjectHeader* sprite, bool kill) {
    GlareData* g = glare_data((FxSprite*)sprite);
    if (g->glow != nullptr) glow_remove(g->glow);
    g->glow = nullptr;
    const GlareRow& row = glare_rows[g->row < GLARE_ROWS ? g->row : 0];
    (kill ? row.kill : row.destroy)(sprite);
    objClass3_liveCount--;
}

void objClass3_kill(ObjectHeader* sprite) { glare_end(sprite, true); }
void objClass3_delete(ObjectHeader* sprite) { glare_end(sprite, false); }

// The row's own handler sees the message first, whatever the data holds. The three class messages
// then act when the first byte of data equals this glare's row.
void objClass3_onMessage(ObjectHeader* sprite, void* data, s32 message) {
    GlareData* g = glare_data((FxSprite*)sprite);
    if (g->row < GLARE_ROWS && glare_rows[g->row].message != nullptr) glare_rows[g->row].message(sprite, data, message);
    if (data == nullptr || *(const u8*)data != g->row) return;
    switch (message) {
    case GLARE_MSG_KILL: object_kill(sprite); break;
    case GLARE_MSG_SHOW: g->query = GLARE_QUERY_SHOWN; break;
    case GLARE_MSG_HIDE: g->query = GLARE_QUERY_NEVER; break;
    }
}

s32 objClass3_never(FxSprite*) { return 0; }

void objClass3_broadcast(s32 row, s32 message) {
    // The receiver reads the first byte of this word, which is the row on a little-endian machine.
    u32 data = (u32)(row & 0xFF);
    object_sendToKinds(glare_messageKinds, 2, &data, message);
}

// Moves an eighth of the remaining way per call. Integer division ends the movement early: a
// rising value settles at 248, where 7 / 8 gives 0, and a falling one at 7. From 0 the first steps
// are 31 and 59.
u8 glare_stepVisibility(u8 visibility, s32 spriteDepth, u16 sample) {
    if (spriteDepth - (s32)(depth_decodeN64(sample) >> 3) < GLARE_DEPTH_NEAR) return (u8)(visibility + (255 - visibility) / 8);
    return (u8)(visibility - visibility / 8);
}

void* objClass3_buildGlare(FxSprite* s, s32 v) {
    GlareData* g = glare_data(s);
    if (g->query != GLARE_QUERY_SHOWN && g->query >= 0 && g->query < GLARE_QUERY_COUNT &&
        glare_queries[g->query] != nullptr && glare_queries[g->query](s) == 0)
        return nullptr;
    // Reset before the tests below, so a build that gives up after this leaves a point that
    // objClass3_sampleDepth treats as off screen.
    g->projX[v] = -1;
    g->projY[v] = -1;
    if (!(s->t.flags & GLARE_FLAG_DRAWABLE)) return nullptr;
    float screen[2], z, w;
    if (!view_projectPointClipped(&s->t.position, screen, &z, &w, nullptr, (u8)v)) return nullptr;
    const View* view = &view_views[v];
    if (screen[0] < view->left || screen[0] > view->right || screen[1] < view->top || screen[1] > view->bottom)
        return nullptr;
    const float* camera = player_getPosition(v);
    if (camera == nullptr) return nullptr;
    s32 created = 0;
    u8* half = (u8*)fxutil_getFrameBlock(s->frameBlocks, v, GLARE_FRAME_BLOCK, &created);
    if (half == nullptr) return nullptr;
    // Both 64-byte halves start as copies of the sprite's four vertices, because the loop at the
    // end rewrites just the first 8 of each vertex's 16 bytes.
    if (created) {
        u8* block = (u8*)s->frameBlocks[v];
        memcpy(block, s->vertices, GLARE_FRAME_BLOCK);
        memcpy(block + GLARE_FRAME_BLOCK, s->vertices, GLARE_FRAME_BLOCK);
    }
    Vec3f& pos = s->t.position;
    Vec3f& target = s->t.rotation;
    // Puts the axis point 500 units from the glare, which the facing formula counts on. The flag
    // makes this happen once; a zero-length axis becomes +z.
    if (!(s->t.flags & GLARE_FLAG_AXIS_NORMAL)) {
        float ax = target.x - pos.x, ay = target.y - pos.y, az = target.z - pos.z;
        float len = sqrtf(ax * ax + ay * ay + az * az);
        if (len == 0.0f) target = {pos.x, pos.y, pos.z + GLARE_AXIS_LENGTH};
        else target = {pos.x + ax * GLARE_AXIS_LENGTH / len, pos.y + ay * GLARE_AXIS_LENGTH / len,
                       pos.z + az * GLARE_AXIS_LENGTH / len};
        s->t.flags |= GLARE_FLAG_AXIS_NORMAL;
    }
    float cx = camera[0] - pos.x, cy = camera[1] - pos.y, cz = camera[2] - pos.z;
    // A camera behind the glare gives a negative value, cut to 0. That ends the build unless the
    // from-behind flag is set, in which case t is 0 and the edge values apply.
    float d = cx * (target.x - pos.x) + cy * (target.y - pos.y) + cz * (target.z - pos.z);
    if (d < 0.0f) d = 0.0f;
    if (d == 0.0f && !(s->t.flags & GLARE_FLAG_FROM_BEHIND)) return nullptr;
    // A camera straight above or below would make hl zero, and the across and up vectors divide by
    // it.
    if (fabsf(cx) < 0.0001f && fabsf(cz) < 0.0001f) return nullptr;
    float dist = sqrtf(cx * cx + cy * cy + cz * cz);
    float fade = 1.0f - dist * g->fadeRate;
    if (fade <= 0.0f) return nullptr;
    // The sample belongs to the point an earlier build stored, so it is used before projX and
    // projY are replaced.
    if (s->t.flags & GLARE_FLAG_DEPTH_TESTED) {
        const ViewViewport& vp = view->viewports[game_frameParity & 1];
        s32 spriteDepth = (s32)(((z / w) * vp.scale[2] + vp.translate[2]) * 32.0f);
        g->visibility[v] = glare_stepVisibility(g->visibility[v], spriteDepth, g->depthSample[v]);
        g->projX[v] = (s32)screen[0];
        g->projY[v] = (s32)screen[1];
    } else {
        g->visibility[v] = 255;
    }
    // d / dist is 500 times the cosine of the angle to the axis, and 0.002 undoes the 500, so t is
    // fade times cosine. With the camera 1000 units away on the axis, d is 500000, d / dist is 500
    // and t equals fade.
    float t = fade * (d / dist) * 0.002f;
    float height = (g->heightEdge + (g->heightFacing - g->heightEdge) * t) * g->scale;
    float width = (g->widthEdge + (g->widthFacing - g->widthEdge) * t) * g->scale;
    float offset = g->offsetEdge + (g->offsetFacing - g->offsetEdge) * t;
    float alpha = g->alphaEdge + (g->alphaFacing - g->alphaEdge) * t;
    Vec3f centre = {pos.x + cx * offset, pos.y + cy * offset, pos.z + cz * offset};
    // Horizontal unit vector across the line of sight; vertical one in the
    // vertical plane through it.
    float hl = sqrtf(cx * cx + cz * cz);
    Vec3f across = {-cz / hl, 0.0f, cx / hl};
    Vec3f up = {-cx * cy / (hl * dist), hl / dist, -cz * cy / (hl * dist)};
    s16* out = (s16*)half;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (s32 k = 0; k < 4; k++) {
        // The height value spreads the quad along the horizontal vector, the width value along the
        // upright one.
        float a = signs[k][0] * height, b = signs[k][1] * width;
        out[k * 8 + 0] = (s16)(s32)(centre.x + across.x * a + up.x * b);
        out[k * 8 + 1] = (s16)(s32)(centre.y + across.y * a + up.y * b);
        out[k * 8 + 2] = (s16)(s32)(centre.z + across.z * a + up.z * b);
        out[k * 8 + 3] = 0;
    }
    // An alpha of 0.8 gives 204, and with visibility 255 the result is 204 * 255 / 256 = 203.
    s->t.alpha = (u8)((s32)(alpha * 255.0f) * g->visibility[v] / 256);
    if (g->glow != nullptr) g->glow->intensity = (u8)(s->t.alpha * s->t.brightness / 256);
    return half;
}

void objClass3_sampleDepth() {
    const u16* image = video_depthBuffer;
    s32 width = video_screenWidth, height = video_screenHeight;
    s32 views = playerCountMinusOne + 1;
    if (views > GLARE_VIEWS) views = GLARE_VIEWS;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        for (u8 kind : glare_sampledKinds) {
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                FxSprite* s = (FxSprite*)o;
                if (!(s->t.flags & GLARE_FLAG_SAMPLED)) continue;
                GlareData* g = glare_data(s);
                // Cleared for views beyond the player count too, and for glares that are sampled
                // but not depth-tested, which keep 0.
                memset(g->depthSample, 0, sizeof g->depthSample);
                if (!(s->t.flags & GLARE_FLAG_DEPTH_TESTED)) continue;
                for (s32 j = 0; j < views; j++) {
                    s32 x = g->projX[j], y = g->projY[j];
                    if (image == nullptr || x < 0 || y < 0 || x >= width || y >= height) {
                        g->depthSample[j] = GLARE_SAMPLE_OFF_SCREEN;
                        continue;
                    }
                    u16 raw = image[y * width + x];
                    g->depthSample[j] = __builtin_bswap16(raw);
                }
            }
        }
    }
}

void objClass3_postFrame() { objClass3_sampleDepth(); }

void objClass3_followGlow(FxSprite* s) {
    GlareData* g = glare_data(s);
    if (g->glow != nullptr) g->glow->position = s->t.position;
}

enum { FLICKER_MIDDLE, FLICKER_LOW, FLICKER_HIGH, FLICKER_TARGET, FLICKER_TIMER, FLICKER_FACTOR, FLICKER_RATE };

void objClass3_flicker(FxSprite* s) {
    GlareData* g = glare_data(s);
    float* p = g->params;
    // When the timer runs out, three draws in four pick a target between low and middle, the
    // fourth one between middle and high. The factor is the longest wait, in units of
    // game_frameTime.
    p[FLICKER_TIMER] -= game_frameTime;
    if (p[FLICKER_TIMER] < 0.0f) {
        p[FLICKER_TIMER] = port_traced_random_float() * p[FLICKER_FACTOR];
        if (port_traced_random_next() & 3)
            p[FLICKER_TARGET] = p[FLICKER_LOW] + (p[FLICKER_MIDDLE] - p[FLICKER_LOW]) * port_traced_random_float();
        else
            p[FLICKER_TARGET] = p[FLICKER_MIDDLE] + (p[FLICKER_HIGH] - p[FLICKER_MIDDLE]) * port_traced_random_float();
    }
    // Eases by a fixed share per call, whatever the frame time: at rate 0.25 a scale of 1 heading
    // for 2 goes to 1.25, then 1.4375.
    g->scale += (p[FLICKER_TARGET] - g->scale) * p[FLICKER_RATE];
}

void objClass3_pulse(FxSprite* s) {
    GlareData* g = glare_data(s);
    float* p = g->params;  // base, amplitude, phase, rate
    g->scale = p[0] + p[1] * math_sine(p[2]);
    p[2] = math_wrapRadians(p[2] + p[3] * game_frameTime);
}

enum { BLINK_PEAK, BLINK_BASE, BLINK_AMPLITUDE, BLINK_PHASE, BLINK_START, BLINK_RISE_END, BLINK_HOLD_END,
       BLINK_PERIOD, BLINK_INVERSE_RAMP };

// The curve joins up when amplitude is peak minus base and the inverse ramp is 1 / (rise end -
// start), which the fall shares. With base 1, amplitude 2, start 10 and inverse ramp 0.1, phase 15
// gives 1 + 5 * 0.1 * 2 = 2.
void objClass3_blink(FxSprite* s) {
    GlareData* g = glare_data(s);
    float* p = g->params;
    float a = p[BLINK_PHASE];
    if (a < p[BLINK_START]) g->scale = p[BLINK_BASE];
    else if (a < p[BLINK_RISE_END]) g->scale = p[BLINK_BASE] + (a - p[BLINK_START]) * p[BLINK_INVERSE_RAMP] * p[BLINK_AMPLITUDE];
    else if (a < p[BLINK_HOLD_END]) g->scale = p[BLINK_PEAK];
    else g->scale = p[BLINK_BASE] + (1.0f - (a - p[BLINK_HOLD_END]) * p[BLINK_INVERSE_RAMP]) * p[BLINK_AMPLITUDE];
    // A period of 0 or less skips the wrap below, which would otherwise never end.
    a += game_frameTime;
    while (p[BLINK_PERIOD] > 0.0f && a > p[BLINK_PERIOD]) a -= p[BLINK_PERIOD];
    p[BLINK_PHASE] = a;
}

// Turns a point on the y axis by two angles in degrees around the centre. The axis point lies
// outward for a positive aim, inward for a negative one, distance * aim * 500 units away: distance
// 50 with aim 0.02 gives 500.
void objClass3_orbitPlace(FxSprite* s, float distance, float aim, float angleX, float angleZ, const Vec3f* centre) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, angleX, 0.0f, angleZ);
    float x, y, z;
    mtx_transformPoint(&m, &x, &y, &z, 0.0f, distance, 0.0f);
    Vec3f& pos = s->t.position;
    pos = {centre->x + x, centre->y + y, centre->z + z};
    s->t.rotation = {pos.x + (pos.x - centre->x) * aim * GLARE_AXIS_LENGTH,
                     pos.y + (pos.y - centre->y) * aim * GLARE_AXIS_LENGTH,
                     pos.z + (pos.z - centre->z) * aim * GLARE_AXIS_LENGTH};
}

void objClass3_orbit(FxSprite* s) {
    GlareData* g = glare_data(s);
    const float* p = g->params;  // distance, aim, angle record, centre x, y, z
    // params[2] holds the bits of a 4-byte pointer, not a number. The angles are read through it
    // on each call, so changing the record moves the glare.
    const float* angles = *(const float* const*)&p[2];
    if (angles == nullptr) return;
    Vec3f centre = {p[3], p[4], p[5]};
    objClass3_orbitPlace(s, p[0], p[1], angles[0], angles[2], &centre);
}

void glow_setupLevelSun() {
    // Cleared before the tests, so a level without a sun glow keeps nothing from the level before.
    glow_list = 0;
    glow_state[0] = glow_state[1] = 0;
    if (level_descriptor == nullptr) return;
    u8 entry = level_descriptor->sunGlow;
    if (entry >= GLARE_SUN_ENTRIES) {
        port_log("[level] sun glow entry %u out of range (%d entries): no glow\n", entry, (int)GLARE_SUN_ENTRIES);
        return;
    }
    if (!light_levelLights || !glare_sunTable[entry].set) return;
    GlowNode* node = glow_add(0, 255);
    if (node == nullptr) return;
    node->position = {(float)glare_sunTable[entry].x, (float)glare_sunTable[entry].y, (float)glare_sunTable[entry].z};
    node->flags = GLARE_SUN_MODE;
}

void objClass3_resetLevel() { glow_setupLevelSun(); }

GAME_BSS u32 objClass3_list;

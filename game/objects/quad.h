// Textured quads (object kinds 27 and 74): four-cornered effect pictures
// laid into the world, flat on the ground, on a polygon's plane or turned
// about the vertical axis. A spawner fills a QuadTemplate, picks an update
// and an expiry handler by number and calls one of the spawn functions; the
// quad then counts its life down, fades, steps its animation and draws its
// four world-space vertices with one texture, one colour pair, one combiner
// preset and one render-mode preset.
#pragma once

#include <cstddef>

#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

enum : s32 {
    QUAD_KIND = 27,
    QUAD_KIND_LATE = 74,
    QUAD_SIZE = 176,        // the caller's extra bytes follow
    QUAD_UPDATES = 13,      // update handlers 1..13
    QUAD_EXPIRIES = 3,      // expiry handlers 1..3
    QUAD_NO_SPRITE = 255,
};

enum : u32 {
    QUAD_TIMED = 0x1,
    QUAD_END_AT_LAST = 0x2,
    QUAD_PING_PONG = 0x4,
    QUAD_END_AT_FIRST = 0x8,
    QUAD_CULL_FRONT = 0x10,
    QUAD_CULL_BACK = 0x20,
    QUAD_STOP_AT_LAST = 0x40,
    QUAD_STOP_AT_FIRST = 0x80,
    QUAD_USE_PRIM_MODE = 0x100,
    QUAD_USE_ENV_MODE = 0x200,
    QUAD_LIGHTING = 0x400,
    QUAD_USE_KILL_VARIANT = 0x1000,
    QUAD_USE_VIEW_MASK = 0x2000,
    QUAD_USE_LIGHT_PARAM = 0x4000,
    QUAD_FADE_ALPHA = 0x8000,
    QUAD_FADE_COLOUR_ALPHA = 0x10000,
    QUAD_LOAD_MODE_62 = 0x20000,
    QUAD_LATE_KIND = 0x40000,
};

// The creation record, copied whole into the quad.
struct QuadTemplate {
    u32 flags;          // 0
    s16 life;           // 4: ticks left (QUAD_TIMED)
    u8 spriteId;        // 6: sprite row, 255 untextured
    u8 killVariant;     // 7
    s32 framePos;       // 8: 16.16, the high half is the frame
    s32 frameSpeed;     // 12: 16.16 frames a tick, 0 none
    u8 alpha;           // 16
    u8 brightness;      // 17
    u8 red, green, blue, colourAlpha;  // 18
    u8 primMode;        // 22
    u8 envMode;         // 23
    u32 presets;        // 24: combiner preset in bits 16..23, render-mode preset in bits 0..7
    u32 lightParam;     // 28
    u8 viewMask;        // 32
    u8 unused33;
    s16 fadeStart;      // 34
    s16 fadeRate;       // 36
    u16 unused38;
};
static_assert(offsetof(QuadTemplate, framePos) == 8);
static_assert(offsetof(QuadTemplate, presets) == 24);
static_assert(offsetof(QuadTemplate, viewMask) == 32);
static_assert(offsetof(QuadTemplate, fadeRate) == 36);
static_assert(sizeof(QuadTemplate) == 40);

// One corner colour: only the low byte of each of the first four is used.
struct QuadColour {
    s16 red, green, blue, alpha, unused;
};
static_assert(sizeof(QuadColour) == 10);
struct QuadColours {
    QuadColour corner[4];
};
static_assert(sizeof(QuadColours) == 40);

// The game's 16-byte vertex.
struct EffectVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(EffectVertex) == 16);

struct Quad {
    ObjectHeader head;
    u32 state;                // 16: bit 0 live
    u32 word20;
    QuadTemplate t;           // 24
    EffectVertex vertices[4]; // 64
    u8 updateHandler;         // 128: 1-based, 0 none
    u8 expiryHandler;         // 129: 1-based, 0 none
    u8 pad130[2];
    ObjectLightBlock lights;  // 132
    Vec3f lightPosition;      // 164
    u8 extra[4];              // 176: the handlers' own bytes begin here
};
static_assert(offsetof(Quad, t) == 24);
static_assert(offsetof(Quad, vertices) == 64);
static_assert(offsetof(Quad, updateHandler) == 128);
static_assert(offsetof(Quad, lights) == 132);
static_assert(offsetof(Quad, lightPosition) == 164);
static_assert(offsetof(Quad, extra) == QUAD_SIZE);

typedef s32 (*QuadHandler)(Quad* q);
extern QuadHandler quad_updateHandlers[QUAD_UPDATES];
extern QuadHandler quad_expiryHandlers[QUAD_EXPIRIES];

// Spawners: the new quad, or null when the object system refuses or the
// layout fails. colours null = white corners.
Quad* quad_create(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                  s32 imageFlags, s32 lightSets, u32 lightWord, const float* position, s32 extraBytes, s32 ownerTag,
                  s32 list);
Quad* quad_spawnRotated(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                        float x, float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                        s32 extraBytes, s32 ownerTag, s32 list);
Quad* quad_spawnRotatedAt(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                          float x, float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                          s32 lightSets, u32 lightWord, s32 extraBytes, s32 ownerTag, s32 list);
Quad* quad_spawnAt(const QuadTemplate* t, s32 updateHandler, s32 expiryHandler, const s16* triangle, float x,
                   float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags, s32 lightSets,
                   u32 lightWord, s32 extraBytes, s32 ownerTag, s32 list);
Quad* quad_spawnAttached(const QuadTemplate* t, s32 updateHandler, s32 expiryHandler, const s16* triangle, float x,
                         float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                         s32 extraBytes, s32 ownerTag, s32 list);
void quad_setHandlers(Quad* q, s32 updateHandler, s32 expiryHandler);
// The full image of the sprite on four vertices: corners (0, 0), (S, 0),
// (S, T), (0, T) with S, T = (width - 1, height - 1) x 64; imageFlags 1
// mirrors left-right, 2 top-bottom.
void quad_setImageFrame(EffectVertex* vertices, s32 spriteId, s32 imageFlags);
// Horizontal layout about (x, y, z), turned by the byte angle.
void quad_layFlat(Quad* q, s32 angle, float x, float y, float z, float halfWidth, float halfHeight);
// Layout on a polygon's plane (triangle: nine s16), or without one on the
// plane through three points; 0 when the polygon is degenerate or no plane
// is found.
s32 quad_layOnSurface(Quad* q, const s16* const* points, const s16* triangle, s32 angle, float x, float y, float z,
                      float halfWidth, float halfHeight);
// The slopes of the plane y = y0 + slopeX (x - x0) + slopeZ (z - z0) through
// three points (three pointers to s16 triples, or with packedPoints three
// consecutive triples); 0 (and both slopes 0) when there is none.
s32 math_planeSlopes(const s16* const* points, const s16* packedPoints, float* slopeX, float* slopeZ);
// Update rows 7 to 9: a wandering animation speed kept alive by its owner.
s32 quad_flicker(Quad* q);
// Sends a message to every instance of kinds 27, 97 and 74.
void quad_broadcast(void* data, s32 message);

// The rows of kinds 27 and 74.
void quad_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* quad_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void quad_onMessage(ObjectHeader* inst, void* data, s32 message);
void quad_kill(ObjectHeader* inst);
void quad_delete(ObjectHeader* inst);
extern const DisplayListCommand quad_leadList[];
extern const DisplayListCommand quad_trailList[];

// Shared with the effect sprites: the sprite row of an image (null when the
// image table is not loaded or the id is 255) and its frame count.
struct SpriteInfo;
const SpriteInfo* quad_spriteInfo(s32 spriteId);
// Steps a 16.16 animation position by the frame ticks; returns 1 when the
// animation ran past an end whose flag asks for the object to expire.
struct QuadAnimFlags {
    u32 endAtLast, endAtFirst, pingPong, stopAtLast, stopAtFirst;
};
s32 quad_stepAnimation(s32* framePos, s32* frameSpeed, s32 spriteId, u32 flags, const QuadAnimFlags* bits);
// The light buffers and state of a light set go to the deferred release.
void quad_releaseLights(ObjectLightBlock* lights);
// Allocates the light buffers of every view and the light state.
void quad_allocLights(ObjectLightBlock* lights, s32 lightSets);

struct GroundHit;

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// A textured ground quad from the template words of a preset burst on the found triangle; null when refused.
void* quad_spawnFromWords(const GroundHit* ground, const Vec3f* point, float size, s32 rotation, s32 flip, u32 textureWord, u32 lifeWord, s32 value, u32 colourA, u32 colourB, u32 optionWord, s32 ownerTag);

// Effect sprites (object kinds 28, 73 and 86): the general effect picture, a
// textured rectangle with its own position, rotation and scale, animated
// through a sprite's frames, faded by its life and drawn with a colour pair,
// a combiner preset and a render-mode preset. A creator fills an
// FxSpriteTemplate and picks four handlers by number (update, second update,
// expiry, vertex builder); the vertex builder computes the four corners every
// frame for every view into a double-buffered frame block. The classes that
// live in a sprite's extra bytes (glares, beams, travellers ...) read this
// record.
#pragma once

#include <cstddef>

#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;

enum : s32 {
    FXSPRITE_KIND = 28,
    FXSPRITE_KIND_LATE = 73,
    FXSPRITE_KIND_SORTED = 86,
    FXSPRITE_KIND_EXTRA = 98,
    FXSPRITE_SIZE = 272,           // the extra bytes follow
    FXSPRITE_UPDATES = 41,         // update handlers 1..41
    FXSPRITE_SECONDS = 43,         // second handlers 1..43
    FXSPRITE_EXPIRIES = 2,         // expiry handlers 1..2
    FXSPRITE_BUILDERS = 39,        // vertex builders 0..38
    FXSPRITE_VARIANTS = 13,        // kill, delete and message variants 0..12
    FXSPRITE_MESSAGE_HANDLERS = 10,  // message handlers 1..10
    FXSPRITE_BLOCK = 64,           // four vertices a view and frame
    FXSPRITE_BASIS_BYTES = 24,     // the two basis vectors of the surface sprites
    FXSPRITE_MSG_OWNER_GONE = 26,
    FXSPRITE_NO_SPRITE = 255,
};

enum : u32 {
    FXSPRITE_TIMED = 0x1,
    FXSPRITE_USE_VIEW_MASK = 0x8,
    FXSPRITE_MOTION_ACCELERATE = 0x20,
    FXSPRITE_MOTION_MOVE = 0x40,
    FXSPRITE_MOTION_SPIN = 0x80,
    FXSPRITE_MOTION_GROW = 0x100,
    FXSPRITE_PING_PONG = 0x400,
    FXSPRITE_END_AT_LAST = 0x800,
    FXSPRITE_END_AT_FIRST = 0x1000,
    FXSPRITE_CULL_FRONT = 0x4000,
    FXSPRITE_CULL_BACK = 0x8000,
    FXSPRITE_USE_PRIM_MODE = 0x40000,
    FXSPRITE_USE_ENV_MODE = 0x80000,
    FXSPRITE_LIGHTING = 0x100000,
    FXSPRITE_TEXTURE_WRAP = 0x200000,
    FXSPRITE_FLAG_VARIANT = 0x400000,  // kill, delete and message by the variant byte
    FXSPRITE_SORTED_KIND = 0x800000,
    FXSPRITE_USE_VIEW_SOURCE = 0x1000000,
    FXSPRITE_LATE_KIND = 0x2000000,
    FXSPRITE_USE_LIGHT_PARAM = 0x4000000,
    FXSPRITE_FADE_ALPHA = 0x8000000,
    FXSPRITE_FADE_COLOUR_ALPHA = 0x10000000,
    FXSPRITE_TWO_CYCLE = 0x20000000,
    FXSPRITE_LOAD_MODE_62 = 0x40000000,
    FXSPRITE_HEAP_MODE_2 = 0x80000000,
};

struct FxSpriteTemplate {
    u8 spriteId;        // 0: 255 untextured
    u8 variant;         // 1: the class byte of the class handlers
    u8 renderPreset;    // 2
    u8 combinePreset;   // 3
    s16 life;           // 4
    u16 unused6;
    s32 framePos;       // 8
    s32 frameSpeed;     // 12
    u8 colour[4];       // 16: red, green, blue, colour alpha
    float halfWidth;    // 20
    float halfHeight;   // 24
    Vec3f position;     // 28
    Vec3f rotation;     // 40: degrees; some builders keep a point here
    Vec3f scale;        // 52
    u32 flags;          // 64
    u8 alpha;           // 68
    u8 brightness;      // 69
    u8 primMode;        // 70
    u8 envMode;         // 71
    void* viewSource;   // 72: a record whose s16 at byte 2 is a view mask
    u8 viewMask[4];     // 76
    u32 lightParam;     // 80
    s16 fadeStart;      // 84
    s16 fadeRate;       // 86
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(FxSpriteTemplate, position) == 28);
static_assert(offsetof(FxSpriteTemplate, flags) == 64);
static_assert(offsetof(FxSpriteTemplate, alpha) == 68);
static_assert(offsetof(FxSpriteTemplate, viewSource) == 72);
static_assert(sizeof(FxSpriteTemplate) == 88);

struct FxSprite {
    ObjectHeader head;
    u32 state;                  // 16: bit 0 live
    u32 word20;
    FxSpriteTemplate t;         // 24
    u8 updateHandler;           // 112: 1-based, 0 none
    u8 secondHandler;           // 1-based, 0 none
    u8 expiryHandler;           // 1-based, 0 none
    u8 vertexBuilder;           // from 0
    u8 handlerBytes[4];         // 116: the first cleared at creation
    float depth;                // 120: -10000 at creation
    u8 handlerData[32];         // 124: 144..155 cleared at creation
    ObjectLightBlock lights;    // 156
    u32 word188;
    u8 vertices[4][16];         // 192: the template vertices
    void* frameBlocks[4];       // 256: one per view
    u8 extra[4];                // 272: the class's own data begins here
};
static_assert(offsetof(FxSprite, t) == 24);
static_assert(offsetof(FxSprite, updateHandler) == 112);
static_assert(offsetof(FxSprite, depth) == 120);
static_assert(offsetof(FxSprite, lights) == 156);
static_assert(offsetof(FxSprite, vertices) == 192);
static_assert(offsetof(FxSprite, frameBlocks) == 256);
static_assert(offsetof(FxSprite, extra) == FXSPRITE_SIZE);

struct QuadColours;

// Handler tables. Update and second handlers return 0 to end the sprite;
// expiry handlers return non-zero for it to live on; builders return the
// four vertices to draw for the view, or null to skip it.
typedef s32 (*FxSpriteHandler)(FxSprite* s);
typedef void* (*FxSpriteBuilder)(FxSprite* s, s32 view);
extern FxSpriteHandler fxsprite_updateHandlers[FXSPRITE_UPDATES];
extern FxSpriteHandler fxsprite_secondHandlers[FXSPRITE_SECONDS];
extern FxSpriteHandler fxsprite_expiryHandlers[FXSPRITE_EXPIRIES];
extern FxSpriteBuilder fxsprite_builders[FXSPRITE_BUILDERS];
// The rows of effect files that no description gives: each logs its name
// once; the sprite goes on (1), is not drawn (null) and ignores messages.
s32 fxsprite_unknownUpdate(FxSprite* s);
s32 fxsprite_unknownSecond(FxSprite* s);
void* fxsprite_unknownBuilder(FxSprite* s, s32 view);
void fxsprite_unknownMessage(ObjectHeader* inst, void* data, s32 message);

// Creators: the new sprite or null (heap). colours null = white corners.
FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second, s32 expiry,
                          s32 vertexBuilder, s32 imageFlags, s32 lightSets, u32 lightWord, s32 extraBytes,
                          s32 ownerTag, s32 list);
FxSprite* fxsprite_createSimple(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                s32 expiry, s32 vertexBuilder, s32 imageFlags, s32 extraBytes, s32 ownerTag,
                                s32 list);
FxSprite* fxsprite_createWhite(FxSpriteTemplate* t, s32 update, s32 second, s32 expiry, s32 vertexBuilder,
                               s32 imageFlags, s32 extraBytes, s32 ownerTag, s32 list);
// A sprite laid on a surface: vertex builder 12, with the two basis vectors
// in 24 extra bytes ahead of the caller's; null (the sprite killed) when the
// surface gives no basis.
FxSprite* fxsprite_spawnAttached(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                 float halfWidth, float halfHeight, s32 expiry, s32 imageFlags, s32 angle,
                                 const s16* const* points, const s16* triangle, s32 lightSets, u32 lightWord,
                                 s32 slopeMode, s32 extraBytes, s32 ownerTag, s32 list);
FxSprite* fxsprite_spawnAttachedSimple(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                       float halfWidth, float halfHeight, s32 expiry, s32 imageFlags, s32 angle,
                                       const s16* const* points, const s16* triangle, s32 slopeMode, s32 extraBytes,
                                       s32 ownerTag, s32 list);
s32 fxsprite_layOnSurface(float* basis, s32 angle, const s16* const* points, const s16* triangle, float halfWidth,
                          float halfHeight, s32 slopeMode);
void fxsprite_setHandlers(FxSprite* s, s32 update, s32 second, s32 expiry, s32 vertexBuilder);
// Sends a message to every instance of kinds 28, 73, 86 and 98.
void fxsprite_broadcast(void* data, s32 message);
// Message 26 about the owner: its variant-1 sprites end.
void fxsprite_broadcastOwnerGone(Character* owner);
// The default kill and delete: frame blocks and lights to the deferred
// release, then the object system's default.
void fxsprite_kill(ObjectHeader* sprite);
void fxsprite_delete(ObjectHeader* sprite);

// The rows of kinds 28, 73 and 86.
void fxsprite_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxsprite_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* fxsprite_sortBySprite(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
void fxsprite_onMessage(ObjectHeader* inst, void* data, s32 message);
void fxsprite_killDispatch(ObjectHeader* inst);
void fxsprite_deleteDispatch(ObjectHeader* inst);

// Vertex builders.
void* fxsprite_buildRotated(FxSprite* s, s32 view);          // 0
void* fxsprite_buildLeaning(FxSprite* s, s32 view);          // 3
void* fxsprite_buildOnBasis(FxSprite* s, s32 view);          // 12
void* fxsprite_buildRotatedUnscaled(FxSprite* s, s32 view);  // 23, 30
void* fxsprite_buildBeam(FxSprite* s, s32 view, s32 mode);     // 27 (mode 0), 28 (mode 1)
void* fxsprite_buildUpright(FxSprite* s, s32 view, s32 mode);  // 34 (mode 0), 35 (mode 1)
// This frame's half of the view's frame block (a new block first takes the
// template vertices in both halves); null when none can be had.
struct EffectVertex;
EffectVertex* fxsprite_viewBlock(FxSprite* s, s32 view);
// One corner's position, truncated to 16-bit integers, flag 0.
void fxsprite_corner(EffectVertex* v, float x, float y, float z);
// Corners P + hw A + hh B, P - hw A + hh B, P - hw A - hh B, P + hw A - hh B.
void* fxsprite_buildVertices(FxSprite* s, const Vec3f* basisA, const Vec3f* basisB, s32 view);
// A rectangle from the position toward the point kept in `rotation`, its
// length scaled by halfHeight x scales[1] and its width (hw x scales[0])
// across the line of sight of the view's player.
void* fxsprite_buildBeamScaled(FxSprite* s, s32 mode, const float* scales, s32 view);

// Motions (update rows 1, 24, 25).
s32 fxsprite_motionFree(FxSprite* s);
s32 fxsprite_motionGrow(FxSprite* s);
s32 fxsprite_motionDamped(FxSprite* s);

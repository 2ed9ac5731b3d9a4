// The object system's own kinds that effect modules use to put simple things
// on the screen: the animated screen sprite (kind 3), the extended moving
// sprite (kinds 5 and 66; kind 59 reuses its update), the rotating sprite
// (kind 14) and the display-list model (kind 16). Each is created from a
// caller-filled parameter block copied into the instance.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct SpriteInfo;

enum : s32 {
    OBJSPRITE_KIND_SCREEN = 3,
    OBJSPRITE_KIND_EXTENDED = 5,
    OBJSPRITE_KIND_EXTENDED_B = 66,
    OBJSPRITE_KIND_ROTATING = 14,
    OBJSPRITE_KIND_MODEL = 16,
    OBJSPRITE_UPDATE_CALLBACKS = 22,
    OBJSPRITE_STEP_CALLBACKS = 11,
    OBJSPRITE_FOREVER = 0x7FFF,  // a life that never ages
};

// Kind 3: the 24-byte parameter block at offset 16.
struct ObjSpriteScreen {
    ObjectHeader header;
    const SpriteInfo* anim;  // 16: the frame table's first word, the frame count at byte 4
    s16 position;            // 20: 1/256 frame
    s16 speed;               // 22: 1/256 frame per update
    s16 place[4];            // 24: x, y, z and size, for the world-sprite drawer
    u8 pad32[2];
    s8 fade;                 // 34: fade step m
    u8 alpha;                // 35: also the fade counter
    u8 step;                 // 36: step/end callback index, 0 none
    u8 pad37[3];
};
static_assert(offsetof(ObjSpriteScreen, anim) == 16);
static_assert(offsetof(ObjSpriteScreen, fade) == 34);
static_assert(offsetof(ObjSpriteScreen, step) == 36);
static_assert(sizeof(ObjSpriteScreen) == 40);

// Kinds 5 and 66: the 56-byte parameter block at offset 16, then the end
// callback index; the caller's extra bytes follow at 80.
struct ObjSpriteExtended {
    ObjectHeader header;
    const SpriteInfo* anim;  // 16
    u32 textureWord;         // 20: texture and combine with flag 0x100
    u8 yaw;                  // 24: 1.40625 degrees a step
    u8 pad25[3];
    u16 position;            // 28: 1/256 frame
    s16 speed;               // 30: per frame tick
    s16 pos[3];              // 32: x, y, z, integer parts
    s16 velX, velZ;          // 38, 40: per frame tick, 1/256 units
    u8 pad42[2];
    u8 fracX;                // 44
    u8 fracZ;                // 45
    u8 fracY;                // 46
    s8 update;               // 47: per-update callback index, -1 none
    s16 velY;                // 48
    s16 accY;                // 50: added to velY once per update
    s16 width, height;       // 52, 54: negative: scaled by the viewing angle
    s16 life;                // 56: frame ticks; OBJSPRITE_FOREVER never ages
    s8 fade;                 // 58
    u8 pad59;
    u8 prim[4];              // 60: r, g, b, a (a is also the fade counter)
    u8 env[3];               // 64
    u8 pad67;
    u16 flags;               // 68: OBJSPRITE_EXT_*
    u8 pad70[2];
    s8 end;                  // 72: step/end callback index, -1 none
    u8 pad73[7];
};
static_assert(offsetof(ObjSpriteExtended, textureWord) == 20);
static_assert(offsetof(ObjSpriteExtended, position) == 28);
static_assert(offsetof(ObjSpriteExtended, pos) == 32);
static_assert(offsetof(ObjSpriteExtended, fracX) == 44);
static_assert(offsetof(ObjSpriteExtended, update) == 47);
static_assert(offsetof(ObjSpriteExtended, width) == 52);
static_assert(offsetof(ObjSpriteExtended, life) == 56);
static_assert(offsetof(ObjSpriteExtended, prim) == 60);
static_assert(offsetof(ObjSpriteExtended, flags) == 68);
static_assert(offsetof(ObjSpriteExtended, end) == 72);
static_assert(sizeof(ObjSpriteExtended) == 80);

enum : u16 {
    OBJSPRITE_EXT_OWN_ENV = 0x1,
    OBJSPRITE_EXT_PINGPONG = 0x2,
    OBJSPRITE_EXT_MIRROR_X = 0x4,
    OBJSPRITE_EXT_MIRROR_Y = 0x8,
    OBJSPRITE_EXT_VARIANT = 0x10,
    OBJSPRITE_EXT_DIE_AT_END = 0x20,
    OBJSPRITE_EXT_DIE_AT_START = 0x40,
    OBJSPRITE_EXT_WRAPPED = 0x80,
    OBJSPRITE_EXT_TEXTURE_WORD = 0x100,
};

// Kind 14: eight N64 vertices (two quads, one per frame parity), then the
// animation fields.
struct ObjSpriteRotating {
    ObjectHeader header;
    u8 vertices[8][16];  // 16
    u8 pad144[8];
    u16 position;        // 152
    s16 speed;           // 154: per frame tick
    u8 pad156[4];
    s16 info;            // 160: the sprite texture record of the vertices
    u8 pad162[6];
    u16 flags;           // 168: OBJSPRITE_ROT_*
    u8 pad170[6];
    s16 animInfo;        // 176: the texture record the update animates by
    s8 update;           // 178: per-update callback index, -1 none
    u8 pad179[5];
};
static_assert(offsetof(ObjSpriteRotating, position) == 152);
static_assert(offsetof(ObjSpriteRotating, info) == 160);
static_assert(offsetof(ObjSpriteRotating, flags) == 168);
static_assert(offsetof(ObjSpriteRotating, animInfo) == 176);
static_assert(offsetof(ObjSpriteRotating, update) == 178);
static_assert(sizeof(ObjSpriteRotating) == 184);

enum : u16 {
    OBJSPRITE_ROT_DIE_AT_END = 0x4,
    OBJSPRITE_ROT_PINGPONG = 0x40,
    OBJSPRITE_ROT_MIRROR_S = 0x80,
    OBJSPRITE_ROT_MIRROR_T = 0x100,
};

// Kind 16: the matrices of the two frame parities, then the 96-byte
// parameter block at 144.
struct ObjDlModel {
    ObjectHeader header;
    FixedMatrix matrix[2];       // 16, 80
    float translate[3];          // 144
    float rotate[3];             // 156
    u8 pad168[24];
    float scale[3];              // 192
    u8 pad204[4];
    u32 displayList;             // 208: the block is not created when 0
    u8 pad212[16];
    u8 step;                     // 228: step callback index, 0 none
    u8 alpha;                    // 229
    u8 scrollT;                  // 230: texture t offset
    u8 pad231[5];
    u8 mode;                     // 236: 1 or 2 choose a blend mode
    u8 fixedCombine;             // 237: 1 writes the fixed combine command
    u8 pad238[2];
};
static_assert(offsetof(ObjDlModel, translate) == 144);
static_assert(offsetof(ObjDlModel, scale) == 192);
static_assert(offsetof(ObjDlModel, displayList) == 208);
static_assert(offsetof(ObjDlModel, step) == 228);
static_assert(offsetof(ObjDlModel, mode) == 236);
static_assert(sizeof(ObjDlModel) == 240);

typedef void (*ObjSpriteCallback)(ObjectHeader* inst);
// Filled by the effect modules: per-update callbacks (index -1 or an empty
// slot: none) and step/end callbacks (slots 0 and 1 stay empty).
extern ObjSpriteCallback objsprite_updateCallbacks[OBJSPRITE_UPDATE_CALLBACKS];
extern ObjSpriteCallback objsprite_stepCallbacks[OBJSPRITE_STEP_CALLBACKS];
// The six sprite texture records of the rotating sprites.
extern const SpriteInfo* objsprite_rotatingInfos;
// Per image index the descriptor of an effect image (its width and height
// give the texture coordinates of sprite quads); null until loaded.
extern const SpriteInfo* spriteImageTable;
// Set by the extended sprites' draw-begin; cleared by the draw-group reset.
extern u8 objsprite_extendedBegun;

ObjectHeader* objsprite_create(const void* params, s32 ownerTag, s32 list);
ObjectHeader* objsprite_createExtended(const void* params, s32 useKind66, u32 extraBytes, s32 endCallback,
                                       s32 ownerTag, s32 list);
ObjectHeader* objsprite_createRotating(const void* params, s32 ownerTag, s32 list);
void objsprite_setVertices(ObjectHeader* inst, u8 r, u8 g, u8 b, u8 a);
ObjectHeader* object_createDlModel(const void* params, s32 ownerTag, s32 list);

// The kinds' slots.
void objsprite_updateScreen(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* objsprite_drawScreen(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void objsprite_updateExtended(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* objsprite_drawExtended(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
// The combine preset an extended sprite draws with: 13, or 15 for a picture
// of format 5 without the variant flag.
s32 objsprite_combinePreset(const SpriteInfo* anim, u16 flags);
DisplayListCommand* objsprite_beginExtended(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
void objsprite_updateRotating(ObjectHeader* inst, ObjectHeader* next);
void objsprite_updateModel(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* objsprite_drawModel(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
// Per-update callback 2: hold, then fade out by the word at offset 20.
void objsprite_fadeOutCallback(ObjectHeader* inst);

// Model loaders: adds base to the address word of every vertex load and
// move-memory command from the first of them on whose segment is 0.
void dl_relocate(DisplayListCommand* list, u32 base);
u32 dl_relocateWord(u32 word, u32 base);
void dl_relocateLow24(DisplayListCommand* list, u32 base);

// The cutscene's joint-pair emitter on a character (its owner tag the
// character's id byte); value is the emitter's time word.
ObjectHeader* objsprite_spawnCutsceneEmitter(void* character, s16 value);

// The effect sprite's record as the classes that live in its extra bytes read
// it: the 88-byte creation template copied into it, its handler bytes, its
// four template vertices and per-view frame blocks, then the extra bytes.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

enum : s32 {
    FXSPRITE_KIND = 28,
    FXSPRITE_KIND_LATE = 73,
    FXSPRITE_KIND_SORTED = 86,
    FXSPRITE_KIND_EXTRA = 98,
    FXSPRITE_SIZE = 272,           // the extra bytes follow
};

enum : u32 {
    FXSPRITE_FLAG_VARIANT = 0x400000,  // kill, delete and message by the variant byte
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
    u8 colour[4];       // 16
    float halfWidth;    // 20
    float halfHeight;   // 24
    Vec3f position;     // 28
    Vec3f rotation;     // 40: the glares' axis target point
    Vec3f scale;        // 52
    u32 flags;          // 64
    u8 alpha;           // 68
    u8 brightness;      // 69: the glares' glow intensity factor
    u8 primMode;        // 70
    u8 envMode;         // 71
    void* viewSource;   // 72
    u8 viewMask[4];     // 76
    u32 lightParam;     // 80
    s16 fadeStart;      // 84
    s16 fadeRate;       // 86
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(FxSpriteTemplate, position) == 28);
static_assert(offsetof(FxSpriteTemplate, flags) == 64);
static_assert(offsetof(FxSpriteTemplate, alpha) == 68);
static_assert(sizeof(FxSpriteTemplate) == 88);

struct FxSprite {
    ObjectHeader head;
    u32 state;                  // 16: bit 0 live
    u32 word20;
    FxSpriteTemplate t;         // 24
    u8 updateHandler;           // 112
    u8 secondHandler;
    u8 expiryHandler;
    u8 vertexBuilder;
    u8 handlerBytes[4];         // 116
    float depth;                // 120
    u8 handlerData[32];         // 124
    u32 lightSetCount;          // 156
    u8 lightByte;               // 160
    u8 pad161[3];
    void* lightBuffers[4];      // 164
    void* lightState;           // 180
    u32 lightWord;              // 184
    u32 word188;
    u8 vertices[4][16];         // 192: the template vertices
    void* frameBlocks[4];       // 256: one per view
    u8 extra[4];                // 272: the class's own data begins here
};
static_assert(offsetof(FxSprite, t) == 24);
static_assert(offsetof(FxSprite, updateHandler) == 112);
static_assert(offsetof(FxSprite, lightSetCount) == 156);
static_assert(offsetof(FxSprite, vertices) == 192);
static_assert(offsetof(FxSprite, frameBlocks) == 256);
static_assert(offsetof(FxSprite, extra) == FXSPRITE_SIZE);

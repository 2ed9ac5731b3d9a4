// The display-list state cache: emitters of render state for object kinds
// that draw many similar instances. Each remembers the last value of its
// piece of state and writes nothing when a request would change nothing.
// The object system's group drawing resets the cache before each kind.
#pragma once

#include <cstddef>

#include "game/core/dl_words.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct Vec3f;

// The cached render state of the kind being drawn.
struct DlStateCache {
    u32 geometrySet;           // geometry bits known set
    u32 geometryCleared;       // geometry bits known cleared
    s16 envColour[4];          // r, g, b, a
    s16 primColour[4];         // r, g, b, a
    s16 primLod[2];            // minimum LOD, LOD fraction
    u32 otherModeHigh;
    u32 otherModeLow;
    const void* textureImage;  // the resolved image
    s32 textureParams[3];      // b, c, d
    const void* textureSource; // p
    s16 spriteRenderModeSlot;  // slots of the sprite object kind
    s16 spriteCombineSlot;     // also the combine presets: 32767 - preset
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(DlStateCache, envColour) == 8);
static_assert(offsetof(DlStateCache, otherModeHigh) == 28);
static_assert(offsetof(DlStateCache, textureImage) == 36);
static_assert(sizeof(DlStateCache) == 60);

extern DlStateCache dl_cache;

// The light block of a drawn object, as its creator lays it out.
struct ObjectLightBlock {
    u32 count;           // light sets per view buffer
    u8 option;
    void* viewBuffers[4];  // one per split-screen view, null when none
    void* state;           // the light state, null when none
    u32 lightWord;
};
static_assert(offsetof(ObjectLightBlock, viewBuffers) == 8);
static_assert(offsetof(ObjectLightBlock, state) == 24);
static_assert(sizeof(ObjectLightBlock) == 32);

// The light sets of dl_emitObjectLights by mode (any other mode: computed at
// the object's position), and the options it gives the computed set.
enum : u32 {
    DL_LIGHTS_CHARACTER = 1,
    DL_LIGHTS_LEVEL = 2,
    DL_SHADE_SECONDARY_ZONE = 0x2,  // from flags bit 0
    DL_SHADE_NO_SMOOTHING = 0x8,
    DL_SHADE_MIX_SECONDARY = 0x10,  // from flags bit 1
};

// Appends one command; the cursor after it.
static inline DisplayListCommand* dl_emit(DisplayListCommand* gfx, u32 w0, u32 w1) {
    gfx->w0 = w0;
    gfx->w1 = w1;
    return gfx + 1;
}

// One quad of a strip of vertex pairs: loads the four vertices from `pairs`
// (a pair and the pair after it, 16 bytes each) into slots 0-3 and draws its
// two triangles.
static inline DisplayListCommand* dl_emitStripQuad(DisplayListCommand* gfx, const void* pairs) {
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 0x004008), (u32)(uintptr_t)pairs);
    gfx = dl_emit(gfx, 0x05000204, 0);
    return dl_emit(gfx, 0x05020604, 0);
}

// Forgets everything, so that the next request of each emitter writes.
void dl_resetCache();

DisplayListCommand* dl_setGeometryMode(DisplayListCommand* gfx, u32 setBits, u32 clearBits);
DisplayListCommand* dl_setEnvColour(DisplayListCommand* gfx, s32 r, s32 g, s32 b, s32 a, u8* pipeSync);
DisplayListCommand* dl_setPrimColour(DisplayListCommand* gfx, s32 minLod, s32 lodFraction, s32 r, s32 g, s32 b,
                                     s32 a, u8* pipeSync);
DisplayListCommand* dl_setOtherMode(DisplayListCommand* gfx, u32 high, u32 low, u8* pipeSync);
DisplayListCommand* dl_setTexture(DisplayListCommand* gfx, const void* obj, s32 packed, s32 b, s32 c, s32 d, s32 row,
                                  u8 sourceKind, const void* p, u8* pipeSync, s32 quality);
const void* dl_textureSource(const void* obj, s32 row, s32 column, u8 kind);

void dl_primColourForMode(s16* r, s16* g, s16* b, s16* a, u8 r1, u8 g1, u8 b1, u8 a1, u8 r2, u8 g2, u8 b2, u8 a2,
                          s32 alpha, s32 mode);
void dl_envColourForMode(s16* r, s16* g, s16* b, s16* a, u8 r1, u8 g1, u8 b1, u8 a1, u8 r2, u8 g2, u8 b2, s32 alpha,
                         u8 grey, s32 mode);

DisplayListCommand* dl_emitObjectLights(DisplayListCommand* gfx, const ObjectLightBlock* block, s32 mode,
                                        Character* character, u8 ownerId, s16 view, const Vec3f* position, u8 flags,
                                        u32 lightWord);

s16 math_invertShort(s32 a);

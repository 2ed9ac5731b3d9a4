/*
 * Writes display-list state commands and leaves out those that would repeat the state already set.
 * The setters compare a request with the shared dl_cache, write a command only when it differs,
 * and then record it. The cache knows only what went through these setters, so dl_resetCache must
 * run whenever the real state may have changed some other way. The caller owns the pipe-sync flag
 * and passes it along from setter to setter. The rest picks colours by mode and chooses the lights
 * an object is drawn with.
 */
#include "game/core/dl_cache.h"

#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_vec.h"
#include "game/core/objsprite.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/particles/lighting.h"
#include "port_ram.h"

GAME_BSS DlStateCache dl_cache;

void dl_resetCache() {
    DlStateCache* c = &dl_cache;
    c->geometrySet = 0;
    c->geometryCleared = 0;
    for (s32 i = 0; i < 4; i++) {
        // No colour component from 0 to 255 equals -1, so the first request after a reset is
        // written.
        c->envColour[i] = -1;
        c->primColour[i] = -1;
    }
    c->primLod[0] = -1;
    c->primLod[1] = -1;
    // Zero is an ordinary value here: a first request with both words 0 counts as already set and
    // writes nothing.
    c->otherModeHigh = 0;
    c->otherModeLow = 0;
    // All ones rather than null, because dl_textureSource returns null as a real answer (kind 1)
    // and that must not look like a repeat.
    c->textureImage = (const void*)~(uintptr_t)0;
    for (s32 i = 0; i < 3; i++) c->textureParams[i] = -1;
    c->textureSource = nullptr;
    c->spriteRenderModeSlot = 0;
    c->spriteCombineSlot = 0;
    objsprite_extendedBegun = 0;
}

// A pending pipe sync goes out before the next colour or mode command.
static inline DisplayListCommand* dl_emitPendingSync(DisplayListCommand* gfx, u8* pipeSync) {
    // Clearing the flag lets a run of state commands share one sync.
    if (*pipeSync == 1) {
        *pipeSync = 0;
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    }
    return gfx;
}

// Each component is cut to its low byte, red on top: (1, 2, 3, 4) packs to 0x01020304.
static inline u32 dl_packColour(s32 r, s32 g, s32 b, s32 a) {
    return (u32)(r & 0xFF) << 24 | (u32)(g & 0xFF) << 16 | (u32)(b & 0xFF) << 8 | (u32)(a & 0xFF);
}

// The two masks only grow until the next reset: a bit cleared once is not
// cleared again within the same kind, even after it was set.
DisplayListCommand* dl_setGeometryMode(DisplayListCommand* gfx, u32 setBits, u32 clearBits) {
    // The command keeps the mode bits in its first word's low 24 bits, then sets those in its
    // second. Clearing 0x200 therefore sends 0xFFFDFF and 0, while setting sends 0xFFFFFF and the
    // bits. The clear goes out first, so when both are written a bit named in both ends up set.
    if (clearBits & ~dl_cache.geometryCleared) {
        gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE) | (~clearBits & 0xFFFFFF), 0);
        dl_cache.geometryCleared |= clearBits;
    }
    if (setBits & ~dl_cache.geometrySet) {
        gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE) | 0xFFFFFF, setBits);
        dl_cache.geometrySet |= setBits;
    }
    return gfx;
}

DisplayListCommand* dl_setEnvColour(DisplayListCommand* gfx, s32 r, s32 g, s32 b, s32 a, u8* pipeSync) {
    s16* c = dl_cache.envColour;
    // A repeated colour returns before the sync is touched, so a pending sync stays pending for
    // the next command that is really written.
    if (c[0] == r && c[1] == g && c[2] == b && c[3] == a) return gfx;
    gfx = dl_emitPendingSync(gfx, pipeSync);
    gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), dl_packColour(r, g, b, a));
    c[0] = (s16)r, c[1] = (s16)g, c[2] = (s16)b, c[3] = (s16)a;
    return gfx;
}

DisplayListCommand* dl_setPrimColour(DisplayListCommand* gfx, s32 minLod, s32 lodFraction, s32 r, s32 g, s32 b,
                                     s32 a, u8* pipeSync) {
    s16* c = dl_cache.primColour;
    s16* lod = dl_cache.primLod;
    // The two level-of-detail values travel in the same command as the colour, so a change in any
    // of the six sends them all.
    if (lod[0] == minLod && lod[1] == lodFraction && c[0] == r && c[1] == g && c[2] == b && c[3] == a) return gfx;
    gfx = dl_emitPendingSync(gfx, pipeSync);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR) | (u32)(minLod & 0xFF) << 8 | (u32)(lodFraction & 0xFF),
                  dl_packColour(r, g, b, a));
    lod[0] = (s16)minLod, lod[1] = (s16)lodFraction;
    c[0] = (s16)r, c[1] = (s16)g, c[2] = (s16)b, c[3] = (s16)a;
    return gfx;
}

// The four lowest bits of the first word are always set.
DisplayListCommand* dl_setOtherMode(DisplayListCommand* gfx, u32 high, u32 low, u8* pipeSync) {
    if (high == dl_cache.otherModeHigh && low == dl_cache.otherModeLow) return gfx;
    gfx = dl_emitPendingSync(gfx, pipeSync);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | (high & 0xFFFFFF) | 0xF, low);
    // Stores the words as requested, without the four forced bits, so that the same request
    // compares equal next time.
    dl_cache.otherModeHigh = high;
    dl_cache.otherModeLow = low;
    return gfx;
}

// The maps on which textures load with quality 3.
static bool dl_isLowQualityMap(u32 map) { return map == 2 || map == 6 || map == 19 || map == 24 || map == 59; }

// Loads the image that packed, row and sourceKind name (through the image
// loader) unless it and its parameters are those loaded last. No sync
// command is written here; a pending one is dropped.
DisplayListCommand* dl_setTexture(DisplayListCommand* gfx, const void* obj, s32 packed, s32 b, s32 c, s32 d, s32 row,
                                  u8 sourceKind, const void* p, u8* pipeSync, s32 quality) {
    // The upper half of packed is the column. The result serves as the cache key; the loading
    // itself is left to sprite_drawScaled.
    const void* image = dl_textureSource(obj, row, packed >> 16, sourceKind);
    DlStateCache* k = &dl_cache;
    // Quality is not part of the comparison: asking for the same image with another quality alone
    // does not load it again.
    if (image == k->textureImage && b == k->textureParams[0] && c == k->textureParams[1] &&
        d == k->textureParams[2] && p == k->textureSource)
        return gfx;
    if (*pipeSync == 1) *pipeSync = 0;
    // Overrides the caller's quality on these maps and in multiplayer.
    if (dl_isLowQualityMap(game_currentMap) || game_multiplayer) quality = 3;
    gfx = sprite_drawScaled(gfx, (const SpriteInfo*)obj, packed >> 8, (SpriteParams*)p, 0, 0, 0, b, c, d, quality);
    k->textureImage = image;
    k->textureParams[0] = b;
    k->textureParams[1] = c;
    k->textureParams[2] = d;
    k->textureSource = p;
    return gfx;
}

// Entry n of the game's image-pointer table (kinds 2 to 4): the table's
// contents are not known, so no image (null).
static const void* dl_imagePointer(s32) { return (const void*)(uintptr_t)port_left_out("dl_imagePointer"); }
// The image-set table of the remaining kinds is not known either.
static const void* dl_imageSetEntry(const void*, s32, s32, u8) {
    return (const void*)(uintptr_t)port_left_out("dl_imageSetEntry");
}

const void* dl_textureSource(const void* obj, s32 row, s32 column, u8 kind) {
    switch (kind) {
    case 1:
        return nullptr;
    case 5:
        // For kind 5 the row argument is itself the image address.
        return (const void*)(uintptr_t)(u32)row;
    case 6: {
        // The object's first word is either the image address itself, when below 0x10000000, or
        // the address of a list of image addresses indexed by column.
        u32 first = *(const u32*)obj;
        if (first < 0x10000000u) return (const void*)(uintptr_t)first;
        return (const void*)(uintptr_t)((const u32*)(uintptr_t)first)[column];
    }
    case 2:
    case 3:
    case 4:
        // Only kind 2 uses the row: row 3 asks for entry 25. Kinds 3 and 4 have fixed entries.
        return dl_imagePointer(kind == 2 ? row + 22 : kind == 3 ? 2 : 41);
    default:
        return dl_imageSetEntry(obj, row, column, kind);
    }
}

void dl_primColourForMode(s16* r, s16* g, s16* b, s16* a, u8 r1, u8 g1, u8 b1, u8 a1, u8 r2, u8 g2, u8 b2, u8 a2,
                          s32 alpha, s32 mode) {
    switch (mode) {
    case 0:
        *r = *g = *b = *a = 0;
        break;
    case 1:
        *r = *g = *b = 0;
        *a = a2;
        break;
    case 2:
        *r = r2, *g = g2, *b = b2;
        *a = a2;
        break;
    // Scales the first colour by alpha / 256: 200 with alpha 128 gives 100. Full alpha, 255, falls
    // just short: 255 becomes 254.
    default:
        *r = (s16)((r1 * alpha) >> 8);
        *g = (s16)((g1 * alpha) >> 8);
        *b = (s16)((b1 * alpha) >> 8);
        *a = 0;
        break;
    }
}

void dl_envColourForMode(s16* r, s16* g, s16* b, s16* a, u8 r1, u8 g1, u8 b1, u8 a1, u8 r2, u8 g2, u8 b2, s32 alpha,
                         u8 grey, s32 mode) {
    switch (mode) {
    case 0:
        *r = *g = *b = 0, *a = 0;
        break;
    case 1:
        *r = *g = *b = grey, *a = 0;
        break;
    case 2:
    case 3:
        *r = r1, *g = g1, *b = b1, *a = a1;
        break;
    case 6:
        *r = r1, *g = g1, *b = b1, *a = (s16)alpha;
        break;
    case 7:
    case 12:
        *r = *g = *b = 0, *a = (s16)alpha;
        break;
    case 8:
        *r = *g = *b = 0, *a = a1;
        break;
    case 9:
        *r = *g = *b = grey, *a = (s16)alpha;
        break;
    case 10:
        *r = r2, *g = g2, *b = b2, *a = (s16)alpha;
        break;
    case 11:
        *r = r2, *g = g2, *b = b2, *a = a1;
        break;
    case 13:
        *r = r1, *g = g1, *b = b1, *a = 0;
        break;
    // Multiplies the two alphas: 255 with 128 gives 127.
    default:  // 4, 5 and 14 up
        *r = *g = *b = grey, *a = (s16)((a1 * alpha) >> 8);
        break;
    }
}

// The light set an object is drawn with: nothing without a light buffer for
// the view or without a light state; its character's set or the level's
// (modes 1 and 2); otherwise one worked out at its position.
DisplayListCommand* dl_emitObjectLights(DisplayListCommand* gfx, const ObjectLightBlock* block, s32 mode,
                                        Character* character, u8 ownerId, s16 view, const Vec3f* position, u8 flags,
                                        u32 lightWord) {
    // The unsigned cast catches negative views as well: -1 becomes 65535.
    if ((u16)view >= 4) port_fatal("object lights for view %d: there are 4 views", (int)view);
    if (block->viewBuffers[view] == nullptr || block->state == nullptr) return gfx;
    // With a null character this mode matches neither shared set and the object is lit at its own
    // position.
    if (mode == DL_LIGHTS_CHARACTER && character != nullptr) {
        Character* ch = character;
        // The character's lights count only when its id matches the owner and its buffer and state
        // exist; otherwise the level's set takes over. The light state holds one 8-byte entry for
        // each frame parity.
        if (ch->classId != 0 && ch->id == ownerId && ch->kindMode != 255 && ch->viewBuffers[view] != nullptr &&
            ch->lightState != nullptr)
            return lighting_emitLights(gfx, ch->viewBuffers[view], ch->lightSetCount, ch->lightPicks[0],
                                       (u8*)ch->lightState + 8 * (game_frameParity & 1));
        mode = DL_LIGHTS_LEVEL;
    }
    if (mode == DL_LIGHTS_LEVEL) {
        if (view_lightBuffers[view] == nullptr) return gfx;
        return lighting_emitLights(gfx, view_lightBuffers[view], VIEW_LIGHT_SETS, lighting_levelCounts[view],
                                   lighting_levelAmbient[game_frameParity & 1][view]);
    }
    // Bits 0 and 1 of flags each add one option; smoothing is off in either case.
    u32 options = DL_SHADE_NO_SMOOTHING;
    if (flags & 1) options |= DL_SHADE_SECONDARY_ZONE;
    if (flags & 2) options |= DL_SHADE_MIX_SECONDARY;
    return lighting_shadeObject(gfx, view, math_truncToInt(position->x), math_truncToInt(position->y),
                                math_truncToInt(position->z), block->option, block->viewBuffers[view],
                                (s32)block->count, block->state, nullptr, lightWord, nullptr, options, nullptr);
}

// Maps 0 to 0x7FFF and 0x7FFF to 0. A negative input leaves the range and wraps: -1 gives 0x8000,
// which is -32768 as an s16.
s16 math_invertShort(s32 a) { return (s16)(0x7FFF - a); }

// Texture scrolls: level and object textures that flow (water, lava, belts,
// screens). A scroll record is attached to the uses of one texture in display
// lists that already sit in RAM; once a frame the record moves the tile's
// upper-left corner by a step per frame tick, wrapped within the tile, and
// rewrites the first word of every tile-size command of its uses. Nothing is
// drawn here: later draws of the patched lists show the moved texture.
//
// Units: the span is in quarter texels (lower-right + 2, doubled for 32-bit
// textures), the origin in eighths of a quarter texel.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

struct Prop;

enum : s32 {
    TEXSCROLL_LEVEL_SLOTS = 5,      // uses per record in each level list
    TEXSCROLL_MAX_LEVELS = 8,       // tile-size words computed per frame
    TEXSCROLL_SLOT_EMPTY = -1,
    TEXSCROLL_FIRST_AUTO_ID = -2,
    TEXSCROLL_FORCE_NEW_ID = -1,    // no record has this id
    TEXSCROLL_ALL_USES = -1,
};

struct TextureScrollUse;

struct TextureScroll {
    TextureScroll* prev;                  // 0
    TextureScroll* next;                  // 4
    s16 id;                               // 8: texture id, or an automatic id (negative)
    s16 spanS;                            // 10
    s16 spanT;                            // 12
    u16 originS;                          // 14
    u16 originT;                          // 16
    s8 rateS;                             // 18: origin step per frame tick
    s8 rateT;                             // 19
    u8 levels;                            // 20: tile-size words to compute
    u8 pad21[3];
    TextureScrollUse* uses;               // 24: uses in other display lists
    s16 slotsA[TEXSCROLL_LEVEL_SLOTS];    // 28: command indices in the level's first list
    s16 slotsB[TEXSCROLL_LEVEL_SLOTS];    // 38: ... in its second list
    u8 countsA[TEXSCROLL_LEVEL_SLOTS];    // 48: tile-size commands at each use
    u8 countsB[TEXSCROLL_LEVEL_SLOTS];    // 53
    u8 pad58[2];
};
static_assert(sizeof(TextureScroll) == 60);
static_assert(offsetof(TextureScroll, id) == 8);
static_assert(offsetof(TextureScroll, originS) == 14);
static_assert(offsetof(TextureScroll, rateS) == 18);
static_assert(offsetof(TextureScroll, uses) == 24);
static_assert(offsetof(TextureScroll, slotsA) == 28);
static_assert(offsetof(TextureScroll, slotsB) == 38);
static_assert(offsetof(TextureScroll, countsA) == 48);
static_assert(offsetof(TextureScroll, countsB) == 53);

struct TextureScrollUse {
    TextureScrollUse* prev;               // 0
    TextureScrollUse* next;               // 4
    DisplayListCommand* dl;               // 8
    u16 index;                            // 12: the first tile-size command
    u8 count;                             // 14
    u8 pad15;
    TextureScrollUse* nextUse;            // 16: the record's next use
};
static_assert(sizeof(TextureScrollUse) == 20);
static_assert(offsetof(TextureScrollUse, index) == 12);
static_assert(offsetof(TextureScrollUse, nextUse) == 16);

extern TextureScroll* texscroll_head;
extern TextureScroll* texscroll_tail;
extern TextureScrollUse* texscroll_useHead;
extern TextureScrollUse* texscroll_useTail;
extern s32 texscroll_autoId;

void texscroll_reset();
// The index of the tile-size command after the matching set-texture-image
// (textureId 0 matches any), or -1; *count gets the tile-size commands there.
s32 dl_findTileSizeForTexture(const DisplayListCommand* dl, s32 textureId, s32 occurrence, s32* count);
TextureScroll* texscroll_newRecord(s32 id, u32 tileSizeWord1, u32 tileSizeWord0, s32 is32Bit);
// For the level's own display lists: `list` is the scene set (0 or 1) whose
// display list is searched; slotGroup 0 records the uses in slotsA, any other
// value in slotsB. The last record made (its address as a word), or 0.
s32 texscroll_addForTexture(s32 list, s32 textureId, s32 is32Bit, s32 occurrence, s32 slotGroup, s32 rateS,
                            s32 rateT);
// For any other display list; refused while the game is paused.
TextureScroll* texscroll_addForTextureUnpaused(DisplayListCommand* dl, s32 textureId, s32 is32Bit, s32 occurrence,
                                               s32 forceNew, s32 rateS, s32 rateT);
// On the display list a prop keeps: the record used last (as a word), or 0.
s32 texscroll_addForObject(Prop* prop, s32 textureId, s32 is32Bit, s32 occurrence, s32 forceNew, s32 rateS, s32 rateT);
void texscroll_addUse(TextureScroll* record, DisplayListCommand* dl, s32 index, s32 count);
void texscroll_setRates(TextureScroll* record, s32 rateS, s32 rateT);
void texscroll_update(DisplayListCommand* levelDlA, DisplayListCommand* levelDlB);
// The empty hook the level init runs.
void texscroll_levelHook();

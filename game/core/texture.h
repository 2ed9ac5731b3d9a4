// The game's textures: 7,762 of them, each packed on its own in one stretch
// of the ROM, read and inflated into the heap the first time something asks
// for its address and freed some frames after its last user lets go. Also the
// resolution of texture ids in loaded display lists, the per-owner segment
// swaps and the animated texture coordinates of the level geometry.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 {
    TEXTURE_COUNT = 7762,
    TEXTURE_ROM_BASE = 0x1A37E0,         // ROM offset of texture 0; the others follow back to back
    TEXTURE_NOT_LOADED = 0xFFFFFFFF,     // an address: not loaded
    TEXTURE_NONE = 0x80000000,           // an address: no such texture (or it could not be loaded)
    TEXTURE_RANGE_EMPTY_LOW = 0xFFFF,
    TEXTURE_LOAD_COUNTDOWN = 5,
    TEXTURE_SEGMENT_SWAP_MAX = 8,
    TEXTURE_ANIMATION_MAX = 1,
    TEXTURE_STATUS_INVALID_NUMBER = 0x0C000046,  // "INVALID_TEXTURE_NUMBER"
    // The texture-reference word of a set-texture-image command.
    TEXTURE_REF_ID_MASK = 0x3FFFFF,
    TEXTURE_REF_PALETTE256 = 1u << 22,   // the texture's last 512 bytes
    TEXTURE_REF_PALETTE16 = 1u << 23,    // its last 32 bytes
    TEXTURE_REF_SEGMENT_MASK = 0x0F000000,
};

enum : s32 {
    TEXTURE_PRIORITY_HOLD = 4,           // and above: held
    TEXTURE_PRIORITY_RELEASED = 3,       // counts down to the release
    TEXTURE_PRIORITY_RELEASED_SHARED = 2,
    TEXTURE_PRIORITY_PACKED = 0x40,      // the block still holds a packed copy to inflate
    TEXTURE_PRIORITY_LEVEL = 63,         // asked for by the level load; stored as 62 on a load
};

// The texture table: parallel arrays indexed by texture id.
extern u16 texture_compressedSize[TEXTURE_COUNT];    // the game's static table; 0 no texture
extern u16 texture_uncompressedSize[TEXTURE_COUNT];  // read from the ROM at start-up
extern u32 texture_address[TEXTURE_COUNT];           // block, TEXTURE_NOT_LOADED or TEXTURE_NONE
extern s8 texture_priority[TEXTURE_COUNT];
extern u8 texture_useCount[TEXTURE_COUNT];
// The lowest and highest id touched since the last update (0xFFFF and -1: none).
extern s32 texture_rangeLow;
extern s32 texture_rangeHigh;
extern u8 texture_loadCountdown;    // set by every load, counted down by the update
extern u8 texture_skipAgeing;       // the ageing pauses while no texture is loaded
extern s32 texture_lastReleased;    // the last id released (debugging)

// One queued segment swap.
struct TextureSegmentSwap {
    u32 owner;      // 0
    u32 addressA;   // 4
    u32 addressB;   // 8: 0 none
    u8 segmentA;    // 12
    u8 segmentB;    // 13
};
static_assert(sizeof(TextureSegmentSwap) == 16);
static_assert(offsetof(TextureSegmentSwap, segmentA) == 12);
extern TextureSegmentSwap texture_segmentSwaps[TEXTURE_SEGMENT_SWAP_MAX];
extern u8 texture_segmentSwapCount;  // emptied once a frame by the world update

// Animated texture coordinates of the level geometry.
struct TextureAnimation {
    s16* listA;       // 0: base s, t of the animated vertices of scene set 0
    s16* listB;       // 4: the same for scene set 1
    u8 countA;        // 8
    u8 countB;        // 9
    u8 firstA;        // 10: first animated vertex in the set's vertex array
    u8 firstB;        // 11
    u8 disabled;      // 12
    u16 phase;        // 14
    s16 speed;        // 16: phase units per frame tick
    u16 amplitude;    // 18
};
static_assert(sizeof(TextureAnimation) == 20);
static_assert(offsetof(TextureAnimation, disabled) == 12);
static_assert(offsetof(TextureAnimation, phase) == 14);
static_assert(offsetof(TextureAnimation, speed) == 16);
static_assert(offsetof(TextureAnimation, amplitude) == 18);
extern TextureAnimation* texture_animations[TEXTURE_ANIMATION_MAX];
extern u8 texture_animationCount;
extern s32 texture_animationSecondId;  // the texture animated in scene set 1

void texture_readSizeTable();
void texture_resetTable();
// The texture's address, loading it on first use; TEXTURE_NONE for a bad id,
// a missing texture or a load that failed. size (optional) gets its size.
u32 texture_getAddress(s32 id, u32* size, s32 priority, s32 countUse);
// Puts addresses in place of the texture ids of the list's set-texture-image
// commands; 1 when every texture resolved. idList (optional) gets a counted
// list of the distinct ids (a heap block).
s32 texture_resolveDisplayList(DisplayListCommand* displayList, s32 onlySegment0, s32 countUse, s32 priority,
                               u16** idList);
// Drops a use: at 0 the texture is freed 3 updates later (texture_release),
// 2 updates later (texture_releaseShared) or at once (texture_releaseNow).
void texture_release(s32 id);
void texture_releaseShared(s32 id);
void texture_releaseNow(s32 id);
void texture_releaseList(u16* idList);
void texture_setPriority(s32 id, s32 priority);
s32 texture_findIdByAddress(u32 address);
u32 texture_getRomOffset(s32 id);
void texture_update();
void texture_addSegmentSwap(u32 owner, u32 addressA, u32 addressB, s32 segmentA, s32 segmentB);
DisplayListCommand* texture_emitSegmentSwaps(DisplayListCommand* gfx, u32 owner);
TextureAnimation* texture_createAnimation(s32 textureId, s32 disabled, s32 speed, s32 amplitude);
void texture_updateAnimations();

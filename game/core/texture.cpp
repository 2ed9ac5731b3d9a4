/*
 * Loads textures from ROM on demand and keeps each one's address, priority and use count in
 * parallel tables indexed by texture number. texture_resolveDisplayList replaces the numbers in a
 * display list with addresses from texture_getAddress, which inflates what is missing into heap
 * blocks. Releases lower the use count, and texture_update later counts down the priority of
 * released textures and frees them, looking only at numbers between texture_rangeLow and
 * texture_rangeHigh. ROM positions are sums of texture_compressedSize, so that table must be
 * filled before sizes or textures are read. The rest emits segment changes and moves the texture
 * coordinates of scene vertices in a circle.
 */
#include "game/core/dl_words.h"
#include "game/core/texture.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_diag.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_traps.h"

// The packed sizes are constant data of the game; they are not kept in its RAM.
u16 texture_compressedSize[TEXTURE_COUNT];

GAME_BSS2 u16 texture_uncompressedSize[TEXTURE_COUNT];
// Either the address of a heap block, TEXTURE_NOT_LOADED, or TEXTURE_NONE for a number with
// nothing stored.
GAME_BSS2 u32 texture_address[TEXTURE_COUNT];
// A level that texture_update may count down, combined with the TEXTURE_PRIORITY_PACKED flag while
// the block still refers to a packed copy.
GAME_BSS2 s8 texture_priority[TEXTURE_COUNT];
GAME_BSS2 u8 texture_useCount[TEXTURE_COUNT];
// The numbers the next texture_update has to visit. The range is empty when high is below low.
GAME_DATA s32 texture_rangeLow = TEXTURE_RANGE_EMPTY_LOW;
GAME_DATA s32 texture_rangeHigh = -1;
GAME_BSS u8 texture_loadCountdown;
GAME_BSS u8 texture_skipAgeing;
GAME_BSS s32 texture_lastReleased;
GAME_BSS TextureSegmentSwap texture_segmentSwaps[TEXTURE_SEGMENT_SWAP_MAX];
GAME_BSS u8 texture_segmentSwapCount;
GAME_BSS TextureAnimation* texture_animations[TEXTURE_ANIMATION_MAX];
GAME_BSS u8 texture_animationCount;
GAME_DATA s32 texture_animationSecondId = 332;

enum : s32 {
    TEXTURE_TAG = HEAP_TAG_LEVEL,
    TEXTURE_MAP_SKIP_A = 1,   // maps on which the ageing waits for loads
    TEXTURE_MAP_SKIP_B = 50,
};

enum : u32 {
    TEXTURE_VERTEX_S = 8,     // offsets of s and t in a vertex
    TEXTURE_VERTEX_T = 10,
};

static inline bool texture_isBlock(u32 address) {
    return address != TEXTURE_NOT_LOADED && address != TEXTURE_NONE && address != 0;
}

// Needed after a change that texture_update should act on; a number outside the range is not
// visited.
static inline void texture_touch(s32 id) {
    if (id < texture_rangeLow) texture_rangeLow = id;
    if (id > texture_rangeHigh) texture_rangeHigh = id;
}

u32 texture_getRomOffset(s32 id) {
    u32 offset = TEXTURE_ROM_BASE;
    // Textures lie back to back in ROM: with packed sizes 100 and 50, number 2 starts 150 bytes
    // after the base.
    for (s32 i = 0; i < id && i < (s32)TEXTURE_COUNT; i++) offset += texture_compressedSize[i];
    return offset;
}

void texture_readSizeTable() {
    u32 offset = TEXTURE_ROM_BASE;
    for (u32 id = 0; id < TEXTURE_COUNT; id++) {
        u8 head[16];
        // ROM reads start on an even offset. For a texture at an odd one the read starts a byte
        // early and skew steps over the extra byte.
        u32 skew = offset & 1;
        pi_readRom(offset - skew, head, sizeof head, 1);
        // The inflated size is the big-endian halfword at bytes 2 and 3 of the packed stream.
        texture_uncompressedSize[id] = (u16)(head[skew + 2] << 8 | head[skew + 3]);
        offset += texture_compressedSize[id];
    }
}

void texture_resetTable() {
    for (u32 id = 0; id < TEXTURE_COUNT; id++) {
        // Addresses are forgotten here without freeing the blocks. Use counts may stay, since a
        // load sets them to 0 and releases ignore a texture without a block.
        texture_address[id] = TEXTURE_NOT_LOADED;
        texture_priority[id] = 0;
    }
    texture_rangeLow = TEXTURE_RANGE_EMPTY_LOW;
    texture_rangeHigh = -1;
    texture_skipAgeing = game_currentMap == TEXTURE_MAP_SKIP_A || game_currentMap == TEXTURE_MAP_SKIP_B;
}

// Reads and inflates a texture; TEXTURE_NONE (nothing stored) when a block
// cannot be had or the texture does not inflate to its size.
static u32 texture_load(s32 id) {
    u32 offset = texture_getRomOffset(id);
    u32 skew = offset & 1;
    u32 packedSize = texture_compressedSize[id];
    // Rounds up to an even length that includes the skipped byte, then to a multiple of 16: 45
    // packed bytes with a skew of 1 give 46, then 48.
    u32 readLength = (((packedSize + skew + 1) & ~1u) + 15) & ~15u;
    u8* packed = (u8*)heap_alloc(readLength, TEXTURE_TAG, 2, 1, HEAP_MODE_NULL);
    if (packed == nullptr) return TEXTURE_NONE;
    pi_readRom(offset - skew, packed, readLength, 1);
    // One byte to spare: the decoder stops short of its limit for copies,
    // and a stream that fills the texture exactly may end in one.
    u32 size = texture_uncompressedSize[id];
    u8* block = (u8*)heap_alloc(size + 1, TEXTURE_TAG, 1, 0, HEAP_MODE_NULL);
    if (block == nullptr) {
        heap_free(packed);
        return TEXTURE_NONE;
    }
    u32 count = rom_inflateLimited(packed + skew, packedSize, block, size + 1);
    // The packed data is done with whatever the result, so from here on only the block is left to
    // free.
    heap_free(packed);
    if (count == 0 || count != size) {
        heap_free(block);
        return TEXTURE_NONE;
    }
    return (u32)(uintptr_t)block;
}

u32 texture_getAddress(s32 id, u32* size, s32 priority, s32 countUse) {
    if ((u32)id >= TEXTURE_COUNT) {
        port_suspicious("texture_getAddress index", id);
        return TEXTURE_NONE;
    }
    texture_touch(id);
    // A packed size of 0 means nothing is stored under this number, so no load is tried and the
    // call ends up returning TEXTURE_NONE.
    if (texture_compressedSize[id] == 0) texture_address[id] = TEXTURE_NONE;
    if (texture_address[id] == TEXTURE_NOT_LOADED) {
        texture_loadCountdown = TEXTURE_LOAD_COUNTDOWN;
        u32 address = texture_load(id);
        // The table still says TEXTURE_NOT_LOADED after a failed load, so a later request tries
        // again.
        if (address == TEXTURE_NONE) return TEXTURE_NONE;
        texture_address[id] = address;
        texture_useCount[id] = 0;
        // A first load at level priority starts one step lower; only another request at that
        // priority raises it fully.
        if (priority == TEXTURE_PRIORITY_LEVEL) priority = TEXTURE_PRIORITY_LEVEL - 1;
    }
    // A request can raise the priority but not lower it. This is also how a released texture that
    // is wanted again gets out of its countdown.
    if (priority > texture_priority[id]) texture_priority[id] = (s8)priority;
    // Stops at 255, because wrapping to 0 would make a texture in use look unused.
    if (countUse && texture_useCount[id] != 255) texture_useCount[id]++;
    if (size != nullptr) *size = texture_uncompressedSize[id];
    return texture_address[id];
}

s32 texture_resolveDisplayList(DisplayListCommand* displayList, s32 onlySegment0, s32 countUse, s32 priority,
                               u16** idList) {
    // One bit per texture number, so a texture named by several commands is listed once.
    u8 seen[(TEXTURE_COUNT + 7) / 8];
    u32 distinct = 0;
    if (idList != nullptr) memset(seen, 0, sizeof seen);
    s32 all = 1;
    // The walk has no other limit, so the list must end with an ENDDL command.
    for (DisplayListCommand* c = displayList; c->w0 >> 24 != DL_OP_ENDDL; c++) {
        if (c->w0 >> 24 != DL_OP_SET_TEXTURE_IMAGE) continue;
        u32 ref = c->w1;
        // A segmented address is left alone; with onlySegment0 so is anything
        // with its top byte set, such as an address resolved before.
        if (onlySegment0 ? (ref >> 24) != 0 : (ref & TEXTURE_REF_SEGMENT_MASK) != 0) continue;
        s32 id = (s32)(ref & TEXTURE_REF_ID_MASK);
        u32 size = 0;
        u32 address = texture_getAddress(id, &size, priority, countUse);
        if (address == TEXTURE_NONE) {
            all = 0;
        } else if (ref & TEXTURE_REF_PALETTE256) {
            // The palette is the last part of the inflated texture. 256 colours of 2 bytes take
            // 512 bytes, so in a texture of 4608 bytes it starts at 4096.
            address += size - 512;
        } else if (ref & TEXTURE_REF_PALETTE16) {
            // Sixteen colours of 2 bytes, hence the last 32 bytes.
            address += size - 32;
        }
        // Written after a failure too: the command then holds TEXTURE_NONE in place of the number,
        // and the return value of 0 tells the caller.
        c->w1 = address;
        if (idList != nullptr && (u32)id < TEXTURE_COUNT && !(seen[id >> 3] & 1 << (id & 7))) {
            seen[id >> 3] |= (u8)(1 << (id & 7));
            distinct++;
        }
    }
    if (idList != nullptr) {
        // The list is a count followed by that many numbers in ascending order. The caller owns it
        // until texture_releaseList frees it; it is null when the heap has no room.
        u16* list = (u16*)port_heap_alloc(2 + 2 * distinct, TEXTURE_TAG, 0, HEAP_MODE_NULL);
        if (list != nullptr) {
            list[0] = (u16)distinct;
            u32 n = 1;
            for (u32 id = 0; id < TEXTURE_COUNT && n <= distinct; id++)
                if (seen[id >> 3] & 1 << (id & 7)) list[n++] = (u16)id;
        }
        *idList = list;
    }
    return all;
}

static void texture_releaseTo(s32 id, s32 priority) {
    // Releasing a texture that has no block or no users does nothing, so a list may name textures
    // that failed to load.
    if ((u32)id >= TEXTURE_COUNT || !texture_isBlock(texture_address[id]) || texture_useCount[id] == 0) return;
    texture_lastReleased = id;
    if (--texture_useCount[id] != 0) return;
    // Only the last user's release changes the priority. The packed flag is carried over, since
    // without it the packed copy would never be found and freed.
    texture_priority[id] = (s8)(priority | (texture_priority[id] & TEXTURE_PRIORITY_PACKED));
    texture_touch(id);
}

void texture_release(s32 id) { texture_releaseTo(id, TEXTURE_PRIORITY_RELEASED); }

void texture_releaseShared(s32 id) { texture_releaseTo(id, TEXTURE_PRIORITY_RELEASED_SHARED); }

// Frees a texture's block (and the packed copy that it still holds).
static void texture_free(s32 id) {
    u32 address = texture_address[id];
    if (texture_isBlock(address)) {
        // The first word of such a block is the address of the packed copy, so it has to be read
        // before the block itself is freed.
        if (texture_priority[id] & TEXTURE_PRIORITY_PACKED) {
            u32 copy;
            memcpy(&copy, port_ram_ptr(address), 4);
            heap_free(port_ram_ptr(copy));
        }
        heap_free(port_ram_ptr(address));
    }
    texture_address[id] = TEXTURE_NOT_LOADED;
    texture_priority[id] = 0;
}

void texture_releaseNow(s32 id) {
    if ((u32)id >= TEXTURE_COUNT || !texture_isBlock(texture_address[id]) || texture_useCount[id] == 0) return;
    texture_lastReleased = id;
    // Unlike texture_release, the last user's call frees the block at once, with no countdown.
    if (--texture_useCount[id] == 0) texture_free(id);
}

void texture_releaseList(u16* idList) {
    if (idList == nullptr) return;
    // Entry 0 is the count, so the numbers start at 1. The list is freed afterwards and the
    // caller's pointer must not be used again.
    for (u32 i = 1; i <= idList[0]; i++) texture_release(idList[i]);
    heap_free(idList);
}

void texture_setPriority(s32 id, s32 priority) {
    if ((u32)id >= TEXTURE_COUNT || !texture_isBlock(texture_address[id])) return;
    // Sets the level outright, so unlike a request it can also lower it. The packed flag survives.
    texture_priority[id] = (s8)(priority | (texture_priority[id] & TEXTURE_PRIORITY_PACKED));
}

s32 texture_findIdByAddress(u32 address) {
    // Matches the start of a block only; the address of a palette inside a texture gives -1.
    for (u32 id = 0; id < TEXTURE_COUNT; id++)
        if (texture_address[id] == address) return (s32)id;
    return -1;
}

// Inflates the packed copy that a texture's block still holds into the block.
static void texture_inflateHeldCopy(s32 id) {
    u8* block = port_ram_ptr(texture_address[id]);
    // The block begins with the address of the packed copy and the offset of the stream within it.
    // Both are read first because inflating overwrites them.
    u32 copy, start;
    memcpy(&copy, block, 4);
    memcpy(&start, block + 4, 4);
    // The heap's own size for the block, found from the header in front of it, limits what the
    // decoder may write.
    u32 capacity = heap_blockSize(texture_address[id] - HEAP_HEADER_SIZE);
    u32 count = rom_inflateLimited(port_ram_ptr(copy + start), texture_compressedSize[id], block, capacity);
    heap_free(port_ram_ptr(copy));
    // Cleared as soon as the copy is gone; with the flag still set, texture_free would take the
    // first texture bytes for an address.
    texture_priority[id] &= ~TEXTURE_PRIORITY_PACKED;
    if (count == 0 || count != texture_uncompressedSize[id]) {
        heap_free(block);
        texture_address[id] = TEXTURE_NOT_LOADED;
        texture_priority[id] = 0;
        return;
    }
    texture_touch(id);
}

void texture_update() {
    if (texture_rangeHigh < texture_rangeLow) return;
    // While the countdown after a load runs, ageing goes on everywhere. Once it is 0, the maps
    // chosen in texture_resetTable stop here until another load.
    if (texture_loadCountdown != 0)
        texture_loadCountdown--;
    else if (texture_skipAgeing)
        return;

    // The range is taken and emptied before the scan, so that texture_touch calls made during it
    // build the range for the next update.
    s32 low = texture_rangeLow, high = texture_rangeHigh;
    texture_rangeLow = TEXTURE_RANGE_EMPTY_LOW;
    texture_rangeHigh = -1;
    if (low < 0 || high >= (s32)TEXTURE_COUNT) {
        port_trap_status = TEXTURE_STATUS_INVALID_NUMBER;
        debug_fatalTrap();
    }
    for (s32 id = low; id <= high; id++) {
        s32 priority = texture_priority[id];
        // The scan goes by priority alone. A texture at 1 is freed now; one with a higher count is
        // touched again so that the next update finds it.
        if (priority >= 1 && priority <= TEXTURE_PRIORITY_RELEASED) {
            texture_priority[id] = (s8)--priority;
            if (priority == 0) {
                texture_free(id);
            } else {
                texture_touch(id);
            }
        } else if (priority >= TEXTURE_PRIORITY_HOLD && (priority & TEXTURE_PRIORITY_PACKED) &&
                   texture_isBlock(texture_address[id])) {
            texture_inflateHeldCopy(id);
        }
    }
}

void texture_addSegmentSwap(u32 owner, u32 addressA, u32 addressB, s32 segmentA, s32 segmentB) {
    // A full table drops the request without telling the caller.
    if (texture_segmentSwapCount >= TEXTURE_SEGMENT_SWAP_MAX) return;
    TextureSegmentSwap* s = &texture_segmentSwaps[texture_segmentSwapCount++];
    s->owner = owner;
    s->addressA = addressA;
    s->addressB = addressB;
    s->segmentA = (u8)segmentA;
    s->segmentB = (u8)segmentB;
}

static DisplayListCommand* texture_emitSegment(DisplayListCommand* gfx, u32 segment, u32 address) {
    // The offset counts bytes in a table of 4-byte segment addresses, so segment 5 gives 20.
    gfx->w0 = DL_OP_MOVEWORD << 24 | DL_MW_SEGMENT << 16 | (segment * 4 & 0xFFFF);
    gfx->w1 = address;
    return gfx + 1;
}

DisplayListCommand* texture_emitSegmentSwaps(DisplayListCommand* gfx, u32 owner) {
    for (u32 i = 0; i < texture_segmentSwapCount; i++) {
        const TextureSegmentSwap* s = &texture_segmentSwaps[i];
        // Entries of other owners stay in the table untouched; the second segment is optional and
        // left out when its address is 0.
        if (s->owner != owner) continue;
        gfx = texture_emitSegment(gfx, s->segmentA, s->addressA);
        if (s->addressB != 0) gfx = texture_emitSegment(gfx, s->segmentB, s->addressB);
    }
    return gfx;
}

// ---- Animated texture coordinates ----

// The vertices that a display list draws with a texture: from its first
// set-texture-image command naming the address up to the next texture
// change. Returns how many vertices lie between the lowest one loaded and the
// highest one used, and the lowest one's address.
static u32 texture_findVertices(const DisplayListCommand* c, u32 textureAddress, u32* first) {
    enum { SLOTS = 32 };
    u32 slot[SLOTS];
    u32 loaded = 0;  // a bit per slot loaded since the texture was set
    u32 lowest = 0xFFFFFFFF, highest = 0;
    bool active = false;
    // The search compares addresses, so it needs a texture that is loaded and a display list whose
    // numbers have already been resolved.
    if (c == nullptr || textureAddress == TEXTURE_NOT_LOADED || textureAddress == TEXTURE_NONE) return 0;
    for (; c->w0 >> 24 != DL_OP_ENDDL; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_SET_TEXTURE_IMAGE) {
            // The next texture change ends the search, so a later use of the same texture in the
            // list is not covered.
            if (active) break;
            active = c->w1 == textureAddress;
            continue;
        }
        if (!active) continue;
        u32 used[12];
        u32 n = 0;
        if (op == DL_OP_VTX) {
            // The end field is the slot after the last one filled: a count of 4 with an end of 10
            // loads slots 6 to 9.
            u32 count = c->w0 >> 12 & 0xFF, end = c->w0 >> 1 & 0x7F;
            if (count == 0) continue;
            if (c->w1 < lowest) lowest = c->w1;
            for (u32 k = 0; k < count; k++) {
                u32 s = (end - count + k) % SLOTS;
                slot[s] = c->w1 + LEVEL_SCENE_VERTEX_SIZE * k;
                loaded |= 1u << s;
            }
            continue;
        } else if (op == DL_OP_TRI1 || op == DL_OP_TRI2) {
            // Takes the three corner bytes from the top down. The loop ends by the break because
            // shift is unsigned and would wrap below 0. The bytes hold doubled indices, hence the
            // halving.
            for (u32 shift = 16;; shift -= 8) {
                used[n++] = (c->w0 >> shift & 0xFF) / 2;
                if (op == DL_OP_TRI2) used[n++] = (c->w1 >> shift & 0xFF) / 2;
                if (shift == 0) break;
            }
        } else if (op >= DL_OP_PACKED_FIRST && op <= DL_OP_PACKED_LAST) {
            // Twelve 5-bit indices in the 60 bits below the opcode's nibble.
            u64 bits = ((u64)(c->w0 & 0x0FFFFFFF) << 32) | c->w1;
            // The first index sits in bits 55 to 59 and the twelfth in bits 0 to 4.
            for (u32 k = 0; k < 12; k++) used[n++] = (u32)(bits >> (55 - 5 * k)) & 31;
        }
        for (u32 k = 0; k < n; k++) {
            u32 s = used[k] % SLOTS;
            // Slots filled before the texture was set are ignored, as their entries in slot were
            // never written.
            if ((loaded & 1u << s) && slot[s] > highest) highest = slot[s];
        }
    }
    if (lowest == 0xFFFFFFFF || highest < lowest) return 0;
    *first = lowest;
    // Both ends count: a highest vertex three places after the lowest gives 4.
    return (highest - lowest) / LEVEL_SCENE_VERTEX_SIZE + 1;
}

// Copies the current texture coordinates of the animated vertices of a
// scene set into a new list.
static s16* texture_captureCoordinates(const SceneSet* set, s32 textureId, u8* count, u8* first) {
    *count = 0;
    *first = 0;
    if ((u32)textureId >= TEXTURE_COUNT || set->vertices == nullptr) return nullptr;
    // The count and the first index are kept in bytes, so the vertices of an animation have to
    // number at most 255 and start below vertex 256.
    u32 start = 0;
    u32 n = texture_findVertices(set->displayList, texture_address[textureId], &start);
    if (n == 0 || start < (u32)(uintptr_t)set->vertices) return nullptr;
    *count = (u8)n;
    *first = (u8)((start - (u32)(uintptr_t)set->vertices) / LEVEL_SCENE_VERTEX_SIZE);
    // Each vertex takes 4 bytes: s at the even entry of the list and t at the odd one after it.
    s16* list = (s16*)port_heap_alloc(4 * (u32)*count + 4, TEXTURE_TAG, 0, HEAP_MODE_NULL);
    if (list == nullptr) return nullptr;
    const u8* v = set->vertices + LEVEL_SCENE_VERTEX_SIZE * *first;
    for (u32 k = 0; k < *count; k++, v += LEVEL_SCENE_VERTEX_SIZE) {
        memcpy(&list[2 * k], v + TEXTURE_VERTEX_S, 2);
        memcpy(&list[2 * k + 1], v + TEXTURE_VERTEX_T, 2);
    }
    return list;
}

TextureAnimation* texture_createAnimation(s32 textureId, s32 disabled, s32 speed, s32 amplitude) {
    if (texture_animationCount >= TEXTURE_ANIMATION_MAX) return nullptr;
    TextureAnimation* a = (TextureAnimation*)port_heap_alloc(sizeof(TextureAnimation), TEXTURE_TAG, 0, HEAP_MODE_NULL);
    if (a == nullptr) return nullptr;
    memset(a, 0, sizeof *a);
    a->disabled = (u8)disabled;
    a->speed = (s16)speed;
    a->amplitude = (u16)amplitude;
    // The coordinates are captured once, as the rest position for the offsets, so the scene sets
    // and their textures must be in place by now. Either list may be null; with both null the
    // animation is still registered but updates pass over it.
    a->listA = texture_captureCoordinates(&level_sceneSets[0], textureId, &a->countA, &a->firstA);
    a->listB = texture_captureCoordinates(&level_sceneSets[1], texture_animationSecondId, &a->countB, &a->firstB);
    texture_animations[texture_animationCount++] = a;
    return a;
}

static void texture_offsetCoordinates(const SceneSet* set, const s16* list, u32 count, u32 first, s32 ds, s32 dt) {
    u8* v = set->vertices + LEVEL_SCENE_VERTEX_SIZE * first;
    for (u32 k = 0; k < count; k++, v += LEVEL_SCENE_VERTEX_SIZE) {
        // Added to the captured values and not to those in the vertex, so offsets do not build up
        // from frame to frame.
        s16 s = (s16)(list[2 * k] + ds), t = (s16)(list[2 * k + 1] + dt);
        memcpy(v + TEXTURE_VERTEX_S, &s, 2);
        memcpy(v + TEXTURE_VERTEX_T, &t, 2);
    }
}

void texture_updateAnimations() {
    for (u32 i = 0; i < texture_animationCount; i++) {
        TextureAnimation* a = texture_animations[i];
        if (a == nullptr || a->disabled || (a->listA == nullptr && a->listB == nullptr)) continue;
        // A full turn is 65536, so the 16-bit phase wraps by itself. A speed of 256 at 2 ticks a
        // frame adds 512 and comes round after 128 frames.
        a->phase = (u16)(a->phase + a->speed * (s32)game_frameTicks);
        float angle = (float)a->phase * (2.0f * 3.14159265358979f / 65536.0f);
        // Sine for s and cosine for t trace a circle with the amplitude as radius: phase 0 shifts
        // t alone, and phase 16384, a quarter turn, shifts s alone.
        s32 ds = math_truncToInt((float)a->amplitude * math_sine(angle));
        s32 dt = math_truncToInt((float)a->amplitude * math_cosine(angle));
        if (a->listA != nullptr) texture_offsetCoordinates(&level_sceneSets[0], a->listA, a->countA, a->firstA, ds, dt);
        if (a->listB != nullptr) texture_offsetCoordinates(&level_sceneSets[1], a->listB, a->countB, a->firstB, ds, dt);
    }
}

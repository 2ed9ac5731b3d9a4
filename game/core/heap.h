// The game's heap: one pool inside the game's RAM from which every module
// allocates tagged blocks, placed from the bottom or the top with one of five
// alignments. Block headers are big-endian, as the N64 game kept them.
#pragma once

#include <cstddef>
#include <cstring>

#include "port.h"

// The header in front of every payload (12 bytes), and the free-list links
// that only free blocks carry in the first 8 bytes of their payload. Every
// word is stored big-endian.
struct HeapBlock {
    u32 next;       // 0: next block in address order (header address), 0 for the last
    u32 prev;       // 4: previous block in address order, 0 for the first
    u32 tagSize;    // 8: tag in the top byte, payload size in the low 24 bits
    u32 nextFree;   // 12: free blocks only: next free block (higher address), 0 for the last
    u32 prevFree;   // 16: free blocks only: previous free block, 0 for the first
};
static_assert(sizeof(HeapBlock) == 20);
static_assert(offsetof(HeapBlock, prev) == 4);
static_assert(offsetof(HeapBlock, tagSize) == 8);
static_assert(offsetof(HeapBlock, nextFree) == 12);
static_assert(offsetof(HeapBlock, prevFree) == 16);

enum : u32 {
    HEAP_HEADER_SIZE = 12,
    HEAP_MIN_FREE = 20,              // a free block needs its header and two links
    HEAP_START = 0x800E9D10,
    HEAP_END = 0x803F5000,
    HEAP_END_8MB = 0x807F5000,
    HEAP_GFX_OUTPUT = 0x803F5000,    // the graphics task's output buffer, up to the work area
    HEAP_DECOMPRESS_AREA = 0x803FE000,  // the DEFLATE work area, 8 KB up to the end of RAM
    HEAP_INITIAL_LARGEST = 0x10000000,
    HEAP_REFUSE_BELOW = 30720,       // mode 1 refuses while the largest free block is smaller
    HEAP_STATUS_OUT_OF_MEMORY = 0x0C000042,  // "HEAP_RAN_OUT_OF_MEMORY"
};

enum : s32 {
    HEAP_TAG_FREE = 0,
    HEAP_TAG_LEVEL = 1,        // freed at the next level load
    HEAP_TAG_NEXT_FRAME = 2,   // freed by the next per-frame pass; 3 and 4 count down to it
    HEAP_TAG_PERMANENT = 255,
};

enum : s32 {
    HEAP_MODE_STOP = 0,     // a failure stops the game
    HEAP_MODE_REFUSE = 1,   // null when the largest free block is small, or on failure
    HEAP_MODE_NULL = 2,     // null on failure (any other non-zero mode too)
};

// The heap's variables (the game's).
extern u32 heap_start;
extern u32 heap_end;
extern u8 heap_use8MB;              // the 8 MB flag; boot clears it
extern u32 heap_gfxOutputBuffer;
extern u32 heap_gfxOutputBufferInit;
extern u32 heap_decompressArea;
extern u32 heap_decompressAreaInit;
extern u32 heap_firstBlock;         // head of the address-ordered list
extern u32 heap_bottomFree;         // the free block with the lowest address
extern u32 heap_topFree;            // the free block with the highest address
extern u32 heap_largestBlock;
extern u32 heap_largestSize;

void* heap_alloc(u32 size, s32 tag, s32 alignClass, s32 fromTop, s32 mode);
void* heap_allocFromBottom(u32 size, s32 tag, s32 alignClass, s32 mode);
void heap_free(void* payload);
void heap_setTag(void* payload, s32 tag);
void heap_ageTimedBlocks();
void heap_freeTagged();
void heap_findLargestFree();
void heap_init();
void heap_setBounds();
void heap_resetForLevel(s32 pageCount);
void heap_resetPageBitmap();

// Header words of the block at a header address, in native order.
static inline u32 heap_readWord(u32 address) {
    u32 v;
    memcpy((void*)&v, (const void*)(uintptr_t)address, 4);
    return __builtin_bswap32(v);
}
static inline u32 heap_blockNext(u32 block) { return heap_readWord(block + 0); }
static inline u32 heap_blockPrev(u32 block) { return heap_readWord(block + 4); }
static inline u32 heap_blockTag(u32 block) { return heap_readWord(block + 8) >> 24; }
static inline u32 heap_blockSize(u32 block) { return heap_readWord(block + 8) & 0xFFFFFF; }
static inline u32 heap_blockNextFree(u32 block) { return heap_readWord(block + 12); }
static inline u32 heap_blockPrevFree(u32 block) { return heap_readWord(block + 16); }

// The world update's last step: one more frame of age on each of the page
// pool's 508 page records (where the records lie is not known: left out).
void heap_agePageRecords();

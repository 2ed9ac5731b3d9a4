#include "game/core/heap.h"

#include "game/frontend/text.h"
#include "port_heap_hooks.h"
#include "port_page_pool.h"
#include "port_ram.h"
#include "port_traps.h"

// The game threads are coroutines of one host thread and never switch inside
// these operations, so the interrupt mask of the N64 version is not needed.

GAME_DATA u32 heap_start = HEAP_START;
GAME_DATA u32 heap_end = HEAP_END;
GAME_BSS u8 heap_use8MB;
GAME_DATA u32 heap_gfxOutputBuffer = HEAP_GFX_OUTPUT;
GAME_DATA u32 heap_gfxOutputBufferInit = HEAP_GFX_OUTPUT;
GAME_DATA u32 heap_decompressArea = HEAP_DECOMPRESS_AREA;
GAME_DATA u32 heap_decompressAreaInit = HEAP_DECOMPRESS_AREA;
GAME_BSS u32 heap_firstBlock;
GAME_BSS u32 heap_bottomFree;
GAME_BSS u32 heap_topFree;
GAME_BSS u32 heap_largestBlock;
// Large until the first recount, so that mode 1 cannot refuse before it.
GAME_DATA u32 heap_largestSize = HEAP_INITIAL_LARGEST;

static const u32 heap_alignments[5] = {4, 8, 16, 64, 8192};

enum { HEAP_NEXT = 0, HEAP_PREV = 4, HEAP_TAG_SIZE = 8, HEAP_NEXT_FREE = 12, HEAP_PREV_FREE = 16 };

static inline void heap_writeWord(u32 address, u32 value) {
    value = __builtin_bswap32(value);
    memcpy((void*)(uintptr_t)address, &value, 4);
}

static inline void heap_setTagSize(u32 block, u32 tag, u32 size) {
    heap_writeWord(block + HEAP_TAG_SIZE, tag << 24 | (size & 0xFFFFFF));
}

// Takes a free block out of the free list.
static void heap_unlinkFree(u32 block) {
    u32 nextFree = heap_blockNextFree(block), prevFree = heap_blockPrevFree(block);
    if (prevFree != 0) heap_writeWord(prevFree + HEAP_NEXT_FREE, nextFree);
    if (nextFree != 0) heap_writeWord(nextFree + HEAP_PREV_FREE, prevFree);
    if (heap_bottomFree == block) heap_bottomFree = nextFree;
    if (heap_topFree == block) heap_topFree = prevFree;
}

// Puts `to` in the free list where `from` was (the links of `from` are read
// before anything is written, so the two may overlap).
static void heap_replaceFree(u32 from, u32 to) {
    u32 nextFree = heap_blockNextFree(from), prevFree = heap_blockPrevFree(from);
    heap_writeWord(to + HEAP_NEXT_FREE, nextFree);
    heap_writeWord(to + HEAP_PREV_FREE, prevFree);
    if (prevFree != 0) heap_writeWord(prevFree + HEAP_NEXT_FREE, to);
    if (nextFree != 0) heap_writeWord(nextFree + HEAP_PREV_FREE, to);
    if (heap_bottomFree == from) heap_bottomFree = to;
    if (heap_topFree == from) heap_topFree = to;
}

// Places a new block with its payload at p inside the free block b that ends
// at end: the rest above becomes a free block when it is big enough (and
// `whole` is not asked), else it goes to the new block; the alignment slack
// below goes to the previous block.
static u32 heap_placeBottom(u32 b, u32 end, u32 p, u32 size, s32 tag, bool whole) {
    u32 next = heap_blockNext(b), prev = heap_blockPrev(b);
    u32 header = p - HEAP_HEADER_SIZE;
    u32 rest = end - (p + size);
    u32 payload, after;
    if (whole || rest < HEAP_MIN_FREE) {
        payload = end - p;
        heap_unlinkFree(b);
        after = next;
    } else {
        u32 remainder = p + size;
        payload = size;
        heap_replaceFree(b, remainder);
        heap_writeWord(remainder + HEAP_NEXT, next);
        heap_writeWord(remainder + HEAP_PREV, header);
        heap_setTagSize(remainder, HEAP_TAG_FREE, rest - HEAP_HEADER_SIZE);
        if (next != 0) heap_writeWord(next + HEAP_PREV, remainder);
        after = remainder;
    }
    if (prev != 0) {
        // The previous block now ends at the new header; its tag stays.
        heap_setTagSize(prev, heap_blockTag(prev), header - (prev + HEAP_HEADER_SIZE));
        heap_writeWord(prev + HEAP_NEXT, header);
    } else {
        heap_firstBlock = header;  // the slack below the first block is lost
    }
    heap_writeWord(header + HEAP_NEXT, after);
    heap_writeWord(header + HEAP_PREV, prev);
    heap_setTagSize(header, (u32)tag & 0xFF, payload);
    if (after != 0) heap_writeWord(after + HEAP_PREV, header);
    return p;
}

// Places a new block at the top of the free block b: b keeps the part below
// when it is big enough for a free block, else the bottom placement takes
// all of b.
static u32 heap_placeTop(u32 b, u32 end, u32 p, u32 size, s32 tag, u32 align) {
    u32 top = (end - size) & ~(align - 1);
    u32 header = top - HEAP_HEADER_SIZE;
    u32 gap = header - b;
    if (gap < HEAP_MIN_FREE) return heap_placeBottom(b, end, p, size, tag, true);
    u32 next = heap_blockNext(b);
    heap_setTagSize(b, HEAP_TAG_FREE, gap - HEAP_HEADER_SIZE);
    heap_writeWord(header + HEAP_NEXT, next);
    heap_writeWord(header + HEAP_PREV, b);
    heap_setTagSize(header, (u32)tag & 0xFF, end - top);
    if (next != 0) heap_writeWord(next + HEAP_PREV, header);
    heap_writeWord(b + HEAP_NEXT, header);
    return top;
}

void* heap_alloc(u32 size, s32 tag, s32 alignClass, s32 fromTop, s32 mode) {
    u64 want = size;
    if (alignClass == 2) want = (want + 15) & ~(u64)15;
    if (want < 8) want = 8;
    want = (want + 3) & ~(u64)3;
    if (mode == HEAP_MODE_REFUSE && heap_largestSize < HEAP_REFUSE_BELOW) return nullptr;

    u32 align = heap_alignments[alignClass];
    for (u32 b = fromTop ? heap_topFree : heap_bottomFree; b != 0;
         b = fromTop ? heap_blockPrevFree(b) : heap_blockNextFree(b)) {
        u32 end = b + HEAP_HEADER_SIZE + heap_blockSize(b);
        u32 p = (b + HEAP_HEADER_SIZE + align - 1) & ~(align - 1);
        if ((u64)p + want > end) continue;
        u32 payload = fromTop ? heap_placeTop(b, end, p, (u32)want, tag, align)
                              : heap_placeBottom(b, end, p, (u32)want, tag, false);
        if (b == heap_largestBlock) heap_findLargestFree();
        port_heap_zero_new_block((void*)(uintptr_t)payload, heap_blockSize(payload - HEAP_HEADER_SIZE));
        return (void*)(uintptr_t)payload;
    }
    if (mode != HEAP_MODE_STOP) return nullptr;
    port_trap_status = HEAP_STATUS_OUT_OF_MEMORY;
    debug_fatalTrap();
}

void* heap_allocFromBottom(u32 size, s32 tag, s32 alignClass, s32 mode) {
    return heap_alloc(size, tag, alignClass, 0, mode);
}

void heap_free(void* payload) {
    if (payload == nullptr) return;
    u32 h = (u32)(uintptr_t)payload - HEAP_HEADER_SIZE;
    heap_setTagSize(h, HEAP_TAG_FREE, heap_blockSize(h));
    u32 prev = heap_blockPrev(h), next = heap_blockNext(h);
    bool prevFree = prev != 0 && heap_blockTag(prev) == HEAP_TAG_FREE;
    bool nextFree = next != 0 && heap_blockTag(next) == HEAP_TAG_FREE;
    u32 result;
    if (prevFree) {
        heap_setTagSize(prev, HEAP_TAG_FREE, heap_blockSize(prev) + HEAP_HEADER_SIZE + heap_blockSize(h));
        heap_writeWord(prev + HEAP_NEXT, next);
        if (next != 0) heap_writeWord(next + HEAP_PREV, prev);
        if (nextFree) {
            // The next free block is the previous one's free neighbour: the
            // merged block takes over its links.
            u32 after = heap_blockNext(next);
            heap_setTagSize(prev, HEAP_TAG_FREE, heap_blockSize(prev) + HEAP_HEADER_SIZE + heap_blockSize(next));
            heap_writeWord(prev + HEAP_NEXT, after);
            if (after != 0) heap_writeWord(after + HEAP_PREV, prev);
            u32 nextNextFree = heap_blockNextFree(next);
            heap_writeWord(prev + HEAP_NEXT_FREE, nextNextFree);
            if (nextNextFree != 0) heap_writeWord(nextNextFree + HEAP_PREV_FREE, prev);
            if (heap_topFree == next) heap_topFree = prev;
        }
        result = prev;
    } else if (nextFree) {
        u32 after = heap_blockNext(next);
        heap_setTagSize(h, HEAP_TAG_FREE, heap_blockSize(h) + HEAP_HEADER_SIZE + heap_blockSize(next));
        heap_writeWord(h + HEAP_NEXT, after);
        if (after != 0) heap_writeWord(after + HEAP_PREV, h);
        heap_replaceFree(next, h);
        result = h;
    } else {
        // Into the free list by address.
        if (heap_bottomFree == 0) {
            heap_writeWord(h + HEAP_NEXT_FREE, 0);
            heap_writeWord(h + HEAP_PREV_FREE, 0);
            heap_bottomFree = heap_topFree = h;
        } else if (h < heap_bottomFree) {
            heap_writeWord(h + HEAP_NEXT_FREE, heap_bottomFree);
            heap_writeWord(h + HEAP_PREV_FREE, 0);
            heap_writeWord(heap_bottomFree + HEAP_PREV_FREE, h);
            heap_bottomFree = h;
        } else {
            u32 below = heap_bottomFree;
            while (heap_blockNextFree(below) != 0 && heap_blockNextFree(below) < h) below = heap_blockNextFree(below);
            u32 above = heap_blockNextFree(below);
            heap_writeWord(h + HEAP_NEXT_FREE, above);
            heap_writeWord(h + HEAP_PREV_FREE, below);
            if (above != 0) heap_writeWord(above + HEAP_PREV_FREE, h);
            heap_writeWord(below + HEAP_NEXT_FREE, h);
        }
        if (heap_blockNextFree(h) == 0) heap_topFree = h;
        result = h;
    }
    if (heap_blockSize(result) > heap_largestSize) {
        heap_largestBlock = result;
        heap_largestSize = heap_blockSize(result);
    }
}

void heap_setTag(void* payload, s32 tag) {
    u32 h = (u32)(uintptr_t)payload - HEAP_HEADER_SIZE;
    heap_setTagSize(h, (u32)tag & 0xFF, heap_blockSize(h));
}

void heap_findLargestFree() {
    heap_largestBlock = 0;
    heap_largestSize = 0;
    for (u32 b = heap_bottomFree; b != 0; b = heap_blockNextFree(b))
        if (heap_blockSize(b) > heap_largestSize) {
            heap_largestBlock = b;
            heap_largestSize = heap_blockSize(b);
        }
}

void heap_ageTimedBlocks() {
    u32 b = heap_firstBlock;
    while (b != 0) {
        u32 tag = heap_blockTag(b);
        if (tag == HEAP_TAG_NEXT_FRAME)
            heap_free((void*)(uintptr_t)(b + HEAP_HEADER_SIZE));  // its next word stays valid after a merge
        else if (tag == 3 || tag == 4)
            heap_setTagSize(b, tag - 1, heap_blockSize(b));
        b = heap_blockNext(b);
    }
}

void heap_freeTagged() {
    text_resetQueue();
    u32 b = heap_firstBlock;
    while (b != 0) {
        u32 tag = heap_blockTag(b);
        if (tag >= 1 && tag <= 4) heap_free((void*)(uintptr_t)(b + HEAP_HEADER_SIZE));
        b = heap_blockNext(b);
    }
}

void heap_setBounds() {
    heap_start = HEAP_START;
    heap_end = heap_use8MB ? HEAP_END_8MB : HEAP_END;
    heap_gfxOutputBuffer = heap_gfxOutputBufferInit;
    heap_decompressArea = heap_decompressAreaInit;
}

void heap_init() {
    u32 b = heap_start;
    heap_writeWord(b + HEAP_NEXT, 0);
    heap_writeWord(b + HEAP_PREV, 0);
    heap_setTagSize(b, HEAP_TAG_FREE, heap_end - heap_start - 20);
    heap_writeWord(b + HEAP_NEXT_FREE, 0);
    heap_writeWord(b + HEAP_PREV_FREE, 0);
    heap_firstBlock = heap_bottomFree = heap_topFree = b;
    heap_largestBlock = b;
}

void heap_resetForLevel(s32 pageCount) {
    if (port_page_pool_address != 0) heap_free((void*)(uintptr_t)(port_page_pool_address | 0x80000000u));
    if (port_page_bitmap_first != 0) heap_free((void*)(uintptr_t)(port_page_bitmap_first | 0x80000000u));
    port_page_pool_create(pageCount);
    port_page_pool_reset(0);
}

void heap_resetPageBitmap() { port_page_pool_reset(0); }

void heap_agePageRecords() { port_left_out("heap_agePageRecords"); }

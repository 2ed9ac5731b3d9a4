// The game's pool of 4 KB pages: a block from the top of the game's heap and
// a bitmap of one bit a page, both kept for the rest of the run (tag 255)
// until the level load frees and re-creates them.
#include "port_page_pool.h"

#include "game/core/heap.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS s16 port_page_count;
GAME_BSS u16 port_page_limit_low;
GAME_BSS u16 port_page_limit_high;
GAME_BSS u32 port_page_pool_address;
GAME_BSS u32 port_page_bitmap_first;
GAME_BSS u32 port_page_bitmap_last;

enum : s32 { PORT_PAGE_POOL_ALIGN_CLASS = 4 };  // 8 KB alignment

static void* port_page_pool_alloc(s32 count) {
    return heap_alloc((u32)count * PORT_PAGE_SIZE, HEAP_TAG_PERMANENT, PORT_PAGE_POOL_ALIGN_CLASS, 1, HEAP_MODE_NULL);
}

void port_page_pool_create(s32 count) {
    port_page_limit_low = PORT_PAGE_LIMIT_LOW;
    port_page_limit_high = PORT_PAGE_LIMIT_HIGH;
    s32 previous = port_page_count;
    void* pool = port_page_pool_alloc(count);
    if (pool == nullptr) {
        pool = port_page_pool_alloc(previous);
        if (pool == nullptr)
            port_fatal("no room in the game's heap for the page pool: neither %d pages nor the previous %d", (int)count,
                       (int)previous);
        count = previous;
    }
    port_page_count = (s16)count;
    port_page_pool_address = (u32)(uintptr_t)pool & 0x0FFFFFFF;
    u32 bytes = ((u32)count + 7) / 8;
    void* bitmap = port_heap_alloc(bytes, HEAP_TAG_PERMANENT, 0, HEAP_MODE_STOP);
    port_page_bitmap_first = (u32)(uintptr_t)bitmap & 0x7FFFFFFF;
    port_page_bitmap_last = port_page_bitmap_first + bytes - 1;
}

u32 port_page_pool_reset(u32 value) {
    u8* first = port_ram_ptr(port_page_bitmap_first | 0x80000000u);
    u8* last = port_ram_ptr(port_page_bitmap_last | 0x80000000u);
    for (u8* p = first; p <= last; p++) *p = 0xFF;
    if (port_page_count % 8 != 0) *last = (u8)((1u << (port_page_count % 8)) - 1);
    return value;
}

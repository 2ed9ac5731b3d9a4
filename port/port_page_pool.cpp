// The page pool is not ported yet: its variables are here for the heap's
// level reset, its operations stop the program.
#include "port_page_pool.h"

#include "port_ram.h"

GAME_BSS s16 port_page_count;
GAME_BSS u16 port_page_limit_low;
GAME_BSS u16 port_page_limit_high;
GAME_BSS u32 port_page_pool_address;
GAME_BSS u32 port_page_bitmap_first;
GAME_BSS u32 port_page_bitmap_last;

void port_page_pool_create(s32 count) { port_not_ported("port_page_pool_create"); }

u32 port_page_pool_reset(u32 value) {
    port_not_ported("port_page_pool_reset");
    return value;
}

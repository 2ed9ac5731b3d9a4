// The level descriptor (asset 2/21/map) and the frame's display-list buffers.
#include "game/levels/level_descriptor_load.h"

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_state.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_traps.h"

GAME_BSS u16* level_descriptorSecond;
GAME_BSS u32 level_descriptorSecondCount;

void level_loadDescriptor(s32 map) {
    s32 entries = 0;
    u32 loaded = 0;
    AssetDirEntry* table = rom_loadAssetTable(&loaded, 0, &entries, 3, 2, 21, map);
    if (table == nullptr || entries == 0) {
        port_trap_status = LEVEL_DESCRIPTOR_MISSING;
        debug_fatalTrap();
    }
    LevelDescriptor* descriptor = (LevelDescriptor*)(uintptr_t)table[0].offset;
    u32 size = table[0].sizeFlags;
    u16* second = entries > 1 ? (u16*)(uintptr_t)table[1].offset : nullptr;
    // An empty entry (its pointer is null once relocated) keeps the
    // descriptor loaded before, with its second block; with none loaded yet,
    // or with a descriptor too short for its fields, the level has no
    // descriptor to read.
    if (size == 0 ? level_descriptor == nullptr : descriptor == nullptr || size < sizeof(LevelDescriptor)) {
        port_trap_status = LEVEL_DESCRIPTOR_MISSING;
        debug_fatalTrap();
    }
    if (size == 0) return;
    // Both parts are converted in place: they must lie in the table's block,
    // and the second must hold the halfwords that the descriptor counts.
    for (s32 i = 0; i < entries && i < 2; i++)
        if (!rom_entryInTable(table, loaded, &table[i]))
            port_fatal("level_loadDescriptor: map %d: entry %d at %X+%X lies outside its table of %X bytes", (int)map,
                       (int)i, rom_entryOffset(table, &table[i]), table[i].sizeFlags, loaded);
    u32 count = descriptor->secondCount;
    if (second != nullptr && count * 2 > table[1].sizeFlags)
        port_fatal("level_loadDescriptor: map %d: the second block holds %u bytes, short of its %u halfwords", (int)map,
                   table[1].sizeFlags, count);
    port_convert_level_descriptor(descriptor, size, second, second != nullptr ? count : 0);
    level_descriptor = descriptor;
    if (level_descriptor->secondCount != 0) {
        level_descriptorSecond = second;
        level_descriptorSecondCount = level_descriptor->secondCount;
    } else {
        level_descriptorSecond = nullptr;
        level_descriptorSecondCount = 0;
    }
    if (playerCountMinusOne > 0 && level_descriptor->skyKind == LEVEL_SKY_ENVIRONMENT_SET) {
        level_descriptor->skyKind = LEVEL_SKY_GRADIENT;
    }
}

void level_allocDisplayLists() {
    u32 size = level_descriptor->displayListSize == 0 ? LEVEL_DISPLAY_LIST_DEFAULT
                                                       : level_descriptor->displayListSize + LEVEL_DISPLAY_LIST_MARGIN;
    level_descriptor->displayListSize = (u16)size;
    for (s32 parity = 0; parity < 2; parity++) {
        game_frameDisplayLists[parity] =
            (DisplayListCommand*)port_heap_alloc(size * sizeof(DisplayListCommand), HEAP_TAG_PERMANENT, 2, HEAP_MODE_STOP);
        game_frameListBody[parity] = game_frameDisplayLists[parity];
    }
    // The usable length keeps the margin free inside each list's own block.
    // It is not taken from the distance between the two blocks: they lie
    // side by side only when the heap had room for both in one place (and
    // even then the distance holds the second block's header too).
    game_displayListBudget = (s32)size - (s32)LEVEL_DISPLAY_LIST_MARGIN;
}

u8 level_microcodeByte() { return (u8)port_left_out("level_microcodeByte"); }

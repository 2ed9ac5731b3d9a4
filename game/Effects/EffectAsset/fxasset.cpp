// Effect asset slots. See fxasset.h.
#include "game/Effects/EffectAsset/fxasset.h"

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "port_convert.h"
#include "port_ram.h"

// Keeps each slot's ROM block in memory while anyone uses it: the first acquire loads and converts
// it, the last release empties the slot and hands the block to the heap's ageing. Acquires and
// releases must pair up. A failed load still counts as a use, so data can be null and recordCount
// 0 while useCount is above zero.
GAME_BSS2 EffectAssetSlots fxasset_slots;

const u16 EffectAssetRomNumbers[FXASSET_SLOTS] = {432, 434, 435, 436, 437, 438, 439, 440, 441, 442,
                                                  443, 444, 446, 445, 448, 449, 450, 451, 452, 433};

namespace {

bool validSlot(s32 n) {
    if (n >= 0 && n < FXASSET_SLOTS) return true;
    port_log("fxasset: slot %d out of range\n", (int)n);
    return false;
}

// Loads and converts slot n's asset. A missing asset leaves no records; one
// whose size is not a whole number of records is refused and freed.
void load(s32 n) {
    u32 size = 0;
    u8* block = (u8*)rom_loadAsset(&size, 3, FXASSET_DIR, FXASSET_SUBDIR, (s32)EffectAssetRomNumbers[n]);
    fxasset_slots.data[n] = nullptr;
    fxasset_slots.recordCount[n] = 0;
    if (block == nullptr) return;
    // A block of 40 bytes would leave 8 over after two records, so it is refused.
    if (size % sizeof(EffectAssetPoint) != 0) {
        port_log("fxasset: asset %u has %u bytes, not whole 16-byte records\n", (unsigned)EffectAssetRomNumbers[n],
                 (unsigned)size);
        heap_free(block);
        return;
    }
    u32 count = size / sizeof(EffectAssetPoint);
    port_convert_records16(block, size);
    fxasset_slots.data[n] = (EffectAssetPoint*)block;
    fxasset_slots.recordCount[n] = (u16)count;
}

}  // namespace

void fxasset_acquire(s32 n) {
    if (!validSlot(n)) return;
    fxasset_slots.useCount[n] = (u8)(fxasset_slots.useCount[n] + 1);
    // Only the step from 0 to 1 loads, so a failed load is not retried until the count has dropped
    // back to 0.
    if (fxasset_slots.useCount[n] == 1) load(n);
}

void fxasset_release(s32 n) {
    // Ignoring a surplus release keeps the byte count from wrapping from 0 to 255.
    if (!validSlot(n) || fxasset_slots.useCount[n] == 0) return;
    if (--fxasset_slots.useCount[n] != 0) return;
    if (fxasset_slots.data[n] != nullptr) heap_setTag(fxasset_slots.data[n], FXASSET_RELEASE_TAG);
    fxasset_slots.data[n] = nullptr;
    fxasset_slots.recordCount[n] = 0;
}

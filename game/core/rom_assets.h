// The ROM's asset directory and the loaders: the game's assets sit in the
// ROM as a tree of directories of big-endian entries, named by index paths
// from the root; the loaders read an asset into a new heap block or a
// caller's buffer and inflate it when it is packed. Converting an asset to
// the native layout is the caller's business; only directory entries are
// converted here.
#pragma once

#include <cstddef>

#include "port.h"

// One directory entry. In the ROM: offset of the entry's data from the
// directory that holds it, then size and flags, both big-endian. In a loaded
// table (rom_relocateTable) the first word becomes a pointer (null for none)
// and the second keeps the size only.
struct AssetDirEntry {
    u32 offset;     // 0
    u32 sizeFlags;  // 4: bit 31 last entry of a table, bits 28-30 packing, bits 0-27 size
};
static_assert(sizeof(AssetDirEntry) == 8);
static_assert(offsetof(AssetDirEntry, sizeFlags) == 4);

enum : u32 {
    ROM_ASSET_ROOT = 0xAB1950,            // ROM offset of the root directory
    ROM_ENTRY_LAST = 0x80000000,          // the last entry of a table loaded as a whole
    ROM_ENTRY_PACKING_SHIFT = 28,         // packing in bits 28-30: 1 packed
    ROM_ENTRY_PACKING_MASK = 7,
    ROM_ENTRY_SIZE_MASK = 0x0FFFFFFF,
    ROM_ENTRY_NONE = 0xFFFFFFFF,          // no data (an offset in a loaded table)
    ROM_PACKED_SIZE_MASK = 0x7FFFFFFF,    // a packed asset's first word: its unpacked size
    ROM_PACKED_MAX = 999999,              // larger packed sizes are not inflated
    ROM_CACHE_KEY_BIT = 0x80000000,       // set in every key of a cached entry
    ROM_DIR_CACHE_SIZE = 16,
    ROM_STATUS_SIZE_MISMATCH = 0x0C000036,  // "DODOWNLOAD_SIZE_MISMATCH"
};

// The directory cache: the most recently used entries, oldest first.
struct AssetDirCacheEntry {
    u32 key;        // 0: entry ROM address | 0x80000000; 0 unused
    u32 stamp;      // 4
    u32 offset;     // 8
    u32 sizeFlags;  // 12
};
static_assert(sizeof(AssetDirCacheEntry) == 16);
static_assert(offsetof(AssetDirCacheEntry, offset) == 8);

struct AssetDirCache {
    AssetDirCacheEntry entries[ROM_DIR_CACHE_SIZE];
    u32 stamp;  // 256: the stamp counter
};
static_assert(sizeof(AssetDirCache) == 260);
static_assert(offsetof(AssetDirCache, stamp) == 256);

extern AssetDirCache rom_dirCache;

static inline bool rom_isPacked(u32 sizeFlags) {
    return (sizeFlags >> ROM_ENTRY_PACKING_SHIFT & ROM_ENTRY_PACKING_MASK) == 1;
}

// Index paths are passed as a count followed by that many indices (s32).

// The entry at dirAddress + 8 x index, through the cache: returns its offset
// and stores its size and flags.
u32 rom_readDirEntry(u32 dirAddress, s32 index, u32* sizeFlags);
// The ROM address of an asset, 0 when a step of the path finds no asset;
// size (optional) gets its size (bits 0-27).
u32 rom_findAsset(u32* size, s32 count, ...);
// Loads an asset into a new heap block (tag 1); null when it is missing, when
// the heap refuses or when it does not inflate. size (optional) gets the
// loaded size.
void* rom_loadAsset(u32* size, s32 count, ...);
// The same, storing the block; returns the size (0 on failure).
u32 rom_loadAssetPtr(void** block, s32 count, ...);
// Loads an asset that is a table of entries and relocates it (entryCount 0:
// up to and including the entry marked last); countOut (optional) gets the
// number of entries.
AssetDirEntry* rom_loadAssetTable(u32* size, s32 entryCount, s32* countOut, s32 count, ...);
// Whether a relocated entry's data lies inside its table's block of
// tableSize bytes (an entry without data does). The table's parts are
// converted in place, so a part that leaves the block must not be used.
bool rom_entryInTable(const AssetDirEntry* table, u32 tableSize, const AssetDirEntry* entry);
// The entry's offset from its table, for messages.
u32 rom_entryOffset(const AssetDirEntry* table, const AssetDirEntry* entry);
// Loads an asset into a caller's buffer of maxSize bytes (0: as large as the
// asset); returns the bytes loaded, 0 when it is missing.
u32 rom_loadAssetInto(void* buffer, u32 maxSize, s32 count, ...);
// An asset's size: an unpacked one's rounded up to even, a packed one's first
// word as the ROM holds it; 0 when it is missing.
u32 rom_getAssetSize(s32 count, ...);
// Walks all but the last index of the path from dirAddress (the root when 0)
// and reads entryCount entries from the last index on (rom_readDirEntries);
// null when a step finds no asset.
AssetDirEntry* rom_readDirEntriesByPath(u32 dirAddress, s32 entryCount, void* buffer, s32 count, ...);
// Reads count entries from index first of the directory into the buffer (the
// read starts at the 16-byte boundary below the first entry, the buffer is
// advanced to a 16-byte boundary: it needs room for 30 bytes more than the
// entries), in native order with every offset turned into a ROM address;
// returns the first entry.
AssetDirEntry* rom_readDirEntries(u32 dirAddress, void* buffer, s32 first, s32 count);

// The load steps.
void* rom_loadBlock(u32 romAddress, u32 sizeFlags, u32* size);
u32 rom_readAssetInto(u32 romAddress, void* buffer, u32 sizeFlags, u32 maxSize);
// Relocates a loaded table in place; never looks at more than byteSize bytes
// of the block (a table without its last mark ends there). Returns the number
// of entries.
s32 rom_relocateTable(AssetDirEntry* block, s32 entryCount, u32 byteSize = 0xFFFFFFFF);

// Inflates a packed asset (its header included) of packedSize bytes into
// dest, writing nothing at or beyond dest + limit. Returns the bytes written,
// 0 on any error; counted in the load statistics like every loader's inflate.
u32 rom_inflateLimited(const void* packed, u32 packedSize, void* dest, u32 limit);

// Called by the level load before it loads; they do nothing.
void rom_levelLoadHookA();
void rom_levelLoadHookB();

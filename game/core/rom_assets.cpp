/*
 * Finds assets in the ROM by following index paths through nested directories, then reads them
 * into tag 1 heap blocks or a caller's buffer, inflating packed ones. Paths are resolved by
 * rom_walk or rom_walkFrom, which add up the offsets of the entries passed; the address and
 * sizeFlags that come out drive rom_loadBlock or rom_readAssetInto. Path steps share rom_dirCache,
 * while rom_readDirEntries goes straight to the ROM. Tables are relocated after loading, since
 * that needs the block's address and loaded size.
 */
#include "game/core/rom_assets.h"

#include <cstdarg>
#include <cstring>

#include "game/core/heap.h"
#include "game/core/inflate.h"
#include "game/core/pi.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_traps.h"
#include "port_unpack.h"

GAME_BSS AssetDirCache rom_dirCache;

enum : s32 {
    ROM_TAG = HEAP_TAG_LEVEL,  // loaded blocks live until the next level load
    ROM_ALIGN = 2,             // 16-byte alignment, size rounded up to 16
};

static inline u32 rom_readBE32(const void* p) {
    u32 v;
    memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// Strips the flag bits and rounds up to even: 5 becomes 6, 6 stays 6.
static inline u32 rom_evenSize(u32 sizeFlags) { return ((sizeFlags & ROM_ENTRY_SIZE_MASK) + 1) & ~1u; }

// ---- Directory ----

u32 rom_readDirEntry(u32 dirAddress, s32 index, u32* sizeFlags) {
    AssetDirCache* cache = &rom_dirCache;
    u32 entry = dirAddress + 8 * (u32)index;
    // Bit 31 makes every key nonzero, so the zeroed slots of an unused cache can't match.
    u32 key = entry | ROM_CACHE_KEY_BIT;
    for (u32 i = 0; i < ROM_DIR_CACHE_SIZE; i++) {
        if (cache->entries[i].key != key) continue;
        AssetDirCacheEntry hit = cache->entries[i];
        // Closing the gap and putting the hit in the last slot keeps the array ordered from least
        // to most recently used: a hit at 13 shifts 14 and 15 down and lands in 15.
        memmove(&cache->entries[i], &cache->entries[i + 1], (ROM_DIR_CACHE_SIZE - 1 - i) * sizeof hit);
        hit.stamp = cache->stamp;
        cache->entries[ROM_DIR_CACHE_SIZE - 1] = hit;
        *sizeFlags = hit.sizeFlags;
        return hit.offset;
    }

    // A miss reads the entry and the one after it, and caches both.
    cache->stamp++;
    alignas(16) u8 raw[32];
    // Entries are 8 bytes, so one on a 16-byte boundary fits in 16 bytes with its neighbour. An
    // entry at 0xAB1958 starts the read at 0xAB1950 and its pair takes bytes 8 to 23 of raw, hence
    // the 32.
    u32 start = entry & ~15u;
    pi_readRom(start, raw, entry == start ? 16 : 32, 1);
    const u8* at = raw + (entry - start);
    // Drops the two oldest slots. The entry asked for goes into slot 14 and its neighbour into 15,
    // which is why the result is taken from ROM_DIR_CACHE_SIZE - 2.
    memmove(&cache->entries[0], &cache->entries[2], (ROM_DIR_CACHE_SIZE - 2) * sizeof(AssetDirCacheEntry));
    for (u32 k = 0; k < 2; k++) {
        AssetDirCacheEntry* e = &cache->entries[ROM_DIR_CACHE_SIZE - 2 + k];
        e->key = (entry + 8 * k) | ROM_CACHE_KEY_BIT;
        e->stamp = cache->stamp;
        e->offset = rom_readBE32(at + 8 * k);
        e->sizeFlags = rom_readBE32(at + 8 * k + 4);
    }
    *sizeFlags = cache->entries[ROM_DIR_CACHE_SIZE - 2].sizeFlags;
    return cache->entries[ROM_DIR_CACHE_SIZE - 2].offset;
}

// A directory whose entry count is not known: the root, or one a caller
// names by its address. Any other directory is the data of an entry, whose
// size gives the count.
enum : u32 { ROM_ENTRIES_UNKNOWN = 0xFFFFFFFF };

// Follows `steps` indices of a path from the directory at `address` with
// `entries` entries: the address reached, its size and flags and (as a
// directory) its entry count; 0 when a step finds no asset or an index
// outside its directory, which would read a neighbour's bytes as an entry.
static u32 rom_walkFrom(u32 address, u32* entries, u32* sizeFlags, s32 steps, va_list* path) {
    u32 flags = 0;
    *sizeFlags = 0;
    for (s32 i = 0; i < steps; i++) {
        s32 index = va_arg(*path, s32);
        // ROM_ENTRIES_UNKNOWN is the largest u32, so while the count is unknown only a negative
        // index is refused.
        if (index < 0 || (u32)index >= *entries) return 0;
        address += rom_readDirEntry(address, index, &flags);
        // Size 0 marks a missing asset. Otherwise the size bounds the next index: 40 bytes make 5
        // entries, so only 0 to 4 pass.
        if ((flags & ROM_ENTRY_SIZE_MASK) == 0) return 0;
        *entries = (flags & ROM_ENTRY_SIZE_MASK) / sizeof(AssetDirEntry);
    }
    *sizeFlags = flags;
    return address;
}

// Follows an index path from the root: the asset's ROM address and its size
// and flags, or 0 (and 0) when a step finds no asset.
static u32 rom_walk(u32* sizeFlags, s32 count, va_list path) {
    *sizeFlags = 0;
    // An empty path would otherwise yield the root's address as if it were an asset.
    if (count <= 0) return 0;
    u32 entries = ROM_ENTRIES_UNKNOWN;
    va_list copy;
    // Where va_list is an array type, a parameter of it decays to a pointer and its address has
    // the wrong type for rom_walkFrom; a local copy has the right one.
    va_copy(copy, path);
    u32 address = rom_walkFrom(ROM_ASSET_ROOT, &entries, sizeFlags, count, &copy);
    va_end(copy);
    return address;
}

u32 rom_findAsset(u32* size, s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    if (size != nullptr) *size = flags & ROM_ENTRY_SIZE_MASK;
    return address;
}

AssetDirEntry* rom_readDirEntries(u32 dirAddress, void* buffer, s32 first, s32 count) {
    u32 entry = dirAddress + 8 * (u32)first;
    u32 start = entry & ~15u;
    // Entry 3 of a directory at 0xAB1950 is at 0xAB1968, so the read starts at 0xAB1960 and the
    // result points 8 bytes into the aligned buffer.
    u32 skew = entry - start;
    u8* to = (u8*)(((uintptr_t)buffer + 15) & ~(uintptr_t)15);
    u8* entries = to + skew;
    if (count <= 0) return (AssetDirEntry*)entries;
    pi_readRom(start, to, skew + 8 * (u32)count, 1);
    port_swap32_bytes(entries, 2 * (u32)count);
    for (s32 i = 0; i < count; i++) {
        u32 offset;
        memcpy(&offset, entries + 8 * i, 4);
        offset += dirAddress;
        memcpy(entries + 8 * i, &offset, 4);
    }
    return (AssetDirEntry*)entries;
}

AssetDirEntry* rom_readDirEntriesByPath(u32 dirAddress, s32 entryCount, void* buffer, s32 count, ...) {
    if (count <= 0) return nullptr;
    va_list path;
    va_start(path, count);
    u32 entries = ROM_ENTRIES_UNKNOWN, flags;
    u32 address = rom_walkFrom(dirAddress != 0 ? dirAddress : ROM_ASSET_ROOT, &entries, &flags, count - 1, &path);
    s32 last = va_arg(path, s32);
    va_end(path);
    if (address == 0 || last < 0) return nullptr;
    u32 wanted = entryCount > 0 ? (u32)entryCount : 0;
    // Comparing with the entries left after last avoids a sum that could wrap: with 10 entries,
    // last 7 and 4 wanted, 4 > 3 refuses. A path of one index takes no step, has no known count
    // and skips the test.
    if (entries != ROM_ENTRIES_UNKNOWN && ((u32)last >= entries || wanted > entries - (u32)last)) return nullptr;
    return rom_readDirEntries(address, buffer, last, entryCount);
}

// ---- Loading ----

static int rom_timeLoad = -1;

u32 rom_inflateLimited(const void* packed, u32 packedSize, void* dest, u32 limit) {
    void* work = port_ram_ptr(heap_decompressArea);
    // The environment is asked once; -1 means not yet. Totals are added up only when
    // PORT_TIME_LOAD is above 0.
    if (rom_timeLoad < 0) rom_timeLoad = port_env_int("PORT_TIME_LOAD", 0) > 0;
    if (!rom_timeLoad) return inflate_decompress(packed, dest, work, limit, packedSize);
    double start = port_cpu_seconds();
    u32 n = inflate_decompress(packed, dest, work, limit, packedSize);
    inflate_totals.seconds += port_cpu_seconds() - start;
    inflate_totals.streams++;
    inflate_totals.bytes += n;
    return n;
}

void* rom_loadBlock(u32 romAddress, u32 sizeFlags, u32* size) {
    if (size != nullptr) *size = 0;
    u32 n = rom_evenSize(sizeFlags);
    u8* block = (u8*)port_heap_alloc(n, ROM_TAG, ROM_ALIGN, HEAP_MODE_NULL);
    if (block == nullptr) return nullptr;
    pi_readRom(romAddress, block, n, 1);
    if (!rom_isPacked(sizeFlags)) {
        if (size != nullptr) *size = n;
        return block;
    }

    u32 packedSize = sizeFlags & ROM_ENTRY_SIZE_MASK;
    // Data too short for the header word gives 0, which the range test below turns into a null
    // result.
    u32 unpacked = packedSize >= 4 ? rom_readBE32(block) & ROM_PACKED_SIZE_MASK : 0;
    u8* out = nullptr;
    if (unpacked >= 1 && unpacked <= ROM_PACKED_MAX) {
        // One byte to spare: the decoder stops short of its limit for
        // copies, and a stream that fills the asset exactly may end in one.
        out = (u8*)port_heap_alloc(unpacked + 1, ROM_TAG, ROM_ALIGN, HEAP_MODE_NULL);
        // A count other than the announced one, errors included, discards the output, so a partly
        // inflated block is not handed out.
        if (out != nullptr && rom_inflateLimited(block, packedSize, out, unpacked + 1) != unpacked) {
            heap_free(out);
            out = nullptr;
        }
    }
    heap_free(block);
    if (out != nullptr && size != nullptr) *size = unpacked;
    return out;
}

u32 rom_readAssetInto(u32 romAddress, void* buffer, u32 sizeFlags, u32 maxSize) {
    u32 n = rom_evenSize(sizeFlags);
    if (maxSize != 0 && maxSize < n) n = maxSize;
    if (!rom_isPacked(sizeFlags)) {
        pi_readRom(romAddress, buffer, n, 1);
        return n;
    }

    u8* packed = (u8*)port_heap_alloc(n, ROM_TAG, ROM_ALIGN, HEAP_MODE_NULL);
    if (packed == nullptr) return 0;
    pi_readRom(romAddress, packed, n, 1);
    u32 packedSize = sizeFlags & ROM_ENTRY_SIZE_MASK;
    if (packedSize > n) packedSize = n;
    u32 expected = n >= 4 ? rom_readBE32(packed) & ROM_PACKED_SIZE_MASK : 0;
    // The buffer holds maxSize bytes, or (when no size is given) the asset.
    u32 capacity = maxSize != 0 ? maxSize : expected;
    u32 count = 0;
    // With maxSize 100, an asset of 80 inflates straight into the buffer, one of 100 takes the
    // detour through a block, and one of 120 enters neither branch: count stays 0 and the mismatch
    // test catches it with the buffer untouched.
    if (capacity > expected) {
        count = rom_inflateLimited(packed, packedSize, buffer, capacity);
    } else if (capacity == expected) {
        // An exact fit goes through a block with one byte to spare, since the
        // decoder stops short of its limit for copies.
        u8* out = (u8*)port_heap_alloc(expected + 1, ROM_TAG, ROM_ALIGN, HEAP_MODE_NULL);
        if (out == nullptr) {
            heap_free(packed);
            return 0;
        }
        count = rom_inflateLimited(packed, packedSize, out, expected + 1);
        if (count == expected) memcpy(buffer, out, expected);
        heap_free(out);
    }
    if (count != expected) {
        port_trap_status = ROM_STATUS_SIZE_MISMATCH;
        debug_fatalTrap();
    }
    heap_free(packed);
    return count;
}

s32 rom_relocateTable(AssetDirEntry* block, s32 entryCount, u32 byteSize) {
    u8* base = (u8*)block;
    u32 fit = byteSize / sizeof(AssetDirEntry);
    u32 count = (u32)entryCount;
    if (entryCount <= 0) {
        // Without a count the table is scanned for its last mark. This has to come before the
        // swap, since rom_readBE32 expects the ROM's byte order.
        count = fit;
        for (u32 i = 0; i < fit; i++) {
            if (rom_readBE32(base + 8 * i + 4) & ROM_ENTRY_LAST) {
                count = i + 1;
                break;
            }
        }
    }
    if (count > fit) count = fit;
    // Swapping and adding the base happen in place, so a table may go through this only once.
    port_swap32(block, count * 8);
    for (u32 i = 0; i < count; i++) {
        AssetDirEntry* e = &block[i];
        e->sizeFlags &= ROM_ENTRY_SIZE_MASK;
        // The flags are already gone here, so an entry with only flag bits set counts as empty
        // too. Offset 0x40 in a block at 0x10000 becomes 0x10040.
        e->offset = e->offset == ROM_ENTRY_NONE || e->sizeFlags == 0 ? 0 : (u32)(uintptr_t)base + e->offset;
    }
    return (s32)count;
}

void* rom_loadAsset(u32* size, s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    if (address == 0) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    return rom_loadBlock(address, flags, size);
}

u32 rom_loadAssetPtr(void** block, s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags, size = 0;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    *block = address != 0 ? rom_loadBlock(address, flags, &size) : nullptr;
    return size;
}

AssetDirEntry* rom_loadAssetTable(u32* size, s32 entryCount, s32* countOut, s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags, loaded = 0;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    AssetDirEntry* table = address != 0 ? (AssetDirEntry*)rom_loadBlock(address, flags, &loaded) : nullptr;
    s32 entries = table != nullptr ? rom_relocateTable(table, entryCount, loaded) : 0;
    if (size != nullptr) *size = loaded;
    if (countOut != nullptr) *countOut = entries;
    return table;
}

u32 rom_entryOffset(const AssetDirEntry* table, const AssetDirEntry* entry) {
    return entry->offset - (u32)(uintptr_t)table;
}

bool rom_entryInTable(const AssetDirEntry* table, u32 tableSize, const AssetDirEntry* entry) {
    if (entry->offset == 0) return true;
    u32 at = rom_entryOffset(table, entry);
    // An offset below the table wraps to a huge value and fails the first test, which also keeps
    // the subtraction from wrapping. In a table of 100 bytes, 10 bytes at 90 pass and 11 do not.
    return at <= tableSize && entry->sizeFlags <= tableSize - at;
}

u32 rom_loadAssetInto(void* buffer, u32 maxSize, s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    return address != 0 ? rom_readAssetInto(address, buffer, flags, maxSize) : 0;
}

u32 rom_getAssetSize(s32 count, ...) {
    va_list path;
    va_start(path, count);
    u32 flags;
    u32 address = rom_walk(&flags, count, path);
    va_end(path);
    if (address == 0) return 0;
    if (!rom_isPacked(flags)) return rom_evenSize(flags);
    // The header word is enough to learn the unpacked size, so nothing is allocated or inflated.
    u8 word[4];
    pi_readRom(address, word, 4, 1);
    return rom_readBE32(word);
}

void rom_levelLoadHookA() {}
void rom_levelLoadHookB() {}

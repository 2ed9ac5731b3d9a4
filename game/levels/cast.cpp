// The level's cast: at every level load the spawn-record table is built from
// the fixed player records of the ROM and the level's own records, patched by
// the players' character choices, given spawn paths, per-record state and
// ids; the kind assets the records name are loaded and the fixed records are
// spawned.
//
// Every count and offset read from an asset is checked against the asset's
// size: record counts are kept in a byte, a path outside its table is no path.
#include "game/levels/cast.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/core/heap.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/flow/mode.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_unpack.h"

GAME_BSS u8 cast_kindIds[CHARACTER_KINDS];
GAME_BSS void* cast_kindAssets[CHARACTER_KINDS];
GAME_BSS u8 cast_kindCount;
GAME_BSS u8** cast_spawnPaths;
GAME_BSS u8* cast_spawnPathCounts;

enum : s32 {
    CAST_MAX_RECORDS = 255,  // the count is a byte
    CAST_MAX_LEVEL_BYTES = 0xFFFFFF,  // heap blocks have 24-bit sizes
    CAST_STAT_PRESENT = 0,
    CAST_STAT_CHOICE = 1,
    CAST_KEEP = -1,          // a choice row's field left as loaded
};

enum : u32 {
    CAST_FLAG_MAP_50_51 = 0x4000000,
};

// The maps that take 16 player records.
static const u8 cast_wideMaps[] = {26, 36, 43, 45, 48, 51, 52, 63};

static bool cast_isWideMap(s32 map) {
    for (u8 m : cast_wideMaps)
        if (map == m) return true;
    return false;
}

// A player's character choice as a spawn record: kind and, where set,
// class, scale and spawn flag bits.
struct CastChoice {
    u8 first, last;  // the choices of the row
    s16 kind;        // CAST_KEEP: as loaded
    s16 classId;     // CAST_KEEP: as loaded
    float scale;     // 0: as loaded
    u32 flags;       // or'ed into the spawn flags
};

static const CastChoice cast_choices[] = {
    {1, 1, 59, CAST_KEEP, 0.0f, 0},
    {2, 2, 152, CAST_KEEP, 0.0f, 0},
    {3, 3, 117, CAST_KEEP, 0.0f, 0},
    {4, 4, 128, CAST_KEEP, 0.0f, 0},
    {8, 8, 119, 30, 0.0f, 0x180000},
    {9, 9, 83, 31, 0.7f, 1u << 1},
    {10, 10, 119, 37, 0.0f, 0x100000},
    {11, 11, 136, CAST_KEEP, 0.0f, 0},
    {12, 15, 144, CAST_KEEP, 0.0f, 1u << 4},  // class by slot below
    {16, 16, 150, CAST_KEEP, 0.0f, 0},
    {17, 28, 156, CAST_KEEP, 0.0f, 0},
    {29, 32, 157, CAST_KEEP, 0.0f, 0},
    {33, 33, 159, CAST_KEEP, 0.0f, 0},
    {34, 34, 160, CAST_KEEP, 0.0f, 0},
    {35, 35, 155, 21, 0.0f, 0},
    {36, 36, 154, 21, 0.0f, 0},
    {37, 37, 176, CAST_KEEP, 0.6f, 0},
    {38, 38, 177, CAST_KEEP, 0.6f, 0},
    {39, 39, 178, CAST_KEEP, 0.0f, 0},
    {40, 40, 180, CAST_KEEP, 0.0f, 0},
};

// Choice 0 keeps the loaded kind but on these maps.
static const u8 cast_choiceZeroMaps[] = {54, 58, 64};
enum : u8 { CAST_CHOICE_ZERO_KIND = 150, CAST_CHOICE_MODE_CLASS_FIRST = 12, CAST_CHOICE_MODE_CLASS_LAST = 15 };

void cast_applyChoice(u8* record, s32 slot, s32 choice, s32 map) {
    CharacterSpawnRecord* rec = (CharacterSpawnRecord*)record;
    if (choice == 0) {
        for (u8 m : cast_choiceZeroMaps)
            if (map == m) rec->kind = CAST_CHOICE_ZERO_KIND;
        return;
    }
    for (const CastChoice& row : cast_choices) {
        if (choice < row.first || choice > row.last) continue;
        rec->kind = (u8)row.kind;
        if (row.classId != CAST_KEEP) rec->classId = (u8)row.classId;
        if (row.scale != 0.0f) rec->scaleX = rec->scaleY = row.scale;
        rec->spawnFlags |= row.flags;
        if (choice >= CAST_CHOICE_MODE_CLASS_FIRST && choice <= CAST_CHOICE_MODE_CLASS_LAST)
            rec->classId = slot < mode_playerSlotCount() ? 1 : 12;
        return;
    }
}

// The spawn paths of the records after the players (asset 2/16/map): a table
// of {offset from the table, point count} entries, one per level record. An
// entry whose points leave the table is no path (cleared before conversion).
static void cast_loadPaths(s32 map, u32 playerRecords, u32 total) {
    cast_spawnPaths = (u8**)port_heap_alloc(total * sizeof(u8*), HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    cast_spawnPathCounts = (u8*)port_heap_alloc(total, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    memset(cast_spawnPaths, 0, total * sizeof(u8*));
    memset(cast_spawnPathCounts, 0, total);
    u8* empty = (u8*)port_heap_alloc(CAST_PLAYER_PATH_SIZE, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    memset(empty, 0, CAST_PLAYER_PATH_SIZE);
    for (u32 i = 0; i < playerRecords; i++) {
        cast_spawnPaths[i] = empty;
        cast_spawnPathCounts[i] = CAST_PLAYER_PATH_POINTS;
    }
    u32 size = 0;
    u8* table = (u8*)rom_loadAsset(&size, 3, 2, 16, map);
    if (table == nullptr) return;
    u32 entries = total - playerRecords;
    if (entries > size / CAST_PATH_ENTRY_SIZE) entries = size / CAST_PATH_ENTRY_SIZE;
    for (u32 i = 0; i < entries; i++) {
        u8* e = table + CAST_PATH_ENTRY_SIZE * i;
        u32 at = (u32)e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3];
        u32 points = (u32)e[4] << 24 | e[5] << 16 | e[6] << 8 | e[7];
        if (at != 0 && (u64)at + (u64)points * CAST_PATH_ENTRY_SIZE > size) memset(e, 0, CAST_PATH_ENTRY_SIZE);
    }
    port_convert_spawn_path(table, size, entries);
    for (u32 i = 0; i < entries; i++) {
        u32 at, points;
        memcpy(&at, table + CAST_PATH_ENTRY_SIZE * i, 4);
        memcpy(&points, table + CAST_PATH_ENTRY_SIZE * i + 4, 4);
        if (at == 0) continue;
        cast_spawnPaths[playerRecords + i] = table + at;
        cast_spawnPathCounts[playerRecords + i] = (u8)points;
    }
}

static void cast_patchPlayers(s32 map) {
    for (s32 i = 0; i < playerCount && i < character_firstLevelRecord; i++) {
        CharacterSpawnRecord* rec = &character_spawnRecords[i];
        if (!player_getStat(i, CAST_STAT_PRESENT)) {
            rec->used = 1;
            continue;
        }
        cast_applyChoice((u8*)rec, i, player_getStat(i, CAST_STAT_CHOICE), map);
        const Character* ch = &characters[i];
        rec->x = (s16)ch->posX;
        rec->y = (s16)ch->posY;
        rec->z = (s16)ch->posZ;
        rec->heading = (u8)((u16)ch->heading >> 8);
        if (map == 50 || map == 51) rec->spawnFlags |= CAST_FLAG_MAP_50_51;
    }
}

void cast_loadKinds() {
    cast_kindCount = 0;
    for (s32 i = 0; i < character_spawnRecordCount; i++) {
        s32 kind = character_spawnRecords[i].kind;
        if (!character_isKind(kind) || memchr(cast_kindIds, kind, cast_kindCount) != nullptr) continue;
        u32 size = 0;
        void* asset = rom_loadAsset(&size, 3, 2, 18, kind);
        if (asset == nullptr) continue;
        port_swap32(asset, size & ~3u);
        cast_kindIds[cast_kindCount] = (u8)kind;
        cast_kindAssets[cast_kindCount] = asset;
        cast_kindCount++;
    }
}

void cast_loadForLevel(s32 map) {
    character_clearKindTables();
    bool wide = cast_isWideMap(map);
    u32 playerRom = wide ? CAST_PLAYER_RECORDS_WIDE_ROM : CAST_PLAYER_RECORDS_ROM;
    u32 playerBytes = wide ? CAST_PLAYER_RECORDS_WIDE_SIZE : CAST_PLAYER_RECORDS_SIZE;
    u32 playerRecords = playerBytes / CAST_RECORD_SIZE;
    // Tag 1: the table lives as long as the level (tag 2 would go with the
    // next frame). The level's records go behind the players'; without them (missing, or
    // no room) the table holds the player records only.
    u32 assetSize = rom_getAssetSize(3, 2, 14, map);
    if (assetSize > CAST_MAX_LEVEL_BYTES) assetSize = 0;  // a packed size no heap block could hold
    u8* table = (u8*)port_heap_alloc(playerBytes + assetSize, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (table == nullptr) {
        assetSize = 0;
        table = (u8*)port_heap_alloc(playerBytes, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    }
    pi_readRom(playerRom, table, playerBytes, 1);
    u32 total = playerRecords;
    if (assetSize != 0) {
        u32 levelRecords = rom_loadAssetInto(table + playerBytes, assetSize, 3, 2, 14, map) / CAST_RECORD_SIZE;
        if (levelRecords > CAST_MAX_RECORDS - playerRecords) levelRecords = CAST_MAX_RECORDS - playerRecords;
        total += levelRecords;
    }
    port_convert_level_setup_records48(table, total * CAST_RECORD_SIZE);
    character_spawnRecords = (CharacterSpawnRecord*)table;
    character_spawnRecordCount = (u8)total;
    character_firstLevelRecord = (u8)playerRecords;

    cast_loadPaths(map, playerRecords, total);
    character_spawnStates = (u8*)port_heap_alloc(total, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    character_spawnTimers = (u16*)port_heap_alloc(total * sizeof(u16), HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    memset(character_spawnStates, 0, total);
    memset(character_spawnTimers, 0, total * sizeof(u16));
    character_frameCounter = 0;

    cast_patchPlayers(map);
    cast_loadKinds();
    for (u32 i = 0; i < total; i++)
        if (character_spawnRecords[i].id == 0) character_spawnRecords[i].id = (u8)character_newSpawnId();
    character_spawnAllDue(1);
}

void level_loadCharacterSpawns(s32 map) { cast_loadForLevel(map); }

s32 level_playerSpawnByte(s32) { return port_left_out("level_playerSpawnByte"); }
s32 level_playerWord() { return port_left_out("level_playerWord"); }

// The level's cast from a synthetic cartridge: the fixed player records of
// the ROM ranges by map, the level's records behind them, ids for records
// without one, spawn paths (one outside its table is no path), kind assets
// loaded once per kind, the fixed records spawned; and the whole level load
// run twice on the builder cartridge.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_spawn.h"
#include "game/core/heap.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/cast.h"
#include "game/levels/player_stats.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

CartSpawnRecord record(uint8_t classId, uint8_t kind, int16_t x, uint8_t id = 0) {
    CartSpawnRecord r;
    r.classId = classId;
    r.kind = kind;
    r.x = x;
    r.id = id;
    return r;
}

std::vector<uint8_t> records(const std::vector<CartSpawnRecord>& list) {
    std::vector<uint8_t> b;
    for (const CartSpawnRecord& r : list) {
        std::vector<uint8_t> one = cart_spawn_record(r);
        b.insert(b.end(), one.begin(), one.end());
    }
    return b;
}

void be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

// Map 1's path table: record 5's route at 24 (an 8-byte territory header and
// three points x = 100, 200, 300: four 8-byte entries), record 6's at 4000
// (outside), record 7 none.
std::vector<uint8_t> paths() {
    std::vector<uint8_t> t(24 + 8 + 3 * 8, 0);
    be32(t, 0, 24);
    be32(t, 4, 4);
    be32(t, 8, 4000);
    be32(t, 12, 5);
    for (int p = 0; p < 3; p++) {
        t[24 + 8 + 8 * p] = (uint8_t)((100 * (p + 1)) >> 8);
        t[24 + 8 + 8 * p + 1] = (uint8_t)(100 * (p + 1));
    }
    return t;
}

u8* cast_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string path = test_tmp_dir("cast_" + std::to_string(getpid())) + "/cast.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    // Five fixed records: the player's, a class-3 record at x = 5, three disabled.
    std::vector<uint8_t> fixed = records({record(1, 255, 0), record(0, 255, 32767), record(3, 255, 5),
                                          record(0, 255, 32767), record(0, 255, 32767)});
    cart_write(&cart, CART_FIXED_RECORDS, fixed.data(), fixed.size());
    std::vector<CartSpawnRecord> wide(16, record(0, 255, 32767));
    wide[15].id = 9;
    std::vector<uint8_t> w = records(wide);
    cart_write(&cart, CART_FIXED_RECORDS_WIDE, w.data(), w.size());

    const uint32_t root = CART_ASSET_ROOT, d2 = root + 0x100, d214 = root + 0x200, d216 = root + 0x300,
                   d218 = root + 0x400;
    uint32_t at = root + 0x800;
    auto put = [&](uint32_t dir, const std::vector<uint8_t>& data) {
        CartDirEntry e = cart_put_asset(&cart, dir, at, data);
        at = (at + (uint32_t)data.size() + 15) & ~15u;
        return e;
    };
    std::vector<CartDirEntry> levels(27, CartDirEntry{0, 0});
    levels[1] = put(d214, records({record(5, 30, 10), record(6, 30, 20, 2), record(7, 31, 30)}));
    levels[26] = put(d214, records({record(8, 255, 40)}));
    cart_put_dir(&cart, d214, levels);
    std::vector<CartDirEntry> pathDir(2, CartDirEntry{0, 0});
    pathDir[1] = put(d216, paths());
    cart_put_dir(&cart, d216, pathDir);
    std::vector<CartDirEntry> kinds(32, CartDirEntry{0, 0});
    kinds[30] = put(d218, {1, 2, 3, 4, 5, 6, 7, 8});
    cart_put_dir(&cart, d218, kinds);
    std::vector<CartDirEntry> d2Entries(19, CartDirEntry{0, 0});
    d2Entries[14] = {d214 - d2, 27 * 8};
    d2Entries[16] = {d216 - d2, 2 * 8};
    d2Entries[18] = {d218 - d2, 32 * 8};
    cart_put_dir(&cart, d2, d2Entries);
    cart_put_dir(&cart, root, {{0, 0}, {0, 0}, {d2 - root, 19 * 8}});
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

void run(u8* image, std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(image, [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        g_body();
    });
}

TEST(Cast, MapOneTakesFivePlayerRecordsThenItsOwn) {
    run(cast_rom(), [] {
        playerCount = 1;
        player_clearBlock();  // no player is present, whatever an earlier test left
        cast_loadForLevel(1);
        ASSERT_EQ(character_spawnRecordCount, 8);
        EXPECT_EQ(character_firstLevelRecord, 5);
        EXPECT_EQ(character_spawnRecords[2].classId, 3);
        EXPECT_EQ(character_spawnRecords[5].classId, 5);
        EXPECT_EQ(character_spawnRecords[7].x, 30);
        // The table lives as long as the level: tag 1.
        EXPECT_EQ(heap_blockTag((u32)(uintptr_t)character_spawnRecords - HEAP_HEADER_SIZE), (u32)HEAP_TAG_LEVEL);
        // Ids in record order, each the smallest unused (record 6 holds 2).
        const u8 ids[8] = {1, 3, 4, 5, 6, 7, 2, 8};
        for (int i = 0; i < 8; i++) EXPECT_EQ(character_spawnRecords[i].id, ids[i]) << i;
        // The absent player's record is disabled; the fixed class-3 record
        // spawned (the player's slot being free, into slot 0); the level's
        // own records wait for the frames.
        EXPECT_EQ(character_spawnRecords[0].used, 1);
        EXPECT_EQ(characters[0].classId, 3u);
        EXPECT_EQ(characters[0].spawnIndex, 2);
        for (int i = 5; i < 8; i++) EXPECT_EQ(character_spawnStates[i], 0) << i;
        // Kind 30 loaded once (words in native order), kind 31 has no asset.
        ASSERT_EQ(cast_kindCount, 1);
        EXPECT_EQ(cast_kindIds[0], 30);
        u32 word;
        memcpy(&word, cast_kindAssets[0], 4);
        EXPECT_EQ(word, 0x01020304u);
        // Paths: the player records' empty one (a header and one point),
        // record 5's three points, none for the record whose path lies
        // outside the table.
        s32 count = -1;
        const SpawnPathPoint* p = character_spawnPath(0, &count);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(p[0].x, 0);
        p = character_spawnPath(5, &count);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(p[0].x, 100);
        EXPECT_EQ(p[2].x, 300);
        EXPECT_EQ(character_spawnPath(6, &count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(character_spawnPath(7, &count), nullptr);
    });
}

TEST(Cast, MapTwentySixTakesSixteenPlayerRecords) {
    run(cast_rom(), [] {
        playerCount = 1;
        cast_loadForLevel(26);
        ASSERT_EQ(character_spawnRecordCount, 17);
        EXPECT_EQ(character_firstLevelRecord, 16);
        EXPECT_EQ(character_spawnRecords[15].id, 9);
        EXPECT_EQ(character_spawnRecords[16].classId, 8);
        EXPECT_EQ(cast_kindCount, 0);
    });
}

TEST(Cast, AChoiceOfCharacterRewritesThePlayersRecord) {
    struct Case {
        s32 choice, map;
        u8 kind, classId;
        float scale;
        u32 flags;
    };
    const Case cases[] = {
        {0, 1, 77, 4, 1.0f, 0},     {0, 54, 150, 4, 1.0f, 0}, {2, 1, 152, 4, 1.0f, 0},
        {9, 1, 83, 31, 0.7f, 2},    {20, 1, 156, 4, 1.0f, 0}, {36, 1, 154, 21, 1.0f, 0},
        {37, 1, 176, 4, 0.6f, 0},   {41, 1, 77, 4, 1.0f, 0},
    };
    for (const Case& t : cases) {
        CharacterSpawnRecord r = {};
        r.kind = 77;
        r.classId = 4;
        r.scaleX = r.scaleY = 1.0f;
        cast_applyChoice((u8*)&r, 0, t.choice, t.map);
        EXPECT_EQ(r.kind, t.kind) << t.choice;
        EXPECT_EQ(r.classId, t.classId) << t.choice;
        EXPECT_EQ(r.scaleX, t.scale) << t.choice;
        EXPECT_EQ(r.scaleY, t.scale) << t.choice;
        EXPECT_EQ(r.spawnFlags, t.flags) << t.choice;
    }
}

u8* builder_rom() {
    static u8* image = cart_builder_level_image("cast_builder");
    return image;
}

// The builder level's character, loaded twice: the second load clears the
// slot (a mark left in it is gone) and spawns the character afresh.
TEST(Cast, ASecondLevelLoadClearsTheSlotAndSpawnsAfresh) {
    run(builder_rom(), [] {
        // The level load's task pass moves the progress block: it must be a heap block.
        progress_block = nullptr;
        progress_relocate();
        game_nextMap = 0;
        level_load();
        Character* c = &characters[0];
        ASSERT_EQ(c->classId, CART_CHARACTER_CLASS);
        EXPECT_EQ(c->kind, CART_CHARACTER_KIND);
        // It is the player's Character: the player's set-up puts it at start point 0.
        EXPECT_EQ(c->posZ, (float)CART_START_Z);
        c->hudMarker = 77;
        c->posX = 999.0f;
        characters[3].classId = 6;  // a character of the old level
        level_load();
        EXPECT_EQ(c->classId, CART_CHARACTER_CLASS);
        EXPECT_EQ(c->hudMarker, 0);
        EXPECT_EQ(c->posX, (float)CART_START_X);
        EXPECT_EQ(characters[3].classId, 0u);
    });
}

}  // namespace

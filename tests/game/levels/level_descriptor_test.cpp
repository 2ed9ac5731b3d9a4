// The level descriptor's load on the builder cartridge: a map without a
// descriptor on the first load, or with one too short for its fields, stops
// with the missing-descriptor status; an empty entry after a loaded
// descriptor keeps that one.
#include "../core/level_scene_fixture.h"
#include "game/levels/level_descriptor_load.h"

namespace {

void put_be32(u8* p, u32 v) {
    p[0] = (u8)(v >> 24), p[1] = (u8)(v >> 16), p[2] = (u8)(v >> 8), p[3] = (u8)v;
}

// The descriptor table of map 0: {16, 0x4C}, {none, last}, the descriptor.
u8* descriptor_table(u8* rom) {
    u32 size = 0;
    return rom + rom_findAsset(&size, 3, 2, 21, 0);
}

}  // namespace

TEST(LevelDescriptor, NoUsableDescriptorStopsWithTheMissingStatus) {
    const char* scenarios[] = {
        "empty-entry-on-first-load",  // the entry names 0 bytes and nothing was loaded before
        "short-descriptor",           // 0x4B bytes: one short of its last field
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        level_scene_run([] {
            u8* table = descriptor_table(level_scene_rom());
            if (in_scenario("empty-entry-on-first-load")) put_be32(table + 4, 0);
            if (in_scenario("short-descriptor")) put_be32(table + 4, 0x4B);
            level_loadDescriptor(0);
            ADD_FAILURE() << "no stop";
        });
        return;
    }
    for (const char* s : scenarios) {
        SCOPED_TRACE(s);
        ChildResult r = run_scenario("LevelDescriptor.NoUsableDescriptorStopsWithTheMissingStatus", s);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("the game stopped itself: debug_fatalTrap, status code 0C000037"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("no stop"), std::string::npos) << r.err;
    }
}

TEST(LevelDescriptor, AnEmptyEntryKeepsTheDescriptorLoadedBefore) {
    level_scene_run([] {
        u8* rom = level_scene_rom();
        u8* table = descriptor_table(rom);
        u8 saved[4];
        memcpy(saved, table + 4, 4);
        level_loadDescriptor(0);
        LevelDescriptor* first = level_descriptor;
        ASSERT_NE(first, nullptr);
        put_be32(table + 4, 0);
        level_loadDescriptor(0);
        memcpy(table + 4, saved, 4);
        EXPECT_EQ(level_descriptor, first);
        EXPECT_EQ(level_descriptorSecond, nullptr);
        EXPECT_EQ(level_descriptorSecondCount, 0u);
    });
}

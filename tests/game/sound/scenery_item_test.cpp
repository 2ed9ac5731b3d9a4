// Level scenery items from a builder cartridge: the level's item set and
// the sprites found in the ROM, items placed on triangles by each placement
// mode within the level's item limit, the looping sound of mode 1, and the
// animations.
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_state.h"
#include "game/sound/audio_setup.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_state.h"
#include "game/sound/scenery_item.h"
#include "game/sound/sound_effects.h"
#include "sound_fixture.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

using namespace sound_test;

namespace {

// The directories form a chain: root entry 2 leads to kDir2 and entry 3 to kDir3, whose entry 12
// leads to kLevels, whose entry 0 leads to kLevel0, whose entry 10 is the item set. At 8 bytes an
// entry, each gap of 0x100 holds 32 entries, so a longer directory would run into the next one.
const u32 kRoot = CART_ASSET_ROOT, kDir2 = kRoot + 0x100, kSprites = kRoot + 0x200, kDir3 = kRoot + 0x300,
          kLevels = kRoot + 0x400, kLevel0 = kRoot + 0x500, kAssets = kRoot + 0x1000;
// The sprite's size is not a multiple of 16, so the romSize check below also covers the rounding:
// 100 becomes 112.
const u32 kSpriteKind = 3, kMissingKind = 5, kSpriteBytes = 100;

// The level's item set: {kind, flags} per entry (flags: bits 0-6 the
// placement parameter, bit 7 a random phase, bits 8-15 the spread).
const u16 kSet[SCENERY_ENTRIES][2] = {
    {kSpriteKind, 3},         // 0: mode 0, three items
    {kSpriteKind, 0x80 | 40}, // 1: mode 1, far 40
    {kSpriteKind, 0x4002},    // 2: mode 4, pattern 2, spread 64
    {kMissingKind, 1},        // 3: no sprite in the ROM
    {kSpriteKind, 100},       // 4: mode 1, far 62 near 7
    {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0}, {255, 0},
};

// The cartridge is built on the first call and the mapped image is kept for later ones. The
// process id in the path keeps test processes running side by side from writing the same file.
u8* scenery_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string path = test_tmp_dir("scenery_" + std::to_string(getpid())) + "/scenery.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    // Six entries put kMissingKind (5) inside the directory with a zero offset and size, so it is
    // an empty slot rather than an index past the end.
    std::vector<CartDirEntry> sprites(6, CartDirEntry{0, 0});
    sprites[kSpriteKind] = cart_put_asset(&cart, kSprites, kAssets, std::vector<u8>(kSpriteBytes, 7));
    cart_put_dir(&cart, kSprites, sprites);
    // A directory entry holds the child's offset from the directory that names it, and the child's
    // length in bytes at 8 per entry.
    cart_put_dir(&cart, kDir2, {{kSprites - kDir2, 6 * 8}});
    BigEndian set(SCENERY_SET_BYTES);
    for (u32 i = 0; i < SCENERY_ENTRIES; i++) {
        set.w16(4 * i, kSet[i][0]);
        set.w16(4 * i + 2, kSet[i][1]);
    }
    std::vector<CartDirEntry> level(11, CartDirEntry{0, 0});
    level[10] = cart_put_asset(&cart, kLevel0, kAssets + 0x1000, set.bytes);
    cart_put_dir(&cart, kLevel0, level);
    cart_put_dir(&cart, kLevels, {{kLevel0 - kLevels, 11 * 8}});
    std::vector<CartDirEntry> d3(13, CartDirEntry{0, 0});
    d3[12] = {kLevels - kDir3, 8};
    cart_put_dir(&cart, kDir3, d3);
    cart_put_dir(&cart, kRoot, {{0, 0}, {0, 0}, {kDir2 - kRoot, 8}, {kDir3 - kRoot, 13 * 8}});
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

// The entry field counts from 1, with 0 for no scenery, so surface(2, 1, 3) = 0x120063 selects
// mode 1 with sceneryItem_entries[1 - 0], the second entry of the set.
u32 surface(u32 entry, u32 mode, u32 orientation) { return (mode << 20) | (entry << 16) | (orientation << 5) | 3; }

struct Tri {
    s16 a[3], b[3], c[3];
};

}  // namespace

// The calls depend on their order: the set is loaded before its sprites are looked up, and
// placement begins before the triangles. The count returned by one triangle is the first free item
// index for the next.
TEST(SceneryItems, PlacedFromTheLevelSetWithTheirLoopingSounds) {
    game_test_run_on_cart(scenery_rom(), [] {
        game_currentMap = 0;
        game_levelState = 0;
        playerRecords = nullptr;
        playerCountMinusOne = 0;
        audio_bank = nullptr;  // no sound player: handles only
        sound_reset();
        // Zeroed listeners stand at the origin, out of range of both loops: one lies at (3100, 30,
        // 3100), the other at (-500, 0, 100), about 510 away with a far distance of 62.
        memset(sound_listeners, 0, sizeof sound_listeners);
        sceneryItem_reset();
        EXPECT_EQ(sceneryItem_clock, 110);
        sceneryItem_loadLevelSet(0);
        EXPECT_EQ(sceneryItem_set[1].kind, kSpriteKind);
        EXPECT_EQ(sceneryItem_set[2].flags, 0x4002);
        sceneryItem_findSprites();
        EXPECT_EQ(sceneryItem_entries[0].romAddress, kAssets);
        EXPECT_EQ(sceneryItem_entries[0].romSize, 112u);
        EXPECT_EQ(sceneryItem_entries[0].frameMask, 31);
        EXPECT_EQ(sceneryItem_entries[3].romAddress, 0u);  // missing
        EXPECT_EQ(sceneryItem_entries[5].romAddress, 0u);  // unused

        static LevelDescriptor descriptor;
        memset(&descriptor, 0, sizeof descriptor);
        descriptor.soundEmitterCount = 12;
        level_descriptor = &descriptor;
        ASSERT_TRUE(sceneryItem_beginPlacement());
        // The mask has one bit per set entry, and only entry 1 has flag bit 7.
        EXPECT_EQ(sceneryItem_randomPhaseMask, 1 << 1);
        // The fill pattern makes a record that placement leaves alone recognisable, which the
        // check of item 11 relies on.
        memset(sceneryItem_items, 0xEE, 12 * sizeof(SceneryItem));

        const Tri flat = {{1000, 0, 1000}, {1300, 0, 1000}, {1000, 0, 1300}};
        const Tri loop = {{3000, 30, 3000}, {3300, 60, 3000}, {3000, 0, 3300}};
        const Tri loop2 = {{-600, 0, 0}, {-300, 0, 0}, {-600, 0, 300}};
        const Tri slope = {{0, 0, 0}, {300, 300, 0}, {0, 0, 300}};  // y = x
        s32 count = 0;
        count = sceneryItem_placeTriangle(surface(0, 0, 0), flat.a, flat.b, flat.c, count);  // entry 0: nothing
        EXPECT_EQ(count, 0);
        count = sceneryItem_placeTriangle(surface(1, 0, 1), flat.a, flat.b, flat.c, count);
        EXPECT_EQ(count, 3);
        testing::internal::CaptureStderr();
        // Modes 6 and 7 place nothing; each call logs one line and hands the count back unchanged.
        for (u32 mode : {6u, 7u}) count = sceneryItem_placeTriangle(surface(1, mode, 0), flat.a, flat.b, flat.c, count);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines_with(log, "[scenery] placement mode"), 2) << log;
        EXPECT_EQ(count, 3);
        count = sceneryItem_placeTriangle(surface(2, 1, 3), loop.a, loop.b, loop.c, count);
        count = sceneryItem_placeTriangle(surface(5, 1, 3), loop2.a, loop2.b, loop2.c, count);
        EXPECT_EQ(count, 5);
        count = sceneryItem_placeTriangle(surface(3, 4, 0), slope.a, slope.b, slope.c, count);
        EXPECT_EQ(count, 11);  // the limit 12 less one: the seventh item is not written
        // Placements count triangles, not items: entry 0 gave three items and entry 2 six, yet
        // both read 1. The two refused modes, which also named entry 0, added nothing.
        EXPECT_EQ(sceneryItem_entries[0].placements, 1);
        EXPECT_EQ(sceneryItem_entries[2].placements, 1);

        // Mode 0 at the fixed fractions; orientation 1 is stored as 2.
        const s16 expected[3][3] = {{1075, 0, 1150}, {1079, 0, 1036}, {1025, 0, 1264}};
        // An item is a + u(b - a) + v(c - a). With legs of 300, item 0 has u = 75/300 = 0.25 and v
        // = 150/300 = 0.5; u + v stays below 1 for all three, so they lie inside the triangle.
        for (s32 i = 0; i < 3; i++) {
            const SceneryItem* it = &sceneryItem_items[i];
            EXPECT_EQ(it->x, expected[i][0]) << i;
            EXPECT_EQ(it->y, expected[i][1]) << i;
            EXPECT_EQ(it->z, expected[i][2]) << i;
            // The orientation sits above the entry index: 2 << 5 | 0 = 0x40.
            EXPECT_EQ(it->entry, 0x40);
            EXPECT_EQ(it->phase, 60);  // one frame: no phase
            EXPECT_EQ(it->width, 16);  // 64 / 4
            EXPECT_EQ(it->height, 16);
            EXPECT_EQ(it->param, 3);
        }
        // Mode 1: one item at the vertex average, parameter 128.
        const SceneryItem* lit = &sceneryItem_items[3];
        EXPECT_EQ(lit->x, 3100);
        EXPECT_EQ(lit->y, 30);
        EXPECT_EQ(lit->z, 3100);
        // Only the entry index is stored here, although the surface asked for orientation 3.
        EXPECT_EQ(lit->entry, 1);
        EXPECT_EQ(lit->param, 128);
        // Mode 4: pattern 2 around the centroid, on the triangle's plane,
        // sizes from the spread of 64.
        const s16 offsets[6][2] = {{32, 22}, {-30, 25}, {0, 0}, {27, -27}, {-22, -30}, {50, 5}};
        // Items 0 to 2 came from mode 0 and items 3 and 4 from mode 1, so the pattern starts at 5.
        for (s32 i = 0; i < 6; i++) {
            const SceneryItem* it = &sceneryItem_items[5 + i];
            EXPECT_EQ(it->x, 100 + offsets[i][0]) << i;
            EXPECT_EQ(it->z, 100 + offsets[i][1]) << i;
            EXPECT_NEAR(it->y, it->x, 1) << i;
            // A spread of 64 adds at most 64 / 16 - 1 = 3 to the base size of 16.
            EXPECT_GE(it->width, 16);
            EXPECT_LE(it->width, 19);
        }
        // The cast is needed because x is signed: a plain 0xEEEE would be the positive 61166 and
        // never match.
        EXPECT_EQ(sceneryItem_items[11].x, (s16)0xEEEE);  // not written

        // The loops: sound 77 at each mode-1 item, kept while out of range.
        ASSERT_EQ(sound_requestCount, 2);
        const SoundRequest* r = &sound_requests[0];
        EXPECT_EQ(r->id, SCENERY_LOOP_SOUND);
        EXPECT_EQ(r->x, 3100);
        EXPECT_EQ(r->z, 3100);
        EXPECT_EQ(r->far, 40);
        // The near distance is an eighth of the far one, rounded down: 40 / 8 = 5 here and 62 / 8
        // = 7 for the second loop.
        EXPECT_EQ(r->near, 5);
        EXPECT_EQ(r->volume, 32768);
        EXPECT_EQ(r->callback, nullptr);
        EXPECT_EQ(r->handle, 0);
        EXPECT_EQ(sound_requests[1].far, 62);
        EXPECT_EQ(sound_requests[1].near, 7);
        // The listener comes near the first: it starts.
        sound_listeners[0] = {3100, 30, 3110, 3100, 30, 3110, 0.0f};
        sound_update();
        sound_update();
        EXPECT_NE(sound_requests[0].handle, 0);
        // The listener is 10 away in z, so the volume has dropped by (10 - 5) / (40 - 5) of full:
        // 163840 / 35 = 4681, leaving 28086.
        EXPECT_EQ(sound_requests[0].lastVolume, 32767 - 5 * 32768 / 35);
        EXPECT_EQ(sound_requests[1].handle, 0);
        EXPECT_EQ(sound_requestCount, 2);
        sound_reset();
        level_descriptor = nullptr;
    });
}

TEST(SceneryItems, SizesAndTheItemLimit) {
    game_test_fresh_heap();
    static SceneryItem items[4];
    sceneryItem_items = items;
    sceneryItem_limit = 4;
    memset(sceneryItem_entries, 0, sizeof sceneryItem_entries);
    sceneryItem_randomPhaseMask = 0;
    sceneryItem_setupEntry(0, 3, 0);
    EXPECT_EQ(sceneryItem_entries[0].width, 64);
    EXPECT_EQ(sceneryItem_entries[0].sides, 1);
    // The width is random, so the call is repeated; a spread of 256 allows 16 to 16 + 256 / 16 - 1
    // = 31.
    for (s32 i = 0; i < 40; i++) {
        EXPECT_EQ(sceneryItem_addItem(0, 0, 0, 1, 2, 3, 256, 9, 0), 1);
        EXPECT_GE(items[0].width, 16);
        EXPECT_LE(items[0].width, 31);
    }
    EXPECT_EQ(sceneryItem_addItem(2, 0, 1, 1, 2, 3, 0, 9, 0), 3);
    EXPECT_EQ(items[2].entry, 0x20);
    memset(&items[3], 0x55, sizeof items[3]);
    // The last record stays unused: with a limit of 4, index 3 is refused, and an index far past
    // the end also returns 3, so a caller's count cannot run beyond the array.
    EXPECT_EQ(sceneryItem_addItem(3, 0, 0, 1, 2, 3, 0, 9, 0), 3);
    EXPECT_EQ(sceneryItem_addItem(9, 0, 0, 1, 2, 3, 0, 9, 0), 3);
    EXPECT_EQ(items[3].x, 0x5555);
    // Phase selectors: animated entries take entry x 4 plus the random bit,
    // or the item index's low bits.
    sceneryItem_entries[1].phaseRange = 8;
    // With entry 1's mask bit clear, the low part comes from item index 1 and the last argument,
    // 3, has no effect. Once the bit is set below, that argument is used instead.
    sceneryItem_addItem(1, 1, 0, 0, 0, 0, 0, 0, 3);
    EXPECT_EQ(items[1].phase, 4 + 1);
    sceneryItem_randomPhaseMask = 1 << 1;
    sceneryItem_addItem(1, 1, 0, 0, 0, 0, 0, 0, 3);
    EXPECT_EQ(items[1].phase, 4 + 3);
    // An entry without a kind loses its mask bit even though its flags ask for a random phase.
    sceneryItem_setupEntry(1, SCENERY_NO_KIND, 0x80);
    EXPECT_EQ(sceneryItem_randomPhaseMask, 0);
    sceneryItem_items = nullptr;
}

TEST(SceneryItems, Animations) {
    SceneryItem item = {10, 20, 30, 0, 0, 3, 0, 0, 0, 16, 16};
    s32 pos[3], phase, alpha;
    struct Case {
        SceneryAnimFn fn;
        s32 phaseIn, phaseOut, dy, result;
    } cases[] = {
        {sceneryItem_animHold, 700, 700, 0, 0},     {sceneryItem_animHold, 1000, 768, 0, 0},
        {sceneryItem_animHold, 1300, 788, 0, 0},    {sceneryItem_animHop, 100, 100, 0, 0},
        {sceneryItem_animHop, 1536, 512, 213, 0},   {sceneryItem_animHop, 3000, 952, (0x190000 - 1464 * 1464) / 7680, 0},
        {sceneryItem_animHop, 3328, 3328, 0, 1},    {sceneryItem_animDrift, 1000, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        // The animation writes phase and alpha through its pointers, so both are set again for
        // each case.
        phase = c.phaseIn;
        alpha = 255;
        EXPECT_EQ(c.fn(&item, pos, &phase, &alpha), c.result) << c.phaseIn;
        // Hold takes 512 off but stops at 768 (1300 gives 788, 1000 gives 768); hop takes 2048 off
        // but stops at 512 (3000 gives 952, 1536 gives 512).
        EXPECT_EQ(phase, c.phaseOut) << c.phaseIn;
        if (c.result == 0) {
            EXPECT_EQ(pos[0], 10);
            // The hop is a parabola peaking at phase 1536, where 1280 * 1280 / 7680 = 213. At 3000
            // the height is -504896 / 7680 = -65, below the item's own position.
            EXPECT_EQ(pos[1], 20 + c.dy) << c.phaseIn;
        }
    }
    phase = 2048;  // drifting off: 2 in x, 8 up, fading
    alpha = 255;
    sceneryItem_animDrift(&item, pos, &phase, &alpha);
    EXPECT_EQ(pos[0], 12);
    EXPECT_EQ(pos[1], 28);
    // Integer division runs left to right: 32640 / 9 = 3626, then / 16 = 226.
    EXPECT_EQ(alpha, 255 * 128 / 9 / 16);
    EXPECT_EQ(phase, 1536);
}

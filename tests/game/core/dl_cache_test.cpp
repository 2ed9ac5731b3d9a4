// The display-list state cache: what each emitter writes, and that it writes
// nothing when the state would not change.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/core/math_vec.h"
#include "game/frontend/sprite.h"
#include "game/flow/lifecycle.h"
#include "game/particles/lighting.h"
#include "support/child.h"

namespace {

struct List {
    DisplayListCommand cmds[16];
    DisplayListCommand* start() {
        memset(cmds, 0xAA, sizeof cmds);
        return cmds;
    }
    int count(DisplayListCommand* end) const { return (int)(end - cmds); }
};

TEST(DlCache, FirstRequestsAfterAReset) {
    dl_resetCache();
    List l;
    u8 sync = 0;
    DisplayListCommand* p = dl_setEnvColour(l.start(), 0, 0, 0, 0, &sync);
    ASSERT_EQ(l.count(p), 1);
    EXPECT_EQ(l.cmds[0].w0, 0xFB000000u);
    EXPECT_EQ(l.cmds[0].w1, 0u);
    p = dl_setPrimColour(l.start(), 0, 0, 0, 0, 0, 0, &sync);
    ASSERT_EQ(l.count(p), 1);
    EXPECT_EQ(l.cmds[0].w0, 0xFA000000u);
    // Other modes of 0, 0 and empty geometry requests match the reset state.
    EXPECT_EQ(l.count(dl_setOtherMode(l.start(), 0, 0, &sync)), 0);
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), 0, 0)), 0);

    EXPECT_EQ(dl_cache.textureImage, (const void*)~(uintptr_t)0);
    EXPECT_EQ(dl_cache.textureParams[2], -1);
    EXPECT_EQ(dl_cache.textureSource, nullptr);
    EXPECT_EQ(dl_cache.spriteCombineSlot, 0);
}

TEST(DlCache, GeometryMasksOnlyGrow) {
    const u32 A = 0x00020004u;
    dl_resetCache();
    List l;
    DisplayListCommand* p = dl_setGeometryMode(l.start(), A, 0);
    ASSERT_EQ(l.count(p), 1);
    EXPECT_EQ(l.cmds[0].w0, 0xD9FFFFFFu);
    EXPECT_EQ(l.cmds[0].w1, A);
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), A, 0)), 0);
    p = dl_setGeometryMode(l.start(), 0, A);
    ASSERT_EQ(l.count(p), 1);
    EXPECT_EQ(l.cmds[0].w0, 0xD9000000u | (~A & 0xFFFFFF));
    EXPECT_EQ(l.cmds[0].w1, 0u);
    // Set and cleared once each: neither is written again in this kind.
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), A, 0)), 0);
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), 0, A)), 0);

    // A request with new bits on both sides: the clear first, then the set;
    // only new bits make a command, but the command carries all of them.
    p = dl_setGeometryMode(l.start(), 0x00200005u, 0x001F0600u);
    ASSERT_EQ(l.count(p), 2);
    EXPECT_EQ(l.cmds[0].w0, 0xD9000000u | (~0x001F0600u & 0xFFFFFF));
    EXPECT_EQ(l.cmds[1].w0, 0xD9FFFFFFu);
    EXPECT_EQ(l.cmds[1].w1, 0x00200005u);
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), 0x00000001u | A, 0x00000600u)), 0);

    dl_resetCache();
    EXPECT_EQ(l.count(dl_setGeometryMode(l.start(), A, 0)), 1);
}

// Each colour or mode emitter: a change writes (after a pending sync), the
// same request again writes nothing and leaves a pending sync pending.
TEST(DlCache, ColourAndModeEmittersWithPipeSync) {
    struct Emitter {
        const char* name;
        DisplayListCommand* (*emit)(DisplayListCommand*, s32 v, u8* sync);
        u32 w0, w1;  // for v = 0x1A2
    };
    const Emitter emitters[] = {
        {"env", [](DisplayListCommand* g, s32 v, u8* s) { return dl_setEnvColour(g, v, 0x34, v + 1, 0x78, s); },
         0xFB000000u, 0xA234A378u},
        {"prim", [](DisplayListCommand* g, s32 v, u8* s) { return dl_setPrimColour(g, v, 0x33, 0x12, v, 0x56, 7, s); },
         0xFA00A233u, 0x12A25607u},
        {"other", [](DisplayListCommand* g, s32 v, u8* s) { return dl_setOtherMode(g, 0xAB000000u | v, 0x55, s); },
         0xEF0001AFu, 0x55u},
    };
    for (const Emitter& e : emitters) {
        dl_resetCache();
        List l;
        u8 sync = 1;
        DisplayListCommand* p = e.emit(l.start(), 0x1A2, &sync);
        ASSERT_EQ(l.count(p), 2) << e.name;
        EXPECT_EQ(l.cmds[0].w0, 0xE7000000u) << e.name;
        EXPECT_EQ(l.cmds[0].w1, 0u) << e.name;
        EXPECT_EQ(l.cmds[1].w0, e.w0) << e.name;
        EXPECT_EQ(l.cmds[1].w1, e.w1) << e.name;
        EXPECT_EQ(sync, 0) << e.name;

        sync = 1;
        EXPECT_EQ(l.count(e.emit(l.start(), 0x1A2, &sync)), 0) << e.name;
        EXPECT_EQ(sync, 1) << e.name;
        sync = 0;
        p = e.emit(l.start(), 0x1A3, &sync);
        ASSERT_EQ(l.count(p), 1) << e.name;
        EXPECT_NE(l.cmds[0].w0, 0xE7000000u) << e.name;
    }

    // Every value counts: each of the six primitive values alone, and the
    // low other-mode word alone.
    const s32 base[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; i++) {
        dl_resetCache();
        List l;
        u8 sync = 0;
        s32 v[6];
        memcpy(v, base, sizeof v);
        dl_setPrimColour(l.start(), v[0], v[1], v[2], v[3], v[4], v[5], &sync);
        v[i] += 10;
        EXPECT_EQ(l.count(dl_setPrimColour(l.start(), v[0], v[1], v[2], v[3], v[4], v[5], &sync)), 1) << i;
    }
    for (int i = 0; i < 4; i++) {
        dl_resetCache();
        List l;
        u8 sync = 0;
        s32 v[4] = {10, 20, 30, 40};
        dl_setEnvColour(l.start(), v[0], v[1], v[2], v[3], &sync);
        v[i] = 0;
        EXPECT_EQ(l.count(dl_setEnvColour(l.start(), v[0], v[1], v[2], v[3], &sync)), 1) << i;
    }
    dl_resetCache();
    List l;
    u8 sync = 0;
    dl_setOtherMode(l.start(), 0x00082CA0u, 0x005049D8u, &sync);
    EXPECT_EQ(l.count(dl_setOtherMode(l.start(), 0x00082CA0u, 0x005049D8u, &sync)), 0);
    EXPECT_EQ(l.count(dl_setOtherMode(l.start(), 0x00082CA0u, 0x00504350u, &sync)), 1);
    EXPECT_EQ(l.cmds[0].w0, 0xEF082CAFu);
}

// The image loader is not there yet: with unported routines skipped, the
// texture emitter's decisions show in the cache and the sync flag.
TEST(DlCache, TextureLoadsOncePerChange) {
    if (in_scenario("soft")) {
        static const u32 images[4] = {0x11, 0x22, 0x33, 0x44};
        dl_resetCache();
        game_currentMap = 5;
        game_multiplayer = 0;
        SpriteParams p1 = {}, p2 = {};
        u8 sync = 1;
        List l;
        // Kind 5 takes the row as the image.
        DisplayListCommand* end = dl_setTexture(l.start(), nullptr, 0x00030100, 0, 0, 256, 0x1234, 5, &p1, &sync, 62);
        EXPECT_EQ(end, l.cmds);
        EXPECT_EQ(sync, 0);  // dropped, not written
        EXPECT_EQ(dl_cache.textureImage, (const void*)0x1234);
        EXPECT_EQ(dl_cache.textureParams[2], 256);
        EXPECT_EQ(dl_cache.textureSource, &p1);

        sync = 1;
        dl_setTexture(l.start(), nullptr, 0x00030100, 0, 0, 256, 0x1234, 5, &p1, &sync, 62);
        EXPECT_EQ(sync, 1) << "the same texture again loads nothing";
        dl_setTexture(l.start(), nullptr, 0x00030100, 0, 0, 256, 0x1234, 5, &p2, &sync, 62);
        EXPECT_EQ(sync, 0) << "a new source alone loads";
        EXPECT_EQ(dl_cache.textureSource, &p2);
        sync = 1;
        dl_setTexture(l.start(), nullptr, 0x00030100, 0, 1, 256, 0x1234, 5, &p2, &sync, 62);
        EXPECT_EQ(sync, 0) << "a new parameter alone loads";
        sync = 1;
        dl_setTexture(l.start(), nullptr, 0x00030100, 0, 1, 256, 0x1238, 5, &p2, &sync, 62);
        EXPECT_EQ(sync, 0) << "a new image alone loads";

        // Kind 6: the object's first word, directly below 0x10000000, else
        // an array indexed by the column (packed >> 16).
        u32 direct = 0x0ABCDEF0u;
        // An image record whose texture word is an address: a list of ids.
        SpriteInfo indirect = {(u32)(uintptr_t)images, 0, 0, 32, 32, 0, 3};
        EXPECT_EQ(dl_textureSource(&direct, 0, 2, 6), (const void*)0x0ABCDEF0u);
        EXPECT_EQ(dl_textureSource(&indirect, 0, 2, 6), (const void*)0x33u);
        EXPECT_EQ(dl_textureSource(&indirect, 0, 0, 1), nullptr);
        dl_setTexture(l.start(), &indirect, 0x00030000, 0, 0, 0, 0, 6, &p1, &sync, 3);
        EXPECT_EQ(dl_cache.textureImage, (const void*)0x44u);
        return;
    }
    ChildResult r = run_scenario("DlCache.TextureLoadsOncePerChange", "soft", {{"PORT_SOFT_STUBS", "1"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(DlCache, ColoursForModes) {
    struct Prim {
        s32 mode;
        s16 r, g, b, a;
    };
    // Colour 1 (200, 100, 50, 77), colour 2 (10, 20, 30, 40), alpha 128.
    const Prim prims[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 40}, {2, 10, 20, 30, 40}, {3, 100, 50, 25, 0}, {9, 100, 50, 25, 0}};
    for (const Prim& c : prims) {
        s16 r, g, b, a;
        dl_primColourForMode(&r, &g, &b, &a, 200, 100, 50, 77, 10, 20, 30, 40, 128, c.mode);
        EXPECT_EQ(r, c.r) << c.mode;
        EXPECT_EQ(g, c.g) << c.mode;
        EXPECT_EQ(b, c.b) << c.mode;
        EXPECT_EQ(a, c.a) << c.mode;
    }
    struct Env {
        s32 mode;
        s16 r, g, b, a;
    };
    // Colour 1 (200, 100, 50, 80), colour 2 (10, 20, 30), alpha 128, grey 99.
    const Env envs[] = {
        {0, 0, 0, 0, 0},        {1, 99, 99, 99, 0},    {2, 200, 100, 50, 80},  {3, 200, 100, 50, 80},
        {4, 99, 99, 99, 40},    {5, 99, 99, 99, 40},   {6, 200, 100, 50, 128}, {7, 0, 0, 0, 128},
        {8, 0, 0, 0, 80},       {9, 99, 99, 99, 128},  {10, 10, 20, 30, 128},  {11, 10, 20, 30, 80},
        {12, 0, 0, 0, 128},     {13, 200, 100, 50, 0}, {14, 99, 99, 99, 40},   {200, 99, 99, 99, 40},
    };
    for (const Env& c : envs) {
        s16 r, g, b, a;
        dl_envColourForMode(&r, &g, &b, &a, 200, 100, 50, 80, 10, 20, 30, 128, 99, c.mode);
        EXPECT_EQ(r, c.r) << c.mode;
        EXPECT_EQ(g, c.g) << c.mode;
        EXPECT_EQ(b, c.b) << c.mode;
        EXPECT_EQ(a, c.a) << c.mode;
    }
    EXPECT_EQ(math_invertShort(0), 0x7FFF);
    EXPECT_EQ(math_invertShort(0x7FFF), 0);
    EXPECT_EQ(math_invertShort(-1), (s16)0x8000);
}

TEST(DlCache, NoLightsWithoutABufferOrState) {
    static u8 buffer[96], state[16];
    ObjectLightBlock block = {};
    block.count = 1;
    block.viewBuffers[0] = buffer;
    List l;
    // A buffer for view 0 but no state; a state but no buffer for view 1.
    EXPECT_EQ(l.count(dl_emitObjectLights(l.start(), &block, 0, nullptr, 0, 0, nullptr, 0, 0)), 0);
    block.state = state;
    EXPECT_EQ(l.count(dl_emitObjectLights(l.start(), &block, 2, nullptr, 0, 1, nullptr, 0, 0)), 0);
}

// With a buffer and a state: mode 1 without a character and any mode but 2
// work the set out at the object's position; mode 2 and a character's mode 1
// take the level's or the character's set.
TEST(DlCache, ObjectLightsByMode) {
    static u8 buffer[96], state[16], levelBuffer[2 * VIEW_LIGHT_SETS * 48];
    static Character dead;
    ObjectLightBlock block = {};
    block.count = 1;
    block.viewBuffers[1] = buffer;
    block.state = state;
    view_lightBuffers[1] = levelBuffer;
    lighting_levelCounts[1] = 1;
    const u8* ambient = lighting_levelAmbient[game_frameParity & 1][1];
    const u8* viewEntry = buffer + 48 * (game_frameParity & 1);
    const u8* levelEntry = levelBuffer + 48 * VIEW_LIGHT_SETS * (game_frameParity & 1);
    Vec3f at = {1.5f, -2.5f, 3.0f};
    List l;
    // Each set is one view light and the ambient: the count word (one light,
    // 48 bytes) and slots 0 and 1 (offsets 96 and 144).
    struct Case {
        s32 mode;
        Character* character;
        const void* light;
        const void* ambient;
    } cases[] = {
        {1, nullptr, viewEntry, state},   // no character: worked out at the position
        {0, nullptr, viewEntry, state},
        {2, nullptr, levelEntry, ambient},  // the level's set of the view
        {1, &dead, levelEntry, ambient},    // a free character slot: the level's set
    };
    for (const Case& c : cases) {
        DisplayListCommand* p = dl_emitObjectLights(l.start(), &block, c.mode, c.character, 0, 1, &at, 3, 0);
        ASSERT_EQ(l.count(p), 3) << c.mode;
        EXPECT_EQ(l.cmds[0].w0, 0xDB020000u) << c.mode;
        EXPECT_EQ(l.cmds[0].w1, 48u) << c.mode;
        EXPECT_EQ(l.cmds[1].w0, 0xDC280C0Au) << c.mode;
        EXPECT_EQ(l.cmds[1].w1, (u32)(uintptr_t)c.light) << c.mode;
        EXPECT_EQ(l.cmds[2].w0, 0xDC28120Au) << c.mode;
        EXPECT_EQ(l.cmds[2].w1, (u32)(uintptr_t)c.ambient) << c.mode;
    }
    // Without the level's buffer for the view the level's set writes nothing.
    view_lightBuffers[1] = nullptr;
    EXPECT_EQ(l.count(dl_emitObjectLights(l.start(), &block, 2, nullptr, 0, 1, &at, 3, 0)), 0);
}

}  // namespace

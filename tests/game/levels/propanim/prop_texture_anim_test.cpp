// Texture animation of props on hand-made display lists and meshes: the
// frame table's loop and ping-pong rows, the search for set-texture-image
// commands, the tile word that follows a height, the wobble and the shutter.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>


#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_texture_anim.h"
#include "port_ram.h"

namespace {

constexpr s32 PROPS = 2;
constexpr s32 VERTS = 3;

Prop g_props[PROPS];
u8 g_source[VERTS * PROP_VERTEX_SIZE];
u8 g_buffers[2][VERTS * PROP_VERTEX_SIZE];
DisplayListCommand g_list[8];

const u32 kTextureBase = 0x80300000;

void setUp() {
    port_map_game_ram();
    heap_setBounds();
    heap_init();
    memset(g_props, 0, sizeof g_props);
    prop_array = g_props;
    prop_count = PROPS;
    game_frameTicks = 1;
    game_frameParity = 0;
    game_currentMap = 0;
    texture_segmentSwapCount = 0;
    for (s32 i = 0; i < PROPS; i++) g_props[i].id = (u8)(10 + i);
}

// Pretends textures are loaded: texture id n sits at kTextureBase + n x 0x1000
// with 0x800 bytes.
void loadTextures(std::initializer_list<s32> ids) {
    for (s32 id : ids) {
        texture_compressedSize[id] = 1;
        texture_uncompressedSize[id] = 0x800;
        texture_address[id] = kTextureBase + (u32)id * 0x1000;
    }
}

// The texture id shown by the frame's last queued swap (-1 none), and the
// palette address it queued.
s32 shownTexture(u32* palette = nullptr) {
    if (texture_segmentSwapCount == 0) return -1;
    const TextureSegmentSwap& s = texture_segmentSwaps[texture_segmentSwapCount - 1];
    if (palette != nullptr) *palette = s.addressB;
    return (s32)((s.addressA - kTextureBase) / 0x1000);
}

void setList(std::initializer_list<u32> opcodes) {
    memset(g_list, 0, sizeof g_list);
    s32 i = 0;
    for (u32 op : opcodes) g_list[i++].w0 = op << 24;
}

void setMesh(Prop* p, std::initializer_list<std::pair<s16, s16>> st) {
    memset(g_source, 0, sizeof g_source);
    memset(g_buffers, 0, sizeof g_buffers);
    s32 i = 0;
    for (auto [s, t] : st) {
        memcpy(g_source + PROP_VERTEX_SIZE * i + 8, &s, 2);
        memcpy(g_source + PROP_VERTEX_SIZE * i + 10, &t, 2);
        i++;
    }
    memcpy(g_buffers[0], g_source, sizeof g_source);
    memcpy(g_buffers[1], g_source, sizeof g_source);
    p->modelVertices = g_source;
    p->drawVertices[0] = g_buffers[0];
    p->drawVertices[1] = g_buffers[1];
    p->vertexCount = (u16)i;
}

s16 vs(s32 buffer, s32 i) {
    s16 v;
    memcpy(&v, g_buffers[buffer] + PROP_VERTEX_SIZE * i + 8, 2);
    return v;
}
s16 vt(s32 buffer, s32 i) {
    s16 v;
    memcpy(&v, g_buffers[buffer] + PROP_VERTEX_SIZE * i + 10, 2);
    return v;
}

// Frames shown over n calls of the frame animation.
std::vector<s32> runFrames(Prop* p, const u16* list, s32 frames, s32 n) {
    u32 command = 0, frame = 0;
    std::vector<s32> out;
    for (s32 k = 0; k < n; k++) {
        texture_segmentSwapCount = 0;
        prop_animateTextures(p, &command, &frame);
        s32 id = shownTexture();
        s32 index = -1;
        for (s32 f = 0; f < frames; f++)
            if (list[f] == id) index = f;
        out.push_back(index);
    }
    return out;
}

TEST(PropTextureAnim, TableRowsFitByMapAndModelOfTheMapsSet) {
    setUp();
    Prop* p = &g_props[0];
    game_currentMap = 7;
    prop_setModel(p, 9 | PROP_MODEL_OWN_SET);
    EXPECT_EQ(prop_textureAnimRow(p), &PropTextureAnimTable[14]);   // step 2
    prop_setModel(p, 9);   // the plain number is not a model of the map's set
    EXPECT_EQ(prop_textureAnimRow(p), nullptr);
    game_currentMap = 23;
    prop_setModel(p, 3);   // row 23 takes any model on map 23
    EXPECT_EQ(prop_textureAnimRow(p), &PropTextureAnimTable[23]);
    game_currentMap = 8;
    prop_setModel(p, 9 | PROP_MODEL_OWN_SET);
    u32 command = 0, frame = 0;
    prop_animateTextures(p, &command, &frame);
    EXPECT_EQ(texture_segmentSwapCount, 0);
    EXPECT_EQ(frame, 0u);
}

TEST(PropTextureAnim, LoopRowShowsEachFrameOnceAndStartsAgain) {
    setUp();
    Prop* p = &g_props[0];
    const PropTextureAnimRow& row = PropTextureAnimTable[0];
    for (s32 f = 0; f < 15; f++) loadTextures({row.textures[f]});
    game_currentMap = 41;
    prop_setModel(p, 11 | PROP_MODEL_OWN_SET);
    setList({DL_OP_SET_TEXTURE_IMAGE, DL_OP_SET_TEXTURE_IMAGE, DL_OP_ENDDL});
    p->displayList = g_list;
    std::vector<s32> got = runFrames(p, row.textures, 15, 17);
    // The first call shows frame 1 (the counter starts at 1).
    std::vector<s32> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2};
    EXPECT_EQ(got, want);
    // Two set-texture-image commands: segment 5 gets the palette 32 bytes before the end.
    u32 palette = 0;
    s32 id = shownTexture(&palette);
    EXPECT_EQ(palette, texture_address[id] + 0x800 - 32);
    EXPECT_EQ(texture_segmentSwaps[0].segmentA, 4);
    EXPECT_EQ(texture_segmentSwaps[0].segmentB, 5);
    EXPECT_EQ(texture_segmentSwaps[0].owner, (u32)(uintptr_t)g_list);
}

TEST(PropTextureAnim, PingPongRowRunsThereAndBack) {
    setUp();
    Prop* p = &g_props[0];
    const PropTextureAnimRow& row = PropTextureAnimTable[16];   // 3 frames, 6 ticks each
    loadTextures({255, 256, 257});
    game_currentMap = 23;
    prop_setModel(p, 9 | PROP_MODEL_OWN_SET);
    setList({DL_OP_SET_TEXTURE_IMAGE, DL_OP_ENDDL});   // one command: no palette
    p->displayList = g_list;
    std::vector<s32> got = runFrames(p, row.textures, 3, 38);
    std::vector<s32> want;
    for (s32 c = 1; c < 18; c++) want.push_back(c / 6);   // out: 0 x5, 1 x6, 2 x6
    want.push_back(2);                                     // the far end shows the last frame
    for (s32 c = 11; c >= 0; c--) want.push_back(c / 6);  // back: 1 x6, 0 x6
    want.push_back(1);                                     // below 0: frame 1, then out again
    for (s32 c = 1; c < 8; c++) want.push_back(c / 6);
    EXPECT_EQ(got, want);
    u32 palette = 1;
    shownTexture(&palette);
    EXPECT_EQ(palette, 0u);
}

TEST(PropTextureAnim, SearchStopsAtTheEndCommandAndTheEndOfItsBlock) {
    setUp();
    s32 second = -1;
    setList({0xE7, DL_OP_SET_TEXTURE_IMAGE, 0xF5, DL_OP_SET_TEXTURE_IMAGE, DL_OP_SET_TEXTURE_IMAGE, DL_OP_ENDDL});
    EXPECT_EQ(dl_findTextureCommands(g_list, &second), 1);
    EXPECT_EQ(second, 3);
    setList({0xE7, DL_OP_SET_TEXTURE_IMAGE, DL_OP_ENDDL, DL_OP_SET_TEXTURE_IMAGE});
    EXPECT_EQ(dl_findTextureCommands(g_list, &second), 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(dl_findCommand(g_list, DL_OP_TILE_SIZE), -1);

    // A list in a heap block with no end command: the commands of the next
    // block are not read.
    DisplayListCommand* a = (DisplayListCommand*)heap_alloc(4 * sizeof(DisplayListCommand), HEAP_TAG_LEVEL, 0, 0, 0);
    DisplayListCommand* b = (DisplayListCommand*)heap_alloc(4 * sizeof(DisplayListCommand), HEAP_TAG_LEVEL, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    if (b < a) std::swap(a, b);   // a: the lower block, of plain commands only
    for (s32 i = 0; i < 4; i++) a[i].w0 = 0xE7u << 24;
    // Every byte of the next block reads as a set-texture-image opcode, so a
    // search that ran on past a's end would find one wherever its 8-byte
    // stride lands in b.
    memset(b, DL_OP_SET_TEXTURE_IMAGE, 4 * sizeof(DisplayListCommand));
    second = -1;
    EXPECT_EQ(dl_findTextureCommands(a, &second), 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(dl_findCommand(a, DL_OP_SET_TEXTURE_IMAGE), -1);
    EXPECT_EQ(dl_findTextureCommands(b, &second), 0);   // found at index 0 ...
    EXPECT_EQ(second, 1);                               // ... and the second at 1
}

TEST(PropTextureAnim, TileWordFollowsTheOtherPropsHeight) {
    struct Case {
        u32 param;
        s16 height;
        u32 low12;
    } cases[] = {
        {0x800B, 0, 481},      // up: 1505 mod 1024
        {0x000B, 0, 355},      // down: -669 mod 1024
        {0x800B, -1505, 0},
        {0x000B, 400, 1024 - (669 + 400) % 1024},
    };
    for (const Case& c : cases) {
        setUp();
        Prop* p = &g_props[0];
        setList({0xE7, DL_OP_TILE_SIZE, DL_OP_ENDDL});
        g_list[1].w0 |= 0x00ABC123;
        p->displayList = g_list;
        prop_param(p) = c.param;
        g_props[1].position[1] = c.height;   // id 11
        prop_updateTileFromHeight(p);
        EXPECT_EQ(g_list[1].w0, (u32)DL_OP_TILE_SIZE << 24 | 0x00ABC000 | c.low12) << c.param << " " << c.height;
    }
    // No prop with that id: the word stays.
    setUp();
    setList({DL_OP_TILE_SIZE, DL_OP_ENDDL});
    g_props[0].displayList = g_list;
    prop_param(&g_props[0]) = 0x8063;
    prop_updateTileFromHeight(&g_props[0]);
    EXPECT_EQ(g_list[0].w0, (u32)DL_OP_TILE_SIZE << 24);
}

TEST(PropTextureAnim, WobbleMovesCoordinatesRoundACircle) {
    setUp();
    Prop* p = &g_props[0];
    setList({DL_OP_ENDDL});
    p->displayList = g_list;
    setMesh(p, {{100, 200}, {-50, 10}});
    // s amplitude 30, t amplitude 20, speed 64: a quarter turn every 16 ticks.
    prop_param(p) = 64u << 24 | 20u << 12 | 30u;
    game_frameTicks = 16;
    prop_updateTexWobble(p);   // angle 0
    EXPECT_EQ(vs(0, 0), 130);
    EXPECT_EQ(vt(0, 0), 200);
    EXPECT_EQ(vs(0, 1), -20);
    game_frameParity = 1;
    prop_updateTexWobble(p);   // a quarter turn
    EXPECT_EQ(vs(1, 0), 100);
    EXPECT_EQ(vt(1, 0), 220);
    EXPECT_EQ(vt(1, 1), 30);
    EXPECT_EQ(vs(0, 0), 130);   // the other buffer is left alone
}

TEST(PropTextureAnim, RotationTurnsTheCoordinatesAboutTheTexturesMiddle) {
    setUp();
    Prop* p = &g_props[0];
    // A 32 x 32 texture: the middle is (512, 512) in texels x 32; the vertex
    // lies (100, 30) from it, above the 8192 the base takes off.
    setMesh(p, {{8192 + 612, 8192 + 542}});
    s16 x = 7;
    memcpy(g_source, &x, 2);
    p->position[0] = 1000;
    prop_param(p) = 32u << 24 | 32u << 16 | 3000u;   // 30 degrees a tick
    prop_updateTexRotate(p);
    // 30 degrees: s = 100 cos - 30 sin + 512, t = 30 cos + 100 sin + 512.
    EXPECT_EQ(vs(0, 0), 583);
    EXPECT_EQ(vt(0, 0), 587);
    s16 placed;
    memcpy(&placed, g_buffers[1], 2);
    EXPECT_EQ(placed, 1007);   // both buffers hold the source moved to the prop
    game_frameParity = 1;
    prop_updateTexRotate(p);   // 60 degrees
    EXPECT_EQ(vs(1, 0), 536);
    EXPECT_EQ(vt(1, 0), 613);
    EXPECT_EQ(vs(0, 0), 583);
}

TEST(PropTextureAnim, WaterRaisesItsVerticesAndTheSwayFollowsItsWave) {
    setUp();
    game_currentMap = 4;
    Prop* water = &g_props[0];
    Prop* sway = &g_props[1];
    water->id = 242;   // no alpha pulse
    sway->id = 11;
    // Water: one vertex whose phase byte is (22000 - 21360) x 0.1 = 64.
    static u8 waterSource[PROP_VERTEX_SIZE], waterBuffers[2][PROP_VERTEX_SIZE];
    memset(waterSource, 0, sizeof waterSource);
    s16 y0 = 5;
    memcpy(waterSource + 2, &y0, 2);
    water->modelVertices = waterSource;
    water->drawVertices[0] = waterBuffers[0];
    water->drawVertices[1] = waterBuffers[1];
    water->vertexCount = 1;
    water->position[1] = 100;
    water->position[2] = 21360;
    prop_updateWaterSurface(water);
    auto waterY = [&](s32 k) {
        s16 v;
        memcpy(&v, waterBuffers[k] + 2, 2);
        return v;
    };
    EXPECT_EQ(waterY(0), 105);   // cos of a quarter turn: on the still level
    EXPECT_EQ(waterBuffers[0][12], 222);   // 190 + 32.5, the low byte
    const WaterSurfaceBlock* b = (const WaterSurfaceBlock*)(uintptr_t)prop_work0(water);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->phases[0], 64);
    // Map 4's speed: half the wave speed times 1 + (c2 + 1) / 2, c2 = cos 109.
    u16 fall = (u16)(s32)(237.0f * (1.0f + (math_cosByte(109) + 1.0f) * 0.5f));
    EXPECT_EQ(b->phase, (u16)(0 - fall));
    // The sway of row 0 follows it: first call takes the level at once.
    setMesh(sway, {{100, 10}, {200, 20}});
    prop_param(sway) = 242;
    prop_updateLinkedTexSway(sway);
    u32 p = (u32)(-26 + (b->phase >> 8)) & 0xFF;
    float level = (math_cosByte(p) + 1.0f) * 0.5f;
    s16 sShift = (s16)(73 + (s32)(794.0f * level));
    s32 tShift = (s32)(25.0f * ((math_sinByte(p) + 0.5f) * 0.5f));
    EXPECT_EQ(vs(0, 0), 100 - sShift);
    EXPECT_EQ(vs(0, 1), 200 - sShift);
    EXPECT_EQ(vt(0, 0), 10 + tShift);   // the other buffer's t moved on
    EXPECT_EQ(prop_alpha(sway), 50 + (s32)(205.0f * (1.0f + math_cosByte(2)) * 0.5f));
    // Without the surface's block, or another surface id, nothing happens.
    prop_param(sway) = 99;
    game_frameParity = 1;
    prop_updateLinkedTexSway(sway);
    EXPECT_EQ(vt(1, 0), 10);
}

TEST(PropTextureAnim, ShutterRollsStopsAlignedAndWraps) {
    setUp();
    loadTextures({705, 448});
    Prop* p = &g_props[0];
    setList({DL_OP_SET_TEXTURE_IMAGE, DL_OP_SET_TEXTURE_IMAGE, DL_OP_ENDDL});
    p->displayList = g_list;
    setMesh(p, {{0, 40}, {0, 1064}});
    prop_setMotionState(p, PROP_MOTION_OUT);
    std::vector<s32> t0;
    for (s32 k = 0; k < 14; k++) {
        texture_segmentSwapCount = 0;
        prop_updateShutter(p);
        t0.push_back(vt(0, 0));
    }
    // Speed 25, 50, ... up to 300, subtracted from t each frame.
    s32 t = 40, speed = 0;
    for (s32 k = 0; k < 14; k++) {
        speed = std::min(speed + 25, 300);
        t -= speed;
        EXPECT_EQ(t0[k], t) << k;
    }
    EXPECT_EQ(vt(0, 1) - vt(0, 0), 1024);
    u32 palette = 0;
    EXPECT_EQ(shownTexture(&palette), 705);
    EXPECT_EQ(palette, texture_address[705] + 0x800 - 512);

    // Keep rolling until t passes -10240: it is brought back by 10240.
    s32 last = vt(0, 0);
    bool wrapped = false;
    for (s32 k = 0; k < 60 && !wrapped; k++) {
        prop_updateShutter(p);
        wrapped = vt(0, 0) > last;
        if (wrapped) {
            EXPECT_EQ(vt(0, 0), last - 300 + 10240);
        }
        last = vt(0, 0);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(vt(0, 1) - vt(0, 0), 1024);

    // Closing: the speed falls to 100 and the shutter stops with t on 40 mod 1024.
    prop_state(p) = (u8)((prop_state(p) & ~PROP_MOTION_MASK) | PROP_MOTION_RETURN);
    for (s32 k = 0; k < 40 && prop_motionState(p) == PROP_MOTION_RETURN; k++) prop_updateShutter(p);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    EXPECT_EQ(((vt(0, 0) % 1024) + 1024) % 1024, 40);
    s32 stopped = vt(0, 0);
    texture_segmentSwapCount = 0;
    prop_updateShutter(p);
    EXPECT_EQ(vt(0, 0), stopped);
    EXPECT_EQ(shownTexture(), 448);   // state bit 0 set
}

}  // namespace

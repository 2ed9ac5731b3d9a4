// The backdrop of a view: the list that each sky kind writes for one and two
// views, compared word for word with the commands written out here; the sky
// extent by map; and the sky box, whose tiles stop when the view's vertex
// buffer is full.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/collision/collision_cull.h"

#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"

namespace {

typedef std::vector<std::pair<u32, u32>> Words;

const u32 kDepth = 0x80200000, kFrame[2] = {0x80300000, 0x80340000};
const float kDegree = 3.14159265f / 180.0f;

struct LevelSky : ::testing::Test {
    alignas(8) LevelDescriptor descriptor = {};
    alignas(8) View views[3] = {};
    alignas(8) u8 players[2 * PLAYER_RECORD_SIZE] = {};
    alignas(8) FixedMatrix matrices[6] = {};
    alignas(8) u8 quads[2][128] = {};
    alignas(8) u8 gradient[LEVEL_ENV_GRADIENT_BYTES] = {};
    DisplayListCommand list[4096];
    // The screen the test draws to, put back afterwards: a level load of
    // another test lays out its memory around the game's own.
    s32 savedWidth = 0, savedHeight = 0;
    u16* savedDepth = nullptr;
    u16* savedFrames[2] = {};

    void SetUp() override {
        port_map_game_ram();
        savedWidth = video_screenWidth, savedHeight = video_screenHeight;
        savedDepth = video_depthBuffer;
        savedFrames[0] = video_frameBuffers[0], savedFrames[1] = video_frameBuffers[1];
        video_screenWidth = 320;
        video_screenHeight = 240;
        video_depthBuffer = (u16*)(uintptr_t)kDepth;
        video_frameBuffers[0] = (u16*)(uintptr_t)kFrame[0];
        video_frameBuffers[1] = (u16*)(uintptr_t)kFrame[1];
        view_views = views;
        view_recordCount = 3;
        for (View& v : views) {
            mtx_identity(&v.projection);
            v.perspNorm = 0x1234;
        }
        playerRecords = players;
        level_descriptor = &descriptor;
        memset(&levelEnv_state, 0, sizeof levelEnv_state);
        levelEnv_state.viewMatrices = matrices;
        levelEnv_state.sky = gradient;
        levelEnv_state.clearColour[0] = 200, levelEnv_state.clearColour[1] = 100, levelEnv_state.clearColour[2] = 50;
        for (s32 v = 0; v < 2; v++)
            for (s32 p = 0; p < 2; p++) levelEnv_state.viewVertices[v][p] = quads[v] + 64 * p;
        cutscene_running = 0;
        cutscene_player.backdropA = cutscene_player.backdropB = 0;
        view_fullScreenClear = 0;
        game_blankScreen = 0;
        game_frameParity = 1;
        game_currentMap = 7;
        game_currentView = 0;
    }
    void TearDown() override {
        playerRecords = nullptr;
        view_views = nullptr;
        view_recordCount = 0;
        playerCountMinusOne = 0;
        level_descriptor = nullptr;
        levelEnv_skyTileCull = cull_sphereInViewMatrix;
        // The sky state pointed into this fixture's arrays: a later level
        // load must not take them for heap blocks.
        memset(&levelEnv_state, 0, sizeof levelEnv_state);
        video_screenWidth = savedWidth, video_screenHeight = savedHeight;
        video_depthBuffer = savedDepth;
        video_frameBuffers[0] = savedFrames[0], video_frameBuffers[1] = savedFrames[1];
        game_frameParity = 0;
        game_currentMap = 0;
        game_currentView = 0;
    }
    // One view, or two stacked (0 to 114 and 126 to 240).
    void use_views(s32 count) {
        playerCountMinusOne = count - 1;
        views[0].left = 0, views[0].right = 320, views[0].top = 0, views[0].bottom = count == 1 ? 240.0f : 114.0f;
        views[1].left = 0, views[1].right = 320, views[1].top = 126, views[1].bottom = 240;
    }
    void camera(s32 v, float y, float pitchDegrees, float headingDegrees) {
        Player* p = (Player*)(players + v * PLAYER_RECORD_SIZE);
        p->eye[0] = 0, p->eye[1] = y, p->eye[2] = 0;
        p->viewAngles[0] = 0;
        p->viewAngles[1] = pitchDegrees * kDegree;
        p->viewAngles[2] = headingDegrees * kDegree;
    }
    Words draw(s32 v) {
        game_currentView = v;
        DisplayListCommand* end = levelEnv_drawBackdrop(list, game_currentMap);
        Words w;
        for (DisplayListCommand* c = list; c < end; c++) w.push_back({c->w0, c->w1});
        return w;
    }
};

void expect_words(const Words& got, const Words& want) {
    size_t n = got.size() < want.size() ? got.size() : want.size();
    for (size_t i = 0; i < n; i++) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "command " << i << ": " << std::hex << got[i].first << " " << got[i].second << ", want "
                          << want[i].first << " " << want[i].second;
            return;
        }
    }
    EXPECT_EQ(got.size(), want.size());
}

void add(Words* w, const Words& more) { w->insert(w->end(), more.begin(), more.end()); }

const Words kPipeSync = {{0xE7000000, 0}};
// The whole-screen scissor (2, 0)-(318, 240) with its pipe sync.
const Words kFullScissor = {{0xE7000000, 0}, {0xED008000, 0x004F83C0}};
// View 1 of two: (2, 126)-(318, 240).
const Words kLowerScissor = {{0xE7000000, 0}, {0xED0081F8, 0x004F83C0}};
// View 0 of two: (2, 0)-(318, 114).
const Words kUpperScissor = {{0xE7000000, 0}, {0xED008000, 0x004F81C8}};
// The black bar (2, 114)-(318, 126) between two views.
const Words kSeparator = {{0xE7000000, 0}, {0xE7000000, 0}, {0xED008000, 0x004F83C0}, {0xF7000000, 0x00010001},
                          {0xF64F81F8, 0x000081C8}};

// Everything before the sky kind: culling off; on view 0 the depth clear
// (and the bar with two views); a pipe sync.
Words prefix(s32 v, s32 views, u32 parity) {
    Words w = {{0xD9FFF9FF, 0}};
    if (v == 0) {
        add(&w, {{0xE7000000, 0}, {0xEF302C0F, 0x00000004}, {0xFCFFFFFF, 0xFFFE793C}, {0xFF10013F, kDepth},
                 {0xF7000000, 0xFFFCFFFC}});
        add(&w, kFullScissor);
        add(&w, {{0xF64F83C0, 0x00008000}, {0xE7000000, 0}, {0xFF10013F, kFrame[parity]}});
        if (views > 1) add(&w, kSeparator);
    }
    add(&w, kPipeSync);
    return w;
}

Words suffix(const Words& scissor) {
    Words w = scissor;
    w.push_back({0xD9FFFFFF, 0x400});
    return w;
}

// A fill: fill mode, the colour as RGBA5551 twice, the rectangle.
Words fill(u32 colour, u32 x0, u32 y0, u32 x1, u32 y1) {
    return {{0xE7000000, 0},
            {0xEF300000, 0},
            {0xF7000000, colour},
            {0xF6000000 | (x1 * 4) << 12 | y1 * 4, (x0 * 4) << 12 | y0 * 4}};
}

// (200, 100, 50): 25 << 11 | 12 << 6 | 6 << 1 | 1.
const u32 kClearColour = 0xCB0DCB0D;

}  // namespace

TEST_F(LevelSky, EachSkyKindWritesItsCommandsForOneAndTwoViews) {
    for (s32 count = 1; count <= 2; count++) {
        use_views(count);
        for (s32 v = 0; v < count; v++) {
            // Pitch 5.73 degrees up: the sky pitch is -5.73 and T = trunc(81 x -5.7296) = -464.
            camera(v, 0.0f, 0.1f / kDegree, 0.0f);
            const Words& scissor = count == 1 ? kFullScissor : v == 0 ? kUpperScissor : kLowerScissor;
            const u32 bottom = count == 1 ? 240 : v == 0 ? 114 : 240, top = v == 0 ? 0 : 126;
            SCOPED_TRACE(std::to_string(count) + " views, view " + std::to_string(v));

            {  // Kind 0: the view in the clear colour, and the bar after view 0 of two.
                SCOPED_TRACE("kind 0");
                descriptor.skyKind = 0;
                Words want = prefix(v, count, 1);
                add(&want, fill(kClearColour, 0, top, 319, bottom));
                if (count > 1 && v == 0) add(&want, kSeparator);
                add(&want, suffix(scissor));
                expect_words(draw(v), want);
            }
            {  // Kind 1: the view in black and the points' modes; the stars of
                // this field (all at the centre) are nearer than any is drawn.
                SCOPED_TRACE("kind 1");
                descriptor.skyKind = 1;
                Words want = prefix(v, count, 1);
                add(&want, fill(0x00010001, 0, top, 320, bottom - 1));
                add(&want, {{0xE7000000, 0}, {0xEF002C0F, 0x0F0A4004}, {0xFC357E6A, 0xFFFFFFFF}});
                add(&want, suffix(scissor));
                expect_words(draw(v), want);
            }
            {  // Kind 2: the gradient quad.
                SCOPED_TRACE("kind 2");
                descriptor.skyKind = 2;
                Words want = prefix(v, count, 1);
                add(&want, {{0xD7000002, 0xFFFFFFFF}, {0xE7000000, 0}, {0xEF082C0F, 0x0F0A4004},
                            {0xFCFFFFFF, 0xFFFCF279}});
                add(&want, scissor);
                want.push_back({0xFF10013F, kFrame[1]});
                // The 4 x 256 32-bit image, clamped, at s and t 256 of tile 0.
                add(&want, {{0xE7000000, 0},
                            {0xFD180000, (u32)(uintptr_t)gradient},
                            {0xF5180000, 0x07000000},
                            {0xF3000000, 0x073FF000},
                            {0xF5180200, 0x000A0220},
                            {0xF2400400, 0x0040C7FC}});
                add(&want, {{0xDA380007, (u32)(uintptr_t)&matrices[v * 2 + 1]},
                            {0xDA380003, (u32)(uintptr_t)&view_identityMatrix},
                            {0xDB0E0000, 0x1234},
                            {0x01004008, (u32)(uintptr_t)(quads[v] + 64)},
                            {0x06000204, 0x00000406}});
                add(&want, suffix(scissor));
                expect_words(draw(v), want);
                const SkyVertex* q = (const SkyVertex*)(quads[v] + 64);
                EXPECT_EQ(q[0].t, 7584 - 464);
                EXPECT_EQ(q[1].t, 7584 - 464);
                EXPECT_EQ(q[2].t, 19584 - 464);
                EXPECT_EQ(q[3].t, 19584 - 464);
                // Roll 0 and an identity projection: the identity in 16.16.
                EXPECT_EQ(matrices[v * 2 + 1].integer[0], 0x00010000u);
                EXPECT_EQ(matrices[v * 2 + 1].integer[2], 0x00000001u);
            }
            {  // Kind 3 on map 27: the clear colour inside the screen's edges.
                SCOPED_TRACE("kind 3");
                descriptor.skyKind = 3;
                game_currentMap = 27;
                Words want = prefix(v, count, 1);
                add(&want, fill(kClearColour, 2, 0, 318, 240));
                add(&want, suffix(scissor));
                expect_words(draw(v), want);
                game_currentMap = 7;
            }
        }
    }
}

// What stops the sky: the cutscene's two backdrop switches, an extent of 0,
// and the whole-screen clear that comes first.
TEST_F(LevelSky, CutsceneSwitchesAndAZeroExtentLeaveTheSkyOut) {
    use_views(1);
    descriptor.skyKind = 0;
    camera(0, 0.0f, 0.0f, 0.0f);
    {
        SCOPED_TRACE("no backdrop");
        cutscene_running = 1;
        cutscene_player.backdropA = 1;
        expect_words(draw(0), prefix(0, 1, 1));
        cutscene_running = 0;
        cutscene_player.backdropA = 0;
    }
    {
        SCOPED_TRACE("plain backdrop: (22, 28, 27) is 2 << 11 | 3 << 6 | 3 << 1 | 1");
        cutscene_player.backdropB = 1;
        Words want = prefix(0, 1, 1);
        add(&want, fill(0x10C710C7, 0, 0, 319, 240));
        expect_words(draw(0), want);
        cutscene_player.backdropB = 0;
    }
    {
        SCOPED_TRACE("extent 0: map 0 below 1600 looking down 30 degrees");
        game_currentMap = 0;
        camera(0, 100.0f, -30.0f, 0.0f);
        Words want = prefix(0, 1, 1);
        add(&want, suffix(kFullScissor));
        expect_words(draw(0), want);
    }
    {
        SCOPED_TRACE("whole-screen clear");
        view_fullScreenClear = 1;
        game_currentMap = 0;
        Words want = prefix(0, 1, 1);
        add(&want, fill(0x00010001, 0, 0, 320, 240));
        add(&want, suffix(kFullScissor));
        expect_words(draw(0), want);
    }
}

TEST_F(LevelSky, TheSkyExtentFollowsTheMapsRule) {
    struct Case {
        const char* what;
        s32 map;
        float x, y, z, pitch;
        s32 extent;
    } cases[] = {
        {"map 0 low looking down", 0, 0, 1000, 0, 30, 0},
        // 134 + 51 x 1800 / 1800
        {"map 0 high", 0, 0, 1800, 0, 30, 185},
        // 134 + 51 x 1000 / 1800 = 162.3
        {"map 0 low looking level", 0, 0, 1000, 0, 0, 162},
        {"map 6", 6, 0, 900, 0, 0, 220},
        {"map 59", 59, 0, 0, 0, 0, 200},
        {"map 7 north", 7, 0, 0, -1200, 60, 320},
        {"map 7 looking down", 7, 0, 0, 0, 21, 0},
        // 167 + 54 x 900 / 1800
        {"map 7 level", 7, 0, 900, 0, 0, 194},
        {"map 11 low", 11, 0, 1000, 0, 10, 30},
        {"map 11 middle", 11, 0, 1500, 0, 10, 160},
        {"map 11 high", 11, 0, 2000, 0, 10, 320},
        // 150 + 90 x 100 / 1800 = 155
        {"map 12", 12, 0, 100, 0, 0, 155},
        {"map 14", 14, 0, 0, 0, 0, 165},
        {"map 19 low", 19, 0, 1899, 0, 0, 270},
        {"map 19 high", 19, 0, 1900, 0, 0, 320},
        // 113 + 22 x -900 / 1800 = 102
        {"map 20 below 0", 20, 0, -900, 0, 0, 102},
        // 130 + 34 x 3600 / 1800
        {"map 28", 28, 0, 3600, 0, 0, 198},
        {"map 45", 45, 0, 0, 0, 0, 139},
        {"map 48", 48, 0, 1800, 0, 0, 192},
        {"map 57", 57, 0, 0, 0, 0, 84},
        {"map 60 north", 60, 0, 0, -2000, 0, 320},
        {"map 60 window", 60, 4000, 0, 2900, 0, 320},
        {"map 60 elsewhere", 60, 4000, 0, 3000, 0, 0},
        {"map 65", 65, 0, 0, 0, 0, 137},
        {"map 3", 3, 0, 0, 0, 0, 320},
        {"map 68", 68, 0, 0, 0, 0, 320},
    };
    for (const Case& c : cases) EXPECT_EQ(levelEnv_skyExtent(c.map, c.x, c.y, c.z, c.pitch, 0.0f), c.extent) << c.what;
    cutscene_running = 1;
    cutscene_slotNumber = 2;
    EXPECT_EQ(levelEnv_skyExtent(19, 0, 0, 0, 0, 0), 320) << "map 19 in cutscene 2";
    cutscene_slotNumber = 3;
    EXPECT_EQ(levelEnv_skyExtent(19, 0, 0, 0, 0, 0), 270) << "map 19 in cutscene 3";
    cutscene_running = 0;
}

namespace {

s32 accept_all(const FloatMatrix*, s32, float, float, float, float, float, float) { return 1; }

// The box's tile commands: a vertex load per batch, then per tile its
// texture and palette loads and its two triangles.
struct BoxList {
    s32 vertexLoads = 0, tiles = 0, vertices = 0;
    std::vector<u32> loadWords;
    std::vector<u32> loadAddresses;
};

BoxList read_box(const DisplayListCommand* c, const DisplayListCommand* end) {
    BoxList b;
    for (; c < end; c++) {
        if (c->w0 >> 24 == 0x01) {
            b.vertexLoads++;
            b.vertices += (s32)(c->w0 >> 12 & 0xFF);
            b.loadWords.push_back(c->w0);
            b.loadAddresses.push_back(c->w1);
        }
        if (c->w0 >> 24 == 0x06) b.tiles++;
    }
    return b;
}

}  // namespace

// With the view's buffer full (76 tiles, 112 with two views), the pending
// batch goes out and the rest of the box is left out: nothing is written
// past the buffer, whose fence stays.
TEST_F(LevelSky, TheSkyBoxStopsAtAFullVertexBuffer) {
    levelEnv_skyTileCull = accept_all;
    descriptor.skyKind = LEVEL_SKY_BOX;
    descriptor.envTextureSet = 0;
    descriptor.fillRed = 255, descriptor.fillGreen = 255, descriptor.fillBlue = 255;
    static u8 formats[LEVEL_ENV_SET_TEXTURES];
    memset(formats, 0, sizeof formats);
    levelEnv_state.sky = formats;
    game_currentMap = 12;  // the bottom face too, at an extent of 300 and more
    const u32 kFence = 4096;
    struct Case {
        const char* what;
        s32 views;
        float pitch, heading;  // the camera's, the box takes 360 minus them
        s32 tiles;             // the buffer's
    } cases[] = {
        // Heading 0 and looking 45 degrees up: faces 0 and 4, 144 tiles.
        {"one view", 1, 45.0f, 0.0f, 76},
        // Heading 275 (85 in the box) and up 45 with two views: faces 0, 2, 3 and 4.
        {"two views", 2, 45.0f, 275.0f, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_views(c.views);
        camera(0, 0.0f, c.pitch, c.heading);
        const u32 bytes = (u32)c.tiles * 64;
        std::vector<u8> block(bytes + kFence, 0xA5);
        levelEnv_state.viewVertices[0][1] = block.data();
        DisplayListCommand* end = levelEnv_drawSkyBox(list, 320, 0, 0, 0, -c.pitch, 360.0f - c.heading, 0);
        BoxList b = read_box(list, end);
        EXPECT_EQ(b.tiles, c.tiles);
        EXPECT_EQ(b.vertices, 4 * c.tiles);
        EXPECT_EQ(b.vertexLoads, c.tiles / 4);
        for (size_t k = 0; k < b.loadAddresses.size(); k++) {
            EXPECT_EQ(b.loadWords[k], 0x01010020u) << k;
            EXPECT_EQ(b.loadAddresses[k], (u32)(uintptr_t)block.data() + 256 * k) << k;
        }
        for (u32 i = bytes; i < bytes + kFence; i++) ASSERT_EQ(block[i], 0xA5) << "byte " << i - bytes << " past";
    }
}

// One row of face 0 (extent 1): six tiles, a batch of four and the two left
// over; the words of the first tile and the tiles' corners.
TEST_F(LevelSky, TheSkyBoxBatchesItsTilesByFour) {
    levelEnv_skyTileCull = accept_all;
    use_views(1);
    camera(0, 0.0f, 0.0f, 0.0f);
    descriptor.skyKind = LEVEL_SKY_BOX;
    descriptor.envTextureSet = 0;
    descriptor.fillRed = 10, descriptor.fillGreen = 20, descriptor.fillBlue = 30;
    static u8 formats[LEVEL_ENV_SET_TEXTURES];
    memset(formats, 0, sizeof formats);
    formats[12 * 1] = 1;  // face 0, column 1, row 0: 4-bit
    levelEnv_state.sky = formats;
    static SkyVertex vertices[LEVEL_ENV_SKY_VERTICES / sizeof(SkyVertex)];
    levelEnv_state.viewVertices[0][1] = (u8*)vertices;
    DisplayListCommand* end = levelEnv_drawSkyBox(list, 1, 0, 0, 0, 0, 0, 0);
    Words got;
    for (DisplayListCommand* c = list; c < end; c++) got.push_back({c->w0, c->w1});
    ASSERT_GT(got.size(), 14u);
    // Tint by (10, 20, 30), then the fixed set-up.
    Words head = {{0xD7000002, 0xFFFFFFFF}};
    add(&head, kFullScissor);
    add(&head, {{0xFF10013F, kFrame[1]},
                {0xE7000000, 0},
                {0xFB000000, 0x0A141EFF},
                {0xFC129A25, 0xFF37FFFF},
                {0xEF08AC0F, 0x0F0A4004},
                {0xF5500000, 0x07000000},
                {0xF5481000, 0x00080200},
                {0xF2000000, 0x000F407C},
                {0xF5400800, 0x01080200},
                {0xF2000000, 0x010F407C},
                {0xF5000100, 0x06000000}});
    expect_words(Words(got.begin(), got.begin() + head.size()), head);
    BoxList b = read_box(list, end);
    EXPECT_EQ(b.tiles, 6);
    ASSERT_EQ(b.vertexLoads, 2);
    EXPECT_EQ(b.loadWords[0], 0x01010020u);
    EXPECT_EQ(b.loadWords[1], 0x01008010u);  // 8 vertices
    EXPECT_EQ(b.loadAddresses[1], (u32)(uintptr_t)&vertices[16]);
    // The first batch: after the vertex load, tile 0 (texture 6113, 8-bit),
    // then tile 1 (6125, 4-bit) with its texture command.
    size_t at = head.size() + 3;  // the matrix, identity and normalisation
    ASSERT_EQ(got[at].first, 0x01010020u);
    const u32 t0 = got[at + 2].second;
    Words tile0 = {{0xE7000000, 0},          {0xFD100000, t0},          {0xF3000000, 0x073FF000},
                   {0xFD100000, t0 + 2048},  {0xE6000000, 0},           {0xF0000000, 0x063FC000},
                   {0x06000204, 0x00000406}};
    expect_words(Words(got.begin() + at + 1, got.begin() + at + 8), tile0);
    const u32 t1 = got[at + 9].second;
    Words tile1 = {{0xE7000000, 0},         {0xFD100000, t1},  {0xF3000000, 0x07200000},
                   {0xFD100000, t1 + 1024}, {0xE6000000, 0},   {0xF0000000, 0x0603C000},
                   {0xD7000102, 0xFFFFFFFF}, {0x06080A0C, 0x00080C0E}};
    expect_words(Words(got.begin() + at + 8, got.begin() + at + 16), tile1);
    // Tile 0 of face 0 (z = -1440): columns from x -1440, the row from y 1440 down 240.
    const s16 corners[4][2] = {{-1440, 1200}, {-960, 1200}, {-960, 1440}, {-1440, 1440}};
    const s16 st[4][2] = {{16, 16}, {1936, 16}, {1936, 976}, {16, 976}};
    for (s32 k = 0; k < 4; k++) {
        EXPECT_EQ(vertices[k].x, corners[k][0]) << k;
        EXPECT_EQ(vertices[k].y, corners[k][1]) << k;
        EXPECT_EQ(vertices[k].z, -1440) << k;
        EXPECT_EQ(vertices[k].s, st[k][0]) << k;
        EXPECT_EQ(vertices[k].t, st[k][1]) << k;
    }
    // The last tile, column 5: x from 960 to 1440.
    EXPECT_EQ(vertices[20].x, 960);
    EXPECT_EQ(vertices[21].x, 1440);
}

// A texture set number past the seven sets is no sky box: nothing is drawn.
TEST_F(LevelSky, ATextureSetPastTheTableDrawsNoBox) {
    levelEnv_skyTileCull = accept_all;
    use_views(1);
    static u8 formats[LEVEL_ENV_SET_TEXTURES];
    levelEnv_state.sky = formats;
    for (u8 set : {7, 255}) {
        descriptor.envTextureSet = set;
        EXPECT_EQ(levelEnv_drawSkyBox(list, 320, 0, 0, 0, -45, 0, 0), list) << (int)set;
    }
    descriptor.envTextureSet = 6;
    EXPECT_GT(levelEnv_drawSkyBox(list, 320, 0, 0, 0, -45, 0, 0), list);
}

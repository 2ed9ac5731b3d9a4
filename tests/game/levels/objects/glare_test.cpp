// Glares: the N64 depth decode, the smoothed occlusion step, the depth
// samples read from a byte-swapped depth image, messages 34, 36 and 37, the
// size animations and the level's sun glow.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/glare.h"
#include "game/levels/level_state.h"
#include "game/particles/glow.h"
#include "port.h"
#include "level_fakes.h"
#include "port_ram.h"

static GlowNode g_glow;
static float g_camera[3];
static u8 g_block[128];
static s32 g_blockCreated;

float* player_getPosition(s32) { return g_camera; }
void* fxutil_getFrameBlock(void** slots, s32 v, s32 size, s32* created) {
    *created = g_blockCreated;
    g_blockCreated = 0;
    slots[v] = g_block;
    return g_block + size;  // frame parity 0: the second half
}

GlowNode* glow_add(s32 a, s32 b) {
    level_calls.push_back("glow_add " + std::to_string(a) + " " + std::to_string(b));
    return &g_glow;
}

namespace {

// An N64 depth word: exponent, 11-bit mantissa, two bits the decode drops.
u16 n64Depth(u32 exponent, u32 mantissa, u32 low = 0) { return (u16)(exponent << 13 | mantissa << 2 | low); }

TEST(GlareDepth, DecodesTheN64FormatContiguously) {
    struct Case {
        u16 value;
        u32 depth;
    } cases[] = {
        {n64Depth(0, 0), 0},
        {n64Depth(0, 1, 3), 64},            // 1 x 2^6; the low bits do not count
        {n64Depth(0, 2047), 2047 * 64},
        {n64Depth(1, 0), 0x20000},
        {n64Depth(1, 100), 0x20000 + 100 * 32},
        {n64Depth(4, 5), 0x3C000 + 20},
        {n64Depth(6, 2047), 0x3F000 + 2047},
        {n64Depth(7, 2047), 0x3FFFF},       // the farthest
    };
    for (const Case& c : cases) EXPECT_EQ(depth_decodeN64(c.value), c.depth) << std::hex << c.value;
    // Each exponent's range ends one of its steps below the next one's start.
    const u32 step[7] = {64, 32, 16, 8, 4, 2, 1};
    for (u32 e = 0; e < 7; e++)
        EXPECT_EQ(depth_decodeN64(n64Depth(e, 2047)) + step[e], depth_decodeN64(n64Depth(e + 1, 0))) << e;
}

TEST(GlareDepth, VisibilityMovesAnEighthTowardInFrontOrBehind) {
    const u16 scene = n64Depth(1, 0);  // 0x20000 >> 3 = 16384 in sprite units
    struct Case {
        u8 visibility;
        s32 spriteDepth;
        u8 expect;
    } cases[] = {
        {0, 16384 + 30, 31},     // 30 units behind the scene: still counts as in front
        {0, 16000, 31},
        {100, 16384 + 31, 88},   // 31 behind: covered, 100 - 12
        {255, 20000, 224},
        {255, 0, 255},
        {248, 0, 248},           // (255 - 248) / 8 = 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(glare_stepVisibility(c.visibility, c.spriteDepth, scene), c.expect) << c.spriteDepth;
}

struct GlareBlock {
    u8 bytes[FXSPRITE_SIZE + sizeof(GlareData)];
    FxSprite* sprite() { return (FxSprite*)bytes; }
};

TEST(Glare, DepthSamplesAreReadByteSwappedForEachViewOnScreen) {
    port_map_game_ram();
    static u16 image[4 * 3];
    for (s32 i = 0; i < 12; i++) image[i] = (u16)((0x10 + i) | (0xA0 + i) << 8);  // stored swapped
    u16* savedImage = video_depthBuffer;
    s32 savedW = video_screenWidth, savedH = video_screenHeight;
    video_depthBuffer = image;
    video_screenWidth = 4;
    video_screenHeight = 3;
    playerCountMinusOne = 2;
    static GlareBlock tested, plain, unsampled;
    memset(&tested, 0, sizeof tested);
    memset(&plain, 0, sizeof plain);
    memset(&unsampled, 0, sizeof unsampled);
    tested.sprite()->t.flags = GLARE_FLAG_SAMPLED | GLARE_FLAG_DEPTH_TESTED;
    GlareData* g = glare_data(tested.sprite());
    const s32 at[3][2] = {{3, 2}, {4, 0}, {0, -1}};  // pixel 11; off the right; above
    for (s32 v = 0; v < 3; v++) g->projX[v] = at[v][0], g->projY[v] = at[v][1];
    g->depthSample[3] = 0x1234;
    plain.sprite()->t.flags = GLARE_FLAG_SAMPLED;
    glare_data(plain.sprite())->depthSample[0] = 0x1234;
    unsampled.sprite()->t.flags = GLARE_FLAG_DEPTH_TESTED;
    glare_data(unsampled.sprite())->depthSample[0] = 0x1234;
    // One in list 0 of kind 28, two in list 1 of kind 86.
    ObjectHeader* saved[3] = {object_lists.heads[0][28], object_lists.heads[1][86], nullptr};
    object_lists.heads[0][28] = &tested.sprite()->head;
    object_lists.heads[1][86] = &plain.sprite()->head;
    plain.sprite()->head.next = &unsampled.sprite()->head;

    objClass3_sampleDepth();
    EXPECT_EQ(g->depthSample[0], 0x1BAB);
    EXPECT_EQ(g->depthSample[1], GLARE_SAMPLE_OFF_SCREEN);
    EXPECT_EQ(g->depthSample[2], GLARE_SAMPLE_OFF_SCREEN);
    EXPECT_EQ(g->depthSample[3], 0);  // beyond the views: cleared only
    EXPECT_EQ(glare_data(plain.sprite())->depthSample[0], 0);
    EXPECT_EQ(glare_data(unsampled.sprite())->depthSample[0], 0x1234);

    object_lists.heads[0][28] = saved[0];
    object_lists.heads[1][86] = saved[1];
    video_depthBuffer = savedImage;
    video_screenWidth = savedW;
    video_screenHeight = savedH;
    playerCountMinusOne = 0;
}

// A glare facing the camera, tested against the scene depth that the depth
// pass reads from the byte-swapped image: it fades in while the scene lies
// behind it and out while the scene covers it.
TEST(Glare, OcclusionFollowsTheDepthImageFrameByFrame) {
    port_map_game_ram();
    static View view;
    memset(&view, 0, sizeof view);
    view.centreX = 160, view.centreY = 120, view.halfWidth = 160, view.halfHeight = 120;
    view.left = 0, view.right = 320, view.top = 0, view.bottom = 240;
    for (ViewViewport& vp : view.viewports) vp.scale[2] = vp.translate[2] = 0x1FF;
    View* savedViews = view_views;
    view_views = &view;
    mtx_identity(&view_cameraProjection[0]);
    float savedNear = view_defaultNear;
    view_defaultNear = 0.5f;
    static u16 image[320 * 240];
    u16* savedImage = video_depthBuffer;
    s32 savedW = video_screenWidth, savedH = video_screenHeight;
    video_depthBuffer = image;
    video_screenWidth = 320;
    video_screenHeight = 240;
    playerCountMinusOne = 0;
    g_camera[0] = 0, g_camera[1] = 0, g_camera[2] = 1000;
    g_blockCreated = 1;

    static GlareBlock b;
    memset(&b, 0, sizeof b);
    FxSprite* s = b.sprite();
    s->t.flags = GLARE_FLAG_DRAWABLE | GLARE_FLAG_DEPTH_TESTED | GLARE_FLAG_SAMPLED;
    s->t.position = {0, 0, 0.5f};  // screen (160, 120); depth (0.5 x 511 + 511) x 32 = 24528
    s->t.rotation = {0, 0, 1};    // the axis toward the camera
    ObjectHeader* savedHead = object_lists.heads[0][FXSPRITE_KIND];
    object_lists.heads[0][FXSPRITE_KIND] = &s->head;
    GlareData* g = glare_data(s);
    const float data[9] = {10, 20, 1, 1, 0, 0, 1, 1, 0};  // facing 10 x 20, opaque, no distance fade
    memcpy(g, data, sizeof data);
    g->scale = 1;

    // Scene depths 30000 (behind the glare) and 20000 (in front), N64-encoded.
    const u16 behind = n64Depth(3, 1328), front = n64Depth(1, 904);
    ASSERT_EQ(depth_decodeN64(behind) >> 3, 30000u);
    ASSERT_EQ(depth_decodeN64(front) >> 3, 20000u);
    // Each frame's build uses the sample of the frame before; the first has
    // none (0: covered).
    const u16 scenes[5] = {behind, behind, behind, front, front};
    const u8 visibility[5] = {0, 31, 59, 83, 73};
    for (s32 frame = 0; frame < 5; frame++) {
        u8* quad = (u8*)objClass3_buildGlare(s, 0);
        ASSERT_NE(quad, nullptr) << frame;
        EXPECT_EQ(g->visibility[0], visibility[frame]) << frame;
        EXPECT_EQ(s->t.alpha, 255 * visibility[frame] / 256) << frame;
        EXPECT_EQ(g->projX[0], 160);
        EXPECT_EQ(g->projY[0], 120);
        s16 corner[3];
        memcpy(corner, quad, sizeof corner);
        EXPECT_EQ(abs(corner[0]), 10);  // across the line of sight: the height
        EXPECT_EQ(abs(corner[1]), 20);  // upward: the width
        u16 raw = scenes[frame];
        image[120 * 320 + 160] = (u16)(raw << 8 | raw >> 8);
        objClass3_sampleDepth();
        EXPECT_EQ(g->depthSample[0], raw);
    }
    // Seen from behind (the camera on the other side of its axis): nothing.
    g_camera[2] = -1000;
    EXPECT_EQ(objClass3_buildGlare(s, 0), nullptr);

    object_lists.heads[0][FXSPRITE_KIND] = savedHead;
    view_views = savedViews;
    view_defaultNear = savedNear;
    video_depthBuffer = savedImage;
    video_screenWidth = savedW;
    video_screenHeight = savedH;
}

TEST(Glare, MessagesOfItsRowKillShowOrHideIt) {
    port_map_game_ram();
    static GlareBlock b;
    memset(&b, 0, sizeof b);
    GlareData* g = glare_data(b.sprite());
    g->row = 5;
    g->query = 1;
    struct Case {
        u32 row;
        s32 message;
        s8 query;
        const char* call;
    } cases[] = {
        {5, GLARE_MSG_HIDE, 2, nullptr},
        {5, GLARE_MSG_SHOW, -1, nullptr},
        {4, GLARE_MSG_HIDE, -1, nullptr},  // another row: ignored
        {5, 35, -1, nullptr},
        {4, GLARE_MSG_KILL, -1, nullptr},
        {5, GLARE_MSG_KILL, -1, "kill object"},
    };
    for (const Case& c : cases) {
        level_calls.clear();
        u32 data = c.row;
        objClass3_onMessage(&b.sprite()->head, &data, c.message);
        EXPECT_EQ(g->query, c.query) << c.row << " " << c.message;
        EXPECT_EQ(level_calls.size(), c.call ? 1u : 0u) << c.row << " " << c.message;
    }
}

TEST(Glare, PulseAndBlinkAnimateTheScale) {
    port_map_game_ram();
    static GlareBlock b;
    memset(&b, 0, sizeof b);
    GlareData* g = glare_data(b.sprite());
    game_frameTime = 0.5f;
    // Pulse: base 2, amplitude 1, phase pi/2, rate 1.
    g->params[0] = 2.0f, g->params[1] = 1.0f, g->params[2] = 1.5707964f, g->params[3] = 1.0f;
    objClass3_pulse(b.sprite());
    EXPECT_NEAR(g->scale, 3.0f, 1e-4f);
    EXPECT_NEAR(g->params[2], 2.0707964f, 1e-5f);
    // Blink: peak 5, base 1, amplitude 4, start 1, rise end 2, hold end 3,
    // period 4, inverse ramp 1; scale at phases a, then the phase after.
    struct Case {
        float a, scale, next;
    } cases[] = {{0.5f, 1.0f, 1.0f}, {1.5f, 3.0f, 2.0f}, {2.5f, 5.0f, 3.0f}, {3.25f, 4.0f, 3.75f},
                 {3.75f, 2.0f, 0.25f}};
    for (const Case& c : cases) {
        const float p[9] = {5, 1, 4, c.a, 1, 2, 3, 4, 1};
        memcpy(g->params, p, sizeof p);
        objClass3_blink(b.sprite());
        EXPECT_FLOAT_EQ(g->scale, c.scale) << c.a;
        EXPECT_FLOAT_EQ(g->params[3], c.next) << c.a;
    }
}

TEST(Glare, TheSunGlowComesFromEntryOneWithTheLightsOn) {
    port_map_game_ram();
    static LevelDescriptor d;
    LevelDescriptor* saved = level_descriptor;
    level_descriptor = &d;
    struct Case {
        u8 entry, lights;
        bool glow;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {4, 1, false}, {5, 1, false}, {200, 1, false}};
    for (const Case& c : cases) {
        level_calls.clear();
        memset(&g_glow, 0, sizeof g_glow);
        d.sunGlow = c.entry;
        light_levelLights = c.lights;
        testing::internal::CaptureStderr();
        objClass3_resetLevel();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(level_calls.size(), c.glow ? 1u : 0u) << (int)c.entry;
        if (c.glow) {
            EXPECT_EQ(level_calls[0], "glow_add 0 255");
            EXPECT_EQ(g_glow.flags, GLARE_SUN_MODE);
            EXPECT_EQ(g_glow.position.x, -73.0f);
            EXPECT_EQ(g_glow.position.y, 80.0f);
            EXPECT_EQ(g_glow.position.z, -95.0f);
        }
        bool outOfRange = c.entry >= GLARE_SUN_ENTRIES;
        EXPECT_EQ(log.find("out of range") != std::string::npos, outOfRange) << log;
    }
    level_descriptor = saved;
    light_levelLights = 0;
}

}  // namespace

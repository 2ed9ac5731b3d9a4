// The colour frame-buffer effect on a 292 x 216 test picture in game RAM:
// monochrome and pixelation against references written here, the timer,
// the skip-once flag and the other reasons an effect is held back, the
// messages, the reset, and the lens, also with a view partly off the picture.
#include <cmath>
#include <cstring>
#include <vector>
#include <algorithm>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/player/player_record.h"
#include "support/game_run.h"

namespace {

const s32 W = VIDEO_WIDTH, H = VIDEO_HEIGHT;
const s32 kFence = 4 * VIDEO_WIDTH;  // rows of guard pixels before and after the picture

u16 be(u16 v) { return (u16)(v >> 8 | v << 8); }  // the pixels are stored big-endian
u16 rgba(u32 r, u32 g, u32 b, u32 a) { return be((u16)(r << 11 | g << 6 | b << 1 | a)); }

class ColourFb : public ::testing::Test {
protected:
    u16* fb = nullptr;
    std::vector<u16> original;
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 2;
        video_screenWidth = W;
        cutscene_running = 0;
        game_paused = game_pauseRequest = game_pauseHold = 0;
        fade_resetAll();
        colourfb_reset();
        u16* block = (u16*)heap_alloc((W * H + 2 * kFence) * 2, 255, 3, 0, 1);
        ASSERT_NE(block, nullptr);
        for (s32 i = 0; i < kFence; i++) block[i] = block[kFence + W * H + i] = 0xA5A5;
        fb = block + kFence;
        ASSERT_GE((uintptr_t)fb, 0x80000000u);
        // Every pixel distinct in its channels and position.
        for (s32 y = 0; y < H; y++)
            for (s32 x = 0; x < W; x++) fb[y * W + x] = rgba(x & 31, (x + 7 * y) & 31, y & 31, (x + y) & 1);
        original.assign(fb, fb + W * H);
    }
    ColourFrameBufferEffect* make(u8 flags, s8 behaviour, s8 apply, u16 timer, u8 messages, u32 extra = 0,
                                  s32 list = 1) {
        ColourFbParams p = {flags, behaviour, apply, 0, timer, messages, 0};
        return colourfb_create(&p, extra, 7, list);
    }
    s32 count() const {
        s32 n = 0;
        for (s32 l = 0; l < 2; l++)
            for (ObjectHeader* o = object_lists.heads[l][COLOURFB_KIND]; o; o = o->next) n++;
        return n;
    }
    bool untouched() const { return memcmp(fb, original.data(), W * H * 2) == 0; }
    bool fenceWhole() const {
        for (s32 i = 0; i < kFence; i++)
            if (fb[-1 - i] != 0xA5A5 || fb[W * H + i] != 0xA5A5) return false;
        return true;
    }
};

TEST_F(ColourFb, MonochromeGivesEveryPixelItsGreenInRedAndBlue) {
    make(0, -1, COLOURFB_APPLY_MONOCHROME, 0, 0);
    colourfb_applyToFrameBuffer(fb);
    for (s32 i = 0; i < W * H; i++) {
        u16 o = be(original[i]), g = (o >> 6) & 31;
        ASSERT_EQ(be(fb[i]), (u16)(g << 11 | g << 6 | g << 1 | (o & 1))) << i;
    }
}

// The reference: each index maps to the last index at which the 16.16
// accumulator passed 1.0, counted from the rectangle's first index.
std::vector<s32> sourceMap(s32 first, s32 end, s32 step) {
    std::vector<s32> m;
    s32 src = first;
    s64 acc = 0;
    for (s32 i = first; i < end; i++) {
        acc += step;
        if (acc >= 65536) acc -= 65536, src = i;
        m.push_back(src);
    }
    return m;
}

TEST_F(ColourFb, PixelationRepeatsSourcePixelsInsideTheClampedRectangleOnly) {
    struct Case {
        const char* what;
        s32 x0, y0, x1, y1, step;
        s32 cx0, cy0, cx1, cy1;  // the rectangle after clamping
    } cases[] = {
        {"quarter step: blocks of 4", 10, 20, 50, 60, 16384, 10, 20, 50, 60},
        {"one source pixel per pixel", 0, 0, W, H, 65536, 0, 0, W, H},
        {"step of 0.3 pixels", 100, 100, 137, 131, 19661, 100, 100, 137, 131},
        {"past the right and bottom edges", 280, 200, 400, 300, 21845, 280, 200, W, H},
        {"past the left and top edges", -30, -10, 9, 7, 32768, 0, 0, 9, 7},
        {"empty", 40, 40, 40, 80, 16384, 0, 0, 0, 0},
        {"wholly outside", 300, 10, 320, 20, 16384, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        memcpy(fb, original.data(), W * H * 2);
        framebuffer_pixelate(fb, W, H, c.x0, c.y0, c.x1, c.y1, c.step);
        std::vector<s32> cols = sourceMap(c.cx0, c.cx1, c.step), rows = sourceMap(c.cy0, c.cy1, c.step);
        for (s32 y = 0; y < H; y++)
            for (s32 x = 0; x < W; x++) {
                bool in = x >= c.cx0 && x < c.cx1 && y >= c.cy0 && y < c.cy1;
                u16 want = in ? original[rows[y - c.cy0] * W + cols[x - c.cx0]] : original[y * W + x];
                ASSERT_EQ(fb[y * W + x], want) << c.what << " at " << x << "," << y;
            }
    }
}

TEST_F(ColourFb, TheTuningBehaviourSetsTheDefaultRectangleThatPixelationUses) {
    ColourFrameBufferEffect* e = make(0, COLOURFB_BEHAVIOUR_TUNING, COLOURFB_APPLY_PIXELATE, 0, 0,
                                      sizeof(ColourFbPixelation));
    colourfb_update(&e->header, nullptr);
    const ColourFbPixelation* p = (const ColourFbPixelation*)e->extra;
    EXPECT_FLOAT_EQ(p->posS, 0.0f);
    EXPECT_FLOAT_EQ(p->sizeT, 0.5f);
    EXPECT_EQ(p->step, 65536);
    // Centre 0, half size 0.5: the middle half of the picture, at one source
    // pixel per pixel, so nothing changes; a coarser step changes just that
    // rectangle.
    colourfb_applyToFrameBuffer(fb);
    EXPECT_TRUE(untouched());
    ((ColourFbPixelation*)e->extra)->step = 8192;
    colourfb_applyToFrameBuffer(fb);
    std::vector<u16> want = original;
    framebuffer_pixelate(want.data(), W, H, 73, 54, 219, 162, 8192);
    EXPECT_EQ(memcmp(fb, want.data(), W * H * 2), 0);
    EXPECT_NE(fb[100 * W + 100], original[100 * W + 100]);
}

TEST_F(ColourFb, SkipOnceHoldsBackExactlyOneFrameAndTheOtherFlagsHoldWhileTheyApply) {
    ColourFrameBufferEffect* e = make(COLOURFB_SKIP_ONCE, -1, COLOURFB_APPLY_MONOCHROME, 0, 0);
    colourfb_applyToFrameBuffer(fb);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(e->params.flags, 0);
    colourfb_applyToFrameBuffer(fb);
    EXPECT_FALSE(untouched());

    struct Case {
        const char* what;
        u8 flags;
        s8 apply;
        void (*set)();
        bool applied;
    } cases[] = {
        {"no apply handler", 0, -1, [] {}, false},
        {"cutscene running", COLOURFB_NOT_IN_CUTSCENE, 2, [] { cutscene_running = 1; }, false},
        {"cutscene flag, none running", COLOURFB_NOT_IN_CUTSCENE, 2, [] {}, true},
        {"view 0 fading", COLOURFB_NOT_ZOOMED, 2, [] { fade_start(0, 0, 0, 10, 1, 0), fade_views[0].elapsed = 5; }, false},
        {"view 0 zoomed", COLOURFB_NOT_ZOOMED, 2, [] { fade_views[0].irisValue = 0.5f; }, false},
        {"view 1 zoomed only", COLOURFB_NOT_ZOOMED, 2, [] { fade_views[1].irisValue = 0.5f; }, true},
    };
    for (const Case& c : cases) {
        SetUp();
        make(c.flags, -1, c.apply, 0, 0);
        c.set();
        colourfb_applyToFrameBuffer(fb);
        EXPECT_EQ(!untouched(), c.applied) << c.what;
    }
}

TEST_F(ColourFb, EachEffectOfBothListsAppliesOncePerFrameAndTheTimerEndsIt) {
    // Two monochrome effects give the same picture as one; a pixelation in
    // list 0 runs before the monochrome of list 1.
    ColourFrameBufferEffect* pix = make(0, -1, COLOURFB_APPLY_PIXELATE, 0, 0, sizeof(ColourFbPixelation), 0);
    *(ColourFbPixelation*)pix->extra = {0.0f, 0.0f, 1.0f, 1.0f, 16384};
    ColourFrameBufferEffect* mono = make(COLOURFB_TIMED, -1, COLOURFB_APPLY_MONOCHROME, 3, 0, 0, 1);
    colourfb_applyToFrameBuffer(fb);
    std::vector<u16> want = original;
    framebuffer_pixelate(want.data(), W, H, 0, 0, W, H, 16384);
    framebuffer_makeMonochrome(want.data(), want.data() + W * H);
    EXPECT_EQ(memcmp(fb, want.data(), W * H * 2), 0);
    EXPECT_EQ(colourfb_state.applications, 1u);
    EXPECT_EQ(colourfb_state.lastFrameBuffer, fb);

    // Timer 3 at 2 ticks a frame: 1, then -1 ends it.
    colourfb_update(&mono->header, nullptr);
    EXPECT_EQ(mono->params.timer, 1);
    EXPECT_EQ(mono->header.kind, COLOURFB_KIND);
    colourfb_update(&mono->header, nullptr);
    EXPECT_NE(mono->header.kind, COLOURFB_KIND);

    colourfb_reset();
    EXPECT_EQ(colourfb_state.applications, 0u);
    EXPECT_EQ(colourfb_state.lastFrameBuffer, nullptr);
}

TEST_F(ColourFb, ThePresetIsATimedMonochromeAndMessagesReachEveryEffect) {
    colourfb_createPreset(40, 9, 1);
    ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)object_lists.heads[1][COLOURFB_KIND];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->params.flags, COLOURFB_TIMED);
    EXPECT_EQ(e->params.behaviour, -1);
    EXPECT_EQ(e->params.apply, COLOURFB_APPLY_MONOCHROME);
    EXPECT_EQ(e->params.timer, 40);
    EXPECT_EQ(e->header.ownerTag, 9);

    // Reference class: message 0 naming its record or its id ends it; 45
    // moves it to the other record.
    static u8 recA[64], recB[64];
    ColourFrameBufferEffect* ref = make(0, -1, 2, 0, COLOURFB_MESSAGES_REFERENCE, sizeof(ColourFbReference));
    *(ColourFbReference*)ref->extra = {recA, 5, {}};
    ObjectSwapData swap = {recA, recB, 5, 6};
    colourfb_sendMessage(&swap, 45);
    EXPECT_EQ(((ColourFbReference*)ref->extra)->record, recB);
    EXPECT_EQ(((ColourFbReference*)ref->extra)->id, 6);
    ObjectAboutData other = {recA, 5};
    colourfb_sendMessage(&other, 0);
    EXPECT_EQ(count(), 2);
    ObjectAboutData byId = {nullptr, 6};
    colourfb_sendMessage(&byId, 0);
    EXPECT_EQ(count(), 1);
    // Owner kills: codes 15 and 16 end the effects of the named owner.
    u8 owner[4] = {9};
    colourfb_sendMessage(owner, 15);
    EXPECT_EQ(count(), 0);
}

// ---- The lens ----

struct LensWorld {
    View views[5];
    Player player;
};

class Lens : public ColourFb {
protected:
    LensWorld* world = nullptr;
    void SetUp() override {
        ColourFb::SetUp();
        world = (LensWorld*)heap_alloc(sizeof(LensWorld), 255, 3, 0, 1);
        memset(world, 0, sizeof *world);
        view_views = world->views;
        view_recordCount = 5;
        world->player.playerNumber = 0;
    }
    ColourFrameBufferEffect* lensAt(float cx, float cy) {
        world->views[0].centreX = cx, world->views[0].centreY = cy;
        ColourFrameBufferEffect* e = screenfx_createLens(&world->player);
        if (e != nullptr) e->params.flags &= (u8)~COLOURFB_SKIP_ONCE;
        return e;
    }
};

// Each test pixel is unique within any 24 x 24 square, so a pixel's value
// tells where in the copied block it came from. Magnified about the centre:
// every pixel the lens changes lies in the disc (radius 12, a pixel of slack
// for the truncations) and shows a pixel of the block no farther from the
// centre than itself, and a pixel half way out shows one from about a
// quarter of the way. The guard rows about the picture stay untouched.
TEST_F(Lens, MagnifiesTheDiscAboutTheViewCentreAndWritesOnlyInsideThePicture) {
    struct Case {
        const char* what;
        float cx, cy;
    } cases[] = {
        {"centre of the picture", 146.0f, 108.0f},
        {"half past the top-left corner", 4.0f, 3.0f},
        {"half past the bottom-right corner", 288.0f, 212.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        ColourFrameBufferEffect* e = lensAt(c.cx, c.cy);
        ASSERT_NE(e, nullptr) << c.what;
        const ScreenFxLens* lens = (const ScreenFxLens*)e->extra;
        EXPECT_EQ(lens->block, lens->pixels);
        EXPECT_EQ(lens->column, (s32)(c.cx - 12));
        EXPECT_EQ(lens->rowOffset, (s32)(c.cy - 12) * W);
        colourfb_applyToFrameBuffer(fb);
        EXPECT_TRUE(fenceWhole()) << c.what;
        std::map<u16, std::pair<s32, s32>> where;
        const s32 left = (s32)(c.cx - 12), top = (s32)(c.cy - 12);
        for (s32 y = std::max(top, 0); y < std::min(top + 24, H); y++)
            for (s32 x = std::max(left, 0); x < std::min(left + 24, W); x++) where[original[y * W + x]] = {x, y};
        s32 changed = 0;
        for (s32 i = 0; i < W * H; i++) {
            const float dx = i % W - c.cx, dy = i / W - c.cy, d = sqrtf(dx * dx + dy * dy);
            if (fb[i] == original[i]) continue;
            changed++;
            ASSERT_LE(d, 13.0f) << c.what << " outside the disc at " << i % W << "," << i / W;
            auto it = where.find(fb[i]);
            ASSERT_NE(it, where.end()) << c.what << " at " << i % W << "," << i / W;
            const float sx = it->second.first - c.cx, sy = it->second.second - c.cy;
            EXPECT_LE(sqrtf(sx * sx + sy * sy), d + 1.5f) << c.what << " at " << i % W << "," << i / W;
        }
        EXPECT_GT(changed, 100) << c.what;
    }
    SetUp();
    lensAt(146.0f, 108.0f);
    colourfb_applyToFrameBuffer(fb);
    u16 halfWay = fb[108 * W + 140];  // 6 pixels left of the centre
    for (s32 y = 96; y < 120; y++)
        for (s32 x = 134; x < 158; x++)
            if (original[y * W + x] == halfWay) EXPECT_LE(abs(x - 146) + abs(y - 108), 4) << x << "," << y;
}

TEST_F(Lens, MadeHeldBackOneFrameAndEndedByItsPlayersRemovalOrCharacter) {
    world->views[0].centreX = 146.0f, world->views[0].centreY = 108.0f;
    ColourFrameBufferEffect* e = screenfx_createLens(&world->player);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->params.flags, COLOURFB_NOT_IN_CUTSCENE | COLOURFB_SKIP_ONCE | COLOURFB_NOT_ZOOMED);
    EXPECT_EQ(e->params.timer, 300);
    EXPECT_EQ(e->header.list, 1);
    EXPECT_EQ(e->header.ownerTag, 255);
    colourfb_applyToFrameBuffer(fb);
    EXPECT_TRUE(untouched());
    game_paused = 1;
    colourfb_applyToFrameBuffer(fb);
    EXPECT_TRUE(untouched());
    game_paused = 0;

    Player other = {};
    screenfx_removeForOwner(&other);
    EXPECT_EQ(count(), 1);
    // Message 0 about a record that is not a Character never matches.
    static u8 notACharacter[1024];
    ObjectAboutData about = {notACharacter, 0};
    colourfb_sendMessage(&about, 0);
    EXPECT_EQ(count(), 1);
    // Message 0 about the player's Character ends it.
    Character* ch = &characters[3];
    ch->player = (u8*)&world->player;
    about = {ch, 0};
    colourfb_sendMessage(&about, 0);
    EXPECT_EQ(count(), 0);
    ch->player = nullptr;

    screenfxHudFlag = 1;
    screenfx_createLens(&world->player);
    screenfx_removeForOwner(&world->player);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(screenfxHudFlag, 0);
}

}  // namespace

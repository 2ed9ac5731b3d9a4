// World and view overlays: the flyers' model slots and their flight, the
// drifting leaves' view rule, the head mosaic, screen-image frames and blob
// shadows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "game/characters/character.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/blobshadow.h"
#include "game/objects/drift.h"
#include "game/objects/screenimg.h"
#include "game/objects/swarm.h"
#include "game/objects/viewfx.h"
#include "overlays_fakes.h"
#include "game/core/heap.h"
#include "support/effect_harness.h"

namespace {

std::vector<ObjectHeader*> live(s32 kind) {
    std::vector<ObjectHeader*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back(o);
    return out;
}

// Whether the heap still holds `payload` as a block in use (a freed block is
// free or merged into a free neighbour).
bool heapHolds(const void* payload) {
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
        if (b + HEAP_HEADER_SIZE == (u32)(uintptr_t)payload) return heap_blockTag(b) != HEAP_TAG_FREE;
    return false;
}

s32 usedBlocks() {
    s32 n = 0;
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) n += heap_blockTag(b) != HEAP_TAG_FREE;
    return n;
}

class OverlaysTest : public ::testing::Test {
protected:
    View* savedViews = view_views;
    void SetUp() override {
        fx_resetWorld();
        ofakes = OverlayFakes();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_currentMap = 0;
        swarm_resetAll();
    }
    void TearDown() override { view_views = savedViews; }
    // Runs the test on a cartridge of the flyers' models (a fresh heap there).
    void run(std::function<void()> body, bool smallWings = false) {
        overlays_onCart(smallWings, [&] {
            SetUp();
            body();
        });
    }
};

// ---- Model slots ----

TEST_F(OverlaysTest, SlotsLoadAreMarkedAndAreFreedThreeFramesAfterTheirFlockEnds) {
  run([&] {
    ofakes.ground = 0;
    s32 h = swarm_start(0, 0, 0, 3, 7, 0, 0, 30, 0, 0, 0);
    ASSERT_EQ(h, 0);
    ASSERT_NE(swarm_slots[6].block, nullptr);
    EXPECT_EQ(swarm_slotStates[6], 1);
    ASSERT_EQ(live(20).size(), 3u);
    void* block = swarm_slots[6].block;
    // While the flock holds its handle its flyers keep the slot in use.
    for (s32 frame = 0; frame < 10; frame++) {
        object_updatePassA();
        swarm_updateSlots();
        ASSERT_NE(swarm_slots[6].block, nullptr) << frame;
    }
    // Released: the flyers fade out (4 a tick from full) and die, and the
    // slot goes three frames after the last frame they marked it.
    swarm_handleSlots[h] = 0;
    s32 lastMarked = -1, freedAt = -1;
    for (s32 frame = 0; frame < 200 && freedAt < 0; frame++) {
        object_updatePassA();
        if (swarm_slotStates[6] == 1) lastMarked = frame;
        swarm_updateSlots();
        if (swarm_slots[6].block == nullptr) freedAt = frame;
    }
    EXPECT_TRUE(live(20).empty());
    ASSERT_GE(lastMarked, 0);
    EXPECT_EQ(freedAt, lastMarked + 3);
    EXPECT_FALSE(heapHolds(block));
    EXPECT_EQ(swarm_setupLists[6], 0u);
  });
}

// Slots 8 and 9 each own their block and free it once, whichever goes first.
TEST_F(OverlaysTest, SlotsEightAndNineFreeEachBlockOnceInEitherOrder) {
  run([&] {
    for (s32 first : {8, 9}) {
        swarm_resetAll();
        swarm_loadSlotAndNext(8);
        ASSERT_NE(swarm_slots[8].block, nullptr);
        ASSERT_NE(swarm_slots[9].block, nullptr);
        ASSERT_NE(swarm_slots[8].block, swarm_slots[9].block);
        EXPECT_EQ(swarm_slots[9].drawList, swarm_slots[8].drawList);
        void* blocks[2] = {swarm_slots[8].block, swarm_slots[9].block};
        const s32 second = first == 8 ? 9 : 8;
        // The second slot stays in use for ten frames more.
        for (s32 frame = 0; frame < 14; frame++) {
            if (frame < 10) swarm_slotStates[second] = 1;
            swarm_updateSlots();
        }
        EXPECT_EQ(swarm_slots[8].block, nullptr) << first;
        EXPECT_EQ(swarm_slots[9].block, nullptr) << first;
        EXPECT_FALSE(heapHolds(blocks[0])) << first;
        EXPECT_FALSE(heapHolds(blocks[1])) << first;
    }
  });
}

TEST_F(OverlaysTest, AModelTooSmallForItsWingsOrMissingLeavesTheSlotEmpty) {
  run([&] {
    // Slot 7's model is 160 bytes (its wing vertices run to 48 + 0x140), slot
    // 6's missing: the refused block goes back to the heap.
    const s32 used = usedBlocks();
    swarm_ensureSlot(7);
    swarm_ensureSlot(6);
    EXPECT_EQ(swarm_slots[7].block, nullptr);
    EXPECT_EQ(swarm_slots[6].block, nullptr);
    EXPECT_EQ(usedBlocks(), used);
    // Flyers of an empty slot kill themselves on their first update.
    swarm_createKind20(2, 0, 0, 0, 0.8f, 0.5f, 0, 400, 0, 0, 0, 77, 20, 0, 6, 0, 2, 0);
    ASSERT_EQ(live(20).size(), 2u);
    object_updatePassA();
    for (ObjectHeader* o : live(20)) EXPECT_EQ(o->kind, OBJECT_KIND_KILLED);
  }, true);
}

TEST_F(OverlaysTest, AFifthFlockFindsNoHandle) {
  run([&] {
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(swarm_start(0, 0, 0, 1, 7, 0, 0, 30, 0, 0, 0), i);
    const size_t flyers = live(20).size();
    EXPECT_EQ(swarm_start(0, 0, 0, 1, 7, 0, 0, 30, 0, 0, 0), -1);
    EXPECT_EQ(live(20).size(), flyers);
    EXPECT_EQ(swarm_start(0, 0, 0, 1, 8, 0, 0, 30, 0, 0, 0), -1);
  });
}

// ---- Flight ----

TEST_F(OverlaysTest, RoamingFlyersStayNearTheirHomeRing) {
  run([&] {
    u32 seed = 12345;
    std::vector<u32> values;
    for (s32 i = 0; i < 20000; i++) values.push_back(seed = seed * 1103515245u + 12345u);
    fx_random_ints(values);
    const s32 outer = 30 * 16;
    ASSERT_EQ(swarm_start(1000, 0, -2000, 4, 7, 0, 0, 30, 0, 0, 0), 0);
    std::vector<ObjectHeader*> flyers = live(20);
    ASSERT_EQ(flyers.size(), 4u);
    float farthest = 0.0f;
    for (s32 frame = 0; frame < 900; frame++) {
        object_updatePassA();
        swarm_updateSlots();
        for (ObjectHeader* o : flyers) {
            const Flyer* f = (const Flyer*)o;
            ASSERT_EQ(o->kind, 20) << frame;
            farthest = std::max(farthest, hypotf(f->x - 1000.0f, f->z + 2000.0f));
        }
    }
    // Speed and turn limits let a flyer overshoot the ring by a turn's width.
    EXPECT_LT(farthest, (float)outer + 300.0f);
    EXPECT_GT(farthest, (float)outer * 0.5f);
  });
}

// ---- Drifting leaves ----

struct DriftView {
    View views[2];
    void setUp() {
        memset(views, 0, sizeof views);
        for (View& v : views) v.fovH = v.fovV = 90.0f;
        view_views = views;
        for (s32 v = 0; v < 2; v++) {
            memset(&view_cameraMatrices[v], 0, sizeof(FloatMatrix));
            for (s32 i = 0; i < 4; i++) view_cameraMatrices[v].m[i][i] = 1.0f;
        }
        view_defaultNear = 1.0f;
        view_defaultFar = 10000.0f;
    }
};

// A kind-8 leaf dies once every view that showed it has lost it; one never
// seen is never killed by that rule.
TEST_F(OverlaysTest, LeavesDieWhenEveryViewThatShowedThemLostThem) {
  run([&] {
    DriftView dv;
    dv.setUp();
    DisplayListCommand list[64];
    struct Step {
        s32 view;
        s16 z;       // -100 in front of the views, 100 behind
        bool alive;  // after the update that follows
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"never seen", {{0, 100, true}, {1, 100, true}, {0, 100, true}}},
        {"seen and lost in one view", {{0, -100, true}, {0, 100, false}}},
        {"seen in two, lost in one", {{0, -100, true}, {1, -100, true}, {0, 100, true}, {1, 100, false}}},
    };
    for (const Case& c : cases) {
        DriftPiece* p = (DriftPiece*)drift_create(0, 0, 0, 0, 0, 1000, 0, 4, 4, 2, DRIFT_KIND_FALLING);
        ASSERT_NE(p, nullptr) << c.name;
        p->driftX = p->driftZ = 0;
        for (const Step& s : c.steps) {
            p->z = s.z;
            drift_draw(list, &p->head, s.view);
            drift_update(&p->head, nullptr);
            EXPECT_EQ(p->head.kind == DRIFT_KIND_FALLING, s.alive) << c.name;
        }
    }
    // Kinds 12 and 89 are drawn wherever they are and never killed by it.
    DriftPiece* p = (DriftPiece*)drift_create(0, 0, 0, 100, 0, 1000, 0, 4, 4, 2, DRIFT_KIND_PLAIN);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(drift_draw(list, &p->head, 0), list);
    drift_update(&p->head, nullptr);
    EXPECT_EQ(p->head.kind, DRIFT_KIND_PLAIN);
  });
}

TEST_F(OverlaysTest, ARisingLeafClimbsThenFallsAtThreeAndSettles) {
  run([&] {
    DriftPiece* p = drift_createKind9(0, 0, 0, 0, 3.0f);  // fall = 1
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->restHeight, 3);  // the fake floor at 0, plus 3
    EXPECT_EQ(p->fall, 1);
    drift_updateKind9(&p->head, nullptr);
    EXPECT_EQ(p->y, 4);
    EXPECT_EQ(p->fall, -3);
    drift_updateKind9(&p->head, nullptr);
    EXPECT_EQ(p->y, 3);
    EXPECT_EQ(p->life, DRIFT_LAND_TIME);
    EXPECT_EQ(drift_createKind9(0, 0, 0, 0, 0.5f), nullptr);
  });
}

// ---- The head mosaic ----

TEST_F(OverlaysTest, TheMosaicMatchesAReferencePixelation) {
  run([&] {
    Character* ch = fx_fakeCharacter(0, 5, 0);
    colourfb_createForCharacter(ch, 100, 255, 0);
    std::vector<ObjectHeader*> effects = live(COLOURFB_KIND);
    ASSERT_EQ(effects.size(), 1u);
    ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)effects[0];
    ColourFbHead* h = (ColourFbHead*)e->extra;
    EXPECT_EQ(h->character, ch);
    EXPECT_EQ(h->step, 10000);
    struct Rect {
        s16 x0, y0, x1, y1;
        s32 step;
    } rects[] = {{40, 30, 120, 90, 10000}, {250, 180, 291, 215, 30000}, {0, 0, 291, 215, 65536}};
    for (const Rect& r : rects) {
        std::vector<u16> picture(VIDEO_WIDTH * VIDEO_HEIGHT), expected;
        for (size_t i = 0; i < picture.size(); i++) picture[i] = (u16)(i * 2654435761u >> 7);
        expected = picture;
        auto map = [](s32 first, s32 last, s32 step) {
            std::vector<s32> m;
            s32 source = first;
            u32 acc = 0;
            for (s32 i = first; i <= last; i++) {
                acc += (u32)step;
                if (acc >= 65536) acc -= 65536, source = i;
                m.push_back(source);
            }
            return m;
        };
        std::vector<s32> cols = map(r.x0, r.x1, r.step), rows = map(r.y0, r.y1, r.step);
        for (s32 y = r.y0; y <= r.y1; y++)
            for (s32 x = r.x0; x <= r.x1; x++)
                expected[y * VIDEO_WIDTH + x] = picture[rows[y - r.y0] * VIDEO_WIDTH + cols[x - r.x0]];
        h->x0 = r.x0, h->y0 = r.y0, h->x1 = r.x1, h->y1 = r.y1, h->step = r.step;
        h->flags = 1;
        video_screenWidth = VIDEO_WIDTH;
        colourfb_pixelate(e, picture.data());
        EXPECT_TRUE(picture == expected) << r.x0 << "," << r.y0;
        // Switched off, the picture is left alone.
        h->flags = 0;
        std::vector<u16> before = picture;
        colourfb_pixelate(e, picture.data());
        EXPECT_TRUE(picture == before);
    }
  });
}

// ---- Screen images ----

TEST_F(OverlaysTest, ScreenImageFramesWrapBothWays) {
  run([&] {
    struct Case {
        s16 frame, speed;
        s32 ticks;
        s16 expected;
    } cases[] = {
        {400, 200, 1, 88},    // 600 past 512 wraps to the start
        {100, -200, 1, 412},  // -100 wraps to the end
        {0, 256, 2, 0},       // two whole frames round
        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        ScreenImageParams p = {};
        p.frame = c.frame, p.frameSpeed = c.speed, p.frameCount = 2;
        ScreenImage* s = fxk94_create(&p, 255);
        ASSERT_NE(s, nullptr);
        game_frameTicks = (u32)c.ticks;
        fxk94_update(&s->head, nullptr);
        EXPECT_EQ(s->p.frame, c.expected) << c.frame << " " << c.speed;
        EXPECT_EQ(s->head.kind, SCREENIMG_KIND);
    }
    // A timed image dies when its timer reaches 0; one without a size is
    // updated but draws nothing.
    game_frameTicks = 1;
    ScreenImageParams p = {};
    p.timer = 2, p.frameCount = 1;
    ScreenImage* s = fxk94_create(&p, 255);
    fxk94_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, SCREENIMG_KIND);
    DisplayListCommand list[16];
    EXPECT_EQ(fxk94_draw(list, &s->head, 0), list);
    fxk94_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
  });
}

// ---- Blob shadows ----

TEST_F(OverlaysTest, ABlobShadowIsDarkestAndLargestOnTheFloor) {
  run([&] {
    Character* ch = fx_fakeCharacter(0, 5, 0);
    static const s16 flat[9] = {-500, 0, -500, 500, 0, -500, -500, 0, 500};
    memcpy(ch->groundTri, flat, sizeof flat);
    ch->radius = 100;
    ch->scaleX = 1.0f;
    ch->heading = 0;
    ch->floorY = 0.0f;
    // Without a picture for its image no shadow is made.
    EXPECT_EQ(object_createKind75(BLOBSHADOW_MODE_CHARACTER, ch, 0, 0, 0), nullptr);
    blobshadow_textureIds[0] = 1;
    struct Case {
        float height;
        s32 alpha;
        float corner;  // 100 x factor
    } cases[] = {{0.0f, 160, 50.0f}, {100.0f, 106, 100.0f * 100.0f / 300.0f}, {700.0f, 40, 12.5f}};
    for (const Case& c : cases) {
        ch->posY = c.height;
        BlobShadow* b = (BlobShadow*)object_createKind75(BLOBSHADOW_MODE_CHARACTER, ch, 0, 0, 0);
        ASSERT_NE(b, nullptr);
        fxk75_update(&b->head, nullptr);
        ASSERT_EQ(b->drawn, 1) << c.height;
        EXPECT_EQ(b->alpha, c.alpha) << c.height;
        const BlobShadowVertex& v = b->vertices[game_frameParity & 1][0];
        EXPECT_NEAR(std::sqrt((float)(v.x * v.x + v.y * v.y + v.z * v.z)), c.corner, 1.5f) << c.height;
    }
    // Below its floor the owner has no shadow.
    ch->posY = -10.0f;
    BlobShadow* b = (BlobShadow*)object_createKind75(BLOBSHADOW_MODE_CHARACTER, ch, 0, 0, 0);
    fxk75_update(&b->head, nullptr);
    EXPECT_EQ(b->drawn, 0);
    blobshadow_textureIds[0] = 0;
  });
}

}  // namespace

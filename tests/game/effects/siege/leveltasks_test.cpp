// The level effect hooks and tasks: the animated segments' frames and their
// counter, the signal lamps by row and state, a drip area out of view and
// the props' delayed effects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/PouringStream/pouringstream.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/fxsprite.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_words.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/glare.h"
#include "game/levels/placement.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "support/effect_harness.h"

namespace {

class LevelTasks : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        segtex_animCounter = 0;
    }
};

// With the counter at 256 k, segment 2 + i shows frame (k + 13 i) mod 5 of
// the first list (segments 2..5) or the second (6 and 7); each texture is
// loaded at 0x80400000 plus its id.
TEST_F(LevelTasks, SegmentsShowFrameKPlusThirteenIModFive) {
    const u16 listA[5] = {4702, 4704, 4706, 4708, 4710};
    const u16 listB[5] = {4697, 4698, 4699, 4700, 4701};
    for (u16 id : listA) fx_textureLoaded(id, 0x80400000u + id);
    for (u16 id : listB) fx_textureLoaded(id, 0x80400000u + id);
    for (s32 k : {0, 1, 2, 4, 7, 200, 255}) {
        segtex_animCounter = (u16)(256 * k + 255);  // anywhere inside frame k
        DisplayListCommand list[ANIMSEG_SEGMENTS + 1];
        memset(list, 0, sizeof list);
        DisplayListCommand* end = segtex_bindAnimatedSegments(list);
        ASSERT_EQ(end - list, ANIMSEG_SEGMENTS);
        for (s32 i = 0; i < ANIMSEG_SEGMENTS; i++) {
            const s32 f = (k + 13 * i) % 5;
            EXPECT_EQ(list[i].w0, 0xDB060000u | (u32)(8 + 4 * i)) << "k " << k << " segment " << i + 2;
            EXPECT_EQ(list[i].w1, 0x80400000u + (i < 4 ? listA[f] : listB[f])) << "k " << k << " segment " << i + 2;
        }
    }
}

// Hook 24 with argument 0 adds 64 a tick: at 2 ticks a frame the lists move
// one frame every 2 frames; any other argument leaves the counter alone.
TEST_F(LevelTasks, TheCounterMovesOneFrameEveryTwoFramesAtTwoTicks) {
    game_frameTicks = 2;
    segtex_stepAnimatedSegments(1);
    EXPECT_EQ(segtex_animCounter, 0);
    for (s32 frame = 1; frame <= 6; frame++) {
        segtex_stepAnimatedSegments(0);
        EXPECT_EQ(segtex_animCounter, 128 * frame);
        EXPECT_EQ(segtex_animCounter / 256, frame / 2);
    }
    segtex_animCounter = 65500;
    segtex_stepAnimatedSegments(0);
    EXPECT_EQ(segtex_animCounter, (65500 + 128) % 65536) << "wraps";
}

// Row 12 lights green (0x00FF) for states 1 and 2 and red (0xFF00) for 3,
// row 13 green for 2 and red for 3, row 14 red for 3; every other state
// puts the lamp out.
TEST_F(LevelTasks, SignalLampsFollowTheState) {
    struct Row {
        u8 row, state;
        bool lit;
        u8 red, green;
    };
    const Row rows[] = {
        {12, 0, false, 0, 0}, {12, 1, true, 0, 255},  {12, 2, true, 0, 255},  {12, 3, true, 255, 0},
        {13, 1, false, 0, 0}, {13, 2, true, 0, 255},  {13, 3, true, 255, 0},  {14, 2, false, 0, 0},
        {14, 3, true, 255, 0}, {14, 4, false, 0, 0},  {12, 200, false, 0, 0},
    };
    std::vector<u8> block(FXSPRITE_SIZE + sizeof(GlareData), 0);
    FxSprite* s = (FxSprite*)block.data();
    for (const Row& r : rows) {
        glare_data(s)->row = r.row;
        memset(s->t.colour, 0x77, sizeof s->t.colour);
        s->t.flags = r.lit ? 0x40400000u : 0x40400002u;  // the opposite of what should come
        u8 data[4] = {r.state, 0, 0, 0};
        signallamp_onMessage(&s->head, data, SIGNAL_LAMP_MESSAGE);
        EXPECT_EQ((s->t.flags & 0x2) != 0, r.lit) << "row " << (int)r.row << " state " << (int)r.state;
        if (!r.lit) continue;
        EXPECT_EQ(s->t.colour[0], r.red) << "row " << (int)r.row << " state " << (int)r.state;
        EXPECT_EQ(s->t.colour[1], r.green) << "row " << (int)r.row << " state " << (int)r.state;
        EXPECT_EQ(s->t.colour[2], 0) << "the second colour word is cleared";
        EXPECT_EQ(s->t.colour[3], 0) << "the second colour word is cleared";
    }
    // Another message or another row changes nothing.
    glare_data(s)->row = 11;
    s->t.flags = 0;
    u8 data[4] = {3, 0, 0, 0};
    signallamp_onMessage(&s->head, data, SIGNAL_LAMP_MESSAGE);
    glare_data(s)->row = 12;
    signallamp_onMessage(&s->head, data, SIGNAL_LAMP_MESSAGE + 1);
    EXPECT_EQ(s->t.flags, 0u);
}

// With rand 0 the area gains 5624e-10 x area a unit of frame time: 0.5624
// for an area of 1e6. Out of every view the whole units go unspent and the
// fraction stays.
TEST_F(LevelTasks, ADripAreaOutOfViewKeepsItsFraction) {
    CollisionNode node;
    memset(&node, 0, sizeof node);  // no view bits
    Placement placement;
    memset(&placement, 0, sizeof placement);
    TimedTask* t = task_createSimple(300, -1, CEILING_DRIP_UPDATE, 0, 0, sizeof(CeilingDripData), 255, 1);
    ASSERT_NE(t, nullptr);
    CeilingDripData* d = (CeilingDripData*)t->data;
    memset(d, 0, sizeof *d);
    d->placement = &placement;
    d->area = 1e6f;
    d->node = &node;
    ceilingdrip_update(t);
    EXPECT_NEAR(d->accumulator, 0.5624f, 1e-5);
    ceilingdrip_update(t);
    EXPECT_NEAR(d->accumulator, 0.1248f, 1e-5);
    ceilingdrip_update(t);
    EXPECT_NEAR(d->accumulator, 0.6872f, 1e-5);
    EXPECT_EQ(object_lists.heads[1][FXSPRITE_KIND], nullptr) << "no drop";
}

// Props 251 to 254 start effect types 1, 2, 4 and 3 when their task's 100
// ticks are over; any other prop's task is killed at once.
TEST_F(LevelTasks, APropsDelayedEffectFollowsItsIdAndOthersGetNone) {
    const struct {
        u8 id;
        s32 type;  // 0: none
    } cases[] = {{251, 1}, {252, 2}, {253, 4}, {254, 3}, {250, 0}, {255, 0}};
    for (const auto& c : cases) {
        fx_resetWorld();
        fx_fakeCharacter(3, STREAM_OWNER_ID, 1);  // the stream types 1 to 4 need it
        Prop prop;
        memset(&prop, 0, sizeof prop);
        prop.id = c.id;
        TimedTask* t = fx_taskForPropState(&prop);
        ASSERT_NE(t, nullptr);
        if (c.type == 0) {
            EXPECT_EQ(t->kind, OBJECT_KIND_KILLED) << (int)c.id;
            continue;
        }
        EXPECT_EQ(t->timer, PROP_EFFECT_DELAY);
        EXPECT_EQ(t->expiryIndex, PROP_EFFECT_EXPIRY);
        EXPECT_TRUE(fx_objects(PSYS_KIND).empty());
        task_expiryHandlers[t->expiryIndex](t);
        task_kill(t);
        // The stream of its type: the same as the type's own creator makes.
        std::vector<ObjectHeader*> made = fx_objects(PSYS_KIND);
        ASSERT_EQ(made.size(), 1u) << (int)c.id;
        ParticleSystem* expected = psys_createByType(c.type);
        ASSERT_NE(expected, nullptr);
        const ParticleSystem* got = (const ParticleSystem*)made[0];
        EXPECT_EQ(memcmp(&got->t, &expected->t, sizeof got->t), 0) << (int)c.id;
    }
}

}  // namespace

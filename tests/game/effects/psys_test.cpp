// The particle-system core: sizes and pointers from the template, the ring,
// the timed life and handler dispatch with their kill paths, the draw, the
// messages and the light buffers.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/objects/frame_blocks.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

std::vector<std::string> handled;
// What the motion row returns to the core. 1 lets the update go on; a test sets 0 to make the
// update kill the system.
s32 motionResult = 1;
// A behaviour index for the motion row to write into the system while it runs; 0 means leave the
// index alone.
u8 motionSetsBehaviour = 0;

s32 motionRow(ParticleSystem* s, s32) {
    handled.push_back("motion");
    if (motionSetsBehaviour) s->behaviour = motionSetsBehaviour;
    return motionResult;
}
// The comma expression logs first and then yields 1, which keeps the row on one line.
s32 behaviourRow(ParticleSystem*, s32) { return handled.push_back("behaviour"), 1; }
s32 extraRow(ParticleSystem*, s32) { return handled.push_back("extra"), 1; }
DisplayListCommand* drawRow(ParticleSystem*, DisplayListCommand* gfx, s32 view) {
    handled.push_back("draw view " + std::to_string(view));
    // Moves the list on by one command without writing it, so the caller can tell from the
    // returned pointer alone that the row ran.
    return gfx + 1;
}
void killRow(ParticleSystem* s) {
    handled.push_back("class kill");
    // The row replaces the default ending, so it must call it; otherwise the system would keep its
    // live kind and its blocks.
    psys_killDefault(s);
}
void messageRow(ParticleSystem*, void* data, s32 code) {
    // Reads the first byte of the data, so each message sent while this row is installed needs at
    // least one readable byte.
    handled.push_back("message " + std::to_string(code) + " data " + std::to_string(*(u8*)data));
}

// The heap tag of the frame block in slot `index` of the system.
u32 frameBlockTag(const ParticleSystem* s, s32 index) {
    // The slot points just past the block's heap header, so the header size is taken off to reach
    // the address the tag is looked up by. The slot must be filled.
    return heap_blockTag((u32)(uintptr_t)s->frameBlocks[index] - HEAP_HEADER_SIZE);
}

class ParticleSystems : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        playerCountMinusOne = 0;
        handled.clear();
        motionResult = 1;
        motionSetsBehaviour = 0;
        // A full copy of the tables, taken before the test installs rows; without it a row would
        // still be there for the next test.
        saved = psys_classTables;
    }
    void TearDown() override { psys_classTables = saved; }
    // Fields that are not set here stay zero. An extra index of -1 stands for no extra handler,
    // and the class defaults to 0.
    static ParticleSystemTemplate tmpl(u16 flags, u8 capacity, u32 psClass = 0, s8 extra = -1) {
        ParticleSystemTemplate t;
        memset(&t, 0, sizeof t);
        t.origin = {1, 2, 3};
        t.timer = 300;
        t.flags = flags;
        t.psClass = psClass;
        t.extraIndex = extra;
        t.capacity = capacity;
        return t;
    }
    // Asks for 12 extra bytes and 20 bytes per element, no lights, owner 9 and list 0. A function
    // that returns a value can't use ASSERT, so a null system is reported but still handed back.
    static ParticleSystem* make(const ParticleSystemTemplate& t, s32 motion = 0, s32 behaviour = 0, s32 draw = 0) {
        ParticleSystem* s = psys_create(&t, 12, 20, motion, behaviour, draw, 0, 0, nullptr, 9, 0);
        EXPECT_NE(s, nullptr);
        return s;
    }
    ParticleSystemClassTables saved;
};

TEST_F(ParticleSystems, CreationSizesThePartsFromTheTemplate) {
    ParticleSystemTemplate t = tmpl(0, 0);
    ParticleSystem* bare = psys_create(&t, 0, 0, 1, 2, 3, 0, 0x55, nullptr, 4, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->head.kind, PSYS_KIND);
    EXPECT_EQ(bare->head.list, 1);
    EXPECT_EQ(bare->head.ownerTag, 4);
    // With no extra bytes the extra area and the elements begin at the same address, right behind
    // the fixed part.
    EXPECT_EQ(bare->extra, (u8*)bare + PSYS_FIXED_SIZE);
    EXPECT_EQ(bare->elements, (u8*)bare + PSYS_FIXED_SIZE);
    EXPECT_EQ(bare->anchor[PSYS_ANCHOR_CLEARED_BYTE], 0);
    EXPECT_EQ(bare->lights.lightWord, 0x55u);
    EXPECT_EQ(bare->lights.state, nullptr);
    // Checks three indexes at once: 1 * 100 + 2 * 10 + 3 = 123, so two swapped arguments would
    // change the sum.
    EXPECT_EQ(bare->motion * 100 + bare->behaviour * 10 + bare->draw, 123);

    t = tmpl(PSYS_LATE_GROUP, 3);
    u8 anchor[PSYS_ANCHOR_SIZE];
    // Neighbouring bytes differ and the first is 1, so a cleared or shifted anchor would fail the
    // comparison below.
    for (s32 i = 0; i < PSYS_ANCHOR_SIZE; i++) anchor[i] = (u8)(i + 1);
    ParticleSystem* late = psys_create(&t, 12, 20, 0, 0, 0, 2, 0, anchor, 255, 0);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->head.kind, PSYS_KIND_LATE);
    EXPECT_EQ(late->elements, late->extra + 12);
    EXPECT_EQ(memcmp(late->anchor, anchor, sizeof anchor), 0);
    EXPECT_FLOAT_EQ(late->t.origin.y, 2.0f);
    // One view: one light buffer, then the state.
    EXPECT_NE(late->lights.viewBuffers[0], nullptr);
    EXPECT_NE(late->lights.state, nullptr);
    // Two lights were asked for, yet the second slot is empty: the buffers go by the number of
    // views, not of lights.
    EXPECT_EQ(late->lights.viewBuffers[1], nullptr);

    fx_calls.clear();
    playerCountMinusOne = 3;
    ParticleSystem* four = psys_create(&t, 0, 0, 0, 0, 0, 1, 0, nullptr, 255, 0);
    for (s32 v = 0; v < 4; v++) EXPECT_NE(four->lights.viewBuffers[v], nullptr) << v;  // a buffer a view
    EXPECT_NE(four->lights.state, nullptr);
}

// The head slot is the one about to be written and isn't counted, so a capacity of 3 holds two
// finished elements. The fourth write lands on the slot of the first, which leaves 4 and 3.
TEST_F(ParticleSystems, ARingOfThreeWrittenFourTimesHoldsTheLastTwo) {
    ParticleSystem* s = make(tmpl(0, 3));
    for (u8 value = 1; value <= 4; value++) {
        *psys_element(s, s->headSlot, 20) = value;
        psys_ringPush(s);
        EXPECT_LE(s->count, 2);
    }
    EXPECT_EQ(s->count, 2);
    std::vector<u8> newestFirst;
    // Starts one slot before the head, the newest finished element, and walks back by the count so
    // that it doesn't reach the open slot.
    for (s32 slot = psys_ringPrevious(s, s->headSlot), n = 0; n < s->count; slot = psys_ringPrevious(s, slot), n++)
        newestFirst.push_back(*psys_element(s, slot, 20));
    EXPECT_EQ(newestFirst, (std::vector<u8>{4, 3}));
}

TEST_F(ParticleSystems, TheTimedLifeCountsFrameTicks) {
    ParticleSystem* s = make(tmpl(PSYS_TIMED, 1));
    // Two ticks go by per update: 4 becomes 2, then 0, and the third update takes it below 0,
    // which kills.
    s->t.timer = 4;
    psys_update(&s->head, nullptr);
    EXPECT_EQ(s->t.timer, 2);
    psys_update(&s->head, nullptr);
    EXPECT_EQ(s->t.timer, 0);  // exactly 0 survives the frame
    EXPECT_EQ(s->head.kind, PSYS_KIND);
    psys_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);

    ParticleSystem* still = make(tmpl(PSYS_TIMED, 1));
    still->t.timer = 0;
    // With no ticks the timer stays at 0 and doesn't fall below it, so repeated updates leave the
    // system alive.
    game_frameTicks = 0;
    for (s32 i = 0; i < 3; i++) psys_update(&still->head, nullptr);
    EXPECT_EQ(still->head.kind, PSYS_KIND);
    // Without handlers and without the extra flag nothing else happens.
    EXPECT_TRUE(handled.empty());
}

TEST_F(ParticleSystems, HandlersRunInOrderAndIndexesPastTheirTablesKill) {
    psys_classTables.motion[5] = motionRow;
    psys_classTables.behaviour[6] = behaviourRow;
    psys_classTables.extra[2] = extraRow;
    psys_classTables.kill[3] = killRow;

    // The behaviour index starts at 0, so the logged behaviour row can come from nothing but the
    // motion row's write of 6.
    ParticleSystem* s = make(tmpl(PSYS_RUN_EXTRA, 2, 3, 2), 5, 0);
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, 1, 16, nullptr);  // a draw row's vertices
    ASSERT_NE(block, nullptr);
    motionSetsBehaviour = 6;  // the behaviour index is read after the motion row
    psys_update(&s->head, nullptr);
    EXPECT_EQ(handled, (std::vector<std::string>{"motion", "behaviour", "extra"}));
    EXPECT_EQ(s->head.kind, PSYS_KIND);

    handled.clear();
    // A motion result of 0 ends the update there: behaviour and extra are skipped and the kill row
    // of class 3 runs.
    motionResult = 0;
    psys_update(&s->head, nullptr);
    EXPECT_EQ(handled, (std::vector<std::string>{"motion", "class kill"}));
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(frameBlockTag(s, 1), (u32)FRAME_BLOCK_RELEASE_TAG);  // handed to the heap's deferred release

    const struct {
        const char* what;
        u8 motion, behaviour;
        s8 extra;
        bool dies;
    } cases[] = {
        {"extra -1 with the flag: no call, no kill", 0, 0, -1, false},
        {"extra 8: past the table", 0, 0, 8, true},
        {"extra -2: past the table", 0, 0, -2, true},
        {"motion 15", 15, 0, -1, true},
        {"behaviour 18", 0, 18, -1, true},
        {"empty rows do nothing", 9, 9, 5, false},
    };
    for (auto c : cases) {
        handled.clear();
        // These systems have class 0 while the logging kill row sits at class 3, so the log must
        // stay empty even for those that die.
        ParticleSystem* p = make(tmpl(PSYS_RUN_EXTRA, 2, 0, c.extra), c.motion, c.behaviour);
        psys_update(&p->head, nullptr);
        EXPECT_EQ(p->head.kind == OBJECT_KIND_KILLED, c.dies) << c.what;
        EXPECT_TRUE(handled.empty()) << c.what;
    }
}

TEST_F(ParticleSystems, DrawEmitsLightsThenTheRowOrKills) {
    psys_classTables.draw[4] = drawRow;
    DisplayListCommand list[4];
    ParticleSystem* s = make(tmpl(0, 1), 0, 0, 4);
    EXPECT_EQ(psys_draw(list, &s->head, 2), list + 1);  // no light buffers: no light commands
    EXPECT_EQ(handled, std::vector<std::string>{"draw view 2"});
    s->draw = 0;
    EXPECT_EQ(psys_draw(list, &s->head, 0), list);
    // An index past the draw table returns the list pointer unchanged and kills the system from
    // within the draw.
    s->draw = 19;
    EXPECT_EQ(psys_draw(list, &s->head, 0), list);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(ParticleSystems, MessagesGoToTheClassRowAndBroadcastsReachBothKinds) {
    // Class 5 ends through the defaults, so the owner kill below needs no class data.
    psys_classTables.message[5] = messageRow;
    ParticleSystem* a = make(tmpl(0, 1, 5));
    ParticleSystemTemplate lateTemplate = tmpl(PSYS_LATE_GROUP, 1, 5);
    // Lies in list 1 and has the late kind, while the first system is in list 0. Two logged
    // messages therefore show that a broadcast covers both.
    ParticleSystem* late = psys_create(&lateTemplate, 0, 0, 0, 0, 0, 0, 0, nullptr, 9, 1);
    ParticleSystem* stray = make(tmpl(0, 1, 25));  // a class past the table: ignored
    ParticleSystem* other = make(tmpl(0, 1, 7));   // a class without a row
    u8 data[8] = {9};
    psys_sendMessage(data, 38);
    EXPECT_EQ(handled, (std::vector<std::string>{"message 38 data 9", "message 38 data 9"}));
    // Owner kills: every system of owner 9 dies, then the rows see the message.
    handled.clear();
    // The data begins with 9, the owner tag of all four systems, so even the class without a row
    // and the class past the table must die.
    psys_sendMessage(data, OBJECT_MSG_OWNER_KILL_A);
    for (ParticleSystem* s : {a, late, stray, other}) EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(ParticleSystems, KillAndDeleteUseTheClassRowOrClassZero) {
    psys_classTables.kill[0] = killRow;
    // Class 40 is past the table, so the kill falls back to the row of class 0.
    ParticleSystem* s = make(tmpl(0, 1, 40));
    psys_kill(&s->head);
    EXPECT_EQ(handled, std::vector<std::string>{"class kill"});
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    // A deleted class-1 system is parked, not freed at once.
    ParticleSystem* one = make(tmpl(0, 1, 1));
    psys_delete(&one->head);
    EXPECT_EQ(one->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(ParticleSystems, ReleasedLightBuffersAreLeftToTheHeapsAgeing) {
    ParticleSystemTemplate t = tmpl(0, 1);
    ParticleSystem* s = psys_create(&t, 0, 0, 0, 0, 0, 1, 0, nullptr, 255, 0);
    // Both pointers are kept before the kill, so the heap tags can be read without relying on what
    // the kill leaves in the system.
    void* buffer = s->lights.viewBuffers[0];
    void* state = s->lights.state;
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(fxutil_getFrameBlock(s->frameBlocks, 0, 32, nullptr), nullptr);
    psys_killDefault(s);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    for (void* block : {buffer, state})
        EXPECT_EQ(heap_blockTag((u32)(uintptr_t)block - HEAP_HEADER_SIZE), (u32)PSYS_HEAP_TAG_DEFERRED);
    EXPECT_EQ(frameBlockTag(s, 0), (u32)FRAME_BLOCK_RELEASE_TAG);
    EXPECT_EQ(s->frameBlocks[1], nullptr);  // the empty slots stay empty
}

TEST_F(ParticleSystems, HeapRefusalLeavesNothingBehind) {
    // Makes the heap turn down the request, so creation must return null and link nothing into the
    // object list.
    heap_largestSize = 0;
    ParticleSystemTemplate t = tmpl(0, 4);
    EXPECT_EQ(psys_create(&t, 8, 8, 0, 0, 0, 2, 0, nullptr, 255, 0), nullptr);
    EXPECT_EQ(object_lists.heads[0][PSYS_KIND], nullptr);
    EXPECT_TRUE(fx_calls.empty());  // no light buffers either
}

}  // namespace

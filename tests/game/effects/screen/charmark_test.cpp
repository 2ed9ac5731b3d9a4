// The character marker: showing by itself on a behaviour state and on
// request, the light that follows it (with the request height and the
// climbing lift only while it shows by itself), the requests of the
// cutscene and the character actions, its messages and its draw.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/CharacterMarker/charmark.h"
#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/level_load.h"
#include "game/levels/dynmodel.h"
#include "game/flow/frame_state.h"
#include "game/particles/light_record.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

// Model 166 stands loaded (there is no cartridge): its table names one list.
DisplayListCommand modelList[1] = {{0xDF000000, 0}};
// The address is cut to 32 bits, and the draw test compares the emitted command with this same cut
// value, so the pointer need not survive whole.
u32 modelTable[1] = {(u32)(uintptr_t)modelList};

// Each test starts with a character in slot 3 and no marker. TearDown kills whatever markers are
// left and then checks the model's use count, so a test may end with its marker alive or already
// dead.
class CharMark : public ::testing::Test {
protected:
    CharacterBrain brain;
    Character* ch = nullptr;
    void SetUp() override {
        fx_resetWorld();
        level_progressFlag = 0;
        ch = fx_fakeCharacter(3, 7, 1);
        memset(&brain, 0, sizeof brain);
        ch->brain = &brain;
        ch->posX = 100.0f, ch->posY = 50.0f, ch->posZ = -20.0f;
        // Timers count in ticks, so at two ticks a frame a timer of 2 runs out in a single update.
        game_frameTicks = 2;
        // The count starts at 1, so a marker's own use of the model has to be given back for
        // TearDown to find 1 again.
        dynmodel_useCounts[CHARMARK_MODEL] = 1;
        dynmodel_models[CHARMARK_MODEL] = modelTable;
    }
    void TearDown() override {
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][CHARMARK_KIND]; o != nullptr;) {
                // The link is read before the kill, because the object cannot be relied on
                // afterwards.
                ObjectHeader* next = o->next;
                object_kill(o);
                o = next;
            }
        EXPECT_EQ(dynmodel_useCounts[CHARMARK_MODEL], 1) << "each marker releases its model";
        dynmodel_useCounts[CHARMARK_MODEL] = 0;
        dynmodel_models[CHARMARK_MODEL] = nullptr;
    }
    // The marker is looked up again on each call, by the character it follows at that moment.
    CharacterMarker* mark() { return (CharacterMarker*)charmark_findForCharacter(ch); }
    void update() { charmark_update((ObjectHeader*)mark(), nullptr); }
};

TEST_F(CharMark, ABehaviourStateShowsItForAWhileWithALightThatFollowsAndLifts) {
    ASSERT_NE(charmark_create(ch, OBJECT_NO_OWNER), nullptr);
    CharacterMarker* m = mark();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->character, 3);
    m->phase = 0;  // creation leaves the bob phase as the heap had it
    update();
    EXPECT_EQ(m->state, CHARMARK_IDLE) << "state 0 never shows it";

    brain.state = 5;  // climbing: the light and model rise by 85
    m->height = 10.0f;
    update();
    EXPECT_EQ(m->state, CHARMARK_SHOWING);
    // The timer is still whole: the frame that starts the showing takes no ticks off it.
    EXPECT_EQ(m->timer, 120);
    EXPECT_EQ(m->light, nullptr) << "the first frame only starts the showing";
    update();
    ASSERT_NE(m->light, nullptr);
    EXPECT_EQ(m->light->y, 0) << "a new light keeps the origin for its first frame";
    update();
    EXPECT_EQ(m->phase, 8);
    EXPECT_EQ(m->light->x, 100);
    EXPECT_EQ(m->light->z, -20);
    // The fixed parts add up to 50 + 160 + 10 + 85 = 305; the bob adds up to 15 either way, and
    // the sum is truncated to the light's 16-bit field.
    EXPECT_EQ(m->light->y, (s16)(s32)(50.0f + 160.0f + 10.0f + 85.0f + 15.0f * math_sinByte(8)));

    m->timer = 2;  // reaching exactly 0 ends the showing
    update();
    EXPECT_EQ(m->state, CHARMARK_WAITING);
    // The behaviour state is still 5 here, which would start a new showing from idle; the waiting
    // state is what prevents that.
    update();
    EXPECT_EQ(m->light, nullptr);
    EXPECT_EQ(m->state, CHARMARK_WAITING) << "waits for the state to return to 0";
    brain.state = 0;
    update();
    EXPECT_EQ(m->state, CHARMARK_IDLE);
}

TEST_F(CharMark, TheStatesThatDoNotShowIt) {
    charmark_create(ch, OBJECT_NO_OWNER);
    // State 66 is held back at progress 4 while 12 still shows there, so the flag does not hide
    // every state. 0x81 stays hidden although 1 shows, so the top bit is not simply masked off.
    struct Case {
        u8 state, progress;
        bool shows;
    } cases[] = {{1, 0, true}, {0, 0, false}, {31, 0, false}, {42, 0, false}, {43, 0, false}, {44, 0, false},
                 {0x81, 0, false}, {66, 0, true}, {66, 4, false}, {12, 4, true}};
    for (const Case& c : cases) {
        // Without this, a row that shows the marker would leave it showing for the next row.
        mark()->state = CHARMARK_IDLE;
        brain.state = c.state;
        level_progressFlag = c.progress;
        update();
        EXPECT_EQ(mark()->state == CHARMARK_SHOWING, c.shows) << (int)c.state << " progress " << (int)c.progress;
    }
    ch->brain = nullptr;
    mark()->state = CHARMARK_IDLE;
    update();
    EXPECT_EQ(mark()->state, CHARMARK_IDLE) << "a character without a behaviour record";
}

TEST_F(CharMark, ARequestShowsItWithoutHeightAndTheActionsEndOrResumeIt) {
    // With no behaviour record the marker cannot start by itself, so what shows below comes from
    // the request.
    ch->brain = nullptr;
    charmark_set(3, 30, 40.0f);
    CharacterMarker* m = mark();
    ASSERT_NE(m, nullptr) << "a request makes the marker";
    EXPECT_EQ(m->state, CHARMARK_REQUESTED);
    EXPECT_EQ(m->timer, 30);
    EXPECT_EQ(m->height, 40.0f);
    // A request skips the starting frame: the first update makes the light and the second places
    // it.
    update();
    update();
    ASSERT_NE(m->light, nullptr);
    // The phase was never preset here, so the expected height reads it from the marker. The
    // requested 40 is stored but left out of the sum.
    EXPECT_EQ(m->light->y, (s16)(s32)(50.0f + 160.0f + 15.0f * math_sinByte(m->phase))) << "no height on request";

    // The resume and end calls take no argument; they act on the marker of the current character.
    character_current = ch;
    charmark_resumeRequest();
    EXPECT_EQ(m->state, CHARMARK_SHOWING);
    m->state = CHARMARK_REQUESTED;
    charmark_endRequest();
    EXPECT_EQ(m->state, CHARMARK_WAITING);
    // A second end moves a waiting marker on to idle, so the outcome depends on the state it
    // finds.
    charmark_endRequest();
    EXPECT_EQ(m->state, CHARMARK_IDLE);
    charmark_set(3, 2, 0.0f);
    EXPECT_EQ(mark(), m) << "one marker a character";
    update();
    EXPECT_EQ(m->state, CHARMARK_WAITING);
    charmark_set(26, 10, 0.0f);  // no such slot
    character_current = nullptr;
}

TEST_F(CharMark, MessagesFollowTheCharacterAndTheDrawShowsTheModelThroughWalls) {
    charmark_create(ch, OBJECT_NO_OWNER);
    CharacterMarker* m = mark();
    Character* other = fx_fakeCharacter(9, 8, 1);
    ObjectSwapData swap = {ch, other, 0, 0};
    charmark_onMessage((ObjectHeader*)m, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(m->character, 9);
    // The same message swaps in both directions. Going back to slot 3 also lets mark() find the
    // marker again further down.
    charmark_onMessage((ObjectHeader*)m, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(m->character, 3);

    alignas(8) static u8 records[PLAYER_RECORD_SIZE];
    playerRecords = records;
    DisplayListCommand list[16];
    EXPECT_EQ(charmark_draw(list, (ObjectHeader*)m, 0), list) << "idle: nothing drawn";
    m->state = CHARMARK_REQUESTED;
    DisplayListCommand* end = charmark_draw(list, (ObjectHeader*)m, 0);
    std::vector<std::string> names = dl_read_effect(list, end);
    ASSERT_GE(names.size(), 3u);
    // The list must close with three commands: c[-1] clears the depth bit, c[0] calls the model's
    // list and c[1] sets the bit again. In the geometry mode command the low 24 bits of w0 are the
    // mask of bits to keep, so FFFFFE drops bit 0 and FFFFFF drops none.
    const DisplayListCommand* c = end - 2;
    EXPECT_EQ(c[-1].w0, 0xD9FFFFFEu) << "the depth test off around the model";
    EXPECT_EQ(c[1].w0, 0xD9FFFFFFu);
    EXPECT_EQ(c[1].w1, 1u);
    // The marker holds a matrix for each frame parity, and the load must point at the one for this
    // frame. Its place in the list is left open, so the whole list is searched.
    bool matrix = false;
    for (const DisplayListCommand* p = list; p < end; p++)
        if (p->w0 == 0xDA380003u && p->w1 == (u32)(uintptr_t)&m->matrices[game_frameParity & 1]) matrix = true;
    EXPECT_TRUE(matrix);
    playerRecords = nullptr;
    EXPECT_EQ(c[0].w0, 0xDE000000u);
    EXPECT_EQ(c[0].w1, modelTable[0]);

    // This address lies outside the character slots, so its removal must leave the marker alone.
    Character* outside = (Character*)&brain;
    void* goneOutside[2] = {outside, nullptr};
    charmark_onMessage((ObjectHeader*)m, goneOutside, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(mark(), m);
    void* gone[2] = {ch, nullptr};
    charmark_onMessage((ObjectHeader*)m, gone, OBJECT_MSG_RECORD_GONE);
    // The list head is checked instead of m, which must not be read once the marker is dead.
    EXPECT_EQ(object_lists.heads[0][CHARMARK_KIND], nullptr) << "the marker dies with its character";
}

}  // namespace

// The tether band: its B end follows the character the hook holds, its length
// follows the ends, and it goes when the character goes or is re-used.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/levels/tether.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

class Tethers : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 2;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        ch = &characters[3];
        ch->classId = 1;
        ch->id = 7;
        ch->posX = 30.0f;
        ch->posY = 40.0f;
        ch->posZ = 0.0f;
    }
    Tether* make(s8 hook, u8 type) {
        TetherParams p;
        memset(&p, 0, sizeof p);
        p.a = {0, 0, 0};
        p.b = {3, 4, 0};
        p.hook = hook;
        p.textureScale = 0.01f;
        p.type = type;
        Tether* t = dbobj_createTether(&p, sizeof(TetherJoint));
        EXPECT_NE(t, nullptr);
        dbobj_bind(&t->ref, ch);
        memset(dbobj_tetherJoint(t), 0, sizeof(TetherJoint));
        return t;
    }
    Character* ch = nullptr;
};

TEST_F(Tethers, TheHookedEndFollowsTheCharacterAndTheLengthFollowsTheEnds) {
    Tether* t = make(TETHER_HOOK_JOINT, TETHER_TYPE_PLAIN);
    EXPECT_EQ(t->head.kind, TETHER_KIND);
    EXPECT_EQ(t->flags, TETHER_ACTIVE);
    EXPECT_FLOAT_EQ(t->length, 5.0f);
    // No model: the B end is pulled to the character's position.
    dbobj_updateTether(&t->head, nullptr);
    EXPECT_EQ(t->p.b.x, 30.0f);
    EXPECT_EQ(t->p.b.y, 40.0f);
    EXPECT_FLOAT_EQ(t->length, 50.0f);
    // An inactive band is left alone.
    t->flags = 0;
    ch->posX = 0.0f;
    dbobj_updateTether(&t->head, nullptr);
    EXPECT_EQ(t->p.b.x, 30.0f);
    // Without a hook nothing moves the ends.
    Tether* fixed = make(TETHER_HOOK_NONE, TETHER_TYPE_PLAIN);
    dbobj_updateTether(&fixed->head, nullptr);
    EXPECT_EQ(fixed->p.b.x, 3.0f);
    EXPECT_EQ(fixed->head.kind, TETHER_KIND);
}

TEST_F(Tethers, ABandWhoseCharacterIsFreedOrReusedGoesOnItsNextUpdate) {
    Tether* byJoint = make(TETHER_HOOK_JOINT, TETHER_TYPE_PLAIN);
    Tether* byPosition = make(TETHER_HOOK_POSITION, TETHER_TYPE_PLAIN);
    ch->id = 8;   // the slot re-used by another character
    dbobj_updateTether(&byJoint->head, nullptr);
    EXPECT_EQ(byJoint->head.kind, OBJECT_KIND_KILLED);
    dbobj_updateTether(&byPosition->head, nullptr);   // the position hook only asks for a used slot
    EXPECT_EQ(byPosition->head.kind, TETHER_KIND);
    ch->classId = 0;   // freed
    dbobj_updateTether(&byPosition->head, nullptr);
    EXPECT_EQ(byPosition->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(Tethers, OnlyALinkedBandAnswersTheRecordMessages) {
    Tether* plain = make(TETHER_HOOK_NONE, TETHER_TYPE_PLAIN);
    Tether* linked = make(TETHER_HOOK_NONE, TETHER_TYPE_LINKED);
    DbobjGoneData gone = {ch, ch->id};
    dbobj_onTetherMessage(&plain->head, &gone, DBOBJ_MSG_GONE);
    EXPECT_EQ(plain->head.kind, TETHER_KIND);
    // 45 swaps the held character for the other record of the message.
    Character* other = &characters[5];
    DbobjSwapData swap = {ch, other, 7, 9};
    dbobj_onTetherMessage(&linked->head, &swap, DBOBJ_MSG_SWAPPED);
    EXPECT_EQ(linked->ref.ch, other);
    EXPECT_EQ(linked->ref.id, 9);
    DbobjGoneData otherGone = {other, 9};
    dbobj_onTetherMessage(&linked->head, &otherGone, DBOBJ_MSG_GONE);
    EXPECT_EQ(linked->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace

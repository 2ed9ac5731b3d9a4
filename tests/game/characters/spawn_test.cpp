// Spawning from spawn records in game RAM (records without a kind, so no
// asset is read): the slot a record takes and the fields it fills, the
// distance classes and the respawn timer of the due test, children and
// attachment sets, the overflow slot and a respawn in place.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/dynmodel.h"
#include "game/Effects/CharacterMarker/charmark.h"
#include "support/game_run.h"

namespace {

const s32 kRecords = 8;

struct SpawnFixture : ::testing::Test {
    CharacterSpawnRecord records[kRecords] = {};
    u8 states[kRecords] = {};
    u16 timers[kRecords] = {};
    u8 playerRecord[1024] = {};

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (Character& c : characters) character_reset(&c);
        for (CharacterSpawnRecord& r : records) {
            r.kind = 255;
            r.scaleX = r.scaleY = 1.0f;
        }
        character_spawnRecords = records;
        character_spawnRecordCount = kRecords;
        character_firstLevelRecord = 5;
        character_spawnStates = states;
        character_spawnTimers = timers;
        memset(character_attachmentSets, 0, sizeof character_attachmentSets);
        playerCount = 0;
        game_presenceMask = 1;
        game_frameTicks = 2;
        game_currentMap = 1;
        // The player's character gets a marker; its model stands loaded (there
        // is no cartridge).
        static u32 noModel[1] = {0};
        dynmodel_useCounts[CHARMARK_MODEL] = 1;
        dynmodel_models[CHARMARK_MODEL] = noModel;
    }
    void TearDown() override {
        dynmodel_useCounts[CHARMARK_MODEL] = 0;
        dynmodel_models[CHARMARK_MODEL] = nullptr;
        // The spawn globals point into this fixture: back to no records, as
        // at the start, for the tests that load a level after this one.
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        character_firstLevelRecord = 0;
        character_spawnStates = nullptr;
        character_spawnTimers = nullptr;
        game_presenceMask = 0;
        playerCount = 0;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    }
    // A player's character in slot 0 at (x, 0, z).
    void player_at(float x, float z) {
        playerCount = 1;
        Character* p = &characters[0];
        p->classId = 1;
        p->player = playerRecord;
        p->posX = x;
        p->posZ = z;
    }
};

TEST_F(SpawnFixture, ARecordFillsTheCharacterOfItsSlot) {
    playerCount = 2;
    CharacterSpawnRecord* r = &records[6];
    r->classId = 12;
    r->id = 44;
    r->x = 100;
    r->y = -20;
    r->z = 300;
    r->heading = 0x40;  // a quarter turn
    r->health = 0x3A;   // low four bits: 10
    r->turnRate = 7;
    r->drawFlags = 0x11;
    r->scaleX = 2.0f;
    r->scaleY = 0.5f;
    r->spawnFlags = 1u << 21 | 1u << 28;
    EXPECT_EQ(character_spawn(r, 6, 9, 0, 0), 1);  // slot 0: the allocator's first free slot
    const Character* c = &characters[0];
    EXPECT_EQ(c->classId, 12u);
    EXPECT_EQ(c->id, 44);
    EXPECT_EQ(c->spawnIndex, 6);
    EXPECT_EQ(c->playerNumber, 255);
    EXPECT_EQ(c->spawnRecord, r);
    EXPECT_EQ(states[6], 0x81);  // slot + 1, once: neither flag bit 0 nor 5
    EXPECT_EQ(c->posX, 100.0f);
    EXPECT_EQ(c->prevY, -20.0f);
    EXPECT_EQ(c->lastGroundY, -20.0f);
    EXPECT_EQ(c->posZ, 300.0f);
    EXPECT_EQ(c->heading, 0x4000);
    EXPECT_EQ(c->headingTarget, 0x4000);
    EXPECT_EQ(c->headingDeg, -180.0f);  // (0x4000 + 0x4000) as signed 16 bits, in degrees
    EXPECT_EQ(c->health, 10);
    EXPECT_EQ(c->turnRates[0], 7);
    EXPECT_EQ(c->turnRates[1], 7);
    EXPECT_EQ(c->spawnArg, 9);
    EXPECT_EQ(c->gravity, 6.0f);
    EXPECT_EQ(c->scaleX, 2.0f);
    EXPECT_EQ(c->baseScaleY, 0.5f);
    EXPECT_EQ(c->homeY, -20);
    EXPECT_EQ(c->lowLimitY, -520);
    EXPECT_EQ(c->drawFlags, 0x11);
    EXPECT_EQ(c->lightColourA[2], 120);
    EXPECT_EQ(c->lightColourB[0], 255);
    EXPECT_EQ(c->walkSpeed, 100);
    EXPECT_EQ(c->arriveRadius, 4);
    EXPECT_EQ(c->routeLength, -1);
    EXPECT_EQ(c->kindMode, 3);  // no kind: out of play
    EXPECT_EQ(c->bodyRadius, 70);
    EXPECT_EQ(c->brain, nullptr);
    // A player's record lands in its own slot, whatever is free, with a
    // behaviour record; a record that may spawn again has no once bit.
    records[1].flags = SPAWN_FLAG_AGAIN;
    EXPECT_EQ(character_spawn(&records[1], 1, 0, 0, 0), 2);
    EXPECT_EQ(characters[1].playerNumber, 1);
    ASSERT_NE(characters[1].brain, nullptr);
    EXPECT_EQ(characters[1].brain->turretPitch, 5.0f) << "the only value of the fresh record that is not 0";
    EXPECT_EQ(characters[1].brain->turretYaw, 0.0f);
    EXPECT_EQ(states[1], 2);
    // A living character's record does not spawn again.
    EXPECT_EQ(character_spawn(&records[1], 1, 0, 0, 0), 0);
}

TEST_F(SpawnFixture, DueRecordsWaitForAPlayerWithinTheirDistanceClass) {
    struct Case {
        const char* what;
        s32 index;
        u16 distanceClass;
        float distance;
        bool spawns;
    };
    // Horizontal distances against 650, 1300 and 2750 units.
    const Case cases[] = {
        {"class 1 within 650", 5, 1, 640.0f, true},   {"class 1 beyond 650", 5, 1, 660.0f, false},
        {"class 2 within 1300", 6, 2, 1290.0f, true}, {"class 2 beyond 1300", 6, 2, 1310.0f, false},
        {"class 3 within 2750", 7, 3, 2740.0f, true}, {"class 3 beyond 2750", 7, 3, 2760.0f, false},
        {"records 0 to 4 ignore the class", 4, 1, 5000.0f, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        SetUp();
        player_at(0.0f, 0.0f);
        records[t.index].flags = (u16)(t.distanceClass << 1);
        records[t.index].x = (s16)(t.distance * 0.6f);  // a 3-4-5 triangle from the player
        records[t.index].z = (s16)(t.distance * 0.8f);
        records[t.index].y = 900;                       // height does not count
        EXPECT_EQ(character_spawnIfDue(t.index) != 0, t.spawns);
    }
}

TEST_F(SpawnFixture, UsedDisabledOrLivingRecordsDoNotSpawnAndATimerRunsDownFirst) {
    records[5].used = 1;
    records[6].x = 32767;
    states[7] = 0x80;
    for (s32 i : {5, 6, 7}) EXPECT_EQ(character_spawnIfDue(i), 0) << i;
    // A timer of 3 at 2 ticks a frame: 1, then 0, then the spawn.
    timers[4] = 3;
    EXPECT_EQ(character_spawnIfDue(4), 0);
    EXPECT_EQ(timers[4], 1);
    EXPECT_EQ(character_spawnIfDue(4), 0);
    EXPECT_EQ(timers[4], 0);
    EXPECT_EQ(character_spawnIfDue(4), 1);
    // The fixed set at level load: records below the first level record.
    records[2].classId = 3;
    records[6].x = 0;
    character_spawnAllDue(1);
    EXPECT_NE(states[2], 0);
    EXPECT_EQ(states[6], 0);
}

TEST_F(SpawnFixture, AttachmentSetsMakeChildrenAndASetNumberPastTheTableDoesNothing) {
    AttachmentItem items[2] = {};
    items[0].type = ATTACHMENT_ITEM_CHILD;
    items[0].kind = 255;
    items[0].param = 4;  // the owner's joint it rides on
    items[0].classOrJoint = 9;
    items[0].flags = 1;    // wants a mesh
    items[0].options = 1;  // keeps the owner's scale
    items[1].type = ATTACHMENT_ITEM_ATTACHMENT;
    character_attachmentSets[3] = {items, 2, {}};
    character_attachmentSets[174] = {items, 1, {}};
    records[5].attachmentSet = 3;
    records[5].classId = 6;
    records[5].drawFlags = 0x1F;
    records[5].scaleX = 2.0f;
    ASSERT_EQ(character_spawn(&records[5], 5, 0, 0, 0), 1);
    Character* owner = &characters[0];
    Character* child = &characters[1];
    EXPECT_EQ(child->classId, 9u);
    EXPECT_EQ(child->ownerSlotPlus1, 1);
    EXPECT_EQ(child->id, 255 - 1);
    EXPECT_EQ(child->carryPose, 4u);
    EXPECT_EQ(child->childMark, 1);
    EXPECT_EQ(child->guardTimer, 255);
    EXPECT_EQ(child->scriptId, 1);
    EXPECT_EQ(child->health, 1);
    EXPECT_EQ(child->drawFlags, 0x0F);  // the owner's without bit 4
    EXPECT_EQ(child->scaleX, 2.0f);
    EXPECT_EQ(child->flagsB & 1u << 14, 1u << 14);
    EXPECT_EQ(child->lightColourA[2], owner->lightColourA[1]);
    // Set 0 and sets from 175 up do nothing; set 174 is the last one.
    for (s32 set : {-1, 0, 175, 200}) EXPECT_FALSE(character_isAttachmentSet(set)) << set;
    for (s32 set : {1, 174}) EXPECT_TRUE(character_isAttachmentSet(set)) << set;
    for (s32 set : {0, 175, 200}) {
        character_attachSet(owner, set, 0, 1.0f);
        EXPECT_EQ(characters[2].classId, 0u) << set;
    }
    character_attachSet(owner, 174, 0, 1.0f);
    EXPECT_EQ(characters[2].classId, 9u);
    // The detach frees the first character of the item's kind that the
    // owner owns: the owner must not be of that kind itself.
    owner->kind = 100;
    character_detachSet(owner, 3);
    EXPECT_EQ(child->classId, 0u);
    EXPECT_EQ(characters[2].classId, 9u);
}

TEST_F(SpawnFixture, TheOverflowSlotIsNoSlotForAnySpawn) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) characters[i].classId = 5;
    characters[25].classId = 8;
    EXPECT_EQ(character_spawn(&records[6], 6, 0, 0, 0), 0);
    EXPECT_EQ(states[6], 0);
    EXPECT_EQ(characters[25].classId, 0u);
    characters[25].classId = 8;
    EXPECT_EQ(character_spawnChild(&characters[3], 0, 255, 0, 1.0f, 9, 0, 0, 0), nullptr);
    EXPECT_EQ(characters[25].classId, 0u);
    EXPECT_EQ(characters[25].ownerSlotPlus1, 0);
}

TEST_F(SpawnFixture, ARespawnKeepsTheSlotAndThePlaceAndTakesTheNewKindAndClass) {
    records[6].flags = SPAWN_FLAG_AGAIN;
    records[6].classId = 4;
    ASSERT_EQ(character_spawn(&records[6], 6, 0, 0, 0), 1);
    characters[0].classId = 0;  // leave slot 0 free: the respawn must not move
    characters[1].classId = 0;
    Character* c = &characters[0];
    c->classId = 4;
    c->posX = 123.0f;
    c->headingTarget = 0x2000;
    character_respawnAs(c, 255, 12, 0.5f);
    EXPECT_EQ(c->classId, 12u);
    EXPECT_EQ(c->scaleX, 0.5f);
    EXPECT_EQ(c->posX, 123.0f);
    EXPECT_EQ(c->prevX, 123.0f);
    EXPECT_EQ(c->heading, 0x2000);
    EXPECT_EQ(c->spawnIndex, 6);
    EXPECT_EQ(records[6].classId, 12);
    EXPECT_EQ(states[6], 1);
}

}  // namespace

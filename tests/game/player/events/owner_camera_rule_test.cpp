// Level rule 2: the camera follows the owner of the player's Character and
// steps back while it carries spawn record 20's Character; the answers are
// scripted through the message table, the mode stack and the profiles are
// the camera's own.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/OwnerCamera/owner_camera.h"
#include "game/characters/character.h"
#include "game/flow/message.h"
#include "game/flow/tasklist.h"
#include "game/player/player_follow.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"

namespace {

struct Answers {
    s32 owner = -1;      // question 187 about spawn record 0
    s32 record = 5;      // question 183 about id 20
    bool carries = false;
    bool inZone = false;  // player 0 in zone 0x4082
    std::vector<s32> asked;
} g_answers;

s32 askCharacters(s32 id, s32 op, MessageBlock* block) {
    g_answers.asked.push_back(op);
    if (op == 187 && id == 0) return g_answers.owner;
    if (op == 183 && id == 0x14) return g_answers.record;
    if (op == 149 && id == 0 && block->extra[0] == (g_answers.record | 0x2000)) return g_answers.carries;
    return 0;
}
s32 askZones(s32 id, s32 op, MessageBlock* block) {
    return op == 6 && id == 0x82 && block->extra[0] == 0x9000 && g_answers.inZone;
}

class OwnerCameraRule : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    u8 progress[16] = {};
    u8* savedRecords = nullptr;
    u8* savedProgress = nullptr;
    SystemTable savedTable;
    Player* p = nullptr;

    void SetUp() override {
        savedRecords = playerRecords;
        savedProgress = progress_block;
        savedTable = msg_systemTable;
        std::fill(records.begin(), records.end(), 0);
        playerRecords = records.data();
        memset(progress, 0, sizeof progress);
        progress_block = progress;
        p = player_get(0);
        p->cameraFlags[0] = 0x4000 | 0x4;
        p->modeMask[0] = 1;  // following
        p->modeOption[0] = 7;
        p->profile[0] = 1;
        p->character = &characters[9];
        characters[0].ownerSlotPlus1 = 4;
        msg_systemTable.ask[1] = askCharacters;
        msg_systemTable.ask[3] = askZones;
        g_answers = Answers();
    }
    void TearDown() override {
        playerRecords = savedRecords;
        progress_block = savedProgress;
        msg_systemTable = savedTable;
        characters[0].ownerSlotPlus1 = 0;
    }
};

TEST_F(OwnerCameraRule, FollowsTheOwnerAndStepsBackWhileCarrying) {
    struct Case {
        const char* what;
        bool ownerBitSet, carryBitSet;
        s32 owner;
        bool carries, slot8Busy, follow, inZone;
        u32 flags;      // cameraFlags afterwards
        s16 slot;       // the followed character slot afterwards
        s16 profile;
        bool applied;  // the profile's distance placed
    } cases[] = {
        {"no owner, nothing carried", false, false, -1, false, false, true, false, 0x4, 9, 1, 0},
        {"an owner: its slot followed", false, false, 2, false, false, true, false, 0x1000004, 3, 1, 0},
        {"an owner, slot 8 taken", false, false, 2, false, true, true, false, 0x4, 9, 1, 0},
        {"owner bit set: step 1 skipped", true, false, 2, false, false, true, true, 0x10004, 9, 1, 0},
        {"carrying while following", false, false, -1, true, false, true, false, 0x1000000, 9, 3, 1},
        {"carrying, not following", false, false, -1, true, false, false, false, 0x1000004, 9, 1, 0},
        {"carry bit set: step 3 skipped", false, true, -1, true, false, true, false, 0x4, 9, 1, 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        progress[4] = c.ownerBitSet ? 0x80 : 0;  // bit 0x27
        progress[1] = c.carryBitSet ? 0x04 : 0;  // bit 0x0A
        g_answers.owner = c.owner;
        g_answers.carries = c.carries;
        g_answers.inZone = c.inZone;
        p->slotInUse[8] = c.slot8Busy;
        if (!c.follow) p->modeMask[0] = 2;
        levelRule_ownerAndCarry(p, 1, nullptr);
        EXPECT_EQ(p->cameraFlags[0], c.flags) << c.what;
        EXPECT_EQ(p->character, &characters[c.slot]) << c.what;
        EXPECT_EQ(p->profile[0], c.profile) << c.what;
        EXPECT_EQ(p->distance, c.applied ? cameraProfiles[c.profile].distance : 0.0f) << c.what;
    }
    // Carried, then let go: the pushed slot 0 comes back with its profile.
    TearDown();
    SetUp();
    g_answers.carries = true;
    levelRule_ownerAndCarry(p, 1, nullptr);
    g_answers.carries = false;
    levelRule_ownerAndCarry(p, 1, nullptr);
    EXPECT_EQ(p->slotInUse[0], 0);
    EXPECT_EQ(p->profile[0], 1);
    EXPECT_EQ(p->cameraFlags[0] & 0x1000000u, 0u);
    EXPECT_EQ(p->distance, cameraProfiles[1].distance);  // applied again on the way back
    // The owner goes: slot 8 pops and the camera follows character 0.
    g_answers.owner = 2;
    levelRule_ownerAndCarry(p, 1, nullptr);
    g_answers.owner = -1;
    levelRule_ownerAndCarry(p, 1, nullptr);
    EXPECT_EQ(p->character, &characters[0]);
    EXPECT_EQ(p->slotInUse[8], 0);
}

}  // namespace

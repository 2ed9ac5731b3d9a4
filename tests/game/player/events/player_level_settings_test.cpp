// Per-level camera settings and rules: rows chosen by the level descriptor's
// two bytes, the zone answers scripted through the message table, the
// commands they send recorded.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>


#include "game/characters/character.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_state.h"
#include "game/player/player_level_settings.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"

namespace {

// Runs the per-level camera settings and rules for player 0 and compares the camera fields of the
// record and the commands sent. A test fills the descriptor's byte and the scripted answers, then
// calls the routine; its questions reach askZone and askCharacter through msg_systemTable, and its
// commands reach noteCommand, which appends them to g_commands. The answers and the list are
// globals shared by the tests, so SetUp empties them, and a test that counts one run's commands
// empties the list before that run.
struct Command {
    s32 target, op, value;
};
// Zones that hold player 0 (question 6 about 0x9000) and the character
// (question 6 about 0x2000), and the commands sent.
std::map<s32, bool> g_playerIn, g_characterIn;
std::vector<Command> g_commands;
// The character system's answer to question 187 (the owner's spawn index).
s32 g_owner = -1;

// The id comes without its system bits, so they are put back before the lookup: id 0x1C becomes
// the key 0x401C. A zone missing from the map answers no.
s32 askZone(s32 id, s32 op, MessageBlock* block) {
    if (op != 6) return 0;
    s32 zone = MSG_TARGET_ZONE | id;
    const std::map<s32, bool>& in = block->extra[0] == MSG_TARGET_CHARACTER ? g_characterIn : g_playerIn;
    auto it = in.find(zone);
    return it != in.end() && it->second;
}
s32 askCharacter(s32, s32 op, MessageBlock* block) {
    if (op == 187) return g_owner;
    if (op != 172) return 0;
    // Two of the counted words stand before the extras, so a message of five words asks about
    // three zones, and one zone holding the character is enough for a yes.
    for (s32 i = 0; i < msg_wordCount - 2; i++)
        if (g_characterIn.count(block->extra[i]) && g_characterIn[block->extra[i]]) return 1;
    return 0;
}
// The handler is given an id without its system, so each table entry gets its own instance: in
// noteCommand<3>, id 0xE4 is noted as target 0x30E4.
template <s32 System>
s32 noteCommand(s32 id, s32 op, MessageBlock* block) {
    g_commands.push_back({System << 12 | id, op, msg_wordCount > 2 ? block->extra[0] : 0});
    return 0;
}

class LevelSettings : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    LevelDescriptor descriptor;
    Character ch;
    u8* savedRecords = nullptr;
    LevelDescriptor* savedDescriptor = nullptr;
    SystemTable savedTable;
    u32 savedMap = 0;
    Player* p = nullptr;

    void SetUp() override {
        savedRecords = playerRecords;
        savedDescriptor = level_descriptor;
        savedTable = msg_systemTable;
        savedMap = game_currentMap;
        std::fill(records.begin(), records.end(), 0);
        playerRecords = records.data();
        memset(&descriptor, 0, sizeof descriptor);
        level_descriptor = &descriptor;
        memset(&ch, 0, sizeof ch);
        p = player_get(0);
        p->character = &ch;
        p->cameraFlags[0] = 14;
        p->modeMask[0] = 1;
        p->profile[0] = 3;
        p->allowedProfiles[0] = 13;
        p->frameTime = 2.0f / 60.0f;
        msg_systemTable.ask[3] = askZone;       // system 4: placements
        msg_systemTable.ask[1] = askCharacter;  // system 2: characters
        msg_systemTable.command[1] = noteCommand<2>;
        msg_systemTable.command[2] = noteCommand<3>;
        msg_systemTable.command[3] = noteCommand<4>;
        msg_systemTable.command[8] = noteCommand<9>;
        g_playerIn.clear();
        g_characterIn.clear();
        g_commands.clear();
        g_owner = -1;
        player_resetLevelRules();
    }
    void TearDown() override {
        playerRecords = savedRecords;
        level_descriptor = savedDescriptor;
        msg_systemTable = savedTable;
        game_currentMap = savedMap;
    }
    // One call is one frame of the rule: the byte picks the row, and the hook acts on player 0.
    void runRule(u8 rule, s32 map = 1) {
        descriptor.levelRule = rule;
        level_runEnvironmentHook(p, map);
    }
};

TEST_F(LevelSettings, SettingBytesSetTheFirstCameraAndBadBytesSetNothing) {
    // A distance or height of -1 in a row means that the value is not checked.
    struct Case {
        u8 byte;
        u32 map;
        u32 mask, flags;
        s16 profile, allowed;
        float distance, height;
    };
    // Before: mask 1, flags 14, profile 3 of 13, distance and height 0.
    const Case cases[] = {
        {0, 1, 1, 14, 3, 13, 0.0f, 0.0f},                // no setting
        {1, 1, 1, 14 | 0x4000, 1, 3, 290.0f, 230.0f},
        {16, 1, 1, 14, 3, 13, 0.0f, 0.0f},               // map 50 only
        {16, 50, 1, 14, 2, 4, -1.0f, -1.0f},
        {19, 1, 1, 14, 2, 15, -1.0f, -1.0f},
        {27, 1, 1, 14, 3, 13, 0.0f, 0.0f},               // past the table
        {255, 1, 1, 14, 3, 13, 0.0f, 0.0f},
        {8, 1, 0x8, (14 & ~4u) | 0x300000, 1, 3, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // SetUp zeroes the descriptor, so it has to run before the row's byte is written.
        SetUp();
        descriptor.playerSettings = c.byte;
        game_currentMap = c.map;
        player_applyLevelSettings(p, 7);
        EXPECT_EQ(p->modeMask[0], c.mask) << (int)c.byte;
        EXPECT_EQ(p->cameraFlags[0], c.flags) << (int)c.byte;
        EXPECT_EQ(p->profile[0], c.profile) << (int)c.byte;
        EXPECT_EQ(p->allowedProfiles[0], c.allowed) << (int)c.byte;
        if (c.distance >= 0.0f) EXPECT_EQ(p->distance, c.distance) << (int)c.byte;
        if (c.height >= 0.0f) EXPECT_EQ(p->heightLimit, c.height) << (int)c.byte;
        TearDown();
    }
}

TEST_F(LevelSettings, RuleBytesRunTheirRowAndBadBytesRunNothing) {
    // Rule 34: bit 31 follows player 0 in zone 0x401C; 0, 36 and 255 run nothing.
    g_playerIn[0x401C] = true;
    // The player already stands in rule 34's zone, so a bad byte that ran that row would show as
    // bit 31.
    for (u8 rule : {0, 36, 255}) {
        runRule(rule);
        EXPECT_EQ(p->cameraFlags[0], 14u) << (int)rule;
    }
    runRule(34);
    EXPECT_EQ(p->cameraFlags[0], 14u | 0x80000000);
    g_playerIn[0x401C] = false;
    runRule(34);
    EXPECT_EQ(p->cameraFlags[0], 14u);
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(LevelSettings, RuleThreeSendsTheValueOfTheZoneThatHoldsTheCharacter) {
    struct Case {
        const char* what;
        std::vector<s32> zones;
        s32 value;
    };
    // Order decides when two zones hold the character: 0x4019 and 0x4044 each win over 0x401B. A
    // run with no zone still sends one command, with value 0.
    const Case cases[] = {
        {"zone 0x4019 first", {0x4019, 0x401B}, 160},
        {"zone 0x4044", {0x4044, 0x401B}, 0},
        {"none of 0x401B..0x401E", {}, 0},
        {"0x401E only", {0x401E}, -150},
    };
    for (const Case& c : cases) {
        g_characterIn.clear();
        g_commands.clear();
        for (s32 z : c.zones) g_characterIn[z] = true;
        runRule(3);
        ASSERT_EQ(g_commands.size(), 1u) << c.what;
        EXPECT_EQ(g_commands[0].target, MSG_TARGET_PLAYER) << c.what;
        EXPECT_EQ(g_commands[0].op, 16) << c.what;
        EXPECT_EQ(g_commands[0].value, c.value) << c.what;
    }
}

TEST_F(LevelSettings, RuleThirtyFiveFadesEachPropAndClearsOnlyWhenNoZoneHoldsThePlayer) {
    g_playerIn[0x403A] = true;  // the second of the four zones
    g_characterIn[0x403D] = true;
    // At 2/60 s a frame, 60 frames give the fade two seconds to settle, and clearing each time
    // leaves only the last frame's four commands.
    for (s32 frame = 0; frame < 60; frame++) {
        g_commands.clear();
        runRule(35);
    }
    ASSERT_EQ(g_commands.size(), 4u);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(g_commands[i].target, 0x30E4 + i);
        EXPECT_EQ(g_commands[i].op, 18);
        EXPECT_EQ(g_commands[i].value, i == 1 ? 192 : 255) << i;
    }
    // Works out to 0x2101E: bit 31 is masked off again because a zone holds the player.
    EXPECT_EQ(p->cameraFlags[0], (14u | 0x10 | 0x80021010) & ~0x80000000u);

    g_playerIn.clear();
    g_characterIn.clear();
    g_commands.clear();
    runRule(35);
    EXPECT_EQ(p->cameraFlags[0], 14u | 0x10 | 0x80000000);
    // A single frame must move the value only part of the way, so it lies strictly between 192 and
    // 255.
    EXPECT_GT(g_commands[1].value, 192);  // on its way back
    EXPECT_LT(g_commands[1].value, 255);
}

}  // namespace

// Rule 22: nothing while the first progress byte is negative; then the
// camera follows the character's owner from slot 8 (flag 0x1000000, aim pitch
// 100) while it has one, and goes back to player 1's Character when it has none.
TEST_F(LevelSettings, RuleTwentyTwoFollowsTheOwnerWhileTheProgressByteAllows) {
    static u8 progress[32];
    u8* savedProgress = progress_block;
    progress_block = progress;
    Character* owner = &characters[3];
    memset(owner, 0, sizeof *owner);
    owner->classId = 2;
    // The answer to question 187 is matched with spawnIndex, not with the place in characters:
    // owner 5 is found in slot 3.
    owner->spawnIndex = 5;
    g_owner = 5;

    // As a signed byte 0x80 is -128, the lowest value, and the 0x7F used further down is 127, the
    // highest, so the two runs sit at opposite ends of the range.
    progress[0] = 0x80;
    runRule(22);
    EXPECT_EQ(p->slotInUse[8], 0);
    EXPECT_EQ(p->cameraFlags[0], 14u);

    progress[0] = 0x7F;
    runRule(22);
    EXPECT_EQ(p->slotInUse[8], 1);
    EXPECT_EQ(p->modeMask[0], 1u);  // the current mask, pushed
    EXPECT_EQ(p->cameraFlags[0], 14u | 0x1000000);
    EXPECT_EQ(p->character, &characters[3]);
    EXPECT_EQ(p->aimPitchValueTarget, 100.0f);

    g_owner = -1;
    runRule(22);
    EXPECT_EQ(p->slotInUse[8], 0);
    EXPECT_EQ(p->cameraFlags[0], 14u);
    // The camera goes to characters[0], not back to the fixture's ch that it followed before the
    // push.
    EXPECT_EQ(p->character, &characters[0]);
    EXPECT_EQ(p->aimPitchValueTarget, 0.0f);
    EXPECT_TRUE(g_commands.empty());

    owner->classId = 0;
    progress_block = savedProgress;
}

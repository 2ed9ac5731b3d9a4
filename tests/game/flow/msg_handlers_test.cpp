// The message handlers on records set up in game RAM: per system a table of
// operations with their extras and the field set or the answer given,
// entity ids and indexes out of range, and condition scripts that ask and
// command across systems.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/prop.h"
#include "game/core/save.h"
#include "game/core/script.h"
#include "game/core/view.h"
#include "game/flow/mode_object.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message_handlers.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/flow/playermove.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/levels/prop_fields.h"
#include "game/levels/placement.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/player/script_settings.h"
#include "game/player/action.h"
#include "port_ram.h"
#include "support/script_asm.h"

using namespace sasm;

namespace {

// The records the handlers work on (the game keeps them in its RAM; here they
// sit beside it, at 32-bit addresses all the same).
alignas(16) Prop g_props[2];
alignas(16) Placement g_placements[3];
alignas(16) Player g_players[2];
alignas(16) CharacterBrain g_brain;
alignas(16) CharacterSpawnRecord g_spawns[9];
alignas(16) CameraStartPoint g_startPoints[2];
alignas(16) u8 g_record[2048];

// Sends ask or command `op` to `target` with the extras.
s32 send(int row, s32 target, s32 op, const std::vector<s32>& extras) {
    MessageBlock* block = &msg_block;
    memset(block, 0, sizeof *block);
    block->id = target & MSG_ENTITY_MASK;
    block->op = op;
    for (size_t i = 0; i < extras.size(); i++) block->extra[i] = extras[i];
    s32 saved = msg_wordCount;
    msg_wordCount = (s32)extras.size() + 2;
    s32 answer = msg_dispatch(row, target, op, block);
    msg_wordCount = saved;
    return answer;
}
s32 ask(s32 target, s32 op, const std::vector<s32>& extras = {}) { return send(MSG_ROW_ASK, target, op, extras); }
s32 command(s32 target, s32 op, const std::vector<s32>& extras = {}) {
    return send(MSG_ROW_COMMAND, target, op, extras);
}
// A start or stop as a script sends it: the whole target code, then the extras.
s32 startOrStop(int row, s32 target, const std::vector<s32>& extras) {
    s32 words[MSG_EXTRAS_MAX + 2] = {target};
    for (size_t i = 0; i < extras.size(); i++) words[i + 1] = extras[i];
    msg_wordCount = (s32)extras.size() + 1;
    s32 answer = msg_dispatch(row, target, 0, (MessageBlock*)words);
    msg_wordCount = 0;
    return answer;
}

class MsgHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        memset(characters, 0, sizeof characters);
        memset(&g_brain, 0, sizeof g_brain);
        memset(g_props, 0, sizeof g_props);
        memset(g_placements, 0, sizeof g_placements);
        memset(g_players, 0, sizeof g_players);
        memset(g_spawns, 0, sizeof g_spawns);
        for (Character& ch : characters) ch.spawnIndex = 255;
        // Slot 0: the first player's Character (spawn index 0); slot 3: spawn index 7, id 42.
        characters[0] = Character();
        characters[0].classId = 1;
        characters[0].spawnIndex = 0;
        characters[0].playerNumber = 0;
        characters[0].brain = &g_brain;
        characters[3].classId = 2;
        characters[3].spawnIndex = 7;
        characters[3].id = 42;
        characters[3].routeTarget = 255;
        characters[3].posX = 100.0f;
        characters[3].posY = 20.0f;
        characters[3].posZ = -50.0f;
        characters[3].spawnRecord = &g_spawns[7];
        character_spawnRecords = g_spawns;
        character_spawnRecordCount = 9;
        g_spawns[7].id = 42;
        g_spawns[8].id = 43;
        playerCount = 1;
        playerCountMinusOne = 0;
        playerRecords = (u8*)g_players;
        startPoints = g_startPoints;
        startPointCount = 2;
        prop_array = g_props;
        prop_count = 2;
        g_props[0].id = 5;
        g_props[1].id = 6;
        placement_records = g_placements;
        placement_count = 3;
        game_optionWord = 0;
        cutscene_running = 0;
        msg_wordCount = 0;
    }
};

// ------------------------------------------------------------ level switches

TEST_F(MsgHandlers, LevelSwitchesCountByTheirKindAndWrap) {
    levelSwitch_resetAll();
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB002, {2}), 1);
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB002, {1}), 0);  // already in use
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB001, {1 | 16}), 1);  // kind 1 (the kind is 4 bits)
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB00A, {1}), 0);  // switches 0..9 only
    EXPECT_EQ(command(0xB00A, 0), 0);
    EXPECT_EQ(ask(0xB00A, 3), 0);
    // Stopped switches do not count.
    levelSwitch_advanceAll(100);
    EXPECT_EQ(ask(0xB002, 3), 0);
    command(0xB002, 0);
    command(0xB001, 0);
    for (int i = 0; i < 75; i++) levelSwitch_advanceAll(2);  // 150 frame ticks
    EXPECT_EQ(ask(0xB002, 3), 2);  // period 60: two, 30 ticks left over
    levelSwitch_advanceAll(29);
    EXPECT_EQ(ask(0xB002, 3), 2);
    levelSwitch_advanceAll(1);
    EXPECT_EQ(ask(0xB002, 3), 3);
    EXPECT_EQ(ask(0xB001, 3), (150 + 30) / 6 % 10);  // kind 1 counts 0..9 every 6 ticks
    command(0xB001, 2, {9});
    levelSwitch_advanceAll(6);
    EXPECT_EQ(ask(0xB001, 3), 0);  // wrapped
    command(0xB002, 1);
    levelSwitch_advanceAll(600);
    EXPECT_EQ(ask(0xB002, 3), 3);
    EXPECT_EQ(ask(0xB002, 4), 0);
    levelSwitch_resetAll();
    EXPECT_EQ(ask(0xB002, 3), 0);
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB002, {5}), 1);  // free again

    // Kind 5 (no period) and kinds 6 to 15 (no row in the tables) never
    // count; kind 5 counting would never end its frame.
    levelSwitch_resetAll();
    for (u32 kind : {15u, 6u, 5u}) {
        EXPECT_EQ(startOrStop(MSG_ROW_START, 0xB003, {kind}), 1);
        command(0xB003, 0);
        for (int i = 0; i < 40; i++) levelSwitch_advanceAll(30000);
        EXPECT_EQ(ask(0xB003, 3), 0) << kind;
        levelSwitch_resetAll();
    }
}

// ---------------------------------------------------------------- game state

TEST_F(MsgHandlers, GameStateCommandsAndQuestions) {
    u8 progress[PROGRESS_BYTES] = {};
    progress_block = progress;
    task_list = TaskList();
    task_rescanRequest = task_saveRequest = 0;
    task_skipNextSet = 0;
    // Clearing a bit that was never set still asks for a rescan and a save.
    EXPECT_EQ(command(0x5000 | 40, 2), 0);  // no task 40 listed
    EXPECT_EQ(task_rescanRequest, 1);
    EXPECT_EQ(task_saveRequest, 1);
    task_rescanRequest = task_saveRequest = 0;
    EXPECT_EQ(command(0x5000 | 41, 1), 0);  // set; no task listed: as op 3 answers 0
    EXPECT_TRUE(progress_isSet(41));
    EXPECT_EQ(task_rescanRequest, 1);
    EXPECT_EQ(ask(0x5000 | 41, 26), 1 << (41 & 7));
    EXPECT_EQ(ask(0x5000 | 42, 26), 0);
    task_skipNextSet = 1;
    EXPECT_EQ(command(0x5000 | 43, 1), 0);
    EXPECT_FALSE(progress_isSet(43));
    EXPECT_EQ(task_skipNextSet, 0);
    EXPECT_EQ(command(0x5000 | 400, 1), 0);  // beyond the progress bits: nothing set, nothing read
    EXPECT_EQ(ask(0x5000 | 400, 26), 0);

    game_flags = 0;
    command(0x5000, 14, {0x41});
    EXPECT_EQ(ask(0x5000, 42, {0x51}), 0x41 & 0x51);
    game_maskWords[0] = game_maskWords[1] = 0;
    command(0x5000, 16, {3, 0});
    command(0x5000, 16, {4, 1});
    command(0x5000, 16, {5, 1});
    command(0x5000, 15, {5, 7});
    EXPECT_EQ(game_maskWords[0], 1u << 3);
    EXPECT_EQ(game_maskWords[1], 1u << 4);
    memset(task_flagBits, 0, sizeof task_flagBits);
    task_switchRequest = 0;
    command(0x5000, 9, {1, 67});
    EXPECT_EQ(task_flagBits[8], 1 << 3);
    EXPECT_EQ(task_switchRequest, 1);
    command(0x5000, 9, {1, 72});  // beyond the 72 flag bits: nothing written
    command(0x5000, 9, {0, 67});
    EXPECT_EQ(task_flagBits[8], 0);
    command(0x5000, 19, {-3, 4});
    EXPECT_EQ(save_mapByte, -3);
    EXPECT_EQ(ask(0x5000, 32), -3);
    EXPECT_EQ(ask(0x5000, 33), 4);
    command(0x5000, 23, {9});
    EXPECT_EQ(task_saveLock, 1);
    game_currentMap = 12;
    game_previousMap = 11;
    EXPECT_EQ(ask(0x5000, 28), 12);
    EXPECT_EQ(ask(0x5000, 31), 11);
    game_optionWord = GAME_OPTION_ASKED_5;
    EXPECT_EQ(ask(0x5000, 37), 1);
    EXPECT_EQ(ask(0x5000, 38), 1);
    overlay_activeScreen = 2;
    EXPECT_EQ(ask(0x5000, 41), 1);
    overlay_activeScreen = 0;
    game_multiplayer = 0;
    EXPECT_EQ(ask(0x5000, 30, {17}), 17);  // single player: the extra itself
    EXPECT_EQ(ask(0x5000, 99), 0);
    EXPECT_EQ(command(0x5000, 99), 0);
}

TEST_F(MsgHandlers, WeightedChoice) {
    struct Case {
        std::vector<s32> extras;  // n, then the weights
        s32 expected;
    } cases[] = {
        {{3, 0, 0, 5}, 2},  // only the last weight counts
        {{0}, -1},
        {{-4}, -5},
        {{1, 7}, 0},
        {{3, 0, 9, 0}, 1},
        {{40, 0, 0, 0}, 16},  // a count beyond the block: no weight is above 0, the last it holds
    };
    for (const Case& c : cases)
        for (int draw = 0; draw < 8; draw++) EXPECT_EQ(ask(0x5000, 34, c.extras), c.expected) << c.extras[0];
}

// --------------------------------------------------------------------- props

TEST_F(MsgHandlers, PropCommandsAndQuestions) {
    Prop& p = g_props[1];  // id 6
    p.position[0] = 1, p.position[1] = 2, p.position[2] = 3;
    p.flags = 0x40;  // due for its update this frame
    struct Case {
        s32 op;
        std::vector<s32> extras;
        s32 answer;
        std::function<s32()> field;
        s32 expected;
    } cases[] = {
        {2, {10, MSG_KEEP, -30}, 1, [&] { return p.position[0] * 10000 + p.position[1] * 100 + p.position[2]; },
         10 * 10000 + 2 * 100 - 30},
        {5, {0x12345}, 1, [&] { return (s32)prop_param(&p); }, 0x12345},
        {8, {0x7, 0x99}, 1, [&] { return (s32)(prop_param(&p) ^ prop_work0(&p)); }, (0x70000 | 0x2345) ^ 0x99},
        // The motion state and hold bit of the behaviours' state byte; the
        // view bits of flags stay as the visibility pass left them.
        {6, {0xFF}, 1, [&] { return prop_state(&p) * 256 + p.flags; }, 3 * 256 + 0x40},
        {7, {1}, 1, [&] { return prop_state(&p) * 256 + p.flags; }, 7 * 256 + 0x40},
        {7, {0}, 1, [&] { return prop_state(&p) * 256 + p.flags; }, 3 * 256 + 0x40},
        {1, {}, 1, [&] { return prop_removed(&p); }, 1},
        {13, {0x05, 0xFF}, 0, [&] { return prop_contactFlags(&p); }, 0x05},
        {14, {-4, MSG_KEEP, 9}, 0, [&] { return prop_motion(&p)[0] * 10000 + prop_motion(&p)[1] * 100 + prop_motion(&p)[2]; },
         -4 * 10000 + 9},
        {15, {2, MSG_KEEP_CONVERTED, 5}, 0, [&] { return (s32)(prop_spin(&p)[0] * 100 + prop_spin(&p)[2]); }, 205},
        {17, {0xBEEF}, 0, [&] { return p.half84; }, 0xBEEF},
        {18, {0x1FF}, 0, [&] { return prop_alpha(&p); }, 0xFF},
        {16, {7, MSG_KEEP_CONVERTED, 9}, 0, [&] { return (s32)(p.rotation[0] * 100 + p.rotation[2]); }, 709},
        {4, {11, 22}, 1, [&] { return (s32)(prop_work0(&p) * 100 + prop_work1(&p)); }, 1122},
        {3, {0x18000, MSG_KEEP_CONVERTED, 0x10000}, 1,
         [&] { return (s32)(prop_workFloat(prop_work0(&p)) * 100 + prop_work1(&p) * 10 + prop_workFloat(prop_work2(&p))); },
         150 + 220 + 1},
        {0, {}, 1, [&] { return prop_removed(&p) * 100 + (p.flags & PROP_FLAG_KIND_BITS); }, 0},  // no update routine
        {99, {}, 0, [&] { return 0; }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command(0x3006, c.op, c.extras), c.answer) << "op " << c.op;
        EXPECT_EQ(c.field(), c.expected) << "op " << c.op;
    }
    // Questions on the fields just set.
    EXPECT_EQ(ask(0x3006, 29), 10);
    EXPECT_EQ(ask(0x3006, 31), -30);
    EXPECT_EQ(ask(0x3006, 26), 0x72345);
    EXPECT_EQ(ask(0x3006, 27), 3);
    EXPECT_EQ(ask(0x3006, 28), 1);
    EXPECT_EQ(ask(0x3006, 24), 5);
    EXPECT_EQ(ask(0x3006, 22), 1);
    EXPECT_EQ(ask(0x3006, 32), 9);
    EXPECT_EQ(ask(0x3006, 33, {1}), 22);
    EXPECT_EQ(ask(0x3006, 34, {0}), 1);
    EXPECT_EQ(ask(0x3006, 34, {3}), 0);  // speed words 0..2 only
    EXPECT_EQ(ask(0x3006, 25), 0);
    EXPECT_EQ(ask(0x3006, 35), 0);
    // An id that names no prop answers 0 and changes nothing.
    Prop before = g_props[0];
    EXPECT_EQ(command(0x3007, 2, {1, 1, 1}), 0);
    EXPECT_EQ(ask(0x3007, 29), 0);
    EXPECT_EQ(memcmp(&before, &g_props[0], sizeof before), 0);
}

// --------------------------------------------------------------- placements

TEST_F(MsgHandlers, PlacementQuestions) {
    Placement& z = g_placements[2];
    z.x = -5, z.y = 300, z.z = 7;
    z.state = 1;  // switched off
    z.kindShape = 0x2B;
    z.subKind = 4;
    z.valueA = 11, z.valueB = 12, z.valueC = 13;
    z.yaw = 45.9f;
    struct Case {
        s32 target, op;
        std::vector<s32> extras;
        s32 expected;
    } cases[] = {
        {0x4002, 7, {}, 1},  // byte 20, the state: not the kind and shape beside it
        {0x4002, 10, {}, (s32)0xFFFB0007},
        {0x4002, 14, {}, 300},
        {0x4002, 17, {0}, 4},
        {0x4002, 17, {3}, 13},
        {0x4002, 17, {4}, 0},
        {0x4002, 18, {}, 45},
        {0x4002, 8, {}, 1},
        {0x4002, 9, {}, 0},
        {0x4003, 7, {}, 0},  // beyond the placements
        {0x4FFF, 14, {}, 0},
        {0x4002, 6, {0x7000}, 0},  // neither a character nor a player
        {0x4002, 6, {0x2005}, 0},  // a character that does not exist
        {0x4002, 13, {0x3001}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.target, c.op, c.extras), c.expected) << std::hex << c.target << " op " << std::dec << c.op;
    cutscene_running = 1;
    EXPECT_EQ(ask(0x4002, 8), 0);
    EXPECT_EQ(ask(0x4002, 9), 1);
}

// ----------------------------------------------------------------- cutscenes

TEST_F(MsgHandlers, CutsceneQuestionsAndCommandsThatStartNothing) {
    struct Case {
        u8 running, pending, last, slot0, skipped;
        s32 id, op, expected;
    } cases[] = {
        {0, 0, 3, 3, 0, 3, 1, 1}, {1, 0, 3, 3, 0, 3, 1, 0}, {1, 0, 3, 3, 0, 4, 1, 1}, {0, 2, 3, 3, 0, 4, 1, 0},
        {1, 0, 3, 9, 0, 3, 2, 1}, {0, 0, 3, 3, 0, 3, 2, 0}, {1, 0, 3, 9, 0, 9, 3, 1}, {1, 0, 3, 9, 0, 3, 6, 0},
        {2, 0, 3, 3, 0, 3, 4, 1}, {1, 0, 3, 3, 0, 3, 4, 0}, {0, 0, 0, 0, 1, 0, 5, 1}, {0, 0, 0, 0, 0, 77, 9, 77},
    };
    for (const Case& c : cases) {
        cutscene_running = c.running;
        cutscene_pendingStart = c.pending;
        cutscene_lastNumber = c.last;
        cutscene_slotNumber = c.slot0;
        cutscene_skipped = c.skipped;
        EXPECT_EQ(ask(0x1000 | c.id, c.op), c.expected) << "op " << c.op << " id " << c.id;
    }
    cutscene_pendingStart = 0;
    // While one runs, commands 1, 3 and 4 start nothing and answer 0.
    cutscene_running = 1;
    for (s32 op : {1, 3, 4}) EXPECT_EQ(command(0x1005, op, {}), 0) << op;
    cutscene_unskippable = 0;
    EXPECT_EQ(command(0x1005, 6), 1);
    EXPECT_EQ(cutscene_unskippable, 1);
    game_currentMap = 14;
    EXPECT_EQ(command(0x1005, 2, {}), 1);
    EXPECT_EQ(cutscene_nextNumber, 6);
    EXPECT_EQ(cutscene_nextMap, 14);
    EXPECT_EQ(cutscene_chainAtEnd, 1);
    EXPECT_EQ(command(0x1008, 2, {20}), 1);  // an extra that is no character: the next map
    EXPECT_EQ(cutscene_nextMap, 20);
    EXPECT_EQ(command(0x1002, 5, {}), 1);
    EXPECT_EQ(cutscene_nextNumber, 3);
    EXPECT_EQ(cutscene_nextMap, 37);
    EXPECT_EQ(command(0x1002, 7, {}), 0);
}

// ------------------------------------------------------------------- players

TEST_F(MsgHandlers, PlayerCommandsAndQuestions) {
    Player& p = g_players[0];
    struct Case {
        s32 op;
        std::vector<s32> extras;
        s32 answer;
        std::function<s32()> field;
        s32 expected;
    } cases[] = {
        {3, {1, 2, 3}, 0, [&] { return (s32)(p.eye[0] * 100 + p.eye[1] * 10 + p.eye[2]); }, 123},
        {6, {1, 0x30}, 1, [&] { return (s32)p.cameraFlags[0]; }, 0x30},
        {6, {0, 0x10}, 1, [&] { return (s32)p.cameraFlags[0]; }, 0x20},
        {7, {-2, 5}, 1, [&] { return p.values16[0] * 10 + p.values16[1]; }, -15},
        {9, {0x1234}, 1, [&] { return (s32)p.word32; }, 0x1234},
        {8, {10, 20}, 1, [&] { return (s32)(p.viewLimits[0] + p.viewLimits[2]); }, 30},
        {15, {4}, 0, [&] { return (s32)p.speedPairs[0][0]; }, 4},
        {16, {5, 6}, 0, [&] { return (s32)(p.speedPairs[1][0] * 10 + p.speedPairs[1][1]); }, 56},
        {20, {0x8000, 0x20000, 1}, 0, [&] { return (s32)(p.scaleDefaults[0] * 10 + p.scaleDefaults[1]); }, 7},
        {21, {1, 11, 12, 13}, 0, [&] { return g_startPoints[1].x * 100 + g_startPoints[1].z; }, 1113},
        {21, {2, 11, 12, 13}, 0, [&] { return g_startPoints[1].x; }, 11},  // beyond the start points
        {22, {9}, 0, [&] { return holdCounters[0]; }, 9},
        {23, {0x28000}, 0, [&] { return (s32)(p.value23 * 2); }, 5},
        {24, {1, 2, 3}, 0, [&] { return (s32)p.lookTarget[2]; }, 3},
        {24, {}, 0, [&] { return (s32)p.lookTarget[2]; }, 0},
        {25, {0x30000}, 0, [&] { return (s32)(player_clipDistance + p.clipDistance); }, 6},
        {27, {4}, 0, [&] { return player_viewPreset; }, 3},
        {12, {1, 1, 30, 2, 0x20000}, 0, [&] { return playermove_records[1].state * 100 + playermove_records[1].countdown; },
         100 + 30},
        {99, {}, 0, [&] { return 0; }, 0},
    };
    memset(playermove_records, 0, sizeof playermove_records);
    for (const Case& c : cases) {
        EXPECT_EQ(command(0x9000, c.op, c.extras), c.answer) << "op " << c.op;
        EXPECT_EQ(c.field(), c.expected) << "op " << c.op;
    }
    EXPECT_EQ(ask(0x9000, 29, {1}), PLAYERMOVE_REQUESTED);
    EXPECT_EQ(ask(0x9000, 29, {3}), 0);  // records 0..2 only
    // A second request waits while the first is busy.
    command(0x9000, 12, {2, 0, 5});
    EXPECT_EQ(ask(0x9000, 29, {2}), PLAYERMOVE_FREE);
    // The busy record itself asked for again is not held back by its own
    // state: it is filled afresh and requested anew.
    playermove_records[1].state = PLAYERMOVE_RUNNING;
    command(0x9000, 12, {1, 2, 40});
    EXPECT_EQ(ask(0x9000, 29, {1}), PLAYERMOVE_REQUESTED);
    EXPECT_EQ(playermove_records[1].countdown, 40);
    EXPECT_EQ(playermove_records[1].startPoint, 2);
    p.speedPairs[0][1] = 1.5f;
    EXPECT_EQ(ask(0x9000, 31), 0x18000);
    p.target[0] = 11 - 30, p.target[2] = 13 - 40;
    EXPECT_EQ(ask(0x9000, 32, {1}), 50);
    // A player number above the views answers 0 and changes nothing.
    Player before = g_players[1];
    EXPECT_EQ(command(0x9001, 9, {5}), 0);
    EXPECT_EQ(command(0x9001, 7, {1, 2}), 0);
    EXPECT_EQ(ask(0x9001, 31), 0);
    EXPECT_EQ(memcmp(&before, &g_players[1], sizeof before), 0);
    playerRecords = nullptr;
    EXPECT_EQ(command(0x9000, 9, {5}), 0);
}

// ---------------------------------------------------------------- characters

TEST_F(MsgHandlers, CharacterCommandsSetTheirFields) {
    Character& c = characters[3];
    g_brain = CharacterBrain();
    c.brain = &g_brain;
    struct Case {
        s32 op;
        std::vector<s32> extras;
        std::function<s32()> field;
        s32 expected;
    } cases[] = {
        {1, {1, 0x300}, [&] { return (s32)c.flagsC; }, 0x300},
        {1, {0, 0x100}, [&] { return (s32)c.flagsC; }, 0x200},
        {2, {}, [&] { return (s32)c.flagsC; }, 0x208},
        {6, {}, [&] { return (s32)c.flagsC; }, 0x20C},
        {10, {}, [&] { return (s32)c.flagsC; }, 0x208},
        {8, {5, MSG_KEEP, 7}, [&] { return (s32)(c.posX * 1000 + c.posY * 10 + c.posZ); }, 5207},
        {12, {0x18000}, [&] { return (s32)(c.speed * 2); }, 3},
        {16, {0x5A0000}, [&] { return c.heading * 100 + c.headingTarget; }, 0},  // 90 degrees: heading 0
        {16, {0}, [&] { return (s32)c.heading; }, -0x4000},
        {17, {0x1000 << 8}, [&] { return (s32)c.heading; }, 0x1000},
        {18, {0x1234 << 8}, [&] { return (s32)c.scriptHeading; }, 0x1234},
        {19, {200}, [&] { return (s32)c.guardTimer; }, 200},
        {25, {0}, [&] { return (s32)c.targetSlot; }, 0},   // spawn index 0: slot 0
        {25, {5}, [&] { return (s32)c.targetSlot; }, 0},   // no Character of spawn index 5: unchanged
        {25, {-2}, [&] { return (s32)c.targetSlot; }, 254},  // negative stores itself
        {27, {1, 0x11}, [&] { return (s32)c.partBits; }, 0x11},
        {27, {2, 0x01}, [&] { return (s32)c.partBits; }, 0x10},
        {28, {0x10000, 0x20000, 0x30000}, [&] { return (s32)(c.baseScaleX + c.baseScaleY * 10 + c.baseScaleZ * 100); }, 321},
        {29, {1}, [&] { return c.displayBytes[0] + c.displayBytes[2]; }, 510},
        {63, {7}, [&] { return (s32)c.displayBytes[1]; }, 7},
        {30, {1}, [&] { return (s32)c.visibility; }, 0x80},
        {32, {9}, [&] { return (s32)c.health; }, 9},
        {41, {3}, [&] { return (s32)c.zoneIndex; }, 3},
        {54, {1, 0x0C}, [&] { return (s32)g_brain.behaviourFlags; }, 0x0C},
        {112, {0x04, 0}, [&] { return (s32)g_brain.behaviourFlags; }, 0x08},
        {59, {0x10, 77}, [&] { return g_brain.msgFlags * 1000 + g_brain.msgValue; }, 16077},
        {60, {5}, [&] { return (s32)g_brain.msgBytes[BRAIN_MSG_OP60]; }, 1},
        {61, {0, 0x6}, [&] { return (s32)c.hiddenParts; }, (s32)~7u},
        {61, {1, 0xF0}, [&] { return (s32)c.hiddenParts; }, (s32)~0xF7u},
        {66, {0xABCD}, [&] { return c.msgBytes[CHARACTER_MSG_OP66] * 256 + c.msgBytes[CHARACTER_MSG_OP66 + 1]; }, 0xABCD},
        {72, {3, 40}, [&] { return (s32)(c.attack * 100 + c.attackTimer); }, 340},
        {80, {0x0F, 0x0C}, [&] { return (s32)c.msgBytes[CHARACTER_MSG_OP80]; }, 0x0C},
        {95, {50}, [&] { return (s32)c.moveSpeedFactor; }, 0},  // not below the factor (0): unchanged
        {97, {-1}, [&] { return g_brain.value97[0] * 10 + g_brain.state; }, 0x8000 * 10 + 2},
        {110, {1, 5}, [&] { return (s32)c.lidFrame[1]; }, 15},
        {110, {2, 5}, [&] { return (s32)c.lidFrame[1]; }, 15},  // eyes and mouth only
        {111, {0, 9}, [&] { return (s32)c.faceEyeSet; }, 9},
        {117, {1, 0x8010}, [&] { return (s32)c.holdFlags; }, 0x8010},
        {125, {4}, [&] { return (s32)c.msgBytes[CHARACTER_MSG_OP125]; }, 5},
        {127, {0x01020304}, [&] { return (s32)*(u32*)&g_spawns[7]; }, 0x01020304},
        {138, {1, 2, 3, 0xFF00FF, 5}, [&] { return (s32)(c.tintMode + c.tintLevel + c.tintSpeed + c.tintTimer); }, 11},
        {142, {-20}, [&] { return (s32)c.floorY; }, -20},
        {82, {}, [&] { return 0; }, 0},
    };
    for (const Case& k : cases) {
        game_optionWord = 0x5A;
        EXPECT_EQ(command(0x2007, k.op, k.extras), 1) << "op " << k.op;
        EXPECT_EQ(k.field(), k.expected) << "op " << k.op;
        EXPECT_EQ(game_optionWord, 0x5A) << "op " << k.op;
    }
    EXPECT_EQ(command(0x2007, 143), 0);  // not in the table
    EXPECT_EQ(command(0x2007, 0), 0);
    // A behaviour-record operation without a behaviour record changes nothing.
    c.brain = nullptr;
    EXPECT_EQ(command(0x2007, 40, {3}), 1);
    EXPECT_EQ(command(0x2007, 97, {4}), 1);
    // No Character of that spawn index: 0, nothing changes.
    Character before[CHARACTER_SLOTS];
    memcpy(before, characters, sizeof before);
    for (s32 op : {1, 8, 16, 32, 138}) EXPECT_EQ(command(0x2005, op, {1, 2, 3}), 0) << op;
    EXPECT_EQ(memcmp(before, characters, sizeof before), 0);
}

TEST_F(MsgHandlers, CharacterQuestions) {
    Character& c = characters[3];
    c.scriptId = 12;
    c.scriptWait = -3;
    c.health = 7;
    c.heading = 0x4000;
    c.timeScale = 2.5f;
    c.carrying = 100;  // carries slot 0
    c.ownerSlotPlus1 = 1;
    c.lastVictim = 0x80;
    c.moveFlags = 0x300;
    c.lastGroundY = 200.0f;
    c.msgBytes[CHARACTER_MSG_OP80] = 0x2F;
    characters[0].posX = 100.0f;
    characters[0].posZ = -20.0f;
    struct Case {
        s32 target, op;
        std::vector<s32> extras;
        s32 expected;
    } cases[] = {
        {0x2007, 145, {}, 12},
        {0x2007, 146, {}, -3},
        {0x2007, 147, {}, 7},
        {0x2007, 148, {}, 0},
        {0x2007, 149, {0}, 1},
        {0x2007, 149, {7}, 0},
        {0x2007, 151, {}, (100 << 16) | 0xFFCE},
        {0x2007, 152, {}, 20},
        {0x2007, 153, {0, 31}, 1},
        {0x2007, 153, {0, 30}, 0},
        {0x2007, 154, {0}, 30},
        {0x2007, 154, {5}, 32000},
        {0x2007, 155, {100, -10}, 40},
        {0x2007, 158, {100, -10, 41}, 1},
        {0x2007, 158, {100, -10, 40}, 0},
        {0x2007, 159, {}, 2},
        {0x2007, 164, {}, 0x4000},
        {0x2007, 166, {}, 1},
        {0x2007, 179, {}, 180 << 16},
        {0x2007, 181, {}, 1},  // slot 0's class
        {0x2007, 187, {}, 0},  // owner slot 0: spawn index 0
        {0x2007, 188, {}, 100},
        {0x2007, 194, {}, 42},
        {0x2007, 199, {}, 1},
        {0x2007, 200, {}, 0},
        {0x2007, 211, {}, 0},
        {0x2007, 212, {}, 0},  // no behaviour record
        {0x2007, 222, {}, 3},
        {0x2007, 224, {}, 0},
        {0x2007, 237, {}, 0},  // controller flags of index 7: none
        {0x2007, 239, {}, 2},
        {0x2007, 241, {}, 1},
        {0x2007, 242, {}, 0x2000},
        {0x2007, 144, {}, 0},  // not in the table
        {0x2005, 147, {}, 0},  // no such Character
        {0x2005, 176, {}, 1},
        {0x2007, 176, {}, 0},
        {0x2005, 177, {}, 1},
        {0x2007, 177, {}, 0},
        {0x202A, 183, {}, 7},  // the spawn record of id 42
        {0x202C, 183, {}, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ask(k.target, k.op, k.extras), k.expected) << std::hex << k.target << std::dec << " op " << k.op;
    // Movement flags 0x100 and 0x200 are cleared by reading them.
    EXPECT_EQ(ask(0x2007, 209), 1);
    EXPECT_EQ(ask(0x2007, 209), 0);
    EXPECT_EQ(c.moveFlags, 0x200);
    c.brain = &g_brain;
    g_brain.state = 22;
    EXPECT_EQ(ask(0x2007, 211), 1);
    g_brain.state = 34;
    EXPECT_EQ(ask(0x2007, 211), 3);
    EXPECT_EQ(ask(0x2007, 170), 34);
}

// A Character with the 16-bit heading a moves along (cos a, -sin a), its
// heading in degrees being (a + 0x4000) x 360 / 65536: the bearing of a
// Character straight ahead equals the heading, and the turn needed to face
// it is 0. Offsets of a quarter turn put the other Character to one side
// or behind. Op 52 places a Character 1800 ahead of the first player.
TEST_F(MsgHandlers, AnglesToACharacterCountInTheSenseOfItsHeading) {
    Character& self = characters[3];
    Character& other = characters[0];
    for (s32 heading : {0x0000, 0x2000, 0x4000, 0xA000}) {
        for (s32 offset : {0x0000, 0x4000, 0x8000, 0xC000}) {
            SCOPED_TRACE(::testing::Message() << "heading " << std::hex << heading << " offset " << offset);
            self.posX = 100.0f, self.posZ = -50.0f;
            self.heading = (s16)heading;
            float a = (float)(heading + offset) * (6.2831855f / 65536.0f);
            other.posX = self.posX + 200.0f * cosf(a);
            other.posZ = self.posZ - 200.0f * sinf(a);
            s32 turn = ask(0x2007, 205, {0});
            s32 expected = offset == 0x8000 ? 180 : offset == 0xC000 ? -90 : offset / 0x4000 * 90;
            if (offset == 0x8000) turn = abs(turn);
            EXPECT_NEAR(turn, expected, 1);
            // The bearing and the heading in the same degrees.
            double apart = (ask(0x2007, 156, {0}) - ask(0x2007, 179)) / 65536.0;
            while (apart > 180.0) apart -= 360.0;
            while (apart <= -180.0) apart += 360.0;
            if (offset == 0x8000) apart = fabs(apart);
            EXPECT_NEAR(apart, expected, 1.0);
        }
    }
    // Op 52 with a rectangle that holds everything and no lift.
    other.posX = 10.0f, other.posZ = 20.0f;
    other.heading = 0x2000;
    for (s32 i = 0; i < 8; i++) {
        EXPECT_EQ(command(0x2007, 52, {-100000, -100000, 100000, 100000, 0}), 1);
        float a = (float)other.heading * (6.2831855f / 65536.0f);
        float dx = self.posX - other.posX, dz = self.posZ - other.posZ;
        EXPECT_NEAR(dx * cosf(a) - dz * sinf(a), 1800.0f, 0.5f) << "ahead";
        EXPECT_LE(fabsf(dx * sinf(a) + dz * cosf(a)), 400.5f) << "aside";
    }
}

TEST_F(MsgHandlers, CharacterStartOfAnExistingCharacterSpawnsNoOther) {
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0x202A, {}), 0x2007);  // id 42 lives as spawn index 7
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0x202C, {}), -1);      // no spawn record of id 44
    EXPECT_EQ(startOrStop(MSG_ROW_STOP, 0x2005, {1}), 0);       // no Character of spawn index 5
}

// ------------------------------------------------------------ other systems

TEST_F(MsgHandlers, ModesHaltBroadcastAndSoundAnswers) {
    EXPECT_EQ(startOrStop(MSG_ROW_START, 0xF000, {1, 3, 0x28000}), 0);
    EXPECT_EQ(ask(0xF000, 20, {3}), 0x28000);
    EXPECT_EQ(mode_slotFlags[3], 1);
    EXPECT_EQ(ask(0xF000, 21, {16}), 0);  // slots 0..15
    startOrStop(MSG_ROW_START, 0xF000, {1, 16, 0x10000});  // out of range: nothing written
    EXPECT_EQ(ask(0xF000, 1, {0, 0, 3, 4}), 5);
    mode_slotTable[2] = -7;
    EXPECT_EQ(ask(0xF000, 16, {2}), -7);
    EXPECT_EQ(ask(0xF000, 16, {-1}), 0);
    game_optionWord = GAME_OPTION_ASKED_15;
    EXPECT_EQ(ask(0xF000, 15), 1);
    EXPECT_EQ(command(0xF000, 2, {99}), 0);
    EXPECT_EQ(mode_word, 99);
    EXPECT_EQ(ask(0xF000, 18, {42}), (100 << 16) | 0xFFCE);
    EXPECT_EQ(ask(0xF000, 19, {42}), 20);
    EXPECT_EQ(ask(0xF000, 19, {41}), 0);
    EXPECT_EQ(ask(0xC000, 3), 0);
    EXPECT_EQ(ask(0xD000, 3), 0);
    EXPECT_EQ(ask(0xE00B, 9), 11);  // broadcast questions answer their id
    EXPECT_EQ(ask(0x7005, 1), 0);
    EXPECT_EQ(startOrStop(MSG_ROW_STOP, 0x7000, {}), 0);  // sound 0: nothing to stop
    EXPECT_EQ(command(0x7000, 9, {}), 0);
    EXPECT_EQ(ask(0x6000, 5), 0);
}

// ------------------------------------------------------------------ scripts

TEST_F(MsgHandlers, AScriptAsksOneSystemAndCommandsAnother) {
    levelSwitch_resetAll();
    characters[3].health = 23;
    ScriptAsm a;
    // health of the Character of spawn index 7 -> the result cell
    a.ins(PUSH, I(147));
    a.ins(PUSH, L(0x2007));
    a.ins(CALL, P(5));
    a.ins(MOV, D(0), R());
    // start switch 4, then set its counter to that health
    a.ins(PUSH, I(2));
    a.ins(PUSH, L(0xB004));
    a.ins(CALL, P(3));
    a.ins(PUSH, D(0));
    a.ins(PUSH, I(2));
    a.ins(PUSH, L(0xB004));
    a.ins(CALL, P(6));
    // and read it back
    a.ins(PUSH, I(3));
    a.ins(PUSH, L(0xB004));
    a.ins(CALL, P(5));
    a.ins(MOV, D(4), R());
    a.ins(RET);
    std::vector<uint8_t> image = a.finish();
    memcpy(g_record, image.data(), image.size());
    Task* task = (Task*)g_record;
    script_errorChain = nullptr;
    script_runTask(task, 0);
    s32* data = (s32*)(g_record + task->dataOffset);
    EXPECT_EQ(data[0], 23);
    EXPECT_EQ(data[1], 23);
    EXPECT_EQ(ask(0xB004, 3), 23);
}

}  // namespace

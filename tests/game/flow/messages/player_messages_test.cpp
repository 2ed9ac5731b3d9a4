// The players' message system (9) calls the camera's mode stack, which is not
// built yet: fakes of its routines, with the interface the camera is built
// to, take the place of the placeholders and record what the handlers ask.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/message.h"
#include "game/player/player_record.h"
#include "game/core/view.h"
#include "game/player/player_state.h"
#include "port_ram.h"

static std::vector<std::string> g_calls;

s32 player_pushState(Player* player, u32 mask, u32 param, u32 option, s32 slot) {
    g_calls.push_back("push mask " + std::to_string(mask) + " param " + std::to_string(param) + " option " +
                      std::to_string(option) + " slot " + std::to_string(slot));
    return 1;
}
s32 player_popState(Player* player, s32 slot) {
    g_calls.push_back("pop slot " + std::to_string(slot));
    return 1;
}

namespace {

alignas(16) Player g_players[1];

s32 command(s32 op, const std::vector<s32>& extras) {
    MessageBlock* block = &msg_block;
    memset(block, 0, sizeof *block);
    block->id = 0;
    block->op = op;
    for (size_t i = 0; i < extras.size(); i++) block->extra[i] = extras[i];
    msg_wordCount = (s32)extras.size() + 2;
    s32 answer = msg_dispatch(MSG_ROW_COMMAND, 0x9000, op, block);
    msg_wordCount = 0;
    return answer;
}

TEST(PlayerMessages, TheMessageSlotTakesTheMaskItsParameterAndItsOptionAndGivesThemBack) {
    // A placeholder reached by mistake is skipped (and so records nothing)
    // rather than stopping the test program.
    port_map_game_ram();
    memset(g_players, 0, sizeof g_players);
    playerRecords = (u8*)g_players;
    playerCountMinusOne = 0;
    g_calls.clear();

    EXPECT_EQ(command(4, {0x2000, 4, 1}), 1);
    EXPECT_EQ(command(5, {}), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"push mask 8192 param 4 option 1 slot 17", "pop slot 17"}));
}

}  // namespace

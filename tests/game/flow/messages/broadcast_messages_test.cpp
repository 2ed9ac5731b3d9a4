// The effect and light broadcasts (system 14) start effects of other
// modules: the sparks and the scripted blast are the real ones (their task
// and ground mark are looked up); fakes record the presets and the marks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/CharSparks/charsparks.h"
#include "game/Effects/EffectAsset/fxasset.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/objects/partmodel.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/math_vec.h"
#include "game/flow/message.h"
#include "game/core/view.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "support/game_run.h"

static std::vector<std::string> g_marks;
static std::vector<std::string> g_effects;

void fxpreset_start(s32 n) {
    char line[32];
    snprintf(line, sizeof line, "preset %d", (int)n);
    g_effects.push_back(line);
}

void charmark_set(s32 slot, s32 duration, float height) {
    char line[80];
    snprintf(line, sizeof line, "slot %d for %d ticks at height %g", (int)slot, (int)duration, height);
    g_marks.push_back(line);
}

namespace {

// What the real starters left: the sparks task (its character's slot, timer,
// owner and list) and the blast's ground mark (its centre).
void recordStarted() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next) {
            const TimedTask* t = (const TimedTask*)o;
            if (t->taskKind != CHARSPARKS_TASK_KIND) continue;
            const SparksTaskData* d = (const SparksTaskData*)t->data;
            char line[96];
            snprintf(line, sizeof line, "sparks on slot %d for %d, owner %d list %d", (int)(d->character - characters),
                     (t->flags & 1) ? (int)t->timer : -1, (int)t->ownerTag, (int)list);
            g_effects.push_back(line);
        }
        for (ObjectHeader* o = object_lists.heads[list][FLATFX_KIND]; o != nullptr; o = o->next) {
            const FlatEffect* e = (const FlatEffect*)o;
            char line[96];
            snprintf(line, sizeof line, "blast mark at %d %d %d, owner %d list %d", e->x, e->y, e->z, (int)o->ownerTag,
                     (int)list);
            g_effects.push_back(line);
        }
    }
}

TEST(BroadcastMessages, StartThirtySevenMarksTheCharacterOfExtraOneAtTheHeightOfExtraTwo) {
    // A placeholder reached by mistake is skipped (and so records nothing)
    // rather than stopping the test program.
    port_map_game_ram();
    g_marks.clear();
    s32 words[3] = {0xE000 | 37, 0x2000 | 5, 300};
    msg_wordCount = 3;
    EXPECT_EQ(msg_dispatch(MSG_ROW_START, words[0], 0, (MessageBlock*)words), 0);
    msg_wordCount = 0;
    EXPECT_EQ(g_marks, (std::vector<std::string>{"slot 5 for 120 ticks at height 300"}));
}

// Start 0: the Character of spawn index extra 1 gets the sparks for the
// signed high half of extra 2; start 7 with extra 1 = 999: the scripted blast
// at extras 2 to 4, else effect preset extra 1 & 255.
TEST(BroadcastMessages, StartsZeroAndSevenReachTheSparksTheScriptedBlastAndThePresets) {
    port_map_game_ram();
    for (Character& c : characters) c.classId = 0;
    characters[4].classId = 1;
    characters[4].spawnIndex = 9;
    struct Case {
        const char* what;
        std::vector<s32> words;
        std::string want;
    } cases[] = {
        {"sparks for 150 ticks", {0xE000 | 0, 0x2000 | 9, 150 << 16}, "sparks on slot 4 for 150, owner 255 list 1"},
        {"sparks until the character goes", {0xE000 | 0, 0x2000 | 9, (s32)0xFFFF0000}, "sparks on slot 4 for -1, owner 255 list 1"},
        {"no such character", {0xE000 | 0, 0x2000 | 8, 150 << 16}, ""},
        {"the scripted blast", {0xE000 | 7, 999, 100, -20, 3000}, "blast mark at 100 -18 3000, owner 255 list 1"},
        {"a preset", {0xE000 | 7, 0x1234}, "preset 52"},
    };
    // The tests read no ROM: asset 6 of the sparks is already held, and the
    // model particles are refused as over their limit.
    fxasset_slots.useCount[CHARSPARKS_ASSET] = 1;
    partmodel_liveCount = PARTMODEL_LIVE_LIMIT + 1;
    // One player, whom the blast's shake and rumble reach.
    alignas(16) static Player players[1];
    memset(players, 0, sizeof players);
    playerRecords = (u8*)players;
    playerCountMinusOne = 0;
    for (const Case& c : cases) {
        game_test_fresh_heap();
        object_resetLists(0);
        g_effects.clear();
        std::vector<s32> words = c.words;
        msg_wordCount = (s32)words.size();
        EXPECT_EQ(msg_dispatch(MSG_ROW_START, words[0], 0, (MessageBlock*)words.data()), 0) << c.what;
        msg_wordCount = 0;
        recordStarted();
        EXPECT_EQ(g_effects.empty() ? std::string() : g_effects[0], c.want) << c.what;
        EXPECT_LE(g_effects.size(), 1u) << c.what;
    }
    characters[4].classId = 0;
    fxasset_slots.useCount[CHARSPARKS_ASSET] = 0;
    partmodel_liveCount = 0;
    playerRecords = nullptr;
}

}  // namespace

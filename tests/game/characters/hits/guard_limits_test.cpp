// The guard byte of a hit record: with bit 7 set its bits 0 to 5 become the
// victim's guard timer, whole up to 63; without bit 7 the timer stays.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/flow/cutscene_state.h"
#include "support/game_run.h"

namespace {

TEST(HitGuard, BitsZeroToFiveOfTheGuardByteBecomeTheGuardTimer) {
    struct Case {
        u8 guard, timerBefore, timerAfter;
    } cases[] = {
        {0x80 | 31, 0, 31}, {0x80 | 32, 0, 32}, {0x80 | 33, 0, 33}, {0x80 | 63, 0, 63},
        {0x80 | 0x40 | 40, 0, 40},  // bit 6 is not part of the timer
        {0x80, 9, 0},               // bit 7 with a zero timer switches the guard off
        {40, 9, 9}, {0x40 | 5, 9, 9},  // no bit 7: the timer stays
    };
    static HitRecord table[HIT_DEFAULT_RECORDS];
    for (const Case& c : cases) {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        cutscene_running = 0;
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        memset(table, 0, sizeof table);
        for (HitRecord& r : table) r.reactionCode = HIT_CODE_NO_REACTION;
        table[3].guard = c.guard;
        table[3].damage = 1;
        character_defaultHitTable = table;
        Character* v = &characters[4];
        v->classId = 15;
        v->health = 10;
        v->playerNumber = 255;
        v->flagsB = 0x40;
        v->guardTimer = c.timerBefore;
        EXPECT_EQ(character_hit(v, 3, 0, -1), 1 << 4) << (int)c.guard;
        EXPECT_EQ(v->health, 9) << (int)c.guard;
        EXPECT_EQ(v->guardTimer, c.timerAfter) << (int)c.guard;
        character_defaultHitTable = nullptr;
    }
}

}  // namespace

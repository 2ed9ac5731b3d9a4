// The speed ramp's rules for player characters (liquid, remembered target,
// speed flags and turn angle, slow timer) and the landing's fall damage at
// its 450-unit limit.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_update.h"
#include "game/characters/spawn.h"
#include "support/game_run.h"

namespace {

// Gives each case a blank slate: every slot is wiped, so a pointer from an earlier call then
// refers to zeroed data. With the frame factor at 1, one update applies a whole frame's change.
Character* fresh(s32 slot, u8 classId) {
    game_test_fresh_heap();
    memset(characters, 0, sizeof characters);
    character_frameFactor = 1.0f;
    // A floor with a sound kind stops a character near the ground from accelerating, and the wiped
    // height of 0 counts as near, so the accelerating cases need 0 here.
    character_floorSound = 0;
    Character* ch = &characters[slot];
    ch->classId = classId;
    return ch;
}

// Each case makes a single call and compares the new speed. The brake factors multiply: liquid
// with the slow timer gives 1 x 0.4 x 0.2 = 0.08, so 10 becomes 9.92. Class 2 with the same two
// fields set loses the full 1.
TEST(MotionLimits, APlayersBrakeAndAccelerationFollowItsState) {
    struct Case {
        const char* what;
        u8 classId, liquid, remembered, speedFlags, slow;
        float turn, speed, target, expect;
    } cases[] = {
        // Braking from 10 toward 0 with brake 1 (accel 2).
        {"player, plain", 1, 0, 0, 0, 0, 0, 10, 0, 9},
        {"in liquid: brake x 0.4", 1, 1, 0, 0, 0, 0, 10, 0, 9.6f},
        {"remembered target: brake x 0.25", 1, 0, 1, 0, 0, 0, 10, 0, 9.75f},
        {"speed flag 0x40: brake 1.3", 1, 0, 0, 0x40, 0, 0, 10, 0, 8.7f},
        {"speed flags 0x60: no brake", 1, 0, 0, 0x60, 0, 0, 10, 0, 10},
        {"other speed flags: brake x 0.35", 1, 0, 0, 0x01, 0, 0, 10, 0, 9.65f},
        {"slow timer: brake x 0.2", 1, 0, 0, 0, 3, 0, 10, 0, 9.8f},
        {"liquid and slow timer", 1, 1, 0, 0, 3, 0, 10, 0, 9.92f},
        {"another class in liquid brakes in full", 2, 1, 0, 0, 3, 0, 10, 0, 9},
        // Accelerating from 4.5 toward 10 with accel 2.
        {"in liquid: accel 2 whatever is asked", 1, 1, 0, 0, 0, 0, 4.5f, 10, 6.5f},
        {"speed flags, a turn of 45: full accel", 1, 0, 0, 0x01, 0, 45, 4.5f, 10, 6.5f},
        {"speed flags, a turn above 45: half accel", 1, 0, 0, 0x01, 0, 45.5f, 4.5f, 10, 5.5f},
        {"speed flags, a turn of 90: the target stays", 1, 0, 0, 0x01, 0, 90, 4.5f, 10, 5.5f},
        // The target halves to 5: within its last unit, 1% of the accel.
        {"speed flags, a turn above 90: half the target", 1, 0, 0, 0x01, 0, 90.5f, 4.5f, 10, 4.51f},
        {"speed flag 0x40 keeps the accel at any turn", 1, 0, 0, 0x40, 0, 120, 4.5f, 10, 6.5f},
    };
    for (const Case& c : cases) {
        Character* ch = fresh(1, c.classId);
        ch->liquidState = c.liquid;
        ch->rememberedTarget = c.remembered;
        ch->speedFlags = c.speedFlags;
        ch->slowTimer = c.slow;
        ch->speed = c.speed;
        // With the liquid's accel of 2 the asked accel must differ to show it.
        float accel = c.liquid != 0 && c.target > 0 ? 7.0f : 2.0f;
        // The brake passed is 1, so in the braking cases the speed lost is the factor itself. In
        // liquid the 7 asked for is replaced by 2: 4.5 becomes 6.5, not 10.
        character_approachSpeed(ch, c.turn, c.target, accel, 1.0f);
        EXPECT_FLOAT_EQ(ch->speed, c.expect) << c.what;
    }
}

// The loss is one point however long the fall, and it needs a spawn record whose health byte is
// not negative as well as a class other than the player's.
TEST(MotionLimits, AFallOfMoreThan450CostsOneHealthPoint) {
    static CharacterSpawnRecord record;
    struct Case {
        const char* what;
        float fall;
        // recordHealth is the raw byte: 0x85 has its top bit set, so read as signed it is -123.
        u8 classId, recordHealth;
        bool withRecord;
        u8 health;
    } cases[] = {
        {"449", 449, 2, 5, true, 10},
        {"exactly 450", 450, 2, 5, true, 10},
        {"450.5", 450.5f, 2, 5, true, 9},
        {"451", 451, 2, 5, true, 9},
        {"a long fall", 3000, 2, 5, true, 9},
        {"a spawn record with a negative health byte", 3000, 2, 0x85, true, 10},
        {"no spawn record", 3000, 2, 5, false, 10},
        {"a player", 3000, 1, 5, true, 10},
    };
    for (const Case& c : cases) {
        Character* ch = fresh(3, c.classId);
        memset(&record, 0, sizeof record);
        record.health = c.recordHealth;
        ch->spawnRecord = c.withRecord ? &record : nullptr;
        ch->health = 10;
        ch->posY = 100.0f;
        // The fall is measured from lastGroundY, not from posY, which already equals the new
        // ground height. For 450.5 the last ground is 550.5 against a ground of 100.
        ch->lastGroundY = 100.0f + c.fall;
        ch->heightAboveGround = 5.0f;
        ch->velY = -2.0f;
        character_setGroundHeight(ch, 100.0f);
        EXPECT_EQ(ch->health, c.health) << c.what;
        EXPECT_EQ(ch->posY, 100.0f) << c.what;
        // Once landed, the new ground becomes the start of the next fall, so the same drop is not
        // counted twice.
        if (c.classId != 1) EXPECT_EQ(ch->lastGroundY, 100.0f) << c.what;
    }
    // A character at 0 health stays at 0.
    Character* ch = fresh(3, 2);
    // A positive health byte and a fall of 1000 meet the damage conditions, so only the
    // character's own 0 health, left by fresh, prevents the loss.
    record.health = 5;
    ch->spawnRecord = &record;
    ch->lastGroundY = 1000.0f;
    character_setGroundHeight(ch, 0.0f);
    EXPECT_EQ(ch->health, 0);
}

}  // namespace

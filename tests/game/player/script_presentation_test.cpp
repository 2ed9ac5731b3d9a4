// The presentation opcodes that act on the current character's own record:
// drawing offsets, the animation frame taken from the target, status masks,
// the resting expression and the set fade, each run through the opcode table
// as a script runs it.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_status.h"
#include "game/player/script.h"

namespace {

enum : u8 {
    OP_STATUS_MASK = 99,
    OP_DRAW_OFFSETS = 120,
    OP_SYNC_ANIM = 173,
    OP_BASE_EXPRESSION = 184,
    OP_STATUS_MASK_TIMED = 202,
    OP_FADE_SET = 79,
};

constexpr s32 SLOT = 4;
constexpr s32 TARGET = 9;

Character* fresh(s32 slot) {
    Character* ch = &characters[slot];
    memset(ch, 0, sizeof *ch);
    ch->classId = 15;
    return ch;
}

// Runs opcode `op` with operands a..d on the character in SLOT.
void run(u8 op, u8 a, u8 b = 0, u8 c = 0, u8 d = 0) {
    character_current = &characters[SLOT];
    character_currentSlot = SLOT;
    script_operands[0] = a, script_operands[1] = b, script_operands[2] = c, script_operands[3] = d;
    ASSERT_NE(ScriptOpcodeTable[op], nullptr) << "opcode " << (int)op;
    ScriptOpcodeTable[op]();
}

}  // namespace

// The two offsets are signed bytes widened: 0xF0 is -16.
TEST(ScriptPresentation, DrawOffsetsAreSignedBytes) {
    Character* ch = fresh(SLOT);
    run(OP_DRAW_OFFSETS, 0xF0, 0x05);
    EXPECT_EQ(ch->drawOffsetY, -16);
    EXPECT_EQ(ch->drawOffsetTarget, 5);
    run(OP_DRAW_OFFSETS, 0x7F, 0x80);
    EXPECT_EQ(ch->drawOffsetY, 127);
    EXPECT_EQ(ch->drawOffsetTarget, -128);
}

// The frame and the value after it come from the target's animation; a
// target slot past the characters, or a side without animation, changes
// nothing.
TEST(ScriptPresentation, TheAnimationFrameFollowsTheTarget) {
    static AnimationState own, other;
    memset(&own, 0, sizeof own);
    memset(&other, 0, sizeof other);
    own.frame[0] = 1.0f, own.frame[1] = 2.0f;
    other.frame[0] = 17.5f, other.frame[1] = 3.25f;
    Character* ch = fresh(SLOT);
    Character* target = fresh(TARGET);
    ch->anim = &own;
    target->anim = &other;

    ch->targetSlot = CHARACTER_SLOTS;
    run(OP_SYNC_ANIM, 0);
    EXPECT_EQ(own.frame[0], 1.0f);

    ch->targetSlot = TARGET;
    target->anim = nullptr;
    run(OP_SYNC_ANIM, 0);
    EXPECT_EQ(own.frame[0], 1.0f);

    target->anim = &other;
    run(OP_SYNC_ANIM, 0);
    EXPECT_EQ(own.frame[0], 17.5f);
    EXPECT_EQ(own.frame[1], 3.25f);
    ch->anim = nullptr;
    target->anim = nullptr;
}

// Op 99 marks every joint; op 202 passes its signed b as the variant, so
// 0xFF is every joint as well.
TEST(ScriptPresentation, StatusMasks) {
    struct Row {
        const char* what;
        u8 op, a, b;
        u32 low;  // the joints marked below 32
    };
    const Row rows[] = {
        {"untimed: every joint", OP_STATUS_MASK, 1, 0, 0xFFFFFFFFu},
        {"timed -1: every joint", OP_STATUS_MASK_TIMED, 2, 0xFF, 0xFFFFFFFFu},
    };
    for (const Row& r : rows) {
        fresh(SLOT);
        memset(&characterStatus[SLOT], 0, sizeof characterStatus[SLOT]);
        run(r.op, r.a, r.b);
        EXPECT_EQ(characterStatus[SLOT].kind, r.a) << r.what;
        EXPECT_EQ(characterStatus[SLOT].jointMaskLow, r.low) << r.what;
        EXPECT_EQ(characterStatus[SLOT].state, STATUS_STATE_REQUESTED) << r.what;
    }
    memset(&characterStatus[SLOT], 0, sizeof characterStatus[SLOT]);
}

TEST(ScriptPresentation, RestingExpressionAndSetFade) {
    Character* ch = fresh(SLOT);
    ch->alpha = 255;
    run(OP_BASE_EXPRESSION, 6);
    EXPECT_EQ(ch->restingExpression, 6);
    run(OP_FADE_SET, 90);
    EXPECT_EQ(ch->alpha, 90);
    EXPECT_EQ(ch->fadeTarget, 90);
}

// The builder level's class-15 character hit end to end: an attack at its
// position takes the hit record's damage off its health and starts the
// reaction of the record's code; a ray from the view's eye through its body
// centre reports it at the distance of the analytic ellipsoid.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_raycast.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/player/player_record.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("hit_builder");
    return image;
}

// The kind's behaviour block with its animation played by entries 0 and 1,
// and one reaction (code 21) whose first stage plays entry 1 for 12 frames.
struct Block {
    CharacterBehaviourHeader header;
    AnimationEntry animations[3];
    ReactionRecord reactions[2];
};

TEST(HitOnCart, AnAttackHurtsTheCastsCharacterAndARayFromTheEyeFindsIt) {
    game_test_run_on_cart(builder_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        progress_block = nullptr;
        progress_relocate();
        game_nextMap = 0;
        level_load();
        game_frameTime = 1.0f;
        game_paused = 0;

        Character* c = &characters[0];
        ASSERT_EQ(c->classId, CART_CHARACTER_CLASS);
        ASSERT_NE(c->anim, nullptr);
        // The builder kind has no body size of its own; the character gets
        // one as the size script commands give it.
        EXPECT_EQ(c->bodyHeight, 0);
        c->bodyRadius = 30, c->bodyHeight = 60, c->bodyCentreY = 50;
        character_updateHitRatios(c);

        static HitRecord table[HIT_DEFAULT_RECORDS];
        memset(table, 0, sizeof table);
        table[6].reactionCode = 21;
        table[6].damage = 3;
        table[6].strikeRadius = 5;
        table[6].pushSpeed = 4.0f;
        character_defaultHitTable = table;
        static Block block;
        memset(&block, 0, sizeof block);
        block.header = *(const CharacterBehaviourHeader*)((const u8*)kindBehaviours[c->kind] - KIND_BEHAVIOUR_HEADER);
        block.header.reactionTable = (u32)(uintptr_t)block.reactions;
        block.header.reactionTableSize = sizeof block.reactions;
        block.animations[0] = kindBehaviours[c->kind][0];
        block.animations[1] = kindBehaviours[c->kind][0];
        block.animations[2] = {999, 0, 0};
        block.reactions[1] = {21, {}, 0, 0, 0, {{1, 0, 12}, {0, 0, 0}, {0, 0, 0}}, 0};
        AnimationEntry* savedTable = kindBehaviours[c->kind];
        u16 savedCount = kindAnimCounts[c->kind];
        kindBehaviours[c->kind] = block.animations;
        kindAnimCounts[c->kind] = 2;

        c->health = 10;
        c->guardTimer = 0;
        c->reactionTimer = 0;
        c->updatedThisFrame = 1;
        s32 mask = character_attackAt(6, 255, 0, 0, (s32)c->posX, (s32)(c->posY + c->bodyCentreY), (s32)c->posZ,
                                      nullptr);
        EXPECT_EQ(mask, 1);
        EXPECT_EQ(c->health, 10 - 3);
        EXPECT_EQ(c->speed, 4.0f);
        EXPECT_EQ(c->reactionTimer, 254);
        EXPECT_EQ(c->animKey, 1);
        EXPECT_EQ(c->reactionStage, 1);
        EXPECT_EQ(c->reactionTime, 1200);
        EXPECT_EQ(c->animId, 1);  // the reaction's first animation plays

        // The ray from the view's eye through the body centre.
        c->flagsB |= 0x40;  // hittable
        ASSERT_NE(playerRecords, nullptr);
        const float* eye = player_get(0)->eye;
        const double centre[3] = {c->posX, (double)c->posY + c->bodyCentreY, c->posZ};
        double d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
        double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        ASSERT_GT(length, (double)c->bodyHeight + c->bodyRadius);  // the eye is outside the body
        // Along the unit direction u the ellipsoid (radius A, half height H)
        // reaches 1 / sqrt(ux^2/A^2 + uy^2/H^2 + uz^2/A^2) from its centre.
        double A = c->bodyRadius, H = (double)c->bodyRadius / c->bodySquash;
        double ux = d[0] / length, uy = d[1] / length, uz = d[2] / length;
        double expected = length - 1.0 / std::sqrt((ux * ux + uz * uz) / (A * A) + uy * uy / (H * H));
        RayHit hit;
        s32 kind = character_raycast(nullptr, &hit, 0, 0, eye[0], eye[1], eye[2], (float)d[0], (float)d[1],
                                     (float)d[2], 0.0f, 0, RAY_NO_FILTER, 0, 0);
        EXPECT_EQ(kind, RAYHIT_BODY);
        EXPECT_EQ(hit.character, c);
        EXPECT_NEAR(hit.distance, expected, 0.05 + expected * 1e-5);

        kindBehaviours[c->kind] = savedTable;
        kindAnimCounts[c->kind] = savedCount;
        character_defaultHitTable = nullptr;
    });
}

}  // namespace

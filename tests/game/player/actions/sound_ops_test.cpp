// The sound and presentation opcodes: the sound words on the two channels
// with their distances (a player's character always 500 and 2500), the
// one-shot and plain sounds (read back from the queued sound requests and
// the sound slots), the speech line, the face, fade, tint,
// parts, the screen flash and the ground effect (the particle systems it makes).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"

#include "actions_fixture.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_tint.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/object.h"
#include "game/player/action.h"
#include "game/sound/speech.h"
#include "game/player/camera_quake.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

using namespace player_actions_test;

namespace {

struct SoundOps : ::testing::Test, Fixture {
    void SetUp() override { setUp(); }
};

void operands(u8 a, u8 b, u8 c, u8 d) {
    script_operands[0] = a, script_operands[1] = b, script_operands[2] = c, script_operands[3] = d;
}

}  // namespace

TEST_F(SoundOps, SoundWordsPlayOnTheirChannel) {
    struct Row {
        void (*op)();
        const char* channel;
        s32 near, far;
    };
    const Row rows[] = {
        {op_soundB1800, "soundB", 300, 1800}, {op_soundB3000, "soundB", 300, 3000}, {op_soundA1800, "soundA", 300, 1800},
        {op_soundA3000, "soundA", 300, 3000}, {op_soundB4000, "soundB", 700, 4000}, {op_soundA4000, "soundA", 700, 4000},
        {op_soundB8000, "soundB", 3000, 8000}, {op_soundB1300, "soundB", 190, 1300}, {op_soundA1300, "soundA", 190, 1300},
        {op_soundB800, "soundB", 100, 800},   {op_soundA800, "soundA", 100, 800},
    };
    for (const Row& r : rows) {
        for (bool player : {false, true}) {
            setUp();
            Character* ch = current(3);
            static u8 playerRecord[4];
            ch->player = player ? playerRecord : nullptr;
            operands(0, 0, 0x01, 0x2C);  // sound 300
            r.op();
            if (player) {
                // A player's character plays straight on a sound slot, its
                // handle kept on the channel.
                const bool onA = std::string(r.channel) == "soundA";
                EXPECT_TRUE(soundsQueued().empty());
                EXPECT_NE(soundSlotPlaying(300), 0);
                EXPECT_EQ(onA ? ch->soundHandleA : ch->soundHandleB, soundSlotPlaying(300)) << r.channel;
            } else {
                std::string want = std::string(r.channel) + " 300 slot3 28000 " + std::to_string(r.near) + " " +
                                   std::to_string(r.far);
                EXPECT_EQ(soundsQueued(), std::vector<std::string>{want});
            }
            EXPECT_EQ(action_argument, 300u);
        }
    }
}

// A per-character id (2000 and up) plays the word of the character's sound
// row; without rows, or with a 0 in the row, nothing plays.
TEST_F(SoundOps, PerCharacterIdsGoThroughTheSoundRow) {
    Character* ch = current(3);
    operands(0, 0, 0x07, 0xD1);  // 2001
    op_soundB3000();
    EXPECT_TRUE(soundsQueued().empty());
    static const u32 row[] = {0, 0x190, 0};
    static const u32* const rows[] = {nullptr, row};
    character_soundRows = rows;
    ch->soundRow = 1;
    op_soundB3000();
    operands(0, 0, 0x07, 0xD2);  // 2002: no such sound
    op_soundB3000();
    EXPECT_EQ(soundsQueued(), std::vector<std::string>{"soundB 400 slot3 28000 300 3000"});
}

TEST_F(SoundOps, OtherSounds) {
    onCart([this] {
        setUp();
        current(3);
        operands(0, 0, 0x02, 0x00);
        op_soundOneShot();
        operands(4, 0, 0x02, 0x00);
        op_soundOneShot();
        operands(0x01, 0x10, 0, 0);
        op_sound();
        op_speech();
        // The one-shots queue at the character, the plain sound on channel B.
        std::vector<std::string> got = soundsQueued();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], "at 512 slot3 24000 500 2500");
        s32 variant = 0;
        ASSERT_EQ(sscanf(got[1].c_str(), "at %d", &variant), 1);
        EXPECT_GE(variant, 512);
        EXPECT_LT(variant, 516);
        EXPECT_EQ(got[2], "soundB 272 slot3 28000 500 2500");
        // The speech line (the builder cartridge has no line 272, so nothing streams).
        EXPECT_EQ(speech_lastLine, 272);
    });
}

// Op 186: sound ab plus a variant below c (none for c = 0); op 21 drops
// attachment set a.
TEST_F(SoundOps, RandomSoundAndDetach) {
    current(3);
    operands(0x01, 0x10, 0, 0);
    op_soundRandom();
    EXPECT_EQ(soundsQueued(), std::vector<std::string>{"soundB 272 slot3 28000 500 2500"});
    // The next sound on channel B takes the place of the first.
    operands(0x01, 0x10, 3, 0);
    op_soundRandom();
    std::vector<std::string> got = soundsQueued();
    ASSERT_EQ(got.size(), 1u);
    s32 variant = 0;
    ASSERT_EQ(sscanf(got[0].c_str(), "soundB %d", &variant), 1);
    EXPECT_GE(variant, 272);
    EXPECT_LT(variant, 275);
    // The character holds sets 7 and 8; op 21 drops set 7.
    Character* ch = &characters[3];
    ch->id = 4;
    character_attachSet(ch, 7, 0, 1.0f);
    character_attachSet(ch, 8, 0, 1.0f);
    ASSERT_EQ(setsOn(ch), (std::vector<s32>{8, 7}));
    operands(7, 0, 0, 0);
    op_detachSet();
    EXPECT_EQ(setsOn(ch), std::vector<s32>{8});
}

TEST_F(SoundOps, FacesFadesAndParts) {
    Character* ch = current(3);
    // Kind 150 has a face table of its own: six plain expressions.
    static CharacterKindData kind;
    static u8 rows[6 * sizeof(ExpressionEntry)];
    kindData[150] = &kind;
    kindExpressions[150] = rows;
    kindExpressionCounts[150] = 6;
    ch->kind = 150;
    operands(5, 0, 0, 2);
    op_expression();
    // Without a time it holds for good.
    EXPECT_EQ(ch->expression, 5);
    EXPECT_EQ(ch->expressionPriority, 2);
    EXPECT_EQ(ch->expressionTime, 65535);
    operands(5, 0, 30, 2);
    op_expression();
    EXPECT_EQ(ch->expression, 5);
    EXPECT_EQ(ch->expressionPriority, 2);
    EXPECT_EQ(ch->expressionTime, 30);
    // Fade mode 1 sets the alpha at once, mode 2 fades to it at the speed.
    ch->alpha = 255;
    operands(100, 8, 1, 0);
    op_fadeOrTint();
    EXPECT_EQ(ch->alpha, 100);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_NONE);
    ch->alpha = 255;
    operands(100, 8, 0, 0);
    op_fadeOrTint();
    EXPECT_EQ(ch->alpha, 255);
    EXPECT_EQ(ch->fadeTarget, 100);
    EXPECT_EQ(ch->fadeSpeed, 8);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_TO);
    // Tint modes 2 and 3 darken from full at the speed.
    operands(60, 0, 0, 1);
    op_fadeOrTint();
    EXPECT_EQ(ch->tintMode, TINT_DARKEN);
    EXPECT_EQ(ch->tintSpeed, 60);
    EXPECT_EQ(ch->tintLevel, 255);
    ch->tintLevel = 0;
    operands(60, 0, 1, 1);
    op_fadeOrTint();
    EXPECT_EQ(ch->tintMode, TINT_DARKEN_INV);
    EXPECT_EQ(ch->tintSpeed, 60);
    EXPECT_EQ(ch->tintLevel, 255);

    operands(0, 0, 0, 0);
    op_showOnlyParts();
    EXPECT_EQ(ch->hiddenParts, 0xFFFFFFFEu);
    operands(0x80, 0, 0, 0x06);
    op_showParts();
    EXPECT_EQ(ch->hiddenParts, 0x7FFFFFF8u);
    operands(0, 0, 0, 0x02);
    op_hideParts();
    EXPECT_EQ(ch->hiddenParts, 0x7FFFFFFAu);
}

TEST_F(SoundOps, ScreenFlashAndGroundEffect) {
    Character* ch = current(3);
    ch->posX = 10.0f, ch->posY = 20.0f, ch->posZ = 30.0f;
    // The character's flame thrower, which ground effect 0 stops.
    static FloatMatrix joints[32];
    memset(joints, 0, sizeof joints);
    for (FloatMatrix& m : joints)
        for (s32 k = 0; k < 4; k++) m.m[k][k] = 1.0f;
    ch->id = 9;
    ch->joints = joints;
    ParticleSystem* flame = flamethrower_create(ch, 0, 255, 0);
    ASSERT_NE(flame, nullptr);
    ASSERT_FALSE(flamethrower_state(flame)->stateFlags & FLAMETHROWER_STOPPING);
    operands(4, 1, 0, 0);
    op_screenFlash();
    // Player 1's camera shakes with preset 4, reporting its phases.
    EXPECT_EQ(cameraQuakes[0].phase, (u32)QUAKE_PHASE_ATTACK);
    EXPECT_EQ(cameraQuakes[0].peak, (float)cameraQuakePresets[4].peak);
    EXPECT_EQ(cameraQuakes[0].reportPhases, 1u);
    operands(0, 0, 0, 0);
    op_groundEffect();
    EXPECT_TRUE(flamethrower_state(flame)->stateFlags & FLAMETHROWER_STOPPING);
    // Ground effect 1 bursts particle systems on the ground 390 below the
    // origin's height, when the character's ground lies within 200 of it;
    // effect 2 does nothing.
    auto systems = [] {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (u32 kind : {(u32)PSYS_KIND, (u32)PSYS_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    };
    ch->flagsB |= 0x200000;  // on a flat ground at its floor height
    ch->floorY = -100.0f;
    s32 before = systems();
    operands(1, 0, 0, 0);
    op_groundEffect();
    EXPECT_EQ(systems(), before) << "the ground lies above the burst's window";
    ch->floorY = -400.0f;
    operands(2, 0, 0, 0);
    op_groundEffect();
    EXPECT_EQ(systems(), before);
    operands(1, 0, 0, 0);
    op_groundEffect();
    EXPECT_GT(systems(), before) << "the burst's particle systems";
    ch->joints = nullptr;
}

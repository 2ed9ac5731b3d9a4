// The sprite file's rows in other tables: the shot's impact flash by its
// target, the quad that lets go of its system and the emitter that lets go
// of its quad.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/shot.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

struct TargetCase {
    const char* what;
    bool target, live, player;
    u8 quiet;
    const char* expected;  // "" for nothing
};

TEST(SpriteFileRows, ShotFlashByTarget) {
    const TargetCase cases[] = {
        {"no target: every view", false, false, false, 0, "impact views 255 255 255 chances 1 1 0 0"},
        {"a gone target: every view", true, false, true, 0, "impact views 255 255 255 chances 1 1 0 0"},
        {"a live player", true, true, true, 0, "impact views 9 3 1 chances 1 1 0 0"},
        {"a live player, quiet byte set", true, true, true, 1, ""},
        {"a live non-player", true, true, false, 0, ""},
    };
    std::vector<u8> records(4 * PLAYER_RECORD_SIZE, 0);
    u8* saved = playerRecords;
    playerRecords = records.data();
    for (const TargetCase& c : cases) {
        fx_resetWorld();
        std::vector<u8> sprite(FXSPRITE_SIZE + sizeof(ShotTracer), 0);
        FxSprite* s = (FxSprite*)sprite.data();
        ShotTracer* tracer = (ShotTracer*)s->extra;
        CharacterBrain brain;
        memset(&brain, 0, sizeof brain);
        ((u8*)&brain)[TARGET_FLASH_QUIET_BYTE] = c.quiet;
        if (c.target) {
            Character* ch = fx_fakeCharacter(2, 9, 1);
            if (!c.live) ch->classId = 0;
            ch->brain = &brain;
            if (c.player) {
                player_get(3)->playerNumber = 3;
                ch->player = (u8*)player_get(3);
            }
            tracer->hit.character = ch;
        }
        shot_targetFlash(s);
        EXPECT_EQ(fx_calls, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.what;
    }
    playerRecords = saved;
}

TEST(SpriteFileRows, QuadAndEmitterLetGoOfTheirLinks) {
    fx_resetWorld();
    std::vector<u8> quadBlock(QUAD_SIZE + 32, 0);
    Quad* q = (Quad*)quadBlock.data();
    q->updateHandler = 8;
    q->expiryHandler = QUAD_EXPIRY_RELEASE_SYSTEM;
    void* system = &quadBlock;  // any record
    memcpy(q->extra, &system, sizeof system);
    q->extra[4] = 1;  // kept alive

    std::vector<u8> emitterBlock(EMITTER_SIZE + 12, 0);
    Emitter* e = (Emitter*)emitterBlock.data();
    memcpy(e->extra, &q, sizeof q);
    emitter_killLinked(&e->head);
    EXPECT_EQ(q->extra[4], 0);  // the quad's flicker now ends it
    emitter_deleteLinked(&e->head);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"emitter kill", "emitter delete"}));

    EXPECT_EQ(quad_expiryHandlers[QUAD_EXPIRY_RELEASE_SYSTEM - 1](q), 0);
    void* link;
    memcpy(&link, q->extra, sizeof link);
    EXPECT_EQ(link, nullptr);
    EXPECT_NE(q->t.flags & QUAD_END_AT_LAST, 0u);
    EXPECT_EQ(q->updateHandler, 0);
    EXPECT_EQ(q->expiryHandler, 0);

    // An emitter without a quad only ends.
    memset(e->extra, 0, sizeof(void*));
    fx_calls.clear();
    emitter_killLinked(&e->head);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"emitter kill"}));
}

}  // namespace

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
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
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

// The impact's mark quads and spark sprites, by the views they are drawn in.
std::vector<std::string> impactsMade() {
    std::vector<std::string> out;
    std::string text;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                text += (text.empty() ? "" : ", ") + std::string("mark views ") + std::to_string(((Quad*)o)->t.viewMask);
        for (s32 kind : {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                text += (text.empty() ? "" : ", ") + std::string("spark views ") +
                        std::to_string(((FxSprite*)o)->t.viewMask[0]);
    }
    if (!text.empty()) out.push_back(text);
    return out;
}

TEST(SpriteFileRows, ShotFlashByTarget) {
    const TargetCase cases[] = {
        {"no target: every view", false, false, false, 0, "mark views 255, spark views 255"},
        {"a gone target: every view", true, false, true, 0, "mark views 255, spark views 255"},
        {"a live player", true, true, true, 0, "mark views 9, spark views 1"},
        {"a live player, quiet byte set", true, true, true, 1, ""},
        {"a live non-player", true, true, false, 0, ""},
    };
    std::vector<u8> records(4 * PLAYER_RECORD_SIZE, 0);
    u8* saved = playerRecords;
    playerRecords = records.data();
    const u32 savedMap = game_currentMap;
    game_currentMap = 52;  // a map whose every surface takes marks and sparks
    for (const TargetCase& c : cases) {
        fx_resetWorld();
        std::vector<u8> sprite(FXSPRITE_SIZE + sizeof(ShotTracer), 0);
        FxSprite* s = (FxSprite*)sprite.data();
        ShotTracer* tracer = (ShotTracer*)s->extra;
        // The shot met a flat floor at 10,0,10, coming down.
        const s16 floor[9] = {-200, 0, -200, 200, 0, -200, 0, 0, 200};
        memcpy(tracer->hit.triangle, floor, sizeof floor);
        tracer->hit.point = {10.0f, 0.0f, 10.0f};
        tracer->hit.direction = {0.0f, -1.0f, 0.0f};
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
        shot_targetFlash(s);  // the scripted chances (0) pass the mark and spark, not the dust or light
        EXPECT_EQ(impactsMade(), c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.what;
    }
    playerRecords = saved;
    game_currentMap = savedMap;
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

    // Two live emitters linked to the quad: one killed, one deleted.
    auto linkedEmitter = [&] {
        Emitter* made = (Emitter*)object_create(EMITTER_KIND, 0, EMITTER_SIZE + 12, 1, 255, HEAP_MODE_NULL);
        EXPECT_NE(made, nullptr);
        memset(made->extra, 0, 12);
        memcpy(made->extra, &q, sizeof q);
        return made;
    };
    Emitter* e = linkedEmitter();
    Emitter* gone = linkedEmitter();
    emitter_killLinked(&e->head);
    EXPECT_EQ(q->extra[4], 0);  // the quad's flicker now ends it
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
    emitter_deleteLinked(&gone->head);
    EXPECT_EQ(object_lists.heads[0][EMITTER_KIND], nullptr);  // freed and out of its list

    EXPECT_EQ(quad_expiryHandlers[QUAD_EXPIRY_RELEASE_SYSTEM - 1](q), 0);
    void* link;
    memcpy(&link, q->extra, sizeof link);
    EXPECT_EQ(link, nullptr);
    EXPECT_NE(q->t.flags & QUAD_END_AT_LAST, 0u);
    EXPECT_EQ(q->updateHandler, 0);
    EXPECT_EQ(q->expiryHandler, 0);

    // An emitter without a quad only ends.
    Emitter* alone = linkedEmitter();
    memset(alone->extra, 0, sizeof(void*));
    emitter_killLinked(&alone->head);
    EXPECT_EQ(alone->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace

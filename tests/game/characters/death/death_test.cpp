// Deaths, lives, respawns and corpses, read from the state the real
// routines leave (death_fakes.cpp): the death kinds' table, the
// death-state traces through character_updatePlayerDeaths, what a lost life
// leads to, the bytes a respawn keeps, the corpse's fate by its kind flags,
// the caught iris and the fade of a player who is down.
#include <cstring>

#include <gtest/gtest.h>

#include "death_fakes.h"
#include "game/core/math_random.h"
#include "game/player/action.h"
#include "game/sound/sound_effects.h"
#include "game/characters/character_fade.h"
#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_update.h"
#include "game/core/save.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/fade.h"
#include "game/characters/hit.h"
#include "port.h"
#include "port_heap_hooks.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/player/player_camera.h"
#include "game/player/player_setup.h"
#include "game/player/player_state.h"
#include "game/frontend/match_start.h"
#include "game/levels/player_stats.h"
#include "game/levels/start_points.h"
#include "game/particles/pad_state.h"
#include "game/core/texture.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

constexpr u8 KIND = 20;

struct Death : ::testing::Test {
    // Heap blocks, as the spawn makes them: the free gives them back.
    CharacterBrain* brains[4]{};
    CharacterKindData kind{};
    CharacterKindData* savedKind = nullptr;
    u8 progress[32]{};
    u16 spawnTimers[8]{};
    CharacterSpawnRecord records[4]{};
    View views[2]{};
    alignas(8) u8 playerBlock[2 * PLAYER_RECORD_SIZE]{};  // the players' records
    alignas(8) u8 eventRings[2 * PLAYER_EVENT_RING_SIZE]{};

    void SetUp() override {
        game_test_fresh_heap();
        death_calls.clear();
        death_listen();
        for (CharacterBrain*& b : brains) {
            b = (CharacterBrain*)port_heap_alloc(CHARACTER_BRAIN_SIZE, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
            ASSERT_NE(b, nullptr);
            memset(b, 0, sizeof *b);
        }
        memset(spawnTimers, 0, sizeof spawnTimers);
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (s32 i = 0; i < 4; i++) {
            Character* ch = &characters[i];
            ch->classId = CHARACTER_CLASS_PLAYER;
            ch->brain = brains[i];
            ch->health = 6;
            ch->alpha = 255;
            ch->radius = 60;
            ch->height = 180;
            ch->speed = 10.0f;
            ch->kind = KIND;
        }
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        death_resetViews();
        playerCount = 1;
        playerCountMinusOne = 0;
        game_multiplayer = 0;
        game_optionWord = 0;
        game_paused = 0;
        game_currentMap = 1;
        game_frameTicks = 2;
        game_continueMap = 7;
        game_continueEntry = 3;
        game_humansInPlay = 1;
        game_livesInPlay = 1;
        frontend_saveSlot = -1;
        frontend_eliminationFlag = 0;
        frontend_optionWord = 0;
        task_saveRequest = 0;
        task_saveLock = 0;
        cutscene_pendingStart = 0;
        game_nextMap = 1;
        save_mapByte = -1;
        save_recordBuffer.slot = 1;
        save_pendingOperation = 0;
        progress_block = progress;
        memset(playerBlock, 0, sizeof playerBlock);
        playerRecords = playerBlock;
        memset(eventRings, 0, sizeof eventRings);
        playerEventRings = eventRings;
        character_respawnBusy = 0;
        character_deathStyle = 0;
        character_caughtMask = 0;
        memset(character_deathCounters, 0, sizeof character_deathCounters);
        memset(game_outOfPlayMasks, 0, sizeof game_outOfPlayMasks);
        memset(pad_pressed, 0, sizeof pad_pressed);
        memset(&player_block, 0, sizeof player_block);
        for (PlayerStat& s : player_block.stats) s.lives = 5;
        player_levelStartValues[0] = player_levelStartValues[1] = 3;
        if (kindData[KIND] != &kind) savedKind = kindData[KIND];
        kindData[KIND] = &kind;
        kind.corpseFlags = 0;
        character_spawnRecords = records;
        character_spawnRecordCount = 4;
        character_spawnTimers = spawnTimers;
        views[0].centreX = 160.0f;
        views[0].centreY = 120.0f;
        view_views = views;
        view_recordCount = (s32)(sizeof views / sizeof views[0]);
    }
    void TearDown() override {
        kindData[KIND] = savedKind;
        prop_array = nullptr;
        prop_count = 0;
        playerRecords = nullptr;
        playerEventRings = nullptr;
        death_unlisten();
    }

    // The players' spawn records name the builder cartridge's character.
    void respawnOnCart() {
        for (CharacterSpawnRecord& r : records) r.kind = CART_CHARACTER_KIND;
    }
    bool called(const std::string& what) const {
        for (const std::string& c : death_calls)
            if (c == what) return true;
        return false;
    }
    void passes(s32 n) {
        for (s32 i = 0; i < n; i++) character_updatePlayerDeaths();
    }
};

// Each death kind: its animation (with its option), the state it starts in
// and the style it reports; every kill strips the Character the same way.
TEST_F(Death, TheDeathKindPicksTheAnimationStateAndStyle) {
    struct Row {
        s32 kind;
        u32 classId;
        const char* animation;  // nullptr: none
        u8 state;
        u8 style;
    } rows[] = {
        {0, 1, "anim 88 opt 0 speed 10 blend 30", 1, 0},
        {1, 1, "anim 19 opt 1 speed 10 blend 30", 1, 0},
        {3, 1, "anim 40 opt 0 speed 10 blend 30", 1, 1},
        {5, 1, "anim 36 opt 0 speed 10 blend 30", 2, 3},
        {6, 1, "anim 368 opt 0 speed 10 blend 30", 2, 0},
        {6, 5, nullptr, 2, 0},  // neither class 1 nor 21, no owner, kind mode 0: no animation
        {9, 1, nullptr, 11, 0},
        {13, 1, "anim 728 opt 0 speed 10 blend 30", 2, 0},
        {16, 1, "anim 246 opt 0 speed 10 blend 30", 2, 0},
        {17, 1, nullptr, 1, 0},  // beyond the table: animated, no animation
    };
    death_onCart([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.kind);
            SetUp();
            Character* ch = &characters[0];
            death_animate(ch);
            ch->classId = r.classId;
            character_deathStyle = 9;
            character_kill(ch, r.kind);
            std::vector<std::string> expected = {"message 3"};
            if (r.animation != nullptr) expected.push_back(r.animation);
            EXPECT_EQ(death_seen(), expected);
            EXPECT_EQ(brains[0]->deathState, r.state);
            EXPECT_EQ(brains[0]->deathKind, r.kind);
            EXPECT_EQ(brains[0]->deathTimer, 0);
            EXPECT_EQ(character_deathStyle, r.style);
            EXPECT_EQ(ch->health, 0);
            EXPECT_EQ(ch->radius, 0);
            EXPECT_EQ(ch->height, 0);
            EXPECT_EQ(ch->speed, 0.0f);
            EXPECT_TRUE(ch->flagsB & 0x200);
            EXPECT_EQ(ch->guardTimer, 255);
            EXPECT_EQ(ch->reactionTimer, 255);
            EXPECT_EQ(ch->soundCodeB, 255);
        }
    });
    // A player marked for fade deaths reports style 2.
    SetUp();
    brains[0]->fadeDeath = 1;
    character_kill(&characters[0], 0);
    EXPECT_EQ(character_deathStyle, DEATH_STYLE_FADE);
    // Kind 15 loses the life at once: a single player's level restarts.
    SetUp();
    character_kill(&characters[0], 15);
    EXPECT_EQ(death_levelChange(), "map 7 entry 3");
    EXPECT_EQ(player_block.stats[0].lives, 4);
}

TEST_F(Death, ASecondKillChangesNothingButTheFadeOutOnce) {
    Character* ch = &characters[0];
    character_kill(ch, 0);
    death_calls.clear();
    character_kill(ch, 0);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(brains[0]->deathState, DEATH_STATE_DYING);
    character_kill(ch, DEATH_KIND_FADE_OUT);
    EXPECT_EQ(death_calls, std::vector<std::string>{"message 3"});
    EXPECT_EQ(brains[0]->deathState, DEATH_STATE_FADE_START);
    EXPECT_EQ(brains[0]->deathKind, DEATH_KIND_FADE_OUT);
    death_calls.clear();
    brains[0]->deathState = DEATH_STATE_WAITING;
    character_kill(ch, DEATH_KIND_FADE_OUT);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(brains[0]->deathState, DEATH_STATE_WAITING);
}

TEST_F(Death, OnlyPlayerSlotsWithABehaviourRecordDie) {
    characters[1].brain = brains[1];  // slot 1 lies past the one player slot
    character_kill(&characters[1], 0);
    characters[0].brain = nullptr;
    character_kill(&characters[0], 0);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(characters[0].health, 6);
    EXPECT_EQ(characters[1].health, 6);
}

TEST_F(Death, MultiplayerKillsAreCountedAndCarriedCharactersDropped) {
    game_multiplayer = 1;
    playerCount = 2;
    game_optionWord = 0x20;
    characters[1].carrying = 3;
    character_kill(&characters[1], 0);
    EXPECT_EQ(character_deathCounters[1], 1);
    EXPECT_EQ(player_getStat(1, STAT_GET_SCORE), 1);
    EXPECT_EQ(characters[1].carrying, 0) << "what it carried is dropped";
}

// A timed death with a view: the wait, the zoom, the A button, the fade-out
// and the life lost, with the states the view zoom moves on set by hand.
TEST_F(Death, ATimedDeathWithAViewTraceToTheLifeLost) {
    Character* ch = &characters[0];
    CharacterBrain& b = *brains[0];
    character_kill(ch, 4);
    ASSERT_EQ(b.deathState, DEATH_STATE_WAITING);
    death_calls.clear();
    passes(1);
    EXPECT_EQ(b.deathState, DEATH_STATE_ZOOM_IN);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_zoom(0), "zoom");
    EXPECT_EQ(b.deathTime, 2);

    b.deathState = DEATH_STATE_ZOOMED;  // the zoom reached and held its target
    passes(3);
    EXPECT_EQ(b.deathState, DEATH_STATE_ZOOMED) << "no A, lives left: the player waits";
    EXPECT_EQ(b.deathReady, 0);
    pad_pressed[0] = 0x8000;
    game_optionWord = 0x80;  // dead players held back: A does not count, once
    passes(1);
    EXPECT_EQ(b.deathState, DEATH_STATE_ZOOMED);
    EXPECT_EQ(game_optionWord, 0);
    passes(1);
    EXPECT_EQ(b.deathReady, 1);
    EXPECT_EQ(b.deathState, DEATH_STATE_ZOOM_BACK);

    b.deathState = DEATH_STATE_FADING;  // the zoom came back
    b.deathTimer = 30;
    death_calls.clear();
    passes(15);
    EXPECT_EQ(b.deathTimer, 0);
    EXPECT_EQ(b.deathState, DEATH_STATE_FADING);
    passes(1);
    EXPECT_EQ(b.deathState, DEATH_STATE_ZOOM_OUT);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_levelChange(), "");
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_TO);  // fading out at 60 a frame
    EXPECT_EQ(ch->fadeTarget, 0);
    EXPECT_EQ(ch->fadeSpeed, 60);

    b.deathState = DEATH_STATE_DONE;  // the zoom ended
    death_calls.clear();
    passes(1);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_levelChange(), "map 7 entry 3");
    EXPECT_EQ(player_block.stats[0].lives, 4);
    EXPECT_EQ(character_respawnBusy, 1);
    EXPECT_EQ(b.deathTime, 2 * 23);
}

TEST_F(Death, AFadeDeathGoesBlackThenLosesALife) {
    character_kill(&characters[0], DEATH_KIND_FADE_OUT);
    passes(1);
    EXPECT_EQ(death_fade(0), "15 to black");
    EXPECT_EQ(brains[0]->deathState, DEATH_STATE_FADE_BLACK);
    death_calls.clear();
    passes(2);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_levelChange(), "") << "the view is not black yet";
    death_makeOpaque(0);
    passes(1);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_levelChange(), "map 7 entry 3");
}

// A computer player without a view: the timer, then the fade after 160
// ticks and the life after 180; eliminated, it stays out.
TEST_F(Death, APlayerWithoutAViewFadesAndLosesItsLifeByTime) {
    game_multiplayer = 1;
    frontend_eliminationFlag = 1;
    playerCount = 2;
    Character* ch = &characters[1];
    CharacterBrain& b = *brains[1];
    b.aimMode = 1;
    character_kill(ch, 4);
    b.deathTimer = 4;
    death_calls.clear();
    passes(2);
    EXPECT_EQ(b.deathState, DEATH_STATE_WAITING);
    passes(1);
    EXPECT_EQ(b.deathState, DEATH_STATE_FADING);
    EXPECT_EQ(b.deathTime, 0);
    passes(80);  // deathTime 160
    EXPECT_TRUE(death_calls.empty());
    passes(1);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_TO);  // fading out at 60 a frame
    EXPECT_EQ(ch->fadeTarget, 0);
    EXPECT_EQ(ch->fadeSpeed, 60);
    ch->alpha = 0;
    ch->fadeMode = CHARACTER_FADE_NONE;  // so that a second start would show
    passes(10);  // deathTime 182: the life is lost once
    EXPECT_EQ(b.deathState, DEATH_STATE_OUT);
    EXPECT_EQ(player_block.stats[1].lives, 4);
    passes(5);
    EXPECT_EQ(player_block.stats[1].lives, 4);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_NONE) << "the fade starts once";
}

TEST_F(Death, ThePassDoesNothingWhilePaused) {
    character_kill(&characters[0], 4);
    game_paused = 1;
    game_optionWord = 0x80;
    passes(3);
    EXPECT_EQ(brains[0]->deathState, DEATH_STATE_WAITING);
    EXPECT_EQ(game_optionWord, 0x80);
}

// What a lost life leads to.
TEST_F(Death, ALostLifeRestartsRespawnsOrEndsTheGame) {
    struct Row {
        const char* what;
        u8 multiplayer, endless, elimination;
        s8 lives, saveSlot;
        u8 continueBit;
        s8 livesAfter;
        std::vector<std::string> calls;  // "free": the character is freed and spawned again
        const char* change;  // the level change asked for
        const char* zoom;    // view 0's zoom and fade after
        const char* fade;
        u8 state;  // a restart leaves the death state as it was (9)
    } rows[] = {
        {"no save slot: the continue point", 0, 0, 0, 3, -1, 0, 2, {}, "map 7 entry 3", "", "", 9},
        {"a save slot: map 34", 0, 0, 0, 3, 0, 0, 2, {}, "map 34", "", "", 9},
        {"a save slot, continue bit", 0, 0, 0, 3, 0, 1, 2, {}, "map 7 entry 3", "", "", 9},
        {"endless lives", 0, 1, 0, 3, -1, 0, 3, {}, "map 7 entry 3", "", "", 9},
        {"the last life: game over", 0, 0, 0, 1, -1, 0, 100, {}, "map 24", "", "", 10},
        // The view's zoom stops, and it fades in from black over 30 ticks.
        {"multiplayer: respawn", 1, 0, 0, 3, -1, 0, 2, {"free"}, "",
         "stopped", "30 from black", 0},
        {"multiplayer, eliminating", 1, 0, 1, 3, -1, 0, 2, {}, "", "", "", 10},
        {"multiplayer, the last life", 1, 0, 0, 1, -1, 0, 0, {}, "", "", "", 10},
    };
    // A respawn spawns the builder cartridge's character.
    death_onCart([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            SetUp();
            respawnOnCart();
            game_multiplayer = r.multiplayer;
            game_optionWord = r.endless;
            frontend_eliminationFlag = r.elimination;
            frontend_saveSlot = r.saveSlot;
            progress[25] = r.continueBit ? 4 : 0;
            player_block.stats[0].lives = r.lives;
            brains[0]->deathState = DEATH_STATE_DONE;
            character_playerLifeLost(0);
            EXPECT_EQ(death_calls, r.calls);
            // The respawn spawns from the player's own record and sets the player up again.
            const bool respawned = !r.calls.empty();
            EXPECT_EQ(characters[0].spawnRecord, respawned ? &records[0] : nullptr);
            EXPECT_EQ(((Player*)player_record(0))->character, respawned ? &characters[0] : nullptr);
            EXPECT_EQ(((Player*)player_record(0))->stateFlags & PLAYER_STATE_SET_UP, respawned ? PLAYER_STATE_SET_UP : 0u);
            EXPECT_EQ(death_levelChange(), r.change);
            EXPECT_EQ(death_zoom(0), r.zoom);
            EXPECT_EQ(death_fade(0), r.fade);
            EXPECT_EQ(player_block.stats[0].lives, r.livesAfter);
            EXPECT_EQ(characters[0].brain->deathState, r.state);
            bool last = r.lives == 1;
            EXPECT_EQ(game_livesInPlay, last ? 0 : 1);
            EXPECT_EQ(game_humansInPlay, last ? 0 : 1);
            EXPECT_EQ(game_outOfPlayMasks[0], last && r.multiplayer ? 1 : 0);
            if (!r.multiplayer) EXPECT_EQ(character_respawnBusy, 1);
            // A single player's game over saves the progress (map 1 allows it):
            // the request is taken and the write of the record's slot asked for.
            const bool saved = !r.multiplayer && last;
            EXPECT_EQ(task_saveRequest, 0);
            EXPECT_EQ(save_mapByte, saved ? 1 : -1);
            EXPECT_EQ(save_pendingOperation, saved ? SAVE_OP_WRITE_SLOT : 0);
            if (!(last && r.multiplayer)) EXPECT_EQ(player_block.stats[0].health, 3) << "the health statistic starts again";
        }
    });
}

// The new behaviour record keeps the action counter, the message value, the
// spread start and (in multiplayer) the start index; the Character keeps its
// HUD marker. The spawn's new record starts cleared, and so does the part
// of it kept beside the characters.
TEST_F(Death, ARespawnKeepsTheBehaviourRecordBytes) {
    // Start point 2 of the level's at (500, 20, 40): where a multiplayer
    // respawn with start index 2 puts the player.
    static StartPoint points[8];
    memset(points, 0, sizeof points);
    points[2].x = 500, points[2].y = 20, points[2].z = 40;
    death_onCart([&] {
        for (u8 multiplayer : {0, 1}) {
            SCOPED_TRACE(multiplayer);
            SetUp();
            respawnOnCart();
            startPoint_records = points;
            startPoint_count = 8;
            game_multiplayer = multiplayer;
            Character* ch = &characters[0];
            CharacterBrain& b = *brains[0];
            b.actionCounter = 1234;
            b.keptValueA = 77;
            b.lastSpreadStart = 5;
            b.startIndex = 2;
            b.deathState = DEATH_STATE_DONE;
            ch->hudMarker = 9;
            character_brainMore(&b)->guardTimerB = 0xA5;
            character_respawnPlayer(ch);
            startPoint_records = nullptr;
            startPoint_count = 0;
            ASSERT_NE(ch->brain, nullptr);
            const CharacterBrain& n = *ch->brain;
            // Freed, spawned again and placed at a start point, which the
            // objects hear of as message 4.
            EXPECT_EQ(death_calls, (std::vector<std::string>{"free", "message 4"}));
            EXPECT_EQ(ch->spawnRecord, &records[0]);
            EXPECT_EQ(n.actionCounter, 1234);
            EXPECT_EQ(n.keptValueA, 77);
            EXPECT_EQ(n.lastSpreadStart, 5);
            EXPECT_EQ(ch->hudMarker, 9);
            EXPECT_EQ(n.startIndex, multiplayer ? 2 : 255);
            // The player is set up again and placed at its start point.
            EXPECT_EQ(((Player*)player_record(0))->character, ch);
            EXPECT_TRUE(((Player*)player_record(0))->stateFlags & PLAYER_STATE_SET_UP);
            if (multiplayer) EXPECT_EQ(ch->posX, 500.0f);
            EXPECT_EQ(n.deathState, 0);
            EXPECT_EQ(n.deathReady, 0);
            EXPECT_EQ(n.deathTimer, 0);
            EXPECT_EQ(n.state, 0);
            EXPECT_EQ(ch->health, 3);
            EXPECT_TRUE(ch->moveFlags & 0x100);
            EXPECT_EQ(ch->scriptId, 1);
            EXPECT_EQ(ch->script, nullptr);
            EXPECT_EQ(ch->routeTarget, 255);
            EXPECT_EQ(character_respawnBusy, 0);
            EXPECT_EQ(ch->guardTimer, multiplayer ? 150 : 0);
            EXPECT_EQ(character_brainMore(&n)->guardTimerB, multiplayer ? 150 : 0);
        }
        // A player slot without a view is put at its start point instead.
        SetUp();
        respawnOnCart();
        game_multiplayer = 1;
        playerCount = 2;
        brains[1]->startIndex = 4;
        // Start point 4 of the level's: (300, 10, -200), facing heading 0 (the
        // multiplayer start shifts it along that heading, in z).
        memset(points, 0, sizeof points);
        points[4].x = 300, points[4].y = 10, points[4].z = -200;
        startPoint_records = points;
        startPoint_count = 8;
        character_respawnPlayer(&characters[1]);
        startPoint_records = nullptr;
        startPoint_count = 0;
        EXPECT_EQ(death_calls, (std::vector<std::string>{"free", "message 4"}));
        EXPECT_EQ(characters[1].spawnRecord, &records[1]);
        EXPECT_EQ(characters[1].posX, 300.0f);
        EXPECT_EQ(characters[1].posY, 10.0f);
        EXPECT_EQ(characters[1].floorY, 10.0f);
        EXPECT_EQ(characters[1].heading, 0);
    });
}

// The corpse's fate by its kind's corpse flags (and, with the death hook, by
// what the kind's own hook answers: kind 5 keeps a still corpse, kind 13
// frees it, kind 83 in multiplayer leaves it as it is).
TEST_F(Death, TheCorpseFollowsItsKindFlags) {
    struct Row {
        u8 flags;
        u8 kind;
        u8 multiplayer;
        s32 result;
        u32 classAfter;  // 0: freed
        std::vector<std::string> calls;
    } rows[] = {
        {CORPSE_SINKS, KIND, 0, 1, 42, {}},
        {CORPSE_LEFTOVER, KIND, 0, 1, 39, {"anim 12 opt 0 speed 0 blend 0"}},
        {CORPSE_FADES, KIND, 0, 1, 8, {}},  // fades out as killed
        {CORPSE_RESPAWNS, KIND, 0, 1, 0, {"free"}},
        {CORPSE_DEATH_HOOK, 5, 0, 1, 13, {}},
        {CORPSE_DEATH_HOOK, 13, 0, 1, 0, {"free"}},
        {CORPSE_DEATH_HOOK, KIND, 0, 1, 0, {"free"}},
        {CORPSE_DEATH_HOOK | CORPSE_SINKS, 13, 0, 1, 42, {}},
        {CORPSE_CROSS_QUADS, KIND, 0, 1, 0, {"free"}},  // and the cross quads at 10 70 -30
        {0, KIND, 0, 1, 0, {"free"}},
    };
    death_onCart([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.flags * 1000 + r.kind);
            SetUp();
            CharacterKindData* before = kindData[r.kind];
            kindData[r.kind] = &kind;
            game_multiplayer = r.multiplayer;
            Character* ch = &characters[5];
            ch->classId = 5;
            ch->kind = r.kind;
            death_animate(ch);
            ch->animId = 12;
            ch->spawnIndex = 3;
            ch->hudMarker = 7;
            ch->posX = 10.7f, ch->posY = 20.5f, ch->posZ = -30.9f;
            ch->radius = 40;
            death_linkProp(ch);
            kind.corpseFlags = r.flags;
            EXPECT_EQ(character_disposeCorpse(ch), r.result);
            EXPECT_EQ(death_seen(), r.calls);
            // A corpse freed is freed as killed: it lets go of its prop.
            EXPECT_EQ(death_linkedPropCarrier(), r.classAfter == 0 ? 0 : 77);
            EXPECT_EQ(death_crossQuads(),
                      r.flags == CORPSE_CROSS_QUADS ? std::vector<std::string>{"10 70 -30"} : std::vector<std::string>{});
            EXPECT_EQ(ch->fadeMode, r.flags == CORPSE_FADES ? CHARACTER_FADE_OUT_KILLED : CHARACTER_FADE_NONE);
            EXPECT_EQ(ch->classId, r.classAfter);
            if (r.classAfter == 39) EXPECT_EQ(ch->scriptWait, 1200);
            if (r.classAfter == 8 || r.classAfter == 13 || r.classAfter == 39) EXPECT_EQ(ch->radius, 0);
            if (r.kind == 5) EXPECT_EQ(ch->hudMarker, 0) << "kind 5's hook clears its HUD marker";
            EXPECT_EQ(spawnTimers[3], r.flags == CORPSE_RESPAWNS ? 1250 : 0);
            kindData[r.kind] = before;
        }
    });
}

// The kinds' own death hooks: what each answers, and the kinds that answer
// by the game mode or the map.
TEST_F(Death, EachKindsDeathHookAnswersByKindModeAndMap) {
    struct Row {
        u8 kind;
        u8 multiplayer;
        u32 map;
        s32 result;
    } rows[] = {
        {5, 0, 1, 1},    {173, 0, 1, 1},  {175, 0, 1, 1},  {13, 0, 1, 0},  {16, 0, 1, 0},  {58, 0, 1, 0},
        {83, 0, 1, 0},   {83, 1, 1, 2},   {144, 1, 51, 2}, {144, 1, 50, 0}, {144, 0, 51, 0}, {0, 0, 1, 0},
        {131, 0, 1, 0},  {186, 1, 51, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind * 1000 + r.map * 10 + r.multiplayer);
        SetUp();
        game_multiplayer = r.multiplayer;
        game_currentMap = r.map;
        Character* ch = &characters[5];
        ch->classId = 5;
        ch->kind = r.kind;
        ch->hudMarker = 3;
        EXPECT_EQ(character_runKindDeathHook(ch), r.result);
        EXPECT_EQ(ch->hudMarker, r.kind == 5 || r.kind == 173 || r.kind == 175 ? 0 : 3);
    }
}

TEST_F(Death, ACorpseIsDisposedOfOnlyWhenDue) {
    Character* ch = &characters[5];
    ch->classId = 5;
    ch->kind = KIND;
    ch->hitTimer = 5;
    ch->heightAboveGround = 10.0f;
    kind.corpseFlags = CORPSE_WHEN_LANDED;
    EXPECT_EQ(character_tryDisposeCorpse(ch), 0) << "health left";
    ch->health = 0;
    EXPECT_EQ(character_tryDisposeCorpse(ch), 0) << "in the air, hit timer running";
    EXPECT_TRUE(death_calls.empty());
    ch->heightAboveGround = 0.0f;
    EXPECT_EQ(character_tryDisposeCorpse(ch), 1);
    EXPECT_EQ(death_calls, std::vector<std::string>{"free"});
    // A death reaction plays first; the corpse goes on a later call.
    SetUp();
    ch->classId = 5;
    ch->health = 0;
    ch->deathReaction = 0x85;
    kind.corpseFlags = CORPSE_AT_ONCE;
    // The death reactions' presets: preset 9 pushes at 7, lifts at 8, falls at 3.
    static HitRecord presets[HIT_REACTION_PRESETS];
    memset(presets, 0, sizeof presets);
    presets[9].pushSpeed = 7.0f, presets[9].verticalSpeed = 8.0f, presets[9].gravity = 3.0f;
    character_reactionPresets = presets;
    EXPECT_EQ(character_tryDisposeCorpse(ch), 0);
    character_reactionPresets = nullptr;
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(ch->speed, 7.0f);
    EXPECT_EQ(ch->velY, 8.0f);
    EXPECT_EQ(ch->gravity, 3.0f);
    EXPECT_EQ(ch->reactionTimer, 254) << "preset 9's reaction runs";
    EXPECT_EQ(ch->deathReaction, 255);
    EXPECT_EQ(character_tryDisposeCorpse(ch), 1);
    EXPECT_EQ(death_calls.back(), "free");
    // No kind at all: freed at once.
    SetUp();
    ch->classId = 5;
    ch->health = 0;
    ch->kind = 255;
    ch->hitTimer = 5;
    EXPECT_EQ(character_tryDisposeCorpse(ch), 1);
    EXPECT_EQ(death_calls, std::vector<std::string>{"free"});
}

// The caught iris closes by 4 a frame, then the bit clears and the view
// fades in over 120 ticks; open, it grows to 60 with the scale fixed.
TEST_F(Death, TheCaughtIrisClosesThenTheViewFadesIn) {
    DisplayListCommand list[16];
    // The iris texture is loaded already, at a known place.
    const s32 irisTexture = 3343;
    const u32 savedAddress = texture_address[irisTexture];
    const u16 savedSize = texture_compressedSize[irisTexture];
    texture_address[irisTexture] = 0x80123400;
    texture_compressedSize[irisTexture] = 1;
    character_caughtMask = 1;
    character_irisSizes[0] = 10;
    DisplayListCommand* end = character_drawCaughtIris(list, 0);
    ASSERT_EQ(end - list, 12);
    EXPECT_EQ(character_irisSizes[0], 6);
    EXPECT_EQ(list[0].w0, 0xDE000000u);
    EXPECT_EQ(list[1].w0, 0xFD180000u);
    EXPECT_EQ(list[1].w1, 0x80123400u);
    texture_address[irisTexture] = savedAddress;
    texture_compressedSize[irisTexture] = savedSize;
    // Half-size 6 + 4 = 10 quarter pixels around (640, 480) quarter pixels;
    // the scale 0x20000 / 20 = 0x1999 in both halves.
    EXPECT_EQ(list[9].w0, 0xE4000000u | 650u << 12 | 490u);
    EXPECT_EQ(list[9].w1, 630u << 12 | 470u);
    EXPECT_EQ(list[10].w0, 0xE1000000u);
    EXPECT_EQ(list[11].w0, 0xF1000000u);
    EXPECT_EQ(list[11].w1, 0x19991999u);
    character_drawCaughtIris(list, 0);
    EXPECT_EQ(character_irisSizes[0], 2);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(character_drawCaughtIris(list, 0), list) << "nothing drawn once closed";
    EXPECT_EQ(character_caughtMask, 0);
    EXPECT_TRUE(death_calls.empty());
    EXPECT_EQ(death_zoom(0), "stopped");
    EXPECT_EQ(death_fade(0), "120 from black");
    character_irisSizes[0] = 58;
    character_drawCaughtIris(list, 0);
    EXPECT_EQ(character_irisSizes[0], 60);
    EXPECT_EQ(list[11].w1, 0x04000400u);
}

TEST_F(Death, AViewFadesToBlackTheFirstTimeItsPlayerIsDown) {
    player_fadeWhenDown(0);
    EXPECT_EQ(death_fade(0), "");
    characters[0].health = 0;
    player_fadeWhenDown(0);
    EXPECT_EQ(death_fade(0), "50 to black");
    fade_views[0].duration = DEATH_NO_FADE;
    player_fadeWhenDown(0);
    EXPECT_EQ(death_fade(0), "") << "only the first time";
    characters[0].health = 3;  // respawned
    player_fadeWhenDown(0);
    characters[0].health = 0;
    player_fadeWhenDown(0);
    EXPECT_EQ(death_fade(0), "50 to black") << "down again";
}

// The player-kill shortcut: the death sound (unless the Character's parts
// silence it), a fade and the fade-out death; class 41 then shrinks the
// Character from tick 100 to 140 and takes it out of play after that.
TEST_F(Death, AKilledPlayerShrinksThenLeavesPlay) {
    // The death sound is entry 20 (id 2020) of the character's sound row:
    // here sound 1234. The word keeps its not-if-playing bit (21), and so goes
    // through the chance test with its chance byte 0: it plays when the
    // draw's low byte is 0. A seed whose first draw does.
    static u32 row[32];
    memset(row, 0, sizeof row);
    row[20] = 1234;
    static const u32* const rows[1] = {row};
    character_soundRows = rows;
    s32 seed = 0;
    for (;; seed++) {
        math_randomSeed(seed);
        if ((math_random() & 255) == 0) break;
    }
    math_randomSeed(seed);
    playerCount = 2;
    Character* ch = &characters[1];
    ch->scaleX = ch->scaleY = 1.0f;
    ch->velY = 3.0f;
    ch->gravity = 4.0f;
    character_killPlayerCharacter(ch);
    EXPECT_EQ(death_seen(), (std::vector<std::string>{"message 3", "sound 1234"}));
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_TO);  // fading out at 6 a frame
    EXPECT_EQ(ch->fadeTarget, 0);
    EXPECT_EQ(ch->fadeSpeed, 6);
    EXPECT_EQ(ch->classId, 41u);
    EXPECT_EQ(brains[1]->lifeLostTicks, 100);
    EXPECT_EQ(ch->soundCodeA, 200);
    EXPECT_EQ(ch->soundCodeB, 255) << "the kill's strip wins";
    EXPECT_EQ(ch->lastGroundY, 69632.0f);
    EXPECT_EQ(ch->velY + ch->gravity + ch->speed, 0.0f);
    EXPECT_EQ(brains[1]->deathKind, 9);
    EXPECT_EQ(brains[1]->deathState, DEATH_STATE_FADE_START);

    game_frameTicks = 10;
    ch->speed = 8.0f;
    ch->health = 3;
    for (s32 i = 0; i < 4; i++) character_updateClass41(ch);  // 110 .. 140
    EXPECT_EQ(brains[1]->lifeLostTicks, 140);
    EXPECT_FLOAT_EQ(ch->scaleX, 0.95f * 0.95f * 0.95f * 0.95f);
    EXPECT_FLOAT_EQ(ch->speed, 8.0f * 0.95f * 0.95f * 0.95f * 0.95f);
    EXPECT_EQ(ch->health, 0);
    EXPECT_EQ(game_outOfPlayMasks[0], 0);
    ch->radius = 30;
    ch->alpha = 200;
    character_updateClass41(ch);
    EXPECT_EQ(game_outOfPlayMasks[0], 2);
    EXPECT_EQ(ch->classId, 5u);
    EXPECT_EQ(ch->radius + ch->height + ch->alpha, 0);
    EXPECT_EQ(ch->guardTimer, 255);
    EXPECT_TRUE(ch->flagsB & 0x200);

    // Silenced by its parts: no sound at all.
    SetUp();
    math_randomSeed(seed);
    characters[0].partBits = 0x1000;
    character_killPlayerCharacter(&characters[0]);
    EXPECT_EQ(death_seen(), std::vector<std::string>{"message 3"});
    EXPECT_EQ(characters[0].fadeMode, CHARACTER_FADE_TO);
    EXPECT_EQ(characters[0].fadeSpeed, 6);
    character_soundRows = nullptr;
}

// A sinking corpse goes down by the frame time and is freed 100 below its floor.
TEST_F(Death, ASinkingCorpseIsFreedBelowItsFloor) {
    Character* ch = &characters[6];
    ch->classId = 42;
    ch->posY = -95.0f;
    ch->floorY = 0.0f;
    ch->heading = 0;
    game_frameTime = 2.5f;
    character_updateClassSinking(ch);
    EXPECT_FLOAT_EQ(ch->posY, -97.5f);
    EXPECT_TRUE(ch->flagsB & 0x1000000);
    EXPECT_EQ(ch->classId, 42u);
    character_updateClassSinking(ch);  // -100: not below yet
    EXPECT_TRUE(death_calls.empty());
    death_linkProp(ch);
    character_updateClassSinking(ch);
    EXPECT_EQ(death_calls, std::vector<std::string>{"free"});
    EXPECT_EQ(ch->classId, 0u);
    EXPECT_EQ(death_linkedPropCarrier(), 77) << "a plain free leaves the linked prop alone";
}

}  // namespace

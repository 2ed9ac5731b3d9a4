// Death, lives, respawn and corpses (see character_death.h for the death
// states). Everything here runs on the game's main thread, inside the
// frame's logic step (the death pass) or the character pass (kills and
// corpses), and in the frame's drawing (the iris and the out-of-play picture).
#include "game/characters/character_death.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_services.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/spawn.h"
#include "game/characters/character_update.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_status.h"
#include "game/Effects/Blood/blood.h"
#include "game/core/geometry.h"
#include "game/core/prop.h"
#include "game/flow/cutscene_state.h"
#include "game/levels/prop_find.h"
#include "game/characters/hit.h"
#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/mode_object.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/fade.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/levels/player_stats.h"
#include "game/levels/start_points.h"
#include "game/objects/wedgeburst.h"
#include "game/objects/fxpresets.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_state.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Takes a killed player Character through a chain of death states to a lost life, and from there
// to a respawn, a level restart or out of play; dead Characters of other sorts become corpses or
// free their slot. character_kill opens the chain by setting the behaviour record's deathState,
// character_updatePlayerDeaths advances it once per unpaused pass, and character_playerLifeLost
// ends it. The zoom states are shared with the view zoom: the pass enters ZOOM_IN, ZOOM_BACK and
// ZOOM_OUT itself and reacts to ZOOMED and DONE. Corpses take another path, where the kind's
// corpse flags pick how the body ends. A respawn replaces the behaviour record, so pointers to it
// must be read again afterwards.
GAME_BSS u8 character_playerDeathFlag;
GAME_BSS u8 character_playerDeathFlags[2];
GAME_BSS2 u8 character_deathStyle;
// Raised by character_kill in multiplayer for a first kill; switching a dying player to the
// fade-out does not count again.
GAME_BSS2 u16 character_deathCounters[DEATH_COUNTER_SLOTS];
// One bit per player slot, which is also its view number. While a bit is set the death pass holds
// that player in the waiting state, and character_drawCaughtIris clears it when the iris has
// closed.
GAME_BSS2 u16 character_caughtMask;
// The iris size per view; with 4 added it is half the drawn square's side in quarter pixels.
GAME_BSS2 u8 character_irisSizes[4];
// Per view: set while its player's Character is down and its fade has started.
GAME_BSS2 static u8 player_downFaded[4];

enum : u32 {
    CHARACTER_CLASS_FADING_CORPSE = 8,
    CHARACTER_CLASS_SINKING_CORPSE = 42,
    FLAGS_B_DEAD = 0x200,
    MOVE_FLAG_RESPAWNED = 0x100,
};

enum : u16 {
    OPTION_ENDLESS_LIVES = 0x01,
    OPTION_COUNT_DEATHS = 0x20,   // a death counts for player 1's score
    OPTION_HOLD_DEAD = 0x80,      // dead players may not go on; cleared after each pass
};

enum : s32 {
    DEATH_MESSAGE = 3,                // object message: a player Character died
    DEATH_FLASH_MAP = 4,              // slot 0 dying on this map flashes the screen
    RESPAWN_RANDOM_MAP = 43,          // the respawn draws the player's kind
    RESPAWN_TARGET_MAP = 51,          // the respawn tells the Character's own target
    RESPAWN_TARGET_COMMAND = 120,
    RESTART_MAP = 34,                 // a restart with a save slot in use
    GAME_OVER_MAP = 24,
    CONTINUE_BIT = 0x04,              // progress byte 25: restart at the stored continue point
    PROGRESS_CONTINUE_BYTE = 25,
    NO_VIEW_FADE_TICKS = 160,         // a player without a view fades after this long
    NO_VIEW_LOST_TICKS = 180,         // ... and loses its life after this long
    COMPUTER_READY_TICKS = 180,       // a computer player may go on after this long
    CAUGHT_WAIT = 60,
    FADE_DEATH_TICKS = 15,
    RESPAWN_FADE_IN_TICKS = 30,
    MULTIPLAYER_GUARD = 150,
    CORPSE_RESPAWN_TICKS = 1250,
    LEFTOVER_TICKS = 1200,
    DEATH_REACTION_PRESET = 9,
    DEATH_REACTION_LAST = 239,        // deathReaction 1..239 plays a reaction first
    FADE_OUT_SPEED = 60,
    DOWN_FADE_TICKS = 50,
    IRIS_TEXTURE = 3343,
    IRIS_STEP = 4,
    IRIS_CAP_SCALE = 0x04000400,
    IRIS_FADE_IN_TICKS = 120,
};

// ---- Killing a player ----

enum DeathMode : u8 { DEATH_NORMAL, DEATH_FADE, DEATH_IMMEDIATE };

// One death kind: its animation (-1 none), the animation's option, the state
// it starts in, how it proceeds and its style (-1 leaves the style alone).
struct DeathKindRow {
    s16 animation;
    u8 option;
    u8 state;
    DeathMode mode;
    // Applied after death_announce has set the style from fadeDeath, so a value of 0 or more wins
    // over that choice.
    s8 style;
};

// The row's position is the death kind, so rows cannot be reordered. A row that starts in DYING is
// passed over by the death pass until something such as character_startDying moves it on; a row
// that starts in WAITING has its timer cleared and proceeds on the next pass.
static const DeathKindRow death_kindRows[DEATH_KINDS] = {
    {88, 0, DEATH_STATE_DYING, DEATH_NORMAL, -1},      // 0
    {19, 1, DEATH_STATE_DYING, DEATH_NORMAL, -1},      // 1
    {7, 1, DEATH_STATE_DYING, DEATH_NORMAL, -1},       // 2
    {40, 0, DEATH_STATE_DYING, DEATH_NORMAL, 1},       // 3: drowned
    {36, 0, DEATH_STATE_WAITING, DEATH_NORMAL, 1},     // 4: drowned in a reaction
    {36, 0, DEATH_STATE_WAITING, DEATH_NORMAL, 3},     // 5
    {368, 0, DEATH_STATE_WAITING, DEATH_NORMAL, -1},   // 6: see death_animationOf
    {367, 0, DEATH_STATE_DYING, DEATH_NORMAL, -1},     // 7
    {368, 0, DEATH_STATE_WAITING, DEATH_NORMAL, 3},    // 8
    {-1, 0, DEATH_STATE_WAITING, DEATH_FADE, -1},      // 9: fade out
    {47, 0, DEATH_STATE_DYING, DEATH_NORMAL, 3},       // 10
    {724, 0, DEATH_STATE_DYING, DEATH_NORMAL, -1},     // 11
    {726, 0, DEATH_STATE_DYING, DEATH_NORMAL, -1},     // 12
    {728, 0, DEATH_STATE_WAITING, DEATH_NORMAL, -1},   // 13
    {30, 0, DEATH_STATE_WAITING, DEATH_NORMAL, -1},    // 14
    {368, 0, DEATH_STATE_DYING, DEATH_IMMEDIATE, 3},   // 15
    {246, 0, DEATH_STATE_WAITING, DEATH_NORMAL, -1},   // 16
};
// Kinds above the table: no animation, an animated death.
static const DeathKindRow death_unknownKind = {-1, 0, DEATH_STATE_DYING, DEATH_NORMAL, -1};

enum : u32 { CLASS_RIDER = 21, KIND_MODE_CARRIED = 3 };

// Kind 6 only animates a Character that is carried, rides or is owned.
static s32 death_animationOf(const Character* ch, s32 kind, const DeathKindRow& row) {
    if (kind != DEATH_KIND_CARRIED) return row.animation;
    bool animated = ch->classId == CHARACTER_CLASS_PLAYER || ch->classId == CLASS_RIDER ||
                    ch->kindMode == KIND_MODE_CARRIED || ch->ownerSlotPlus1 != 0;
    // The -1 makes character_kill skip the animation while the rest of the death still happens.
    return animated ? row.animation : -1;
}

// Has to run before the row's style is applied in character_kill, because it overwrites
// character_deathStyle each time.
static void death_announce(Character* ch) {
    object_sendAboutToAll(ch, DEATH_MESSAGE);
    character_deathStyle = ch->brain->fadeDeath ? DEATH_STYLE_FADE : DEATH_STYLE_NORMAL;
}

// What every death does to the Character, then the state the row asks for.
static void death_strip(Character* ch, s32 slot, const DeathKindRow& row) {
    CharacterBrain* brain = ch->brain;
    ch->health = 0;
    ch->radius = ch->height = 0;
    ch->speed = 0.0f;
    ch->flagsB |= FLAGS_B_DEAD;
    ch->guardTimer = ch->reactionTimer = ch->soundCodeB = 255;
    brain->reactionByte = 0;
    // The scope object lives for this block alone, so it covers the drop and ends before the death
    // state is written.
    if (ch->carrying != 0) {
        const CharacterScope current(ch);
        character_dropCarried(ch);
    }
    brain->deathState = row.state;
    // Rows that start in DYING leave the timer as it was; character_startDying supplies one when
    // it moves them to WAITING.
    if (row.state == DEATH_STATE_WAITING) brain->deathTimer = 0;
    // Replaces the state just taken from the row, so the WAITING in the fade row does not last
    // past this line.
    if (row.mode == DEATH_FADE) brain->deathState = DEATH_STATE_FADE_START;
    // Stays last: losing the life can respawn the Character, after which brain would point to a
    // record that has been given up.
    if (row.mode == DEATH_IMMEDIATE) character_playerLifeLost(slot);
}

// Handles two cases. A living player gets the kind's row, with counters, message, animation and
// style; a player already dying can only be moved to the fade-out row, with no new animation or
// count. Both end in death_strip. Characters without a behaviour record or outside the player
// slots are left untouched, so callers may pass them.
void character_kill(Character* ch, s32 deathKind) {
    CharacterBrain* brain = ch->brain;
    const s32 slot = character_slotOf(ch);
    if (brain == nullptr || slot < 0 || slot >= playerCount) return;
    const DeathKindRow* row;
    if (brain->deathState != DEATH_STATE_ALIVE) {
        // A dying player can only be switched to the fade-out, once.
        if (deathKind != DEATH_KIND_FADE_OUT || brain->deathKind == DEATH_KIND_FADE_OUT) return;
        brain->deathKind = DEATH_KIND_FADE_OUT;
        death_announce(ch);
        row = &death_kindRows[DEATH_KIND_FADE_OUT];
    } else {
        // The stored kind is cut to a byte, while the row is looked up with the full value: -1 is
        // remembered as 255 and takes the unknown row.
        brain->deathKind = (u8)deathKind;
        if (game_multiplayer) {
            if (slot < DEATH_COUNTER_SLOTS) character_deathCounters[slot]++;
            if ((game_optionWord & OPTION_COUNT_DEATHS) && ch->playerSetupSlot == 0)
                player_setStat(1, STAT_ADD_SCORE, 1);
        }
        death_announce(ch);
        // Negative kinds take the unknown row too, which keeps the index inside the table.
        row = deathKind >= 0 && deathKind < DEATH_KINDS ? &death_kindRows[deathKind] : &death_unknownKind;
        s32 animation = death_animationOf(ch, deathKind, *row);
        if (animation >= 0) character_playAnimation(ch, animation, row->option, 1.0f, 3.0f, 0.0f, 0.0f);
        if (row->style >= 0) character_deathStyle = (u8)row->style;
    }
    death_strip(ch, slot, *row);
    if (slot == 0 && game_currentMap == DEATH_FLASH_MAP) {
        // Remainders 0 to 2 give a count of 4 to 6. Drawing the count in its own statement also
        // fixes which of the two random calls comes first.
        s32 count = 4 + (s32)(port_traced_random_next() % 3);
        fx_startFlashCurve(count, 255, 0, 0.3f + 0.1f * port_traced_random_float());
    }
}

// Gives a death in the DYING state its way onward: the death pass skips DYING but counts WAITING
// down. The former state is not checked, so a call on a living Character would start the chain
// without the stripping that character_kill does.
void character_startDying(Character* ch, s32 ticks) {
    if (ch->brain == nullptr) return;
    ch->brain->deathState = DEATH_STATE_WAITING;
    ch->brain->deathTimer = (s16)ticks;
}

// ---- The death pass ----

static void death_fadeCharacterOut(Character* ch) { character_setFade(ch, CHARACTER_FADE_TO, 0, FADE_OUT_SPEED, 0); }

// A player slot that has no view of its own: timers only.
static void death_stepWithoutView(Character* ch, s32 slot) {
    CharacterBrain* brain = ch->brain;
    const s32 ticks = (s32)game_frameTicks;
    switch (brain->deathState) {
    // With no view there is no screen fade to wait for, so the life goes at once.
    case DEATH_STATE_FADE_START: character_playerLifeLost(slot); return;
    case DEATH_STATE_WAITING:
        // The timer is tested before it is lowered, so the pass that brings it to 0 still counts
        // as waiting and the next one moves on. Waiting passes do not add to deathTime.
        if (brain->deathTimer <= 0) brain->deathState = DEATH_STATE_FADING;
        else brain->deathTimer = (s16)(brain->deathTimer - ticks);
        return;
    default:
        // FADING and the states after it all share this count. At 2 ticks per pass the Character
        // starts to fade at 162 and the life is lost at 182, since both limits must be exceeded.
        brain->deathTime = (s16)(brain->deathTime + ticks);
        // The test for full alpha keeps the fade from being restarted once it has begun to lower
        // the value.
        if (ch->alpha == 255 && brain->deathTime > NO_VIEW_FADE_TICKS) death_fadeCharacterOut(ch);
        // A player who is out stays in this branch on later passes; without the state test it
        // would lose another life on each of them.
        if (brain->deathTime > NO_VIEW_LOST_TICKS && brain->deathState != DEATH_STATE_OUT)
            character_playerLifeLost(slot);
        return;
    }
}

// Whether the dead player may leave the zoomed state.
static bool death_isReady(const CharacterBrain* brain, s32 slot) {
    if (game_optionWord & OPTION_HOLD_DEAD) return false;
    // The port test comes first because slots beyond the pads have no entry in pad_pressed.
    if (slot < PAD_PORTS && (pad_pressed[slot] & PAD_BUTTON_A)) return true;
    // In multiplayer a player with aimMode 0, counted as a human in character_playerLifeLost,
    // needs no button; computer players with aimMode 1 wait for the time below.
    if (game_multiplayer && brain->aimMode == 0) return true;
    // On the last life there is nothing left to wait for, whoever controls the player.
    if (player_getStat(slot, STAT_GET_LIVES) <= 1) return true;
    return brain->aimMode == 1 && brain->deathTime > COMPUTER_READY_TICKS;
}

static void death_stepWithView(Character* ch, s32 slot) {
    CharacterBrain* brain = ch->brain;
    const s32 ticks = (s32)game_frameTicks;
    // Set again on every pass while the bit lasts, so the wait effectively starts when the iris
    // has closed. At 2 ticks per pass the timer ends each held pass at 58; after the bit clears,
    // 29 passes bring it to 0 and the 30th starts the zoom.
    if (game_multiplayer && (character_caughtMask >> slot & 1)) {
        brain->deathState = DEATH_STATE_WAITING;
        brain->deathTimer = CAUGHT_WAIT;
    }
    switch (brain->deathState) {
    case DEATH_STATE_FADE_START:
        fade_start(0, 0, 0, FADE_DEATH_TICKS, 1, slot);
        // Moving on one state per pass means the fade has been started before anything asks
        // whether it is opaque.
        brain->deathState = DEATH_STATE_FADE_BLACK;
        // The two fade states return early, so they neither add to deathTime nor update
        // deathReady.
        return;
    case DEATH_STATE_FADE_BLACK:
        if (fade_isOpaque(slot)) character_playerLifeLost(slot);
        return;
    case DEATH_STATE_WAITING:
        if (brain->deathTimer > 0) {
            brain->deathTimer = (s16)(brain->deathTimer - ticks);
        } else {
            // The view zoom starts together with this state change, so it is started once per
            // death and not on each pass.
            brain->deathState = DEATH_STATE_ZOOM_IN;
            viewzoom_start(slot);
        }
        break;
    case DEATH_STATE_FADING:
        // WAITING ended with the timer at 0 or below, so FADING goes straight on unless the timer
        // was given a new value in between.
        if (brain->deathTimer > 0) {
            brain->deathTimer = (s16)(brain->deathTimer - ticks);
        } else {
            brain->deathState = DEATH_STATE_ZOOM_OUT;
            death_fadeCharacterOut(ch);
        }
        break;
    default: break;
    }
    brain->deathTime = (s16)(brain->deathTime + ticks);
    brain->deathReady = death_isReady(brain, slot) ? 1 : 0;
    float focus[3];
    character_getFocusPoint(ch, &focus[0], &focus[1], &focus[2]);
    view_projectToScreen(0, slot, focus);
    // Readiness has an effect in the zoomed state alone. A button pressed earlier is not
    // remembered, because deathReady is worked out afresh on each pass.
    if (brain->deathReady && brain->deathState == DEATH_STATE_ZOOMED) brain->deathState = DEATH_STATE_ZOOM_BACK;
    // Kept at the end because the life loss may respawn the Character and replace the record that
    // brain points to.
    if (brain->deathState == DEATH_STATE_DONE) character_playerLifeLost(slot);
}

// Runs the chain for each player slot. While the game is paused nothing moves: the timers stand
// still and the hold bit stays set.
void character_updatePlayerDeaths() {
    if (game_paused) return;
    for (s32 slot = 0; slot < playerCount; slot++) {
        Character* ch = &characters[slot];
        CharacterBrain* brain = ch->brain;
        if (brain == nullptr) continue;
        if (brain->deathState == DEATH_STATE_ALIVE) {
            // Cleared for as long as the player lives, so each death starts its count from 0.
            brain->deathTime = 0;
            continue;
        }
        if (brain->deathState == DEATH_STATE_DYING) continue;
        // Views belong to slots 0 to playerCountMinusOne; any player slot above that has no screen
        // to zoom or fade and runs on timers.
        if (slot > playerCountMinusOne) death_stepWithoutView(ch, slot);
        else death_stepWithView(ch, slot);
    }
    // Cleared after the loop so that each slot of this pass sees the same answer. Whoever wants
    // the dead held longer must set the bit again before the next pass.
    game_optionWord &= (u16)~OPTION_HOLD_DEAD;
}

// ---- Lives ----

static void death_requestRestart() {
    // Raised here and left set on return, unlike in character_respawnPlayer, which lowers it again
    // itself.
    character_respawnBusy = 1;
    // The stored continue point is used when its progress bit is set or when no save slot is
    // chosen (a negative slot). The null test guards the byte access.
    bool toContinue = (progress_block != nullptr && (progress_block[PROGRESS_CONTINUE_BYTE] & CONTINUE_BIT)) ||
                      frontend_saveSlot < 0;
    if (toContinue) game_requestLevelChange(GAME_CHANGE_RELOAD_ENTRANCE, game_continueMap, game_continueEntry, 0, 0);
    else game_requestLevelChange(GAME_CHANGE_RELOAD, RESTART_MAP, 0, 0, 0);
}

// Takes one life and decides what follows. With lives left, single player reloads the level,
// multiplayer respawns the Character, and an elimination match puts the player out for now. With
// none left, multiplayer marks the slot out of play and single player goes to the game-over map.
void character_playerLifeLost(s32 slot) {
    if (slot < 0 || slot >= CHARACTER_SLOTS) return;
    Character* ch = &characters[slot];
    CharacterBrain* brain = ch->brain;
    const s32 startHealth = player_levelStartValues[0];
    if (!(game_optionWord & OPTION_ENDLESS_LIVES)) player_setStat(slot, STAT_LOSE_LIVES, 1);
    // The count is read after the loss: a player with 2 lives has 1 left and carries on, one with
    // a single life drops to 0 and falls through. Endless lives skip the loss but not this test.
    if (player_getStat(slot, STAT_GET_LIVES) != 0) {
        player_setStat(slot, STAT_SET_HEALTH, startHealth);
        ch->playerWord = 0;
        if (!game_multiplayer) {
            death_requestRestart();
        } else if (!frontend_eliminationFlag) {
            // The local brain pointer is stale after this call; the return below keeps it from
            // being used.
            character_respawnPlayer(ch);
        } else if (brain != nullptr) {
            // Lives remain in this case, so neither the out-of-play mask nor the counts of players
            // in play are touched.
            brain->deathState = DEATH_STATE_OUT;
        }
        return;
    }
    if (game_multiplayer) {
        game_outOfPlayMasks[0] |= (u16)(1u << slot);
    } else {
        // Saving comes before the reset, so the save call runs while the lives still stand at 0;
        // health and lives are then refilled for the next start.
        task_saveRequest = 1;
        game_saveProgressIfAllowed();
        character_respawnBusy = 1;
        player_setStat(slot, STAT_SET_HEALTH, startHealth);
        player_setStat(slot, STAT_SET_LIVES, PLAYER_DEFAULT_LIVES);
        game_requestLevelChange(GAME_CHANGE_RELOAD, GAME_OVER_MAP, 0, 0, 0);
    }
    if (brain != nullptr) {
        // The tests for more than 0 here and below stop the counts from passing below zero.
        if (brain->aimMode == 0 && game_humansInPlay > 0) game_humansInPlay--;
        brain->deathState = DEATH_STATE_OUT;
    }
    // Counted even for a Character without a behaviour record, unlike the human count.
    if (game_livesInPlay > 0) game_livesInPlay--;
}

// ---- Respawn ----

// What a respawn keeps of the old behaviour record and Character.
struct RespawnKept {
    s16 actionCounter;
    u8 keptValueA;
    s8 lastSpreadStart;
    u8 hudMarker;
    s32 startIndex;  // -1: the start point code takes the remembered one
};

static void respawn_drawKind(s32 slot) {
    s32 state = player_getStat(slot, STAT_GET_STATE_A);
    // States outside 17 to 32 are left alone, and so is the spawn record's kind.
    if (state < 17 || state > 32) return;
    // The low four bits give 0 to 15, so the draw covers 17 to 32 and the result passes the range
    // test again at the next respawn.
    s32 value = 17 + (s32)(port_traced_random_next() & 15);
    player_setStat(slot, STAT_SET_STATE_A, value);
    // Values 17 to 28 give kind 156 and 29 to 32 give 157, so 12 of the 16 draws lead to the
    // first. The kind is written into the spawn record, which is why this has to run before
    // character_spawn reads it.
    character_spawnRecords[slot].kind = (u8)(value <= 28 ? 156 : 157);
}

static void respawn_place(Character* ch, s32 slot, s32 startIndex) {
    // Without a view there is no camera, zoom or screen fade to set up, so placing the Character
    // is enough.
    if (slot > playerCountMinusOne) {
        startPoint_placeCharacter(ch, startIndex, 0);
        return;
    }
    player_init(player_record(slot), slot, (s32)game_currentMap, startIndex);
    viewzoom_stop(slot);
    // A fade of 0 ticks puts the view at black at once; the next call then clears it over 30
    // ticks, so the move to the start point is not seen.
    fade_start(0, 0, 0, 0, 1, slot);
    fade_start(0, 0, 0, RESPAWN_FADE_IN_TICKS, 0, slot);
}

// Rebuilds the player in the same slot from its spawn record. The values that must survive are
// copied out first, the Character is freed and spawned, and the values go back into the new
// behaviour record. Start health, route and script fields are then reset, and multiplayer adds a
// spell of guard time.
void character_respawnPlayer(Character* ch) {
    const s32 slot = character_slotOf(ch);
    if (ch->brain == nullptr || slot < 0 || slot >= playerCount || character_spawnRecords == nullptr) return;
    const CharacterBrain* old = ch->brain;
    // Copied by value because old no longer belongs to this Character after character_free.
    RespawnKept kept = {old->actionCounter, old->keptValueA, old->lastSpreadStart, ch->hudMarker,
                        game_multiplayer ? (s32)old->startIndex : -1};
    // Must come before the spawn below, which takes the kind from the record changed here.
    if (game_currentMap == RESPAWN_RANDOM_MAP) respawn_drawKind(slot);
    character_free(ch, CHARACTER_FREE_PLAIN);
    // Raised around the spawn and the placing; both ways out from here on lower it again.
    character_respawnBusy = 1;
    character_spawn(&character_spawnRecords[slot], slot, 0, 0, slot + 1);
    // Read again from the Character, since the spawn gave it a new record.
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) {
        // The record made no behaviour record: nothing to put the kept values in.
        character_respawnBusy = 0;
        return;
    }
    brain->keptValueA = kept.keptValueA;
    brain->lastSpreadStart = kept.lastSpreadStart;
    ch->hudMarker = kept.hudMarker;
    respawn_place(ch, slot, kept.startIndex);
    brain->deathState = DEATH_STATE_ALIVE;
    brain->deathReady = 0;
    brain->deathTimer = 0;
    character_respawnBusy = 0;
    // Written after respawn_place, so the kept count holds whatever the placing stored there.
    brain->actionCounter = kept.actionCounter;
    ch->health = (u8)player_levelStartValues[0];
    ch->moveFlags |= MOVE_FLAG_RESPAWNED;
    brain->state = 0;
    ch->routeTarget = 255;
    ch->routeStart = 0xFF;
    ch->script = nullptr;
    ch->scriptId = 1;
    // The -1 used outside multiplayer is stored as 255 in the byte.
    brain->startIndex = (u8)(kept.startIndex < 0 ? 255 : kept.startIndex);
    if (!game_multiplayer) return;
    ch->guardTimer = MULTIPLAYER_GUARD;
    character_brainMore(brain)->guardTimerB = MULTIPLAYER_GUARD;
    if (game_currentMap == RESPAWN_TARGET_MAP) {
        msg_command(3, MSG_TARGET_CHARACTER | ch->spawnIndex, RESPAWN_TARGET_COMMAND, 0, 0, 0);
        modeObject_resetForCharacter(ch);
    }
}

// ---- Corpses ----

static u8 corpse_flagsOf(const Character* ch) {
    // A kind without data counts as having no flags. Its corpse then waits for hitTimer to reach 0
    // and is simply freed.
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    return data != nullptr ? data->corpseFlags : 0;
}

// The class change hands the body to the fading class, and the zero radius and height leave it
// without size while it fades.
void character_startFadeOut(Character* ch) {
    ch->classId = CHARACTER_CLASS_FADING_CORPSE;
    ch->radius = ch->height = 0;
    character_setFade(ch, CHARACTER_FADE_OUT_KILLED, 0, 0, 0);
}

// Sets neither a timer nor a fade, unlike the other ways a corpse can stay, so nothing here limits
// how long the body remains.
void character_makeStillCorpse(Character* ch) {
    ch->classId = CHARACTER_CLASS_HEADING_ONLY;
    ch->radius = ch->height = 0;
}

void character_becomeTimedLeftover(Character* ch, s32 ticks) {
    ch->classId = CHARACTER_CLASS_LEFTOVER;
    character_playAnimation(ch, ch->animId, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    ch->radius = ch->height = 0;
    // The remaining life is kept in scriptWait, a 16-bit field, so ticks may not exceed 32767.
    ch->scriptWait = (s16)ticks;
}

// ---- The kinds' own death effects ----

// The effects shown when characters of these kinds die are effect routines
// whose steps no description of the game gives; each is left out and shows
// nothing.
namespace {
void fxdeath_kind5(Character*) { port_left_out("fxdeath_kind5"); }
void fxdeath_kind13(Character*, s32, s32) { port_left_out("fxdeath_kind13"); }
void fxdeath_propKinds(Character*) { port_left_out("fxdeath_propKinds"); }
void fxdeath_kind32Falling(Character*) { port_left_out("fxdeath_kind32Falling"); }
void fxdeath_kind32(Character*) { port_left_out("fxdeath_kind32"); }
void fxdeath_kind37(Character*, s32, s32) { port_left_out("fxdeath_kind37"); }
void fxdeath_kind40(Character*, s32, s32) { port_left_out("fxdeath_kind40"); }
void fxdeath_kind52(Character*, s32, s32) { port_left_out("fxdeath_kind52"); }
void fxdeath_kind58(Character*) { port_left_out("fxdeath_kind58"); }
void fxdeath_kind68(Character*, s32, s32) { port_left_out("fxdeath_kind68"); }
void fxdeath_kind71(Character*, s32, s32) { port_left_out("fxdeath_kind71"); }
void fxdeath_kind74(Character*, s32, s32) { port_left_out("fxdeath_kind74"); }
void fxdeath_kind79(Character*, s32, s32) { port_left_out("fxdeath_kind79"); }
void fxdeath_kind121(Character*, s32, s32) { port_left_out("fxdeath_kind121"); }
void fxdeath_kind127(Character*, s32, s32) { port_left_out("fxdeath_kind127"); }

// The first three are a hook's answers. FREE gives up the slot, STILL leaves a motionless corpse,
// and KEEP leaves the Character as the hook made it. character_disposeCorpse compares against the
// plain numbers 0 and 1, so these values must not change.
enum : s32 {
    DEATH_HOOK_FREE = 0,
    DEATH_HOOK_STILL = 1,
    DEATH_HOOK_KEEP = 2,
    DEATH_KIND_TAKEN_PROP = 6,   // kind 40 in multiplayer
    DEATH_KIND_83_MULTI = 10,
    DEATH_KIND_144_MULTI = 8,
    MAP_KIND37_A = 6,
    MAP_KIND37_B = 59,
    MAP_KIND40_PROP = 35,
    MAP_KIND144 = 51,
    KIND40_PROP_BASE = 11,  // the multiplayer prop id: playerNumber + 11
};
constexpr float KIND32_FALLING = -20.0f;

s32 deathHook_kind5(Character* ch) {
    ch->hudMarker = 0;
    character_setStatusMask(ch, 0, -1);
    fxdeath_kind5(ch);
    return DEATH_HOOK_STILL;
}
// The comma runs the effect and then yields the answer; the other one-line hooks work the same
// way.
s32 deathHook_kind13(Character* ch) { return fxdeath_kind13(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_propKinds(Character* ch) { return fxdeath_propKinds(ch), DEATH_HOOK_FREE; }
s32 deathHook_kind32(Character* ch) {
    // Falling faster than 20 downward picks the other effect; exactly -20 still counts as the
    // ordinary death.
    if (ch->velY < KIND32_FALLING) fxdeath_kind32Falling(ch);
    else fxdeath_kind32(ch);
    return DEATH_HOOK_FREE;
}
// The effect needs either a nonzero scriptPoint or one of the two named maps; the slot is freed in
// both cases.
s32 deathHook_kind37(Character* ch) {
    if (ch->scriptPoint != 0 || game_currentMap == MAP_KIND37_A || game_currentMap == MAP_KIND37_B)
        fxdeath_kind37(ch, 255, 1);
    return DEATH_HOOK_FREE;
}
// The three words, the state byte and the flag byte that a prop taken by a
// dying kind-40 character gets are at places no description gives.
void deathHook_markTakenProp(Prop*) { port_left_out("deathHook_markTakenProp"); }
// Makes the corpse, then moves a prop to the place and rotation of the body. Multiplayer picks the
// prop by player, so player number 2 takes id 13; single player takes id 1, on one map only. When
// no prop is found the last step is skipped.
s32 deathHook_kind40(Character* ch) {
    fxdeath_kind40(ch, 255, 1);
    character_makeCorpse(ch);
    Prop* prop = nullptr;
    if (game_multiplayer) {
        // character_kill does nothing for a Character that is not a player, so this line matters
        // for player slots alone.
        character_kill(ch, DEATH_KIND_TAKEN_PROP);
        prop = prop_findById(ch->playerNumber + KIND40_PROP_BASE);
    } else if (game_currentMap == MAP_KIND40_PROP) {
        prop = prop_findById(1);
    }
    if (character_findChildAny(ch) != nullptr && !cutscene_running)
        blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, 255, 1);
    if (prop != nullptr) {
        // Going through s32 cuts the fraction toward zero (-12.7 becomes -12) before the value is
        // narrowed to the prop's 16 bits.
        prop->position[0] = (s16)(s32)ch->posX;
        prop->position[1] = (s16)(s32)ch->posY;
        prop->position[2] = (s16)(s32)ch->posZ;
        prop->rotation[0] = ch->pitch;
        prop->rotation[1] = ch->headingDeg;
        prop->rotation[2] = ch->rollDeg;
        deathHook_markTakenProp(prop);
    }
    return DEATH_HOOK_FREE;
}
s32 deathHook_kind52(Character* ch) { return fxdeath_kind52(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind58(Character* ch) { return fxdeath_kind58(ch), DEATH_HOOK_FREE; }
s32 deathHook_kind68(Character* ch) { return fxdeath_kind68(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind71(Character* ch) { return fxdeath_kind71(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind74(Character* ch) { return fxdeath_kind74(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind79(Character* ch) { return fxdeath_kind79(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind83(Character* ch) {
    if (!game_multiplayer) return DEATH_HOOK_FREE;
    character_kill(ch, DEATH_KIND_83_MULTI);
    // KEEP is needed because character_kill has just started the player death chain, which still
    // works on this slot; freeing it would cut the death short.
    return DEATH_HOOK_KEEP;
}
s32 deathHook_kind121(Character* ch) { return fxdeath_kind121(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind127(Character* ch) { return fxdeath_kind127(ch, 255, 1), DEATH_HOOK_FREE; }
s32 deathHook_kind144(Character* ch) {
    if (!game_multiplayer || game_currentMap != MAP_KIND144) return DEATH_HOOK_FREE;
    character_kill(ch, DEATH_KIND_144_MULTI);
    return DEATH_HOOK_KEEP;
}

struct DeathHookRow {
    u8 kind;
    s32 (*run)(Character* ch);
};
// Several kinds share one hook, and the first matching row is used, so a second row for the same
// kind would have no effect.
const DeathHookRow deathHookRows[] = {
    {5, deathHook_kind5},         {173, deathHook_kind5},       {174, deathHook_kind5},
    {175, deathHook_kind5},       {13, deathHook_kind13},       {16, deathHook_propKinds},
    {56, deathHook_propKinds},    {145, deathHook_propKinds},   {32, deathHook_kind32},
    {37, deathHook_kind37},       {40, deathHook_kind40},       {119, deathHook_kind40},
    {52, deathHook_kind52},       {58, deathHook_kind58},       {61, deathHook_kind58},
    {68, deathHook_kind68},       {71, deathHook_kind71},       {74, deathHook_kind74},
    {79, deathHook_kind79},       {131, deathHook_kind79},      {83, deathHook_kind83},
    {121, deathHook_kind121},     {127, deathHook_kind127},     {144, deathHook_kind144},
};

}  // namespace

s32 character_runKindDeathHook(Character* ch) {
    for (const DeathHookRow& row : deathHookRows)
        if (row.kind == ch->kind) return row.run(ch);
    // Kinds without a row answer like a hook that wants the slot freed.
    return DEATH_HOOK_FREE;
}

// The health test is the only difference from character_disposeCorpseWhenDue. An answer of 1 means
// that the body was dealt with in this call and 0 that it stays as it is for now.
s32 character_tryDisposeCorpse(Character* ch) {
    if (ch->health != 0) return 0;
    return character_disposeCorpseWhenDue(ch);
}

s32 character_disposeCorpseWhenDue(Character* ch) {
    if (ch->kind == KIND_NONE) {
        character_free(ch, CHARACTER_FREE_KILLED);
        return 1;
    }
    u8 flags = corpse_flagsOf(ch);
    // Any one of three conditions is enough: the kind goes at once, it has landed (a height of
    // exactly 0), or hitTimer has run out. A kind with neither flag therefore lies until the timer
    // ends.
    bool due = (flags & CORPSE_AT_ONCE) || ((flags & CORPSE_WHEN_LANDED) && ch->heightAboveGround == 0.0f) ||
               ch->hitTimer == 0;
    return due ? character_disposeCorpse(ch) : 0;
}

// Ends a body in the first way that applies: a pending reaction delays it, then sinking, timed
// leftover, fading and timed respawn are tried in that order, and last comes the hook's answer. A
// kind with several flags gets the earliest of these.
s32 character_disposeCorpse(Character* ch) {
    if (ch->kind == KIND_NONE) {
        character_free(ch, CHARACTER_FREE_KILLED);
        return 1;
    }
    if (ch->deathReaction >= 1 && ch->deathReaction <= DEATH_REACTION_LAST) {
        // The death reaction plays first; the corpse goes on a later call.
        ch->animKey = ch->deathReaction & 0x7F;
        character_startReactionPreset(ch, DEATH_REACTION_PRESET);
        // 255 lies outside the range tested above, so the next call goes on to the disposal. It is
        // also not 0, so a body that played a reaction gets no crossed quads.
        ch->deathReaction = 255;
        return 0;
    }
    const u8 flags = corpse_flagsOf(ch);
    if (ch->deathReaction == 0 && (flags & CORPSE_CROSS_QUADS)) {
        crossquad_create((s16)(s32)ch->posX, (s16)(s32)(ch->posY + 50.0f), (s16)(s32)ch->posZ, 0.5f, 0);
    }
    // Runs before the flags are looked at, so a kind that sinks or fades still shows its death
    // effect. The answer itself counts only when none of the four flags below ends the body first.
    const s32 hook = (flags & CORPSE_DEATH_HOOK) ? character_runKindDeathHook(ch) : 0;
    if (flags & CORPSE_SINKS) {
        ch->classId = CHARACTER_CLASS_SINKING_CORPSE;
        return 1;
    }
    if (flags & CORPSE_LEFTOVER) {
        character_becomeTimedLeftover(ch, LEFTOVER_TICKS);
        return 1;
    }
    if (flags & CORPSE_FADES) {
        character_startFadeOut(ch);
        return 1;
    }
    if (flags & CORPSE_RESPAWNS) {
        // The spawn index is used before character_free gives up the slot. The bound and null
        // tests cover Characters without an entry in the timer table.
        if (ch->spawnIndex < character_spawnRecordCount && character_spawnTimers != nullptr)
            character_spawnTimers[ch->spawnIndex] = CORPSE_RESPAWN_TICKS;
        character_free(ch, CHARACTER_FREE_KILLED);
        return 1;
    }
    // An answer of 2 matches neither branch and leaves the Character alone.
    if (hook == 1) character_makeStillCorpse(ch);
    else if (hook == 0) character_free(ch, CHARACTER_FREE_KILLED);
    return 1;
}

// ---- The player-kill shortcut ----

enum : u32 {
    KILL_SOUND_WORD = 0x2007E4,
    PART_BITS_SILENT_DEATH = 0x1000,
    CHARACTER_CLASS_LOSING_LIFE = 41,
    CHARACTER_CLASS_OUT = 5,
    FLAGS_B_SINKING = 0x1000000,
};
enum : s32 {
    KILL_LIFE_TICKS = 100,        // class 41 counts from here ...
    KILL_SHRINK_END = 140,        // ... shrinking the Character until here
    KILL_FADE_SPEED = 6,
    KILL_SOUND_CODE = 200,
};
static const float KILL_GROUND_Y = 69632.0f;  // no ground to fall from
static const float KILL_SHRINK = 0.95f;
static const float SINK_DEPTH = 100.0f;

// Kills a player by shrinking and fading it instead of playing a death animation. It hands the
// Character to class 41 for the shrinking and uses the fade-out death kind for the life, so the
// two run side by side: character_updateClass41 ends the body while the death pass takes the life.
void character_killPlayerCharacter(Character* ch) {
    if (!(ch->partBits & PART_BITS_SILENT_DEATH)) {
        u32 word = KILL_SOUND_WORD;
        // The resolver gets the word's address and may replace it, so the value played is the one
        // left afterwards; an answer of 0 plays nothing.
        if (character_resolveSoundId(ch, &word, 0) != 0) character_playSound((s32)word, ch);
    }
    if (ch->brain != nullptr) ch->brain->lifeLostTicks = KILL_LIFE_TICKS;
    character_setFade(ch, CHARACTER_FADE_TO, 0, KILL_FADE_SPEED, 0);
    ch->soundCodeB = ch->soundCodeA = KILL_SOUND_CODE;
    ch->lastGroundY = KILL_GROUND_Y;
    ch->gravity = ch->velY = ch->speed = 0.0f;
    ch->classId = CHARACTER_CLASS_LOSING_LIFE;
    // Called after the fields above are set. For a player slot death_strip then raises soundCodeB
    // to 255, while soundCodeA keeps 200.
    character_kill(ch, DEATH_KIND_FADE_OUT);
}

void character_updateClass41(Character* ch) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;  // only player Characters come here
    // Counts up from 100 by the frame's ticks. At 2 ticks per update the values 102 to 140 give 20
    // shrinking updates, and 142 ends it.
    brain->lifeLostTicks = (u8)(brain->lifeLostTicks + (u8)game_frameTicks);
    if (brain->lifeLostTicks <= KILL_SHRINK_END) {
        // Applied per update and not per tick: 20 updates leave about 36 percent of the size.
        ch->scaleX *= KILL_SHRINK;
        ch->scaleY *= KILL_SHRINK;
        ch->speed *= KILL_SHRINK;
        ch->health = 0;
        return;
    }
    const s32 slot = character_slotOf(ch);
    // The mask has 16 bits, so higher slots have none to set.
    if (slot >= 0 && slot < 16) game_outOfPlayMasks[0] |= (u16)(1u << slot);
    ch->speed = ch->velY = ch->gravity = 0.0f;
    ch->guardTimer = ch->reactionTimer = ch->soundCodeB = 255;
    ch->flagsB |= FLAGS_B_DEAD;
    ch->radius = ch->height = 0;
    ch->alpha = 0;
    ch->health = 0;
    // Leaving class 41 ends the shrinking, so the closing steps above run once.
    ch->classId = CHARACTER_CLASS_OUT;
}

// Lowers the body by the frame time on each update and frees it once it is more than 100 below its
// floor: with the floor at 20 it goes when posY falls under -80.
void character_updateClassSinking(Character* ch) {
    ch->posY -= game_frameTime;
    ch->flagsB |= FLAGS_B_SINKING;
    character_setHeadingDegrees(ch);
    if (ch->posY < ch->floorY - SINK_DEPTH) character_free(ch, CHARACTER_FREE_PLAIN);
}

// ---- Points and pictures ----

enum : u32 { CLASS_FOCUS_HEAD = 1, CLASS_FOCUS_VEHICLE = 30 };

void character_getFocusPoint(Character* ch, float* x, float* y, float* z) {
    // Without joint matrices there is nothing to measure from, so the Character's own position is
    // the answer.
    if (ch->joints == nullptr) {
        *x = ch->posX, *y = ch->posY, *z = ch->posZ;
        return;
    }
    s32 joint = ch->classId == CLASS_FOCUS_HEAD ? 12 : ch->classId == CLASS_FOCUS_VEHICLE ? 3 : 0;
    // A kind with fewer joints than its class's focus joint has no matrix
    // there: the root joint's stands in rather than a neighbour's.
    if (joint >= character_getBoneCount(ch->kind)) joint = 0;
    // 30 units up in the joint's own space, scaled with the body. As the joint matrix transforms
    // it, the point leans with the joint rather than staying straight above it.
    Vec3f offset = {0.0f, ch->scaleY * 30.0f, 0.0f}, out;
    // The array is addressed in bytes, so the joint number has to be multiplied by the size of one
    // matrix.
    mtx_localToWorld(&offset, &out, (const u8*)ch->joints + joint * (s32)sizeof(FloatMatrix));
    *x = out.x, *y = out.y, *z = out.z;
}

// The iris overlay's render state. Its commands are not given with the rest
// of the iris: it switches texturing on and draws the texel's colour and
// alpha, which is what the textured rectangle after it needs.
GAME_DATA2 static DisplayListCommand character_irisOverlayList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF},
    {dl_word(DL_OP_COMBINE, 0x121824), 0xFF33FFFF},
    {dl_word(DL_OP_ENDDL), 0},
};

// Draws the iris centred on a view and moves its size by 4 per call: down while the view's caught
// bit is set, up to the cap otherwise. Because the size changes in the drawing, it must be called
// once per drawn frame of a view.
DisplayListCommand* character_drawCaughtIris(DisplayListCommand* gfx, s32 v) {
    u8& size = character_irisSizes[v];
    u32 scale;
    if (character_caughtMask >> v & 1) {
        // Closed: clearing the bit releases the death pass, and the view fades back in with no
        // iris drawn. The test also keeps the subtraction below from wrapping the byte under 0.
        if (size <= 3) {
            character_caughtMask &= (u16)~(1u << v);
            viewzoom_stop(v);
            fade_start(0, 0, 0, IRIS_FADE_IN_TICKS, 0, v);
            return gfx;
        }
        size = (u8)(size - IRIS_STEP);
    } else {
        // The sum is compared as an int before it is narrowed, so it cannot wrap past 255 and miss
        // the cap.
        size = (u8)(size + IRIS_STEP > DEATH_IRIS_MAX ? DEATH_IRIS_MAX : size + IRIS_STEP);
    }
    // Stretches 32 texels over the square, as a step in 1/1024 texel per pixel. Size 124 makes the
    // square 64 pixels wide and gives 0x20000 / 256 = 512, half a texel per pixel.
    const u32 step = 0x20000u / ((u32)(size + 4) * 2);
    // The same step goes in the upper half for across and the lower half for down. At the cap a
    // fixed step of 0x400, one texel per pixel, is used instead.
    scale = size == DEATH_IRIS_MAX ? (u32)IRIS_CAP_SCALE : (step << 16 | (step & 0xFFFF));
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)character_irisOverlayList);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x180000), texture_getAddress(IRIS_TEXTURE, nullptr, 3, 0));
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x180000), 0x07080200);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x073FF000);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x181000), 0x00080200);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x0007C07C);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x0F0A4004);
    // Centred on the view's centre, half-size (size + 4) in quarter pixels.
    const View* view = &view_views[v];
    const s32 half = size + 4;
    const s32 cx = (s32)(view->centreX * 4.0f), cy = (s32)(view->centreY * 4.0f);
    // Each coordinate has a 12-bit field in the command; the mask stops a negative or large value
    // from spilling into its neighbour.
    const u32 x0 = (u32)(cx - half) & 0xFFF, y0 = (u32)(cy - half) & 0xFFF;
    const u32 x1 = (u32)(cx + half) & 0xFFF, y1 = (u32)(cy + half) & 0xFFF;
    // The lower right corner goes in the first word and the upper left in the second. The two half
    // commands that follow belong to the rectangle and carry the texture start and the steps, so
    // nothing may be put between them.
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT, x1 << 12 | y1), x0 << 12 | y0);
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), 0);
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), scale);
}

DisplayListCommand* character_drawOutOfPlayPicture(DisplayListCommand* gfx, s32 v) {
    // The picture's contents are given nowhere; the view is covered in black,
    // which is what a player out of the game should see of it.
    return fade_emitRect(gfx, 255, 0, 0, 0, v);
}

// Fades a view to black once when its player goes down; the view number doubles as the player's
// slot.
void player_fadeWhenDown(s32 v) {
    if (v < 0 || v >= 4 || v >= playerCount) return;
    const Character* ch = &characters[v];
    if (ch->classId == CHARACTER_CLASS_FREE || ch->health != 0) {
        // Rearmed as soon as the Character has health again or its slot is free, so the next time
        // it goes down fades anew.
        player_downFaded[v] = 0;
        return;
    }
    if (player_downFaded[v]) return;
    player_downFaded[v] = 1;
    fade_start(0, 0, 0, DOWN_FADE_TICKS, 1, v);
}

// Death, lives, respawn and corpses. A player Character (one of the player
// slots, with a behaviour record) dies through character_kill: the death kind
// picks its animation and how the death proceeds, and the per-frame pass
// character_updatePlayerDeaths walks it through the death states of its
// behaviour record (with the view's zoom and fades) until a life is lost and
// the player respawns, the level restarts or the game ends. Other characters
// leave a corpse: their kind's corpse flags decide what becomes of the body.
//
// Death states (CharacterBrain::deathState) of a player with a view:
// 0 -kill-> 1 (animated) or 2 (timed) or 11 (fade); 1 -animation event-> 2;
// 2 -timer-> 3 (zoom starts); 3 -> 4 -> 5 (moved on by the view zoom);
// 5 -deathReady-> 6; 6 -> 7 (zoom, timer 30); 7 -timer-> 8 (fade out);
// 8 -> 9 (zoom); 9 -> life lost; 11 -> 12 -opaque-> life lost.
// A player slot without a view goes 2 -timer-> 7, fades after 160 ticks and
// loses its life after 180.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : u8 {
    DEATH_STATE_ALIVE = 0,
    DEATH_STATE_DYING = 1,       // the death animation plays
    DEATH_STATE_WAITING = 2,     // deathTimer runs down
    DEATH_STATE_ZOOM_IN = 3,
    DEATH_STATE_ZOOM_HOLD = 4,
    DEATH_STATE_ZOOMED = 5,      // waits for deathReady
    DEATH_STATE_ZOOM_BACK = 6,
    DEATH_STATE_FADING = 7,      // deathTimer runs down, then the Character fades
    DEATH_STATE_ZOOM_OUT = 8,
    DEATH_STATE_DONE = 9,        // the life is lost
    DEATH_STATE_OUT = 10,        // out of play
    DEATH_STATE_FADE_START = 11, // a fade to black starts
    DEATH_STATE_FADE_BLACK = 12, // fading to black
};

// The death kinds of character_kill that have a meaning beyond their table row.
enum : s32 {
    DEATH_KIND_DROWN = 3,
    DEATH_KIND_DROWN_IN_REACTION = 4,
    DEATH_KIND_CARRIED = 6,
    DEATH_KIND_FADE_OUT = 9,
    DEATH_KINDS = 17,
};

// The kind's corpse flags (CharacterKindData::corpseFlags).
enum : u8 {
    CORPSE_FADES = 0x01,          // class 8, the fading corpse
    CORPSE_SINKS = 0x02,          // class 42, the sinking corpse
    CORPSE_DEATH_HOOK = 0x04,     // the kind's death hook runs
    CORPSE_WHEN_LANDED = 0x08,    // disposed of once on the ground
    CORPSE_AT_ONCE = 0x10,        // disposed of at once
    CORPSE_CROSS_QUADS = 0x20,    // a cross-quad effect where it died
    CORPSE_RESPAWNS = 0x40,       // freed, its spawn record respawns after 1250 ticks
    CORPSE_LEFTOVER = 0x80,       // class 39 for 1200 ticks
};

// character_deathStyle: how the last death is reported.
enum : u8 {
    DEATH_STYLE_NORMAL = 0,
    DEATH_STYLE_SPECIAL_A = 1,
    DEATH_STYLE_FADE = 2,
    DEATH_STYLE_SPECIAL_B = 3,
};

enum : s32 {
    DEATH_COUNTER_SLOTS = 16,
    DEATH_IRIS_MAX = 60,
};

// The style of the last death (DEATH_STYLE_*).
extern u8 character_deathStyle;
extern u8 character_playerDeathFlag;  // set when a player died; the next load shows the death effect
extern u8 character_playerDeathFlags[2];  // the player-death flags the messages read
// Per player slot: the deaths counted in multiplayer (the score screens read them).
extern u16 character_deathCounters[DEATH_COUNTER_SLOTS];
// One bit per view: the game modes set it for a caught player; the iris
// closes over the view while it is set.
extern u16 character_caughtMask;
// Per view: the size of the caught iris, 0..DEATH_IRIS_MAX.
extern u8 character_irisSizes[4];

void character_kill(Character* ch, s32 deathKind);
// The kind's own death effects of a corpse: 0 free it, 1 leave a still
// corpse, 2 leave it as it is.
s32 character_runKindDeathHook(Character* ch);
// The action a death animation's event runs: the timed wait of state 2.
void character_startDying(Character* ch, s32 ticks);
void character_updatePlayerDeaths();
void character_playerLifeLost(s32 slot);
void character_respawnPlayer(Character* ch);

// Corpses: 1 when the Character was disposed of or changed, 0 otherwise.
s32 character_tryDisposeCorpse(Character* ch);
s32 character_disposeCorpseWhenDue(Character* ch);
s32 character_disposeCorpse(Character* ch);
void character_startFadeOut(Character* ch);
void character_makeStillCorpse(Character* ch);
void character_becomeTimedLeftover(Character* ch, s32 ticks);

// The quick way out for a player Character (deadly floors, zones): a death
// sound, a fade, then class 41 shrinks it out of play.
void character_killPlayerCharacter(Character* ch);
// Class 41: the player that character_killPlayerCharacter took.
void character_updateClass41(Character* ch);
// Class 42: a corpse sinking through the floor until it is out of sight.
void character_updateClassSinking(Character* ch);

// The world point of the Character's focus joint (its position without joints).
void character_getFocusPoint(Character* ch, float* x, float* y, float* z);

// The iris overlay of a caught player's view; returns the advanced cursor.
DisplayListCommand* character_drawCaughtIris(DisplayListCommand* gfx, s32 v);
// The picture over the view of a player who is out of play.
DisplayListCommand* character_drawOutOfPlayPicture(DisplayListCommand* gfx, s32 v);
// Per view: the first frame its player's Character has no health left, the
// view fades to black over 50 ticks.
void player_fadeWhenDown(s32 v);

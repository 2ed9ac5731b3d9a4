// The scripted player moves: requested by the players' messages, started,
// counted down and ended by the task list's level-start passes.
#include "game/flow/playermove.h"

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "port_ram.h"

GAME_BSS PlayerMove playermove_records[PLAYERMOVE_RECORDS];
GAME_BSS s32 playermove_active;

enum : u32 {
    MOVE_KEEP_UPDATE = 1,    // flags: leave the Character's own update running
    MOVE_NO_END_EVENT = 2,   // flags: post no end event
    MOVE_CHARACTER_FLAG = 0x200,  // flags C of the moved Character: skip its class handler
    MOVE_EVENT_DATA = 0,     // the move names no record for its camera events
    MOVE_PLAYER_STATE = 3,
};

static void playermove_start(PlayerMove* move, Player* player, Character* ch) {
    move->restoreValue = player->behaviourState;
    player->behaviourState = MOVE_PLAYER_STATE;
    player_setMoveTarget(player, move->startPoint);
    player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, MOVE_EVENT_DATA);
    player_postEvent(player, PLAYER_EVENT_SET_CAMERA, MOVE_EVENT_DATA);
    playermove_active = 1;
    if (!(move->flags & MOVE_KEEP_UPDATE) && ch != nullptr) {
        ch->flagsC |= MOVE_CHARACTER_FLAG;
        ch->alpha = 0;
    }
    move->state = PLAYERMOVE_RUNNING;
}

static void playermove_end(PlayerMove* move, Player* player, Character* ch) {
    player->behaviourState = (u8)move->restoreValue;
    if (!(move->flags & MOVE_NO_END_EVENT)) player_postEvent(player, PLAYER_EVENT_RESTORE_CAMERA, MOVE_EVENT_DATA);
    playermove_active = 0;
    if (!(move->flags & MOVE_KEEP_UPDATE) && ch != nullptr) {
        ch->flagsC &= ~MOVE_CHARACTER_FLAG;
        ch->alpha = 255;
    }
    move->state = PLAYERMOVE_FREE;
}

void playermove_step(s32 pass) {
    if (cutscene_running == 1) return;
    for (s32 i = 0; i < PLAYERMOVE_RECORDS; i++) {
        PlayerMove* move = &playermove_records[i];
        if (move->state == PLAYERMOVE_FREE) continue;
        if (playerRecords == nullptr || move->player > (u32)playerCountMinusOne) {
            move->state = PLAYERMOVE_FREE;  // a player that is not in the level
            continue;
        }
        Player* player = player_get(move->player);
        Character* ch = player->character;
        if (move->state == PLAYERMOVE_REQUESTED) {
            playermove_start(move, player, ch);
            continue;
        }
        move->countdown = (s16)(move->countdown - game_halfTicks);
        if (move->countdown <= 0 || (ch != nullptr && ch->health == 0)) playermove_end(move, player, ch);
    }
}

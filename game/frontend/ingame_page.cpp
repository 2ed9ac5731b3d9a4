// The in-game page. Only the player whose START paused the game drives the
// menu; the pause itself is the game flow's request flag, which the frame
// applies at its end, and the menu shows only once the frame has put the
// pause picture up.
#include "game/frontend/ingame_page.h"

#include "game/core/save.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Runs the pause menu and the clocks of a game in play, one step per call of frontend_pageInGame.
// A START press only sets game_pauseRequest; once game_pausePictureState is nonzero the menu is
// steered, drawn and read, in that order. The cursor is the menu's state: values below lastItem
// are items, and an item plus 2 is its confirmation. Two countdowns pace it: the cooldown mutes
// input and new pauses, and the unpause delay holds back the clearing of the request.
GAME_BSS2 u8 frontend_pausingPlayer;
GAME_BSS2 s8 frontend_pauseCursor;
GAME_BSS2 s8 frontend_pauseCooldown;
GAME_BSS2 s8 frontend_unpauseDelay;
GAME_BSS2 s8 frontend_prevMenuStickX;
GAME_BSS2 s8 frontend_prevMenuStickY;
GAME_BSS2 s8 frontend_playTimeTicks;

namespace {

enum : s32 {
    INGAME_NO_PAUSE_MAP = 24,      // its cutscene 1 blocks the pause by its marker only
    INGAME_NO_PAUSE_CUTSCENE = 1,
    INGAME_MINUTES_SETUP = 3,
    INGAME_TIMED_MINUTES = 2,      // more minutes than this: the match is timed
    INGAME_SAVE_PLAY = 2,
};

void ingame_sound(s32 id) { sound_play(id, INGAME_SOUND_VOLUME, 64, 0, 0); }
void ingame_icon(s32 x, s32 y, s32 icon) { text_printAt(x, y, 1, "#", icon); }

// A stick that moves beyond the edge from a position not beyond that side.
bool ingame_stickMoved(s32 now, s32 before) {
    // Both tests look at the previous stick value, so a held stick counts once: with the edge at
    // 30, going from 10 to 35 is a move and from 35 to 40 is not. A jump from -40 to 35 counts
    // too.
    return (now > INGAME_STICK_EDGE && before <= INGAME_STICK_EDGE) ||
           (now < -INGAME_STICK_EDGE && before >= -INGAME_STICK_EDGE);
}

bool ingame_pauseBlocked() {
    // The cutscene's no-pause marker is its unskippable flag.
    const bool marked = cutscene_running && cutscene_unskippable;
    // In this one cutscene a running fade is not looked at, and the marker alone decides.
    if (game_currentMap == INGAME_NO_PAUSE_MAP && cutscene_running && cutscene_slotNumber == INGAME_NO_PAUSE_CUTSCENE)
        return marked;
    return fade_allActive() != 0 || marked;
}

// The first test rules out a pause that is already up, requested, or too soon after the last one.
// Ports are tried from 0, so when two players press START together the lower port gets the menu.
void ingame_tryPause(bool blocked) {
    if (game_pausePictureState != 0 || blocked || game_paused || game_pauseRequest || frontend_pauseCooldown != 0)
        return;
    const s32 views = playerCountMinusOne + 1;
    for (s32 p = 0; p < views && p < PAD_PORTS; p++) {
        if (!(pad_pressed[p] & PAD_BUTTON_START)) continue;
        if (game_outOfPlayMasks[0] >> p & 1) continue;
        // The stick as it stands now becomes the previous value, so a player already pushing
        // sideways does not move the cursor as the menu opens.
        frontend_prevMenuStickX = pad_players[p].stickX;
        pad_pauseStopRequest = 1;
        game_pauseRequest = 1;
        frontend_pausingPlayer = (u8)p;
        frontend_pauseCursor = 0;
        frontend_pauseCooldown = INGAME_PAUSE_COOLDOWN;
        return;
    }
}

void ingame_countPlayTime() {
    if (task_currentKey == INGAME_NO_CLOCK_KEY) return;
    // The counter keeps 0 to 59 ticks: 58 plus 3 is 61, which leaves 1 and adds one to
    // save_playTime. One 60 at most is taken off per call, so this relies on frames shorter than
    // 60 ticks.
    s32 ticks = frontend_playTimeTicks + (s32)game_frameTicks;
    if (ticks > 59) {
        ticks -= 60;
        save_playTime++;
    }
    frontend_playTimeTicks = (s8)ticks;
}

void ingame_matchTimer() {
    MatchSetup& s = frontend_matchSetup;
    if (!game_multiplayer || game_paused || frontend_setupValues[INGAME_MINUTES_SETUP] <= INGAME_TIMED_MINUTES) return;
    if (s.timeLimitTicks > 0) s.timeLimitTicks -= (s32)game_frameTicks;
    else s.timeLimitTicks = 0;
    // A last step past 0 shows as 0:00 and ends the match at the next check.
    const s32 ticks = s.timeLimitTicks > 0 ? s.timeLimitTicks : 0;
    text_setColour(255, 255, 255, 255);
    // A minute is 3600 ticks: 5430 gives 5430 / 3600 = 1 and 5430 / 60 % 60 = 30, shown as 1:30.
    text_printAt(135, playerCountMinusOne == 0 ? 198 : 100, 0x80, "%d:%02d", ticks / 3600, ticks / 60 % 60);
}

// Does not unpause by itself: frontend_pageInGame counts the delay down and clears
// game_pauseRequest. The cooldown of 10 outlasts the delay of 5, so no new pause can be requested
// while the old request is still being cleared.
void ingame_continue() {
    frontend_unpauseDelay = INGAME_UNPAUSE_DELAY;
    frontend_pauseCooldown = INGAME_PAUSE_COOLDOWN;
}

// The confirmed quit or restart leaves the game through the transition page.
void ingame_leave(s32 lastItem) {
    MatchSetup& s = frontend_matchSetup;
    frontendPage = FRONTEND_PAGE_TRANSITION;
    // The reset is the default; the multiplayer restart below replaces it. Item 2 confirmed is
    // cursor 4, not lastItem, and keeps the reset.
    frontend_pendingAction = frontend_reset;
    s.screenFadeRate = FRONTEND_FADE_RATE;
    if (game_multiplayer) {
        if (s.modeRecord != nullptr) s.modeRecord->subPage = 4;
        if (frontend_pauseCursor == lastItem) {  // restart: item 1 + 2
            s.partnerRemoval = 1;
            frontend_pendingAction = frontend_startMatch;
        }
    } else if (s.slotCursor >= 0) {
        save_requestWriteSlot(s.slotCursor);
    }
    frontend_pauseCursor = 0;
    frontend_participantKind[0] = 0;
    ingame_sound(INGAME_SOUND_CHOOSE);
}

void ingame_steer(s32 lastItem) {
    const PadInput& pad = pad_players[frontend_pausingPlayer & 3];
    const s32 x = pad.stickX, y = pad.stickY;
    s8& cursor = frontend_pauseCursor;
    if (cursor < lastItem) {
        if (ingame_stickMoved(x, frontend_prevMenuStickX)) {
            // From item 2 a sideways move also goes to 0, so item 2 is reached only by way of item
            // 1.
            cursor = cursor == 0 ? 1 : 0;
            ingame_sound(INGAME_SOUND_MOVE);
        }
        // The cursor tested here may have changed just above, so a diagonal push from item 0 can
        // reach item 2 in one call.
        if (game_multiplayer && (cursor == 1 || cursor == 2) && ingame_stickMoved(y, frontend_prevMenuStickY)) {
            cursor = cursor == 1 ? 2 : 1;
            ingame_sound(INGAME_SOUND_MOVE);
        }
    } else if (ingame_stickMoved(x, frontend_prevMenuStickX)) {
        frontend_matchSetup.confirmChoice ^= 1;
        ingame_sound(INGAME_SOUND_MOVE);
    }
    frontend_prevMenuStickX = (s8)x;
    frontend_prevMenuStickY = (s8)y;
}

void ingame_drawMenu(bool locked, s32 lastItem, s32 y, s32 d) {
    const s32 cursor = frontend_pauseCursor;
    const s32 choice = frontend_matchSetup.confirmChoice;
    text_setColour(255, 255, 255, frontend_matchSetup.overlayAlpha);
    if (locked) {
        // Steering may have moved the cursor in this call. Putting it back before ingame_buttons
        // runs leaves continue as the one item a locked menu can choose.
        frontend_pauseCursor = 0;
        ingame_icon(148, y, 13);
        return;
    }
    ingame_icon(148, y, 26);
    if (cursor < lastItem) {
        ingame_icon(213, y, cursor == 0 ? 13 : 12);
        if (game_multiplayer) {
            ingame_icon(83, y + d + 99, cursor == 1 ? 34 : 33);
            ingame_icon(83, y + d + 130, cursor == 2 ? 15 : 14);
        } else {
            ingame_icon(83, y, cursor == 1 ? 15 : 14);
        }
        return;
    }
    const bool restart = game_multiplayer && cursor == lastItem;
    ingame_icon(148, y + d + 85, restart ? 50 : 51);
    // Choice 0 draws icons 31 and 30, choice 1 draws 32 and 29, so both sides change together.
    ingame_icon(108, y, 31 + choice);
    ingame_icon(188, y, 30 - choice);
}

void ingame_buttons(s32 lastItem) {
    const u16 in = frontendInput;
    s8& cursor = frontend_pauseCursor;
    if (cursor < lastItem) {
        if (in & PAD_BUTTON_START) {
            ingame_continue();
        } else if (cursor == 0) {
            if (in & (PAD_BUTTON_A | PAD_BUTTON_B)) ingame_continue();
        } else if (in & PAD_BUTTON_B) {
            ingame_continue();
        } else if (in & PAD_BUTTON_A) {
            // Opens the confirmation: item 1 becomes 3 and item 2 becomes 4. The choice starts at
            // 0, which goes back, so pressing A twice does not leave the game.
            cursor += 2;
            frontend_matchSetup.confirmChoice = 0;
            ingame_sound(INGAME_SOUND_CHOOSE);
        }
        return;
    }
    if (in & PAD_BUTTON_B) {
        cursor -= 2;
    } else if (in & PAD_BUTTON_A) {
        if (frontend_matchSetup.confirmChoice == 0) {
            cursor -= 2;
            ingame_sound(INGAME_SOUND_CHOOSE);
        } else {
            ingame_leave(lastItem);
        }
    }
}

}  // namespace

void frontend_pageInGame() {
    MatchSetup& s = frontend_matchSetup;
    frontend_screenFade = 0;
    const bool locked = s.menuLocked != 0 || game_currentMap == INGAME_LOCKED_MAP;
    const bool blocked = ingame_pauseBlocked();
    if (frontend_pauseCooldown > 0) frontend_pauseCooldown--;
    ingame_tryPause(blocked);
    ingame_countPlayTime();
    ingame_matchTimer();
    if (frontend_unpauseDelay > 0) {
        frontend_unpauseDelay--;
        // A delay of 5 falls to 4, 3, 2 and 1 in the following calls, so the request is cleared in
        // the fourth and again in the fifth. The menu is neither drawn nor read in these calls.
        if (frontend_unpauseDelay <= 1) game_pauseRequest = 0;
        return;
    }
    if (game_pausePictureState == 0) return;
    const s32 lastItem = game_multiplayer ? 3 : 2;
    // The icon heights are built from both values: y + d + 85 puts the confirmation's icon at 128
    // in multiplayer and at 210 in single player.
    const s32 y = game_multiplayer ? 79 : 120, d = game_multiplayer ? -36 : 5;
    frontendInput = frontend_pauseCooldown != 0 ? 0 : pad_pressed[frontend_pausingPlayer & 3];
    ingame_steer(lastItem);
    ingame_drawMenu(locked, lastItem, y, d);
    ingame_buttons(lastItem);
}

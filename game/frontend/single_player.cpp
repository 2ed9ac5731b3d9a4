// The single-player screens of the main menu and the starts of a story game
// and of an extra. The main page runs the screen of the station the camera
// has flown into each frame; confirm only comes once the camera has arrived,
// and the panel alpha fades the screens in with the flight.
#include "game/frontend/single_player.h"

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/math_random.h"
#include "game/core/save.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/bubble.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/main_page.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/setup.h"
#include "game/frontend/setup_list.h"
#include "game/frontend/text.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "game/particles/pad_state.h"
#include "game/player/script.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Runs the options, extras and save-slot screens and starts the games chosen there. The options
// and extras screens swap content in two steps: a key sets menu_leaving to 1, and once
// menu_fadeStep reports true the new content is put in place and menu_leaving returns to -1.
// Extras are held as a bit mask of available items, which turns a list position into an item
// number. A choice only stores a start function in frontend_pendingAction and switches to the
// transition page, so the selection must stay in the shared variables until that function runs.
const u8 frontend_extrasCounts[EXTRAS_CATEGORIES] = {4, 9, 10, 9, 5, 10, 5, 14, 5};
const u8 frontend_extrasColours[EXTRAS_CATEGORIES][3] = {
    {208, 58, 255}, {112, 176, 49}, {255, 41, 22},  {255, 217, 0}, {209, 100, 0},
    {255, 128, 0},  {152, 131, 149}, {41, 166, 96}, {255, 217, 0},
};

GAME_BSS2 s8 frontend_slotToggle;
GAME_BSS2 u8 frontend_optionSong;
GAME_BSS2 s8 frontend_extrasCategory;
GAME_DATA2 s8 frontend_extrasDirection = 1;
// Pixels the list still has to slide after a step; it runs to 0 from 10 or -10, and no new step is
// taken before that.
GAME_BSS2 s8 frontend_extrasOffset;
GAME_BSS2 s8 frontend_extrasLastPosition;
GAME_DATA2 s8 frontend_extrasSelected = -1;
GAME_BSS2 u8 frontend_extrasPulse;
GAME_BSS2 s8 frontend_extrasRequest;
GAME_BSS2 s8 frontend_startLives;

enum : s32 {
    SOUND_CONFIRM = 1280,
    SOUND_MOVE = 1581,
    SOUND_LIST = 1279,
    SOUND_VOLUME = 18000,
    SOUND_PAN = 64,
    SPEECH_VOLUME = 32000,
    START_FADE_RATE = 3,
    TALK_SCRIPT_SECOND = 15,
    TALK_SCRIPT_LIST = 14,
    // Set-up value 21 is one of the two bits of OPTIONS_LIST_MASK (1 << 21 is 0x200000), so the
    // cursor can stand on it in the options list.
    CLOSING_ROW = 21,
    FLAG_ALL_EXTRAS = 1 << 15,
    FLAG_MORE_LIVES = 1 << 9,
    STICK_PUSH = 50,
};

// The screens read through this pointer without a test, so it must be set before they run;
// frontend_clearModeRecord sets it when it is null.
static ModeRecord* sp_record() { return frontend_matchSetup.modeRecord; }
static void sp_sound(s32 id) { sound_play(id, SOUND_VOLUME, SOUND_PAN, 0, 0); }
static void sp_icon(s32 x, s32 y, s32 flags, s32 icon) { text_printAt(x, y, flags, "#", icon); }

// a x b / 256, 255 from 254 up.
static s32 sp_alpha(s32 a, s32 b) {
    // Two full alphas give 255 * 255 / 256 = 254, so without the step up to 255 a fully shown
    // screen would stay slightly transparent.
    s32 v = a * b / 256;
    return v >= 254 ? 255 : v;
}

// The values every single-player start sets.
static void sp_singlePlayerMatch() {
    MatchSetup& s = frontend_matchSetup;
    frontend_startLives = (game_flags & FLAG_MORE_LIVES) ? STORY_LIVES_UNLOCKED : STORY_LIVES;
    s.matchParam = 0;
    s.ruleBits = 0;
    mode_number = 0;
    s.controllerCount = 1;
    s.matchControllers = 1;
    game_matchParticipants = 1;
    s.playerCount = 1;
    frontendPage = FRONTEND_PAGE_IN_GAME;
    frontend_matchStart = 1;
    menu_step4Size = 1;
    frontend_applySoundMode();
}

// ---- Options ----

// The character who talks on the second screen gets a new script at once.
static void sp_restartTalker(s32 script) {
    Character* ch = character_findById(OPTIONS_TALKER_ID);
    if (ch == nullptr) return;
    ch->scriptId = (u8)script;
    ch->script = script_find(script);
    ch->scriptWait = 0;
}

void frontend_screenOptions() {
    ModeRecord* m = sp_record();
    // True is the moment to swap the two screens. The toggle, the spoken line and the talker's
    // script change together, and menu_leaving = -1 lets the next request through.
    if (menu_fadeStep()) {
        if (frontend_optionToggle == 0) {
            frontend_optionToggle = 1;
            speech_play(190 + (s32)(port_traced_random_next() % 3), SPEECH_VOLUME, SOUND_PAN);
            sp_restartTalker(TALK_SCRIPT_SECOND);
        } else {
            frontend_optionToggle = 0;
            speech_play(200 + (s32)(port_traced_random_next() % 2), SPEECH_VOLUME, SOUND_PAN);
            sp_restartTalker(TALK_SCRIPT_LIST);
        }
        menu_leaving = -1;
    }
    s32 alpha = sp_alpha(menu_subPageAlpha, frontend_panelAlpha);
    u16 in = m->menuInput;
    if (frontend_optionToggle == 0) {
        s32 cursor = frontend_setupCursor;
        // Read before the list is drawn, because frontend_drawSetupList may change the value; the
        // comparison below finds out whether it did.
        s8 sound = frontend_setupValues[FRONTEND_SETUP_SOUND];
        bool atRest = frontend_matchSetup.menuScroll == 0.0f;
        frontend_drawSetupList(OPTIONS_LIST_MASK, SETUP_LAYOUT_LIST, 1, alpha, 1);
        if (cursor == FRONTEND_SETUP_SOUND && (in & (MENU_LEFT | MENU_RIGHT)) &&
            frontend_setupValues[FRONTEND_SETUP_SOUND] != sound) {
            frontend_applySoundMode();
            // The old song has to be stopped while frontend_optionSong still holds its number; the
            // new number is stored only after the new song has been started.
            music_stop(frontend_optionSong, 0);
            s32 option = frontend_setupValues[FRONTEND_SETUP_SOUND];
            music_playOptionSong(option);
            frontend_optionSong = (u8)music_optionSongOf(option);
        }
        // The scroll state is the one from before the list was drawn, and menu_leaving must be
        // negative so that a running change is not requested again.
        if (cursor == CLOSING_ROW && (in & MENU_CONFIRM) && atRest && menu_leaving < 0) menu_leaving = 1;
        if (in & MENU_BACK) save_requestWriteOptions();
        return;
    }
    Character* talker = character_findById(OPTIONS_TALKER_ID);
    if (talker != nullptr) {
        // The mouth value is only raised from 0 to 1 while speech plays. Other non-zero values are
        // left alone, and the end of the speech puts it back to 0.
        u8& mouth = bubble_speaking[character_slotOf(talker)];
        if (!speech_isPlaying())
            mouth = 0;
        else if (mouth == 0)
            mouth = 1;
    }
    if ((in & MENU_BACK) && menu_leaving < 0) menu_leaving = 1;
    text_setColour(255, 0, 0, 255);
    sp_icon(148, 20, FRONTEND_TEXT_FLAGS, 16);
}

// ---- Extras ----

// Category c's first item is unlocked by a bit of the game flags.
static const u8 extras_firstItemBits[EXTRAS_CATEGORIES] = {0, 0, 26, 25, 24, 14, 12, 2, 1};

// Builds the mask from the unlock list and then adds the items that depend on flags. A category
// outside 0 to 8 gives 0, and a list that cannot be loaded still leaves the flag items.
u32 frontend_extrasAvailable(s32 c) {
    if (c < 0 || c >= EXTRAS_CATEGORIES) return 0;
    // Four items give (1 << 4) - 1 = 15, so bits 0 to 3 are set.
    u32 all = (1u << frontend_extrasCounts[c]) - 1;
    if (game_flags & FLAG_ALL_EXTRAS) return all;
    u32 mask = 0;
    s32 count = 0;
    if (progress_loadUnlockList(c, &count)) {
        // Both limits are needed: the list may be shorter than the category's item count, or
        // longer. The list is freed only when loading it succeeded.
        for (s32 i = 0; i < frontend_extrasCounts[c] && i < count; i++)
            if (progress_getUnlockEntry(c, i, nullptr, nullptr)) mask |= 1u << i;
        progress_freeUnlockList();
    }
    // The first item of category 0 needs no unlocking, so that category is never empty and a
    // search through all categories has something to find.
    if (c == 0) mask |= 1;
    if (c >= 2 && (game_flags & (1u << extras_firstItemBits[c]))) mask |= 1;
    if (c == 8 && save_completeFlag) mask |= 1u << 3;
    return mask & all;
}

static s32 extras_count(u32 mask) {
    s32 n = 0;
    // Each round clears the lowest set bit, so binary 1011 goes to 1010, 1000 and 0, which counts
    // 3.
    for (; mask != 0; mask &= mask - 1) n++;
    return n;
}

// The item of the n-th available one.
static s32 extras_itemAt(u32 mask, s32 n) {
    for (s32 i = 0; i < EXTRAS_MAX_ITEMS; i++)
        if (mask & (1u << i)) {
            if (n == 0) return i;
            n--;
        }
    return -1;
}

// The remainder of a negative number is negative in C++, hence the second addition: -1 becomes -1
// + 9 = 8.
static s32 extras_wrap(s32 c) { return (c % EXTRAS_CATEGORIES + EXTRAS_CATEGORIES) % EXTRAS_CATEGORIES; }

// From category c (itself included), the first with an available item in
// direction dir; c when none has one.
static s32 extras_skipEmpty(s32 c, s32 dir) {
    for (s32 i = 0; i < EXTRAS_CATEGORIES; i++) {
        s32 k = extras_wrap(c + dir * i);
        if (frontend_extrasAvailable(k) != 0) return k;
    }
    return c;
}

// The line's alpha by its height: fading in at the top, out at the bottom.
static s32 extras_lineAlpha(s32 y, s32 depth, s32 panel) {
    s32 v = 255;
    // At the top, y = 70 gives 0 and y = 79 gives 225. At the bottom the value falls by 25 per
    // pixel, from 225 at depth + 71 to 25 at depth + 79. The panel alpha is the upper limit, so
    // the lines cannot outshine a fading screen.
    if (y <= 79)
        v = 25 * y - 1750;
    else if (y > depth + 70 && y < depth + 80)
        v = 25 * depth + 2000 - 25 * y;
    v = v < 0 ? 0 : v >= 250 ? 255 : v;
    return panel < v ? panel : v;
}

// Draws the visible lines and, on the way, sets frontend_extrasSelected to the item under the
// cursor. The caller's confirm test depends on that, so drawing must come before it.
static void extras_drawList(u32 mask, s32 panel) {
    MatchSetup& s = frontend_matchSetup;
    s32 count = extras_count(mask);
    s32 c = frontend_extrasCategory;
    bool cyclic = count >= 6;
    s32 p = s.extrasPosition;
    // At rest, position 4 gives 69 - 44 = 25, so base is 58 and the chosen line stands at 58 + 44
    // = 102. Positions 0 to 2 hit the limit of 47, where the list stays put and the cursor moves
    // down to 102 instead.
    s32 first = cyclic ? 69 - 11 * p - frontend_extrasOffset : 47;
    if (first > 47) first = 47;
    s32 depth = cyclic ? 55 : 11 * count;
    // The lines stand 33 below the first line's y, so that the first of a
    // short list is the first shown (its y the rules below measure).
    s32 base = first + 33;
    // A cyclic list is laid out three times so that both ends run on. With six items at position
    // 5, base is 47 and j = 6 lands at y = 113, which shows item 0 below item 5.
    s32 base0 = cyclic ? -count : 0, base1 = cyclic ? 2 * count : count;
    for (s32 j = base0; j < base1; j++) {
        s32 y = base + 11 * j;
        if (y <= 69 || y >= depth + 80) continue;
        s32 n = (j % count + count) % count;
        s32 f = 128;
        if (n == p) {
            if (frontend_extrasOffset != 0) {
                s32 o = frontend_extrasOffset < 0 ? -frontend_extrasOffset : frontend_extrasOffset;
                // The new line brightens as the offset shrinks, from 255 - 120 = 135 at 10 to 231
                // at 2, while the line just left darkens from 248 to 152. Holding the pulse at 31
                // makes it begin near its peak when the list comes to rest.
                f = 255 - 12 * o;
                frontend_extrasPulse = 31;
            } else {
                // A triangle wave: t climbs to 63 and falls back, so f swings between 192 and 255.
                // It repeats every 64 pulse counts, and as 256 is a multiple of 64 the byte can
                // wrap without a jump.
                s32 t = (2 * frontend_extrasPulse) & 126;
                if (t > 63) t = 127 - t;
                f = 192 + t;
            }
            frontend_extrasSelected = (s8)extras_itemAt(mask, n);
        } else if (n == frontend_extrasLastPosition && frontend_extrasOffset != 0) {
            s32 o = frontend_extrasOffset < 0 ? -frontend_extrasOffset : frontend_extrasOffset;
            f = 128 + 12 * o;
        }
        const u8* col = frontend_extrasColours[c];
        text_setColour((col[0] * f / 256) & 0xFF, (col[1] * f / 256) & 0xFF, (col[2] * f / 256) & 0xFF,
                       extras_lineAlpha(y, depth, panel));
        // The texts of all categories follow one another from index 1. Item 3 of category 2 is
        // text 1 + 4 + 9 + 3 = 17.
        s32 base1Text = 1;
        for (s32 k = 0; k < c; k++) base1Text += frontend_extrasCounts[k];
        text_printAt(148, y + 15, FRONTEND_TEXT_FLAGS, "%s", frontend_extraText(base1Text + extras_itemAt(mask, n)));
    }
    frontend_extrasPulse = (u8)(frontend_extrasPulse + game_frameTicks);
}

void frontend_screenExtras() {
    ModeRecord* m = sp_record();
    MatchSetup& s = frontend_matchSetup;
    if (menu_fadeStep()) {
        s32 dir = frontend_extrasRequest;
        // The category changes only here, after the fade, and the position and offset restart with
        // it because they belong to the old list.
        frontend_extrasCategory = (s8)extras_skipEmpty(extras_wrap(frontend_extrasCategory + dir), dir);
        frontend_extrasDirection = (s8)dir;
        frontend_extrasRequest = 0;
        s.extrasPosition = 0;
        frontend_extrasOffset = 0;
        menu_leaving = -1;
    }
    // Checked on each call, so that a category without available items is passed over in the last
    // direction moved.
    frontend_extrasCategory = (s8)extras_skipEmpty(extras_wrap(frontend_extrasCategory), frontend_extrasDirection);
    u32 mask = frontend_extrasAvailable(frontend_extrasCategory);
    s32 count = extras_count(mask);
    s32 panel = sp_alpha(menu_subPageAlpha, frontend_panelAlpha);
    u16 in = m->menuInput;

    // Another category, when one other has an item.
    if ((in & (MENU_LEFT | MENU_RIGHT)) && menu_subPageAlpha == 255 && menu_leaving < 0) {
        s32 dir = (in & MENU_LEFT) ? -1 : 1;
        sp_sound(SOUND_LIST);
        bool other = false;
        // The sound has already been played; without another filled category nothing fades. Left
        // wins when both keys are down.
        for (s32 k = 0; k < EXTRAS_CATEGORIES && !other; k++)
            if (k != frontend_extrasCategory && frontend_extrasAvailable(k) != 0) other = true;
        if (other) {
            frontend_extrasRequest = (s8)dir;
            menu_leaving = 1;
        }
    }

    // The list moves with player 1's stick.
    if (frontend_extrasOffset != 0)
        frontend_extrasOffset = (s8)(frontend_extrasOffset > 0 ? frontend_extrasOffset - 2 : frontend_extrasOffset + 2);
    s32 stick = pad_players[0].stickY;
    // Pushing the stick up goes to an earlier item. A held stick repeats on every fifth call, as
    // soon as the offset is back at 0.
    if (count > 0 && frontend_extrasOffset == 0 && (stick > STICK_PUSH || stick < -STICK_PUSH)) {
        s32 step = stick > STICK_PUSH ? -1 : 1;
        s32 p = s.extrasPosition + step;
        // Six items or more wrap round, matching the cyclic drawing; a shorter list stops at its
        // ends and makes no sound there.
        if (count >= 6)
            p = (p % count + count) % count;
        else if (p < 0 || p >= count)
            p = s.extrasPosition;
        if (p != s.extrasPosition) {
            frontend_extrasLastPosition = s.extrasPosition;
            s.extrasPosition = (s8)p;
            // The start value must be even because the offset shrinks by 2 per call: 10, 8, 6, 4,
            // 2, 0. An odd one would swing between 1 and -1 and block the stick.
            frontend_extrasOffset = (s8)(step < 0 ? 10 : -10);
            sp_sound(SOUND_LIST);
        }
    }
    if (s.extrasPosition >= count) s.extrasPosition = (s8)(count > 0 ? count - 1 : 0);

    text_setColour(255, 255, 255, panel);
    sp_icon(148, 77, FRONTEND_TEXT_FLAGS, 66 + frontend_extrasCategory);
    // Cleared before drawing, so an item from an earlier call cannot be confirmed when no chosen
    // line is drawn this time.
    frontend_extrasSelected = -1;
    if (count == 0) return;
    extras_drawList(mask, panel);

    if ((in & MENU_CONFIRM) && frontend_extrasSelected >= 0 && menu_leaving < 0) {
        sound_play(SOUND_CONFIRM, SOUND_VOLUME, SOUND_PAN, 0, 0);
        s.screenFadeRate = START_FADE_RATE;
        frontend_pendingAction = frontend_startExtra;
        frontendPage = FRONTEND_PAGE_TRANSITION;
    }
}

void frontend_startExtra() {
    MatchSetup& s = frontend_matchSetup;
    s32 level = TASK_UNLOCK_NONE_A, value = 0;
    if (s.directStartFlag) {
        level = s.directStartLevel;
    } else {
        s32 count = 0;
        // The unlock entry is read before progress_reset below. If the list cannot be loaded,
        // level and value keep their defaults.
        if (progress_loadUnlockList(frontend_extrasCategory, &count)) {
            progress_getUnlockEntry(frontend_extrasCategory, frontend_extrasSelected, &level, &value);
            progress_freeUnlockList();
        }
    }
    // The reset has to come first, or it would wipe the prerequisites that are marked as done for
    // the chosen level.
    progress_reset();
    taskTable_completePrerequisites(level);
    s32 map = taskTable_map(level);
    game_nextMap = (u32)map;
    player_setStat(0, STAT_SET_SCORE, value);
    s.removeCount = 0;
    // The slot screen stores 0 to 2 here; a game started from an extra belongs to none of the
    // slots.
    s.slotCursor = -1;
    sp_singlePlayerMatch();
    game_levelEntryByte = 1;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, map, taskTable_entrance(level), 0, 1);
}

// ---- Save slots ----

static void slot_drawNumbers(const SaveSlotRecord& r, s32 slot, s32 panel) {
    static const u8 colours[SAVE_SLOTS][3] = {{32, 85, 255}, {120, 255, 22}, {255, 55, 55}};
    text_setColour(colours[slot][0], colours[slot][1], colours[slot][2], panel);
    if (r.counter == -1) return;
    // A complete game is stored as 32000 but shown as 1000000, at three quarters size; the scale
    // is put back to 1 for the time that follows.
    if (r.statistic == SLOT_COMPLETE) {
        text_setScale(0.75f);
        text_printAt(112, 53, 0, "%d", 1000000);
        text_setScale(1.0f);
    } else {
        text_printAt(112, 51, 0, "%d", (s32)r.statistic);
    }
    u32 t = r.playTime;
    // 3725 seconds are shown as 1:02:05.
    text_printAt(164, 51, 0, "%d:%02d:%02d", (s32)(t / 3600), (s32)(t / 60 % 60), (s32)(t % 60));
}

static void slot_drawIcons(const SaveSlotRecord& r, s32 panel) {
    s32 t = frontend_slotToggle;
    text_setColour(255, 255, 255, panel);
    if (r.counter == -1) {
        sp_icon(148, 110, 1, 49);
        return;
    }
    sp_icon(148, 175, 1, 26);
    if (t <= SLOT_TOGGLE_ERASE) {
        sp_icon(88, 175, 1, t == SLOT_TOGGLE_PLAY ? 23 : 22);
        sp_icon(208, 175, 1, t == SLOT_TOGGLE_ERASE ? 25 : 24);
    } else {
        sp_icon(148, 145, 1, 25);
        sp_icon(108, 175, 1, t == SLOT_TOGGLE_ERASE_NO ? 32 : 31);
        sp_icon(188, 175, 1, t == SLOT_TOGGLE_ERASE_YES ? 30 : 29);
    }
}

void frontend_screenSlot() {
    ModeRecord* m = sp_record();
    MatchSetup& s = frontend_matchSetup;
    // Menus 3 to 5 are slots 0 to 2; for other menu numbers the screen does nothing.
    s32 slot = m->menuNumber - 3;
    if (slot < 0 || slot >= SAVE_SLOTS) return;
    SaveSlotRecord& r = save_slots[slot];
    u16 in = m->menuInput;
    // An empty slot offers only play, which keeps the erase choices out of reach.
    if (r.counter == -1) frontend_slotToggle = SLOT_TOGGLE_PLAY;
    if ((in & (MENU_LEFT | MENU_RIGHT)) && r.counter != -1) {
        // Flipping the lowest bit swaps 0 with 1 and 2 with 3, so left and right do the same and
        // cannot lead from the play and erase pair into the erase question.
        frontend_slotToggle ^= 1;
        sp_sound(SOUND_MOVE);
    }
    slot_drawNumbers(r, slot, frontend_panelAlpha);
    slot_drawIcons(r, frontend_panelAlpha);

    if (in & MENU_CONFIRM) {
        sp_sound(SOUND_CONFIRM);
        switch (frontend_slotToggle) {
        // Erasing takes two confirms and a move: the question opens on no, and confirming no falls
        // to the default case, which returns to erase.
        case SLOT_TOGGLE_ERASE: frontend_slotToggle = SLOT_TOGGLE_ERASE_NO; break;
        case SLOT_TOGGLE_PLAY:
            frontendPage = FRONTEND_PAGE_TRANSITION;
            frontend_pendingAction = frontend_startStory;
            s.screenFadeRate = START_FADE_RATE;
            s.slotCursor = (s8)slot;
            // A slot that holds no record starts a new game.
            save_requestLoadSlot(r.record == SAVE_NONE ? -1 : r.record);
            break;
        case SLOT_TOGGLE_ERASE_YES:
            frontend_slotToggle = SLOT_TOGGLE_PLAY;
            save_requestEraseSlot(slot);
            save_mapByte = SLOT_ERASED_MAP;
            save_entranceByte = 0;
            progress_reset();
            r.statistic = 0;
            r.mapByte = SLOT_ERASED_RECORD_MAP;
            // The counter of -1 marks the slot as empty in memory, so the next call already draws
            // it that way.
            r.counter = -1;
            s.loadStep = 0;
            break;
        default: frontend_slotToggle = SLOT_TOGGLE_ERASE; break;
        }
    } else if ((in & MENU_BACK) && frontend_slotToggle >= SLOT_TOGGLE_ERASE_NO) {
        frontend_slotToggle = SLOT_TOGGLE_ERASE;
    }
}

// Takes the map and entrance from the save bytes, so these must hold the chosen game's values by
// the time the transition page runs this. Unlike an extra, it keeps the progress.
void frontend_startStory() {
    game_levelEntryByte = 0;
    sp_singlePlayerMatch();
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, save_mapByte, save_entranceByte, 0, 1);
}

// The single-player screens and the settings list: the save slots' choices
// with the erase and the story start, the list's editing, wrapping and
// cross-fade, the wheel's places, the options screen's sound option, and the
// extras' categories. Sounds, speech, songs and the unlock lists are fakes.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/save.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/main_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/setup.h"
#include "game/frontend/setup_list.h"
#include "game/frontend/single_player.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "support/game_run.h"

std::vector<s32> g_sounds;
std::vector<s32> g_speech;
std::vector<s32> g_stopped;
std::vector<s32> g_optionSongs;
u32 g_unlocked[EXTRAS_CATEGORIES];  // per category, the items its unlock list gives

s32 sound_play(s32 id, s32, s32, s32, s32) {
    g_sounds.push_back(id);
    return 0;
}
void speech_play(s32 line, s32, s32) { g_speech.push_back(line); }
s32 speech_isPlaying() { return 0; }
void music_stop(s32 song, s32) { g_stopped.push_back(song); }
void music_playOptionSong(s32 option) { g_optionSongs.push_back(option); }
void sound_setOutputMode(s32) {}

static s32 g_listCategory = -1;
s32 progress_loadUnlockList(s32 n, s32* count) {
    g_listCategory = n;
    *count = EXTRAS_MAX_ITEMS;
    return 1;
}
void progress_freeUnlockList() { g_listCategory = -1; }
s32 progress_getUnlockEntry(s32, s32 i, s32* a, s32* b) {
    if (a != nullptr) *a = 100 + i;
    if (b != nullptr) *b = 7;
    return g_listCategory >= 0 && i >= 0 && (g_unlocked[g_listCategory] >> i) & 1;
}

namespace {

void setup() {
    game_test_fresh_heap();
    progress_block = nullptr;  // the last test's block went with its heap
    progress_relocate();
    text_resetQueue();
    frontend_loadDefaults();
    memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
    frontend_matchSetup.modeRecord = &frontend_modeRecord;
    frontend_matchSetup.menuScroll = 0.0f;
    frontend_matchSetup.markerRow = 0;
    frontend_matchSetup.optionsChanged = 0;
    frontend_resetSetupList();
    frontend_setupFade = 255;
    frontend_resetMultiplayerMenus();
    frontend_panelAlpha = 255;
    frontend_slotToggle = 0;
    frontend_optionToggle = 0;
    game_frameTicks = 1;
    game_flags = 0;
    game_multiplayer = 0;
    save_pendingOperation = SAVE_OP_NONE;
    save_pendingArgument = -1;
    g_sounds.clear();
    g_speech.clear();
    g_stopped.clear();
    g_optionSongs.clear();
    memset(g_unlocked, 0, sizeof g_unlocked);
}

void press(void (*screen)(), u16 input) {
    frontend_modeRecord.menuInput = input;
    screen();
    text_resetQueue();
}

}  // namespace

TEST(SaveSlots, AnEmptySlotOnlyPlaysAndAUsedSlotIsErasedAfterTheQuestion) {
    setup();
    ModeRecord& m = frontend_modeRecord;
    m.menuNumber = 4;  // slot 1
    save_resetSlotRecords();
    // Empty: the toggle stays on play whatever is pushed.
    press(frontend_screenSlot, MENU_RIGHT);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_PLAY);

    SaveSlotRecord& r = save_slots[1];
    r.counter = 5;
    r.record = 2;
    r.statistic = 900;
    r.mapByte = 12;
    // Right: erase; confirm asks; right: yes; confirm erases.
    press(frontend_screenSlot, MENU_RIGHT);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_ERASE);
    press(frontend_screenSlot, MENU_CONFIRM);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_ERASE_NO);
    press(frontend_screenSlot, MENU_BACK);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_ERASE);
    press(frontend_screenSlot, MENU_CONFIRM);
    press(frontend_screenSlot, MENU_LEFT);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_ERASE_YES);
    frontend_matchSetup.loadStep = 5;
    press(frontend_screenSlot, MENU_CONFIRM);
    EXPECT_EQ(frontend_slotToggle, SLOT_TOGGLE_PLAY);
    EXPECT_EQ(save_pendingOperation, SAVE_OP_ERASE_SLOT);
    EXPECT_EQ(save_pendingArgument, 1);
    EXPECT_EQ(save_mapByte, SLOT_ERASED_MAP);
    EXPECT_EQ(r.counter, -1);
    EXPECT_EQ(r.mapByte, SLOT_ERASED_RECORD_MAP);
    EXPECT_EQ(r.statistic, 0);
    EXPECT_EQ(frontend_matchSetup.loadStep, 0);  // the main page reloads the slots
    const std::vector<s32> sounds = {1581, 1280, 1280, 1581, 1280};
    EXPECT_EQ(g_sounds, sounds);
}

TEST(SaveSlots, PlayLoadsTheSlotsRecordAndTheStoryStartsItsMap) {
    setup();
    ModeRecord& m = frontend_modeRecord;
    save_resetSlotRecords();
    struct Case {
        u8 record;
        s32 op, argument;
        u32 flags;
        s8 lives;
    } cases[] = {
        {2, SAVE_OP_LOAD_SLOT, 2, 0, 3},
        {SAVE_NONE, SAVE_OP_NONE, -1, 1u << 9, 51},  // no record: a new game, no load
    };
    for (const Case& c : cases) {
        m.menuNumber = 3;
        save_slots[0].counter = c.record == SAVE_NONE ? -1 : 1;
        save_slots[0].record = c.record;
        save_pendingOperation = SAVE_OP_NONE;
        save_pendingArgument = -1;
        frontendPage = FRONTEND_PAGE_MAIN;
        press(frontend_screenSlot, MENU_CONFIRM);
        EXPECT_EQ(frontendPage, FRONTEND_PAGE_TRANSITION);
        EXPECT_EQ(frontend_pendingAction, &frontend_startStory);
        EXPECT_EQ(frontend_matchSetup.screenFadeRate, 3);
        EXPECT_EQ(frontend_matchSetup.slotCursor, 0);
        EXPECT_EQ(save_pendingOperation, c.op);
        if (c.argument >= 0) {
            EXPECT_EQ(save_pendingArgument, c.argument);
        }

        game_flags = c.flags;
        save_mapByte = 17;
        save_entranceByte = 2;
        frontend_matchSetup.playerCount = 3;
        frontend_startStory();
        EXPECT_EQ(frontendPage, FRONTEND_PAGE_IN_GAME);
        EXPECT_EQ(game_nextMap, 17u);
        EXPECT_EQ(game_entrance, 2);
        EXPECT_EQ(game_levelState, GAME_LEVEL_START);
        EXPECT_EQ(frontend_matchSetup.playerCount, 1);
        EXPECT_EQ(frontend_startLives, c.lives);
        EXPECT_EQ(game_levelEntryByte, 0);
    }
}

TEST(SetupList, TheListEditsWrapsAndCrossFadesTheCursorsValue) {
    setup();
    ModeRecord& m = frontend_modeRecord;
    const u32 mask = (1u << 2) | (1u << 3) | (1u << 9);
    frontend_setupCursor = 2;
    frontend_setupValues[3] = 10;
    frontend_setupValues[2] = 1;
    // Left on value 2 at 1 wraps to 5 and takes the time limit away.
    m.menuInput = MENU_LEFT;
    frontend_drawSetupList(mask, SETUP_LAYOUT_LIST, 0, 255, 1);
    EXPECT_EQ(frontend_setupValues[2], 5);
    EXPECT_EQ(frontend_setupValues[3], 2);
    EXPECT_EQ(frontend_matchSetup.optionsChanged, 1);
    EXPECT_EQ(frontend_setupFade, -255);
    EXPECT_EQ(frontend_setupFadeValue, 1);
    EXPECT_EQ(g_sounds, std::vector<s32>{SETUP_SOUND_MOVE});
    // While the cross-fade runs (-163, -71, 21, 113, 205) nothing is taken.
    for (int f = 0; f < 5; f++) {
        m.menuInput = MENU_DOWN;
        frontend_drawSetupList(mask, SETUP_LAYOUT_LIST, 0, 255, 1);
        EXPECT_EQ(frontend_setupCursor, 2) << f;
        EXPECT_EQ(m.menuInput, 0);
    }
    // At rest: down moves over the rows of the mask only, wrapping 22 -> 0.
    const s32 rows[] = {3, 9, 2};
    for (s32 want : rows) {
        m.menuInput = MENU_DOWN;
        frontend_drawSetupList(mask, SETUP_LAYOUT_LIST, 0, 255, 1);
        EXPECT_EQ(frontend_setupCursor, want);
    }
    // A value out of its range is set to the nearest bound before drawing.
    frontend_setupValues[9] = 7;
    m.menuInput = 0;
    frontend_drawSetupList(mask, SETUP_LAYOUT_LIST, 0, 255, 1);
    EXPECT_EQ(frontend_setupValues[9], 2);
    text_resetQueue();
}

TEST(SetupList, TheArrowsSlideToTheCursorRowInTenTicksAndTheWheelPlacesRows) {
    setup();
    MatchSetup& s = frontend_matchSetup;
    frontend_setupCursor = 21;  // the second row of 9 and 21
    s.markerRow = 0;
    int ticks = 0;
    while (s.markerRow != 1 && ticks < 20) {
        frontend_modeRecord.menuInput = 0;
        frontend_drawSetupList(OPTIONS_LIST_MASK, SETUP_LAYOUT_LIST, 1, 255, 0);
        ticks++;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(frontend_setupCursor, 21);
    EXPECT_EQ(s.menuScroll, 0.0f);
    text_resetQueue();

    // A wheel of 8: the cursor row at the front, the rows after it up the
    // left column, the rows before it down the right one.
    struct Place {
        s32 i, x, y;
    } places[] = {{0, 148, 70}, {1, 74, 91}, {-1, 222, 91}, {4, 148, 186}, {-3, 222, 165}};
    for (const Place& p : places) {
        s32 x, y;
        frontend_wheelPlace(8, p.i, 0.0f, &x, &y);
        EXPECT_EQ(x, p.x) << p.i;
        EXPECT_EQ(y, p.y) << p.i;
    }
    // Turned all the way, each row stands at the next place.
    s32 x, y;
    frontend_wheelPlace(8, 1, 1.0f, &x, &y);
    EXPECT_NEAR(x, 148, 1);
    EXPECT_NEAR(y, 70, 1);
}

TEST(OptionsScreen, TheSoundOptionChangesTheSongAtOnceAndBackWritesTheOptions) {
    setup();
    frontend_setupCursor = FRONTEND_SETUP_SOUND;
    frontend_optionSong = 82;
    press(frontend_screenOptions, MENU_RIGHT);
    EXPECT_EQ(frontend_setupValues[FRONTEND_SETUP_SOUND], 1);
    EXPECT_EQ(g_stopped, std::vector<s32>{82});
    EXPECT_EQ(g_optionSongs, std::vector<s32>{1});
    EXPECT_EQ(frontend_optionSong, 83);
    EXPECT_EQ(save_pendingOperation, SAVE_OP_NONE);
    press(frontend_screenOptions, MENU_BACK);
    EXPECT_EQ(save_pendingOperation, SAVE_OP_WRITE_OPTIONS);

    // Confirm on the closing row leaves for the second screen with a line of
    // speech once the screen has faded out.
    frontend_setupFade = 255;
    frontend_setupCursor = 21;
    frontend_matchSetup.markerRow = 1;
    press(frontend_screenOptions, MENU_CONFIRM);
    EXPECT_EQ(menu_leaving, 1);
    for (int f = 0; f < 8 && frontend_optionToggle == 0; f++) press(frontend_screenOptions, 0);
    EXPECT_EQ(frontend_optionToggle, 1);
    ASSERT_EQ(g_speech.size(), 1u);
    EXPECT_GE(g_speech[0], 190);
    EXPECT_LE(g_speech[0], 192);
}

TEST(ExtrasScreen, EmptyCategoriesAreSkippedAndAllExtrasUnlockEverything) {
    setup();
    // Category 0 always has its first item; 3 has items 1 and 4 by its list.
    g_unlocked[3] = (1u << 1) | (1u << 4);
    EXPECT_EQ(frontend_extrasAvailable(0), 1u);
    EXPECT_EQ(frontend_extrasAvailable(1), 0u);
    EXPECT_EQ(frontend_extrasAvailable(3), (1u << 1) | (1u << 4));
    game_flags = 1u << 25;  // category 3's first item
    EXPECT_EQ(frontend_extrasAvailable(3), (1u << 0) | (1u << 1) | (1u << 4));
    game_flags = 1u << 15;
    EXPECT_EQ(frontend_extrasAvailable(7), (1u << 14) - 1);
    game_flags = 0;

    // Right from category 0 fades out and lands on 3, skipping 1 and 2.
    frontend_extrasCategory = 0;
    frontend_extrasDirection = 1;
    press(frontend_screenExtras, MENU_RIGHT);
    EXPECT_EQ(frontend_extrasRequest, 1);
    for (int f = 0; f < 10 && frontend_extrasCategory == 0; f++) press(frontend_screenExtras, 0);
    EXPECT_EQ(frontend_extrasCategory, 3);
    // Left from 3 goes back to 0.
    for (int f = 0; f < 10 && menu_subPageAlpha != 255; f++) press(frontend_screenExtras, 0);
    press(frontend_screenExtras, MENU_LEFT);
    for (int f = 0; f < 10 && frontend_extrasCategory == 3; f++) press(frontend_screenExtras, 0);
    EXPECT_EQ(frontend_extrasCategory, 0);
    // With no other category, a push is dropped.
    g_unlocked[3] = 0;
    for (int f = 0; f < 10 && menu_subPageAlpha != 255; f++) press(frontend_screenExtras, 0);
    press(frontend_screenExtras, MENU_RIGHT);
    EXPECT_EQ(frontend_extrasRequest, 0);
    EXPECT_EQ(menu_leaving, -1);
}

TEST(SetupList, TheOptionsWheelListsTheValuesOfTheChosenEntrysMode) {
    setup();
    const u32 all = (1u << FRONTEND_SETUP_VALUES) - 1;
    int checked = 0;
    for (s32 e = 0; e < MENU_ENTRIES; e++) {
        const u32 mask = match_modes[MenuEntryTable[e].mode % MATCH_MODES].features & all;
        if (mask == 0 || mask == all) continue;
        s32 outside = 0;
        while (mask & (1u << outside)) outside++;
        frontend_modeRecord.entry = (u8)e;
        frontend_setupCursor = (s8)outside;
        frontend_modeRecord.menuInput = 0;
        frontend_drawSettingsWheel(255);
        ASSERT_GE(frontend_setupCursor, 0) << e;
        EXPECT_NE(mask & (1u << frontend_setupCursor), 0u) << "entry " << e << " cursor " << (int)frontend_setupCursor;
        text_resetQueue();
        checked++;
    }
    EXPECT_GT(checked, 0);
}

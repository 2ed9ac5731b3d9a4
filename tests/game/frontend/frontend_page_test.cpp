// The front end's machine: the queued EEPROM writer, the set-up values and
// the player queries, the settings wheel's places, the page step with the
// transition page, the text banks, and the main page's menu input.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/message.h"

#include "game/core/heap.h"
#include "game/core/save.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/text.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/eeprom_write.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/main_page.h"
#include "game/frontend/setup.h"
#include "game/particles/pad_state.h"
#include "port_eeprom.h"
#include "port_ram.h"
#include "port_traps.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

// A cartridge whose text banks 3/28/language/bank are the given blocks.
u8* text_rom(const std::vector<std::vector<std::vector<u8>>>& languages) {
    std::string dir = test_tmp_dir("frontend_page_" + std::to_string(getpid()));
    std::string path = dir + "/texts.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    const u32 root = CART_ASSET_ROOT, dir3 = root + 0x100, dir28 = root + 0x200;
    u32 at = root + 0x1000;
    std::vector<CartDirEntry> langDirs;
    for (size_t l = 0; l < languages.size(); l++) {
        u32 langDir = root + 0x300 + 0x40 * (u32)l;
        std::vector<CartDirEntry> banks;
        for (const std::vector<u8>& bank : languages[l]) {
            banks.push_back(bank.empty() ? CartDirEntry{0, 0} : cart_put_asset(&cart, langDir, at, bank));
            at += ((u32)bank.size() + 15) & ~15u;
        }
        cart_put_dir(&cart, langDir, banks);
        langDirs.push_back({langDir - dir28, 0x40});
    }
    cart_put_dir(&cart, dir28, langDirs);
    std::vector<CartDirEntry> d3(29, CartDirEntry{0, 0});
    d3[28] = {dir28 - dir3, 0x100};
    cart_put_dir(&cart, dir3, d3);
    std::vector<CartDirEntry> r(4, CartDirEntry{0, 0});
    r[3] = {dir3 - root, 0x100};
    cart_put_dir(&cart, root, r);
    cart_close(&cart);
    u8* image = cart_map_image(path);
    rmdir(dir.c_str());
    EXPECT_NE(image, nullptr);
    return image;
}

std::vector<u8> bytes_of(const char* s, size_t n) { return std::vector<u8>(s, s + n); }

// The EEPROM's bytes of `blocks` blocks from `first` on.
std::vector<u8> eeprom_bytes(s32 first, s32 blocks) {
    std::vector<u8> out(8 * blocks);
    for (s32 b = 0; b < blocks; b++) port_os_eeprom_read(nullptr, first + b, &out[8 * b]);
    return out;
}

// Lets the writer's timer expire: the virtual clock moves past its countdown.
void expire_timer() {
    port_os_clock_set(port_os_clock_now() + 750000 + 1);
    port_os_fire_events();
}

void clear_eeprom() {
    u8 zeros[8] = {};
    for (s32 b = 0; b < 16; b++) port_os_eeprom_write(nullptr, b, zeros);
}

}  // namespace

// ---- The queued EEPROM writer ----

TEST(FrontendEeprom, BlocksGoOutOnePerTimerExpiry) {
    game_test_run_on_cart(text_rom({}), [] {
        clear_eeprom();
        u8 source[40];
        for (int i = 0; i < 40; i++) source[i] = (u8)(0xA0 + i);

        // 32 bytes from block 3: nothing before the timer, then one block per expiry.
        frontend_queueEepromWrite(&pad_queue, 3, source, 32);
        EXPECT_EQ(frontend_eepromWriteStep(0), 0);
        EXPECT_EQ(frontend_eepromRequest.bytesLeft, 32);
        EXPECT_EQ(eeprom_bytes(3, 1), std::vector<u8>(8, 0));
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(frontend_eepromWriteStep(0), 0) << k;  // the timer has not expired again
            expire_timer();
            EXPECT_EQ(frontend_eepromWriteStep(0), 1) << k;
            std::vector<u8> want(source, source + 8 * (k + 1));
            want.resize(32, 0);
            EXPECT_EQ(eeprom_bytes(3, 4), want) << k;
        }
        expire_timer();
        EXPECT_EQ(frontend_eepromWriteStep(0), 0);
        EXPECT_EQ(frontend_eepromRequest.queue, nullptr);
        EXPECT_EQ(frontend_eepromRequest.bytesLeft, 0);
        EXPECT_EQ(eeprom_bytes(7, 1), std::vector<u8>(8, 0));

        // 13 bytes: two blocks, the second holding the 5 bytes left and three zeros.
        u8 old[8];
        memset(old, 0x55, sizeof old);
        port_os_eeprom_write(nullptr, 10, old);
        frontend_queueEepromWrite(&pad_queue, 9, source, 13);
        while (frontend_eepromWriteStep(1) != 0) {
        }
        std::vector<u8> want(source, source + 13);
        want.resize(16, 0);
        EXPECT_EQ(eeprom_bytes(9, 2), want);

        // Draining with nothing pending returns at once; a new request first
        // finishes the pending one.
        EXPECT_EQ(frontend_eepromWriteStep(1), 0);
        frontend_queueEepromWrite(&pad_queue, 0, source, 16);
        frontend_queueEepromWrite(&pad_queue, 12, source + 16, 8);
        EXPECT_EQ(eeprom_bytes(0, 2), std::vector<u8>(source, source + 16));
        EXPECT_EQ(frontend_eepromRequest.block, 12);
        // A request of 0 bytes writes nothing.
        while (frontend_eepromWriteStep(1) != 0) {
        }
        frontend_queueEepromWrite(&pad_queue, 14, source, 0);
        EXPECT_EQ(frontend_eepromWriteStep(1), 0);
        EXPECT_EQ(eeprom_bytes(14, 1), std::vector<u8>(8, 0));
    });
}

// ---- The set-up values and the player queries ----

TEST(FrontendSetup, ValuesOutsideTheirRangeTakeTheirDefaults) {
    port_map_game_ram();
    // A failed options read fills every byte with 255: all 23 values become
    // their defaults and the five saved bytes after them stay.
    memset(frontend_setupValues, 0xFF, sizeof frontend_setupValues);
    frontend_clampSetup();
    const s8 defaults[FRONTEND_SETUP_VALUES] = {0, 0, 3, 10, 3, 0, 0, 5, 0, 0, 0, 0,
                                                0, 5, 0, 0, 2, 1, 20, 0, 1, 0, 1};
    for (int k = 0; k < FRONTEND_SETUP_VALUES; k++) EXPECT_EQ(frontend_setupValues[k], defaults[k]) << k;
    for (int k = FRONTEND_SETUP_VALUES; k < FRONTEND_SETUP_SAVED; k++) EXPECT_EQ(frontend_setupValues[k], -1) << k;

    // Out of range goes back to the default, never to the nearest bound;
    // the bounds themselves stay.
    struct Case {
        int k;
        s8 value, after;
    } cases[] = {{3, 11, 10}, {18, 41, 20}, {18, 0, 20}, {13, 1, 5}, {2, 1, 1},
                 {2, 5, 5},   {6, 10, 10},  {21, 1, 0},  {21, 0, 0}, {7, -3, 5}};
    for (const Case& c : cases) {
        frontend_loadDefaults();
        frontend_setupValues[c.k] = c.value;
        frontend_clampSetup();
        EXPECT_EQ(frontend_setupValues[c.k], c.after) << c.k << " " << (int)c.value;
    }
}

TEST(FrontendSetup, PlayerCountAndSlotQueries) {
    port_map_game_ram();
    MatchSetup& m = frontend_matchSetup;
    struct Count {
        s8 value11, players, controllers;
        s32 want;
    } counts[] = {{0, 3, 2, 2}, {1, 3, 2, 3}, {1, 4, 2, 4}, {1, 6, 2, 2}, {1, 5, 1, 1}};
    for (const Count& c : counts) {
        frontend_setupValues[FRONTEND_SETUP_MATCH_COUNT] = c.value11;
        m.playerCount = c.players;
        m.controllerCount = c.controllers;
        EXPECT_EQ(frontend_playerCount(), c.want) << (int)c.value11 << " " << (int)c.players;
    }
    m.playerCount = m.controllerCount = 1;
    frontend_setupValues[FRONTEND_SETUP_MATCH_COUNT] = 0;

    frontend_resetSlots();
    frontend_slotTeam[1] = 3;
    frontend_slotTeam[2] = -2;
    game_multiplayer = 0;
    frontendPage = 0;
    EXPECT_EQ(frontend_playerSlot(1), 1);  // in play outside multiplayer: the player itself
    frontendPage = FRONTEND_PAGE_MAIN;
    EXPECT_EQ(frontend_playerSlot(1), 3);
    EXPECT_EQ(frontend_playerSlot(2), 0);  // negative teams count as 0
    frontendPage = 0;
    game_multiplayer = 1;
    EXPECT_EQ(frontend_playerSlot(1), 3);
    // The game-state question 30 of the scripts asks the same in multiplayer.
    EXPECT_EQ(msg_ask(1, 0x5000, 30, 1), 3);
    EXPECT_EQ(msg_ask(1, 0x5000, 30, 2), 0);
    game_multiplayer = 0;
    frontend_resetSlots();

    m.skipCutscene = 1;
    frontend_slotCharacters[2] = (Character*)&m;
    frontend_clearPlayerObjects();
    EXPECT_EQ(frontend_slotCharacters[2], nullptr);
    EXPECT_EQ(m.skipCutscene, 0);
}

TEST(FrontendSetup, TheWheelsPlacesFormAClosedLoop) {
    struct Case {
        s32 rows, step;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {8, 21, {{148, 70}, {222, 91}, {222, 128}, {222, 165}, {148, 186}, {74, 165}, {74, 128}, {74, 91}}},
        {5, 27, {{148, 70}, {222, 97}, {222, 140}, {74, 140}, {74, 97}}},
        {2, 65, {{148, 70}, {148, 135}}},
        {3, 65, {{148, 70}, {222, 135}, {74, 135}}},
    };
    for (const Case& c : cases) {
        s16 p[FRONTEND_SETUP_VALUES][2] = {};
        EXPECT_EQ(frontend_setupWheelPoints(c.rows, p), c.step) << c.rows;
        for (s32 i = 0; i < c.rows; i++) {
            EXPECT_EQ(p[i][0], c.points[i].first) << c.rows << " point " << i;
            EXPECT_EQ(p[i][1], c.points[i].second) << c.rows << " point " << i;
        }
    }
}

// ---- The page step ----

namespace {

int g_actions;
void to_page_none() {
    g_actions++;
    frontendPage = FRONTEND_PAGE_NONE;
}

// The page machine on the menu bank, which is taken as loaded.
void page_setup() {
    port_map_game_ram();
    frontend_loadDefaults();
    frontend_textLanguage = 0;
    frontend_textBank = TEXT_BANK_MENU;
    frontend_matchSetup.screenFadeRate = FRONTEND_FADE_RATE;
    frontend_matchSetup.modeRecord = nullptr;
    frontend_inputLockFrames = 0;
    memset(pad_pressed, 0, sizeof pad_pressed);
    g_actions = 0;
}

}  // namespace

TEST(FrontendPages, TheTransitionFadesForSixteenFramesThenRunsItsAction) {
    page_setup();
    game_frameTicks = 2;
    frontendPage = FRONTEND_PAGE_NONE;
    frontend_pageTimer = 0;
    frontend_update();
    EXPECT_EQ(frontend_pageTimer, 2);
    // A page asks for the transition: the timer keeps its value through it.
    frontendPage = FRONTEND_PAGE_TRANSITION;
    frontend_pendingAction = to_page_none;
    frontend_screenFade = 0;
    frontend_update();
    EXPECT_EQ(frontend_pageTimer, 2);
    for (int f = 2; f <= 16; f++) frontend_update();
    EXPECT_EQ(frontend_screenFade, 255);
    EXPECT_EQ(g_actions, 0);
    EXPECT_FLOAT_EQ(frontend_matchSetup.frontendBrightness, 1.0f - 240.0f / 255.0f);
    frontend_update();  // the 17th frame fires the action
    EXPECT_EQ(g_actions, 1);
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_NONE);
    EXPECT_EQ(frontend_pageTimer, 0);
    EXPECT_EQ(frontend_previousPage, FRONTEND_PAGE_TRANSITION);
    EXPECT_FLOAT_EQ(frontend_matchSetup.frontendBrightness, 1.0f);
    frontend_update();
    EXPECT_EQ(frontend_pageTimer, 2);
    EXPECT_EQ(port_trap_status, 0u);
}

TEST(FrontendPages, InputLockBlanksTheNextFramesAndTheGlowWaveTurns) {
    page_setup();
    game_frameTicks = 1;
    frontendPage = FRONTEND_PAGE_NONE;
    frontend_inputLockFrames = 2;
    pad_pressed[0] = 0x8000;
    u16 seen[3];
    for (u16& s : seen) {
        frontend_update();
        s = frontendInput;
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 0x8000);

    frontend_glowLevel = 0;
    frontend_glowFalling = 0;
    std::vector<int> wave;
    for (int i = 0; i < 34; i++) {
        frontend_glowStep();
        wave.push_back(frontend_glowLevel);
    }
    EXPECT_EQ(wave[30], 248);
    EXPECT_EQ(wave[31], 254);  // 256 turns back to 510 - 256
    EXPECT_EQ(wave[32], 246);
    EXPECT_EQ(frontend_glowFalling, 1);
}

// ---- Text banks ----

TEST(FrontendTexts, BanksSplitAtNulRunsAndMissingBanksLeaveEmptyTexts) {
    static const char menu[] = "One\0\0\0Two\0Three\0\0\0";
    static const char lead[] = "\0\0First\0Last";
    static const char extra[] = "E0\0\0E1\0";
    static const char other[] = "Uno\0";
    u8* image = text_rom({{bytes_of(menu, sizeof menu - 1), {}, bytes_of(extra, sizeof extra - 1),
                           bytes_of(lead, sizeof lead)},
                          {bytes_of(other, sizeof other - 1)}});
    game_test_run_on_cart(image, [] {
        frontend_forgetTextBank();
        frontend_textLanguage = 0;
        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 0;
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(frontend_textCount, 3);
        EXPECT_STREQ(frontend_text(0), "One");
        EXPECT_STREQ(frontend_text(1), "Two");
        EXPECT_STREQ(frontend_text(2), "Three");
        EXPECT_STREQ(frontend_text(3), "");
        EXPECT_STREQ(frontend_text(-1), "");
        // The second menu bank holds two texts; its other 78 entries are empty.
        EXPECT_STREQ(frontend_extraText(0), "E0");
        EXPECT_STREQ(frontend_extraText(1), "E1");
        for (int i = 2; i < (int)FRONTEND_EXTRA_TEXTS; i++) EXPECT_STREQ(frontend_extraText(i), "") << i;

        // The in-game bank is missing: the page goes on with empty texts.
        frontend_loadTextBank(TEXT_BANK_IN_GAME);
        EXPECT_EQ(frontend_textBank, TEXT_BANK_IN_GAME);
        EXPECT_EQ(frontend_textBlock, nullptr);
        EXPECT_EQ(frontend_extraTextTable, nullptr);
        EXPECT_STREQ(frontend_text(0), "");

        // A bank that starts with NULs: its first text is empty.
        frontend_loadTextBank(TEXT_BANK_TEXT_PAGES);
        EXPECT_EQ(frontend_textCount, 3);
        EXPECT_STREQ(frontend_text(0), "");
        EXPECT_STREQ(frontend_text(1), "First");
        EXPECT_STREQ(frontend_text(2), "Last");

        // Another language reloads the same bank in it.
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_STREQ(frontend_text(0), "One");
        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 1;
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(frontend_textLanguage, 1);
        EXPECT_STREQ(frontend_text(0), "Uno");
        EXPECT_EQ(frontend_textCount, 1);
        frontend_forgetTextBank();
        EXPECT_EQ(frontend_textBank, TEXT_BANK_NONE);
        EXPECT_STREQ(frontend_text(0), "");
    });
}

// ---- The main page ----

namespace {

void menu_setup() {
    page_setup();
    heap_setBounds();
    heap_init();
    text_resetQueue();
    memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
    frontend_matchSetup.modeRecord = &frontend_modeRecord;
    frontend_matchSetup.stickHoldMask = 0;
    frontend_screenFade = 0;
    memset(pad_players, 0, sizeof pad_players);
    game_frameTicks = 1;
}

}  // namespace

TEST(FrontendMainPage, AHeldStickRepeatsAfter51TicksThenEvery11) {
    menu_setup();
    struct Case {
        bool horizontal, held;
        std::vector<int> frames;
    } cases[] = {{true, false, {1, 52, 63, 74}}, {true, true, {1}}, {false, false, {1, 52, 63, 74}}};
    for (const Case& c : cases) {
        menu_setup();
        if (c.held) frontend_matchSetup.stickHoldMask = 1;
        std::vector<int> got;
        for (int f = 1; f <= 80; f++) {
            pad_players[0].stickX = c.horizontal ? 80 : 0;
            pad_players[0].stickY = c.horizontal ? 0 : -80;
            frontend_readMenuInput();
            if (frontend_modeRecord.menuInput & (c.horizontal ? MENU_RIGHT : MENU_DOWN)) got.push_back(f);
        }
        EXPECT_EQ(got, c.frames) << c.horizontal << c.held;
    }

    // Buttons by player; a stick let go clears the hold bit; while the
    // screen is faded nobody gets anything.
    menu_setup();
    frontend_matchSetup.stickHoldMask = 0x3;
    pad_pressed[0] = 0x8000 | 0x0002;
    pad_pressed[1] = 0x4000 | 0x1000 | 0x0001;
    frontend_readMenuInput();
    EXPECT_EQ(frontend_modeRecord.menuInput, MENU_CONFIRM | MENU_C_LEFT);
    EXPECT_EQ(frontend_modeRecord.playerInput[1], MENU_BACK | MENU_CONFIRM | MENU_C_RIGHT);
    EXPECT_EQ(frontend_matchSetup.stickHoldMask, 0);
    frontend_screenFade = 10;
    pad_players[0].stickX = 80;
    frontend_readMenuInput();
    EXPECT_EQ(frontend_modeRecord.menuInput, 0);
    EXPECT_EQ(frontend_modeRecord.playerInput[1], 0);
}

TEST(FrontendMainPage, TheFirstFramesRequestOneLoadEach) {
    // The first frame also loads the letter models: a cartridge without them.
    game_test_run_on_cart(text_rom({}), [] {
        menu_setup();
        u8 progress[PROGRESS_BYTES];
        progress_block = progress;
        frontendPage = FRONTEND_PAGE_MAIN;
        frontend_matchSetup.loadStep = 0;
        frontend_matchSetup.cutsceneRequest = 0;
        frontend_optionsLoaded = 0;
        cutscene_running = 0;
        game_multiplayer = 0;
        const s32 want[][2] = {{SAVE_OP_LOAD_SLOT, 0}, {SAVE_OP_LOAD_SLOT, 1}, {SAVE_OP_LOAD_SLOT, 2},
                               {SAVE_OP_LOAD_SLOT, 3}, {SAVE_OP_READ_SETTINGS, -1}, {SAVE_OP_READ_OPTIONS, -1}};
        for (const auto& w : want) {
            save_pendingOperation = SAVE_OP_NONE;
            save_pendingArgument = -1;
            frontend_pageMain();
            EXPECT_EQ(save_pendingOperation, w[0]);
            if (w[1] >= 0) {
                EXPECT_EQ(save_pendingArgument, w[1]);
            }
        }
        // Once the options are loaded nothing more is asked.
        frontend_optionsLoaded = 1;
        save_pendingOperation = SAVE_OP_NONE;
        frontend_pageMain();
        EXPECT_EQ(save_pendingOperation, SAVE_OP_NONE);
        progress_block = nullptr;
        text_resetQueue();
    });
}

TEST(FrontendMainPage, TheNoticeFadesInHoldsUntilConfirmAndFadesOut) {
    menu_setup();
    frontend_noticeCountdown = MAIN_NOTICE_START;
    std::vector<int> shown;
    for (int f = 0; f < 400; f++) {
        frontend_modeRecord.menuInput = f == 150 ? MENU_CONFIRM : 0;
        text_resetQueue();
        frontend_stepNotice();
        shown.push_back(text_queueHead != nullptr ? text_queueHead->colour[3] : -1);
    }
    // Countdown 239 .. 212: queued at alpha 0; from 211 on it fades in.
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[28], 6);     // c = 211: 7 - 7/4
    EXPECT_EQ(shown[58], 186);   // c = 181: 247 - 247/4
    EXPECT_EQ(shown[100], 192);  // held
    EXPECT_EQ(shown[149], 192);
    // Confirm at frame 150: c = 120, then it falls; from 91 on it fades.
    EXPECT_EQ(shown[150 + 28], 192);  // c = 92
    EXPECT_EQ(shown[150 + 29], 186);  // c = 91: 248 - 62
    EXPECT_EQ(shown[150 + 59], 6);  // c = 61
    EXPECT_EQ(shown[150 + 60], -1);
    EXPECT_EQ(shown[399], -1);
    text_resetQueue();
}

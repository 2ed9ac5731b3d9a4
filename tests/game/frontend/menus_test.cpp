// The front end's menus and screens: the multiplayer set-up tables and team
// sizes, the letter-entry screen's list patch and code check, the overlay
// screens' dispatch and budget, the simple pages' timers, the speech bubble
// and the message box.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/boot.h"
#include "game/core/demo.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/bubble.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/main_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/single_player.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

void be32(std::vector<u8>& v, u32 x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back((u8)(x >> s));
}

// A message asset: a two-entry table, the text and the big-endian speech list.
std::vector<u8> message_asset(const std::string& text, const std::vector<u16>& speech) {
    std::vector<u8> body(text.begin(), text.end());
    body.push_back(0);
    while (body.size() % 4) body.push_back(0);
    u32 speechAt = 16 + (u32)body.size();
    for (u16 s : speech) body.push_back((u8)(s >> 8)), body.push_back((u8)s);
    std::vector<u8> out;
    be32(out, 16), be32(out, (u32)text.size() + 1);
    be32(out, speechAt), be32(out, 0x80000000u | (u32)(2 * speech.size()));
    out.insert(out.end(), body.begin(), body.end());
    while (out.size() % 16) out.push_back(0);
    return out;
}

// A cartridge with one language's text bank 1 (3/28/language/0) and message
// assets 3/26/language/n; the languages before it have none.
u8* menus_rom(const std::vector<std::string>& bank1, const std::vector<std::vector<u8>>& messages, u32 language = 0) {
    std::string dir = test_tmp_dir("menus_" + std::to_string(getpid()));
    std::string path = dir + "/menus.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    const u32 root = CART_ASSET_ROOT, dir3 = root + 0x100, dir28 = root + 0x200, dir26 = root + 0x280;
    const u32 lang28 = root + 0x300, lang26 = root + 0x400;
    u32 at = root + 0x1000;
    std::vector<u8> bank;
    for (const std::string& s : bank1) bank.insert(bank.end(), s.begin(), s.end()), bank.push_back(0);
    cart_put_dir(&cart, lang28, {cart_put_asset(&cart, lang28, at, bank)});
    at += ((u32)bank.size() + 15) & ~15u;
    std::vector<CartDirEntry> msgs;
    for (const std::vector<u8>& m : messages) {
        msgs.push_back(m.empty() ? CartDirEntry{0, 0} : cart_put_asset(&cart, lang26, at, m));
        at += ((u32)m.size() + 15) & ~15u;
    }
    if (msgs.empty()) msgs.push_back({0, 0});
    cart_put_dir(&cart, lang26, msgs);
    std::vector<CartDirEntry> languages28(language + 1, CartDirEntry{0, 0}), languages26(language + 1, CartDirEntry{0, 0});
    languages28[language] = {lang28 - dir28, 0x40};
    languages26[language] = {lang26 - dir26, 8 * (u32)msgs.size()};
    cart_put_dir(&cart, dir28, languages28);
    cart_put_dir(&cart, dir26, languages26);
    std::vector<CartDirEntry> d3(29, CartDirEntry{0, 0});
    d3[26] = {dir26 - dir3, 0x40};
    d3[28] = {dir28 - dir3, 0x40};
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

struct Frontend : ::testing::Test {
    alignas(8) View views[1] = {};
    DisplayListCommand list[2048] = {};

    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        view_views = views;
        view_recordCount = 1;
        game_currentView = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        game_frameParity = 0;
        game_frameDisplayLists[0] = game_frameDisplayLists[1] = list;
        game_displayListBudget = 2000;
        frontend_bubbleOpacity = 255;
        pad_pressed[0] = 0;
        text_resetQueue();
    }
    void TearDown() override {
        text_resetQueue();
        view_views = nullptr;
    }
};

s32 queued() {
    s32 n = 0;
    for (TextRecord* r = text_queueHead; r != nullptr; r = r->next) n++;
    return n;
}

}  // namespace

// ---- Multiplayer set-up ----

TEST(MultiplayerMenus, MenusStartWhereTheRunsBeforeThemEnd) {
    const s32 starts[8] = {0, 0, 1, 2, 3, 8, 9, 11};
    for (s32 m = 1; m <= 7; m++) EXPECT_EQ(menu_startOf(m), starts[m]) << m;
    EXPECT_EQ(MenuEntryTable[12].map, 51);
    EXPECT_EQ(MenuEntryTable[1].team, -8);
}

TEST(MultiplayerMenus, CharacterChoiceWrapsAndSkipsCharactersNotAllowed) {
    const u32 all = 0x3FFFFF;
    EXPECT_EQ(menu_stepCharacter(21, 1, all), 0);
    EXPECT_EQ(menu_stepCharacter(0, -1, all), 21);
    // Set -1: characters 0, 2, 4, 11.
    u32 set = menu_allowedMask(-1);
    EXPECT_EQ(set, 0x815u);
    EXPECT_EQ(menu_stepCharacter(4, 1, set), 11);
    EXPECT_EQ(menu_stepCharacter(11, 1, set), 0);
    EXPECT_EQ(menu_stepCharacter(0, -1, set), 11);
    EXPECT_EQ(menu_stepCharacter(5, 1, 1u << 5), 5);  // nothing else allowed
}

TEST(MultiplayerMenus, TeamSizesFollowTheRecordsLimits) {
    struct Case {
        s32 record, joined;
        s8 humans[4];
        s8 computers;
        s32 shift;
        s32 size;
        s8 computersAfter;
        s8 targets[4];
    } cases[] = {
        // Four teams of at most 8: one human each, no computers.
        {0, 1, {1, 0, 0, 0}, 0, 0, 1, 0, {1, 1, 1, 1}},
        // Two teams need 4 at least: the size grows to 2, one computer.
        {1, 1, {1, 0}, 0, 0, 2, 1, {2, 2}},
        // Too many computers for 8: size and computers shrink together.
        {1, 2, {2, 0}, 5, 0, 4, 2, {4, 4}},
        // A fixed size of 2 for team 1, and a shift of 1 moves one place.
        {2, 1, {1, 0}, 2, 1, 3, 2, {4, 1}},
        // A size of 1 keeps team 1 at 1.
        {4, 1, {1, 0}, 0, 0, 1, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const MenuTeamRecord* t = &menu_teamRecords[c.record];
        s8 computers = c.computers, targets[4] = {};
        s32 size = menu_teamSizes(t, c.humans, t->teams, c.joined, &computers, c.shift, targets);
        EXPECT_EQ(size, c.size) << c.record;
        EXPECT_EQ(computers, c.computersAfter) << c.record;
        for (s32 i = 0; i < t->teams; i++) EXPECT_EQ(targets[i], c.targets[i]) << c.record << " team " << i;
    }
}

TEST_F(Frontend, TheListCursorWrapsAndTheCarouselTakesNoConfirmWhileItTurns) {
    frontend_matchSetup.modeRecord = &frontend_modeRecord;
    ModeRecord& m = frontend_modeRecord;
    frontend_resetMultiplayerMenus();
    frontend_optionToggle = 0;
    frontend_matchSetup.menuScroll = 0.0f;
    // Menu 1 holds one item: up and down keep the cursor on it.
    m.menuNumber = 1, m.cursor = 0, m.subPage = 0;
    for (u16 key : {MENU_DOWN, MENU_UP}) {
        m.menuInput = key;
        frontend_subPageList();
        EXPECT_EQ(m.cursor, 0);
        EXPECT_EQ(m.entry, 0);
    }
    // Menu 4 is the five-item carousel from entry 3: a move starts a turn,
    // during which confirm is ignored and no further move is taken.
    m.menuNumber = 4, m.cursor = 0;
    m.menuInput = MENU_UP;
    frontend_subPageList();
    EXPECT_EQ(m.cursor, 4);
    EXPECT_EQ(m.entry, 7);
    EXPECT_FLOAT_EQ(frontend_matchSetup.menuScroll, 0.9f);
    m.menuInput = MENU_DOWN | MENU_CONFIRM;
    frontend_subPageList();
    EXPECT_EQ(m.cursor, 4);
    EXPECT_EQ(menu_leaving, -1);
    // Settled, confirm on the list leaves for the players page.
    frontend_matchSetup.menuScroll = 0.0f;
    m.menuInput = MENU_CONFIRM;
    frontend_subPageList();
    EXPECT_EQ(menu_leaving, 4);
    EXPECT_EQ(menu_joinedCount, 1);
    EXPECT_EQ(menu_chosen[0], 6);  // entry 7's set -5: controller 0's default character
    frontend_matchSetup.modeRecord = nullptr;
}

// ---- Letter entry ----

TEST_F(Frontend, TheLetterListPatchStopsAtTheEndOfItsBlock) {
    // A list of 4 commands and two vertices in one block, without an end
    // command: the walk stops at the block's end.
    struct Block {
        DisplayListCommand cmds[4];
        u8 vertices[32];
    };
    Block* b = (Block*)heap_alloc(sizeof(Block) + 64, HEAP_TAG_LEVEL, 0, 0, 0);
    memset(b, 0xAB, sizeof(Block) + 64);
    u32 base = (u32)(uintptr_t)b;
    b->cmds[0] = {0x01002004, (u32)offsetof(Block, vertices)};
    b->cmds[1] = {0xFC000000, 1};
    b->cmds[2] = {0xEF000000, 2};
    b->cmds[3] = {0xFC111111, 3};
    DisplayListCommand after = ((DisplayListCommand*)(b + 1))[0];
    overlay_patchLetterList(b->cmds, base, sizeof(Block), base);
    EXPECT_EQ(b->cmds[0].w1, base + (u32)offsetof(Block, vertices));
    EXPECT_EQ(b->vertices[12], 0xFF);
    EXPECT_EQ(b->vertices[13], 0);
    EXPECT_EQ(b->vertices[28], 0xFF);
    EXPECT_EQ(b->cmds[1].w0, 0xFC127E05u);
    EXPECT_EQ(b->cmds[1].w1, 0xFFFFF3F8u);
    EXPECT_EQ(b->cmds[2].w0, 0xEF100000u);
    EXPECT_EQ(b->cmds[2].w1, 0x0F0A4000u);
    EXPECT_EQ(b->cmds[3].w0, 0xFC127E05u);
    // Past the block nothing changed (its bytes would read as combiners).
    EXPECT_EQ(memcmp(&after, b + 1, sizeof after), 0);
}

TEST_F(Frontend, TheLetterGridMovesAndWraps) {
    overlay_letterRow = 3, overlay_letterColumn = 5;
    overlay_letterKeys(LETTER_KEY_DOWN);
    EXPECT_EQ(overlay_letterRow, 4);
    EXPECT_EQ(overlay_letterColumn, 4);
    EXPECT_EQ(overlay_letterAt(4, 4), 0);  // confirm
    overlay_letterRow = 5, overlay_letterColumn = 0;
    overlay_letterKeys(LETTER_KEY_LEFT);
    EXPECT_EQ(overlay_letterColumn, 0);
    overlay_letterRow = 0;
    overlay_letterKeys(LETTER_KEY_UP);
    EXPECT_EQ(overlay_letterRow, 5);
    EXPECT_EQ(overlay_letterAt(4, 2), 'Y');
    EXPECT_EQ(overlay_letterAt(4, 3), 'Z');
    EXPECT_EQ(overlay_letterAt(4, 0), -1);
    EXPECT_EQ(overlay_letterAt(5, 0), ' ');
}

TEST(LetterEntry, CodesAreReadColumnByColumnAndTheHighestMatchCounts) {
    // Texts 144..162 hold the codes column by column: column k is code k.
    // Codes 5 and 12 both spell "AB", code 18 spells "ZZ" (never matches),
    // and text 145 is short: its missing columns read as spaces.
    std::vector<std::string> bank(200, "x");
    for (s32 i = 0; i < 19; i++) bank[144 + i] = std::string(32, '#');
    bank[144][5] = 'A', bank[145][5] = 'B';
    bank[144][12] = 'A', bank[145][12] = 'B';
    bank[144][18] = 'Z', bank[145][18] = 'Z';
    for (s32 i = 2; i < 19; i++) bank[144 + i][5] = bank[144 + i][12] = bank[144 + i][18] = ' ';
    // Code 25 spells "Q": text 145 ends before column 25.
    bank[144][25] = 'Q';
    for (s32 i = 2; i < 19; i++) bank[144 + i][25] = ' ';
    bank[145] = bank[145].substr(0, 20);
    bank[163] = "BAD";
    for (s32 i = 164; i < 200; i++) bank[i] = "ZZZZZZZZ";
    game_test_run_on_cart(menus_rom(bank, {}), [] {
        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 0;
        frontend_textLanguage = 0;
        frontend_forgetTextBank();
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(overlay_matchCode("AB"), 12);
        EXPECT_EQ(overlay_matchCode("ZZ"), -1);
        EXPECT_EQ(overlay_matchCode("Q"), 25);  // text 145 too short for column 25
        EXPECT_EQ(overlay_matchCode("ABC"), -1);
        EXPECT_EQ(overlay_matchWord("A BAD"), 1);
        EXPECT_EQ(overlay_matchWord("BADGE"), 0);
        EXPECT_EQ(overlay_matchWord("XBAD"), 0);
    });
}

// ---- Overlay screens ----

TEST_F(Frontend, OverlayPagesWithoutScreensWriteNothing) {
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 0;
    frontend_screenFade = 0;
    for (s32 page : {5, 7, 9, 10, 12}) {
        frontendPage = (u8)page;
        EXPECT_EQ(overlay_drawPage(list), list) << page;
        EXPECT_EQ(overlay_runPage(list), list) << page;
    }
    frontendPage = 0;
    EXPECT_EQ(overlay_drawPage(list), list);
    // The title screen on map 33 writes nothing and keeps the fade byte.
    frontendPage = 2;
    game_currentMap = FRONTEND_IDLE_MAP;
    frontend_screenFade = 0;
    EXPECT_EQ(overlay_drawPage(list), list);
    // Elsewhere it draws, and sets the fade byte from the demo index.
    game_currentMap = 29;
    demo_playbackIndex = 490;
    EXPECT_GT(overlay_drawPage(list), list);
    EXPECT_EQ(frontend_screenFade, 255 - 32);  // two demo entries before the end
}

TEST_F(Frontend, TheLatePassDropsAScreenThatOverrunsTheBudget) {
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 1;
    frontendPage = FRONTEND_PAGE_SPLASH;
    frontend_pageTimer = 0;
    DisplayListCommand* end = overlay_runPage(list);
    ASSERT_GT(end, list);
    s32 used = (s32)(end - list), texts = queued();
    text_resetQueue();
    game_displayListBudget = used - 1;
    EXPECT_EQ(overlay_runPage(list), list);
    EXPECT_EQ(queued(), texts);  // the screen's texts still print
    // With a zero TV type the splash stays black and queues no text.
    text_resetQueue();
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 0;
    game_displayListBudget = 2000;
    EXPECT_GT(overlay_runPage(list), list);
    EXPECT_EQ(queued(), 0);
}

// ---- Simple pages ----

TEST_F(Frontend, TheSplashSkipsItsMiddleStretchesOnA) {
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 1;
    frontendPage = FRONTEND_PAGE_SPLASH;
    struct {
        s32 t, after;
    } cases[] = {{400, 480}, {500, 500}, {650, 720}, {300, 300}};
    for (auto c : cases) {
        frontend_pageTimer = c.t;
        frontendInput = 0x8000;
        frontend_pageSplash();
        EXPECT_EQ(frontend_pageTimer, c.after) << c.t;
    }
    frontend_pageTimer = 841;
    frontendInput = 0;
    frontend_pageSplash();
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_IDLE);
    EXPECT_EQ(frontend_screenFade, 255);
    EXPECT_EQ(game_nextMap, (u32)FRONTEND_IDLE_MAP);
}

TEST_F(Frontend, TheTitlePageTimesOutAsAButtonWould) {
    frontendPage = FRONTEND_PAGE_TITLE;
    frontend_pageTimer = 1200;
    frontendInput = 0;
    frontend_pageTitle();
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_TITLE);
    frontend_pageTimer = 1201;
    frontend_pageTitle();
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_TRANSITION);
    EXPECT_EQ(frontend_pendingAction, frontend_returnToMenu);
}

TEST(TextPages, BlocksEndAtAStarTextAndTheSequenceAtAnEqualsTextOrTheBanksEnd) {
    game_test_run_on_cart(menus_rom({"T1", "a", "*", "T2", "*", "=", "x"}, {}), [] {
        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 0;
        frontend_textLanguage = 0;
        frontend_forgetTextBank();
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(frontend_nextTextBlock(0), 3);
        EXPECT_EQ(frontend_nextTextBlock(2), 3);   // starting on a '*'
        EXPECT_EQ(frontend_nextTextBlock(3), -1);  // '*' then '='
        EXPECT_EQ(frontend_nextTextBlock(6), -1);  // no '*' before the bank ends
    });
    game_test_run_on_cart(menus_rom({"T1", "a", "b"}, {}), [] {
        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 0;
        frontend_textLanguage = 0;
        frontend_forgetTextBank();
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(frontend_nextTextBlock(0), -1);
    });
}

// ---- Speech bubbles ----

TEST_F(Frontend, AScreenBubbleIsPlacedAndClosesAfterAPageOut) {
    static char text[] = "HELLO";
    float place[3] = {78.0f, 48.0f, 9.0f};
    BubbleDesc d = {};
    d.flags = BUBBLE_ON_SCREEN | BUBBLE_PLAYER_TURNS;
    d.text = (u8*)text;
    d.screen[0] = &place[0], d.screen[1] = &place[1], d.screen[2] = &place[2];
    d.pageTime = 100;
    SpeechBubble* b = bubble_create(0, 0, 0, nullptr, &d, OBJECT_NO_OWNER);
    ASSERT_NE(b, nullptr);
    b->locked = 0;
    EXPECT_EQ(d.pageCount, 1);
    std::vector<u8> states;
    for (s32 f = 0; f < 40 && b->state != BUBBLE_PAGE_SHOWN; f++) {
        bubble_update((ObjectHeader*)b, nullptr);
        if (states.empty() || states.back() != b->state) states.push_back(b->state);
    }
    EXPECT_EQ(states, (std::vector<u8>{BUBBLE_GROW, BUBBLE_SETTLE, BUBBLE_PAGE_IN, BUBBLE_PAGE_SHOWN}));
    EXPECT_FLOAT_EQ(b->position[0], 0.78f * 320);
    EXPECT_FLOAT_EQ(b->position[1], (1.0f - 0.48f) * 240);
    EXPECT_NEAR(b->tailAngle * 180.0f / 3.14159265f, 61.3f, 0.01f);
    EXPECT_EQ(b->textAlpha, 255);
    EXPECT_GT(bubble_draw(list, (ObjectHeader*)b, 0), list);

    pad_pressed[0] = 0x8000;  // A: the page goes out over 10 ticks
    bubble_update((ObjectHeader*)b, nullptr);
    pad_pressed[0] = 0;
    EXPECT_EQ(b->state, BUBBLE_PAGE_OUT);
    s32 frames = 0;
    while (b->state == BUBBLE_PAGE_OUT && frames < 20) bubble_update((ObjectHeader*)b, nullptr), frames++;
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(b->state, BUBBLE_CLOSE);
    frames = 0;
    while (d.pageCount != 0 && frames < 20) bubble_update((ObjectHeader*)b, nullptr), frames++;
    EXPECT_EQ(frames, 5);  // size 1.0 falls by 0.25 a frame below 0 on the fifth
    EXPECT_EQ(bubble_speaking[0], 0);
}

TEST_F(Frontend, ALongLineIsCutToTheLineBuffer) {
    static char text[128];
    memset(text, 'W', 100);
    text[100] = 0;
    float place[3] = {50.0f, 50.0f, 50.0f};
    BubbleDesc d = {};
    d.flags = BUBBLE_ON_SCREEN | BUBBLE_INSTANT;
    d.text = (u8*)text;
    d.screen[0] = &place[0], d.screen[1] = &place[1], d.screen[2] = &place[2];
    SpeechBubble* b = bubble_create(0, 1, 0, nullptr, &d, OBJECT_NO_OWNER);
    ASSERT_NE(b, nullptr);
    for (s32 f = 0; f < 10; f++) bubble_update((ObjectHeader*)b, nullptr);
    static const u8 black[3] = {};
    EXPECT_GT(bubble_drawText(list, b, black, 255), list);
    bubble_kill(b);
    EXPECT_EQ(d.pageCount, 0);
}

// ---- The message box ----

TEST(MessageBox, MessagesOpenWithOrWithoutTheIntroductionAndPlayTheirSpeech) {
    std::vector<std::vector<u8>> messages(68);
    messages[3] = message_asset("PAGE ONE\xBDPAGE TWO", {0x0105, 0});
    messages[67] = message_asset("WELCOME", {0x0007});
    game_test_run_on_cart(menus_rom({"x"}, messages), [] {
        game_language = 0;
        msgbox_scanTexts();
        EXPECT_EQ(msgbox_isMessageAvailable(3), 1);
        EXPECT_EQ(msgbox_isMessageAvailable(4), 0);
        EXPECT_EQ(msgbox_isMessageAvailable(67), 0);  // the table covers 0..66
        msgbox_reset();
        msgbox_messageNumber = 3;
        progress_block = nullptr;
        msgbox_loadTexts(0);
        ASSERT_EQ(msgbox_isClosed(), 0);
        EXPECT_STREQ((const char*)msgbox_currentMessage(), "WELCOME");  // the first page of the joined text
        EXPECT_EQ(msgbox_speechCount, 3);
        EXPECT_EQ(msgbox_desc.pageCount, 3);
        // The joined introduction holds the pages while the speech plays.
        EXPECT_EQ(msgbox_desc.flags, 0x38073u);
        msgbox_close();
        EXPECT_EQ(msgbox_isClosed(), 1);
    });
    std::vector<std::vector<u8>> noIntro(67);
    noIntro[3] = message_asset("ONLY\xBDTWO", {0x0105, 0x0106});
    game_test_run_on_cart(menus_rom({"x"}, noIntro), [] {
        game_language = 0;
        msgbox_scanTexts();
        msgbox_reset();
        msgbox_messageNumber = 3;
        progress_block = nullptr;
        msgbox_loadTexts(0);
        ASSERT_EQ(msgbox_isClosed(), 0);
        EXPECT_STREQ((const char*)msgbox_currentMessage(), "ONLY");
        EXPECT_EQ(msgbox_speechCount, 2);
        EXPECT_EQ(msgbox_desc.pageCount, 2);
        EXPECT_EQ(msgbox_desc.flags, 0x38013u);
        // The page-shown event plays the next line and counts on.
        msgbox_onBubbleEvent(&msgbox_desc, 0, BUBBLE_PAGE_SHOWN);
        EXPECT_EQ(msgbox_speechIndex, 1);
        msgbox_onBubbleEvent(&msgbox_desc, 0, BUBBLE_PAGE_IN);
        EXPECT_EQ(msgbox_speechIndex, 1);
        msgbox_close();
    });
}

// The language of the message texts and the subtitle switch follow set-up
// values 10 and 20 as the front end's frame takes up its text bank: a
// cartridge with only language 2 has its messages and texts found once value
// 10 is 2, and value 20 switches the cutscenes' subtitle lines.
TEST(MessageBox, TheLanguageAndTheSubtitlesFollowTheSetUpValues) {
    std::vector<std::vector<u8>> messages(67);
    messages[3] = message_asset("DREI", {0});
    game_test_run_on_cart(menus_rom({"EINS", "ZWEI"}, messages, 2), [] {
        frontend_forgetTextBank();  // a bank of an earlier test lived on another heap
        game_language = 0;
        frontend_loadDefaults();
        EXPECT_EQ(game_language, 0);
        EXPECT_EQ(game_subtitlesOn, 1) << "subtitles are on by default";
        msgbox_scanTexts();
        EXPECT_EQ(msgbox_isMessageAvailable(3), 0);

        frontend_setupValues[FRONTEND_SETUP_LANGUAGE] = 2;
        frontend_setupValues[FRONTEND_SETUP_SUBTITLES] = 0;
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(game_language, 2);
        EXPECT_EQ(game_subtitlesOn, 0);
        EXPECT_EQ(msgbox_isMessageAvailable(3), 1);
        EXPECT_STREQ(frontend_text(1), "ZWEI");

        frontend_setupValues[FRONTEND_SETUP_SUBTITLES] = 1;
        frontend_loadTextBank(TEXT_BANK_MENU);
        EXPECT_EQ(game_subtitlesOn, 1);
        // An options record read back with a bad checksum: every value to its
        // default, language 0 again, whose messages this cartridge lacks.
        memset(frontend_setupValues, 255, sizeof frontend_setupValues);
        frontend_clampSetup();
        EXPECT_EQ(game_language, 0);
        EXPECT_EQ(game_subtitlesOn, 1);
        EXPECT_EQ(msgbox_isMessageAvailable(3), 0);
    });
}

TEST(MessageBox, CharacterSlotsKeepLockedMessages) {
    port_map_game_ram();
    msgbox_markCharacter(2, 1, 9);
    EXPECT_EQ(msgbox_characterSlots[2].slot[1], 9 | MSGBOX_LOCKED);
    msgbox_markCharacter(2, 0, 5);
    msgbox_clearCharacterMessages(2);
    EXPECT_EQ(msgbox_characterSlots[2].slot[1], 9 | MSGBOX_LOCKED);
    EXPECT_EQ(msgbox_characterSlots[2].slot[0], 5 | MSGBOX_LOCKED);
    msgbox_markCharacter(2, 0, 0);
    EXPECT_EQ(msgbox_characterSlots[2].slot[0], 0);
}

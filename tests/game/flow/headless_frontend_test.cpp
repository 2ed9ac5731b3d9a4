// The game program itself (not the level tests' program without the front
// end's start), headless on a builder cartridge whose level is also the
// front end's maps: the start puts the front end on the splash page in map
// 37; a controller script's A presses skip the splash's two middle stretches,
// so the splash hands over to the idle page in map 33 sooner. The page byte,
// the page timer and the map are read from memory dumps; two runs with the
// script are the same.
//
// With the front end's texts on the cartridge, the splash's title stretch
// prints its lines, map 33's cutscene leads on to the main menu in map 29,
// and a controller script's START and stick move the menu from station to
// station: the pictures show the title, the menu's notice and then the
// numbers of the save slot the camera has flown into.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

#include "game/frontend/frontend_page.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kSplash = 11, kIdle = 1;

struct FrontendAt {
    int page = -1, timer = -1, map = -1;
    bool operator==(const FrontendAt& o) const { return page == o.page && timer == o.timer && map == o.map; }
};

struct Symbols {
    uint32_t page = 0, timer = 0, map = 0;
};

std::string frames_text(const std::vector<int>& frames) {
    std::string s;
    for (int f : frames) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
}

// Runs the game program for `retraces` with dumps of `frames` and the
// script (none when empty); the front end's state at each frame.
std::vector<FrontendAt> run_frontend(const std::string& cart, const std::string& dir, const Symbols& s,
                                     const std::vector<int>& frames, int retraces, const std::string& script) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", dir + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", frames_text(frames)},
                                  {"PORT_OUT", dir},
                                  {"PORT_INPUT", script, script.empty()}};
    ChildResult r = run_child(tamsel_port_game_path(), {cart, std::to_string(retraces)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    std::vector<FrontendAt> out;
    for (int f : frames) {
        HeadlessRamDump d;
        FrontendAt a;
        if (d.load(dir, f, true)) {
            a.page = d.byte(s.page);
            a.timer = (int)d.word(s.timer);
            a.map = (int)d.word(s.map);
        } else {
            ADD_FAILURE() << "no dump of frame " << f;
        }
        out.push_back(a);
    }
    unlink((dir + "/save.eep").c_str());
    return out;
}

}  // namespace

TEST(HeadlessFrontend, TheStartShowsTheSplashAndAPressesSkipItsMiddleStretchesTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_frontend_" + std::to_string(getpid()));
    std::string cart = dir + "/frontend.z64";
    {
        Cartridge c;
        ASSERT_TRUE(cart_create(&c, cart, CART_Z64));
        cart_put_initial_data(&c, kStreamOffset);
        cart_put_level(&c, 0, CART_ASSET_ROOT + 0x1000);
        cart_close(&c);
    }
    Symbols s;
    const std::string bin = tamsel_port_game_path();
    ASSERT_TRUE(elf_symbol_address(bin, "frontendPage", &s.page));
    ASSERT_TRUE(elf_symbol_address(bin, "frontend_pageTimer", &s.timer));
    ASSERT_TRUE(elf_symbol_address(bin, "game_currentMap", &s.map));

    // Without input: the splash in map 37, its timer counting the ticks.
    std::vector<FrontendAt> plain = run_frontend(cart, dir, s, {20, 120}, 260, "");
    ASSERT_EQ(plain.size(), 2u);
    for (const FrontendAt& a : plain) {
        EXPECT_EQ(a.page, kSplash);
        EXPECT_EQ(a.map, 37);
    }
    const int ticks = (plain[1].timer - plain[0].timer) / 100;  // a frame
    ASSERT_GE(ticks, 1);
    ASSERT_GT(plain[1].timer, plain[0].timer);

    // A at t near 400 jumps to 480; A at t near 650 jumps to 720; the
    // splash ends once t passes 840, 150 ticks sooner than without them.
    // A is held for three frames (the pad read of a frame is taken in the
    // one before); the jumps show a few frames later.
    const int first = 20 + (400 - plain[0].timer) / ticks;
    const int second = first + 3 + (650 - 480) / ticks;
    const int over = second + 3 + (840 - 720) / ticks + 3;
    std::string script = dir + "/skip.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d A\n%d -\n%d A\n%d -\n", first, first + 3, second, second + 3);
        fclose(f);
    }
    const std::vector<int> frames = {first - 1, first + 6, second + 6, over};
    const int retraces = 2 * (over + 5) * ticks;
    std::vector<FrontendAt> runs[2];
    for (auto& run : runs) run = run_frontend(cart, dir, s, frames, retraces, script);
    EXPECT_TRUE(runs[0] == runs[1]);
    const std::vector<FrontendAt>& r = runs[0];
    ASSERT_EQ(r.size(), frames.size());
    EXPECT_EQ(r[0].page, kSplash);
    EXPECT_LT(r[0].timer, 480);
    EXPECT_GE(r[1].timer, 480);  // jumped
    EXPECT_LE(r[1].timer, 480 + 7 * ticks);
    EXPECT_GE(r[2].timer, 720);
    EXPECT_LE(r[2].timer, 720 + 7 * ticks);
    // Over: the idle page of map 33, its timer started again.
    EXPECT_EQ(r[3].page, kIdle);
    EXPECT_EQ(r[3].map, 33);

    // Without the presses the same frame is still the splash.
    std::vector<FrontendAt> late = run_frontend(cart, dir, s, {over}, retraces, "");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].page, kSplash);
    EXPECT_EQ(late[0].map, 37);

    unlink(script.c_str());
    unlink(cart.c_str());
    rmdir(dir.c_str());
}

namespace {

const int kMenu = 3;

// The game's 292 x 216 screen is drawn over the whole 320 x 240 picture.
const double kShotX = 320.0 / 292.0, kShotY = 240.0 / 216.0;

// A line of the synthetic font as the text queue places it: at (x, y) on the
// game's screen, centred on x or starting there, `chars` glyphs of
// CART_GLYPH_WIDTH at `scale`, each lit below its CART_GLYPH_Y rows.
struct TextLine {
    int x, y;
    float scale;
    int chars;
    bool centred;
};

struct Box {
    int left, top, right, bottom;  // picture pixels, inclusive
};

Box line_box(const TextLine& l) {
    const double w = l.chars * CART_GLYPH_WIDTH * l.scale;
    const double left = l.centred ? l.x - (int)w / 2 : l.x;
    const double top = l.y + CART_GLYPH_Y * l.scale;
    return {(int)(left * kShotX), (int)(top * kShotY), (int)((left + w) * kShotX),
            (int)((top + CART_GLYPH_HEIGHT * l.scale) * kShotY)};
}

// The pixels of `colour` fill more than 60 % of each line's box within its
// edges (a glyph's blank column is one or two of its six at scale 0.9), and no pixel of the picture is anything but black
// or `colour` outside the boxes.
void expect_lines(const std::vector<uint32_t>& px, const std::vector<TextLine>& lines, uint32_t colour,
                  const char* what) {
    ASSERT_EQ(px.size(), 320u * 240u) << what;
    const int slack = 2;
    std::vector<Box> boxes;
    for (const TextLine& l : lines) boxes.push_back(line_box(l));
    for (size_t i = 0; i < boxes.size(); i++) {
        const Box& b = boxes[i];
        int lit = 0, inner = 0;
        for (int y = b.top + slack; y <= b.bottom - slack; y++)
            for (int x = b.left + slack; x <= b.right - slack; x++, inner++) lit += px[y * 320 + x] == colour;
        EXPECT_GT(5 * lit, 3 * inner) << what << ": line " << i << " at (" << lines[i].x << ", " << lines[i].y << ")";
    }
    size_t stray = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t c = px[y * 320 + x];
            bool inside = false;
            for (const Box& b : boxes)
                inside = inside || (x >= b.left - slack && x <= b.right + slack && y >= b.top - slack &&
                                    y <= b.bottom + slack);
            stray += inside ? c != 0 && c != colour : c != 0;
        }
    EXPECT_EQ(stray, 0u) << what;
}

// A colour as the synthetic font's glyphs show it: their intensity 15 is
// 0xF0 of 0xFF, so each component is scaled by 240 / 255.
uint32_t glyph_colour(uint32_t r, uint32_t g, uint32_t b) {
    return (r * 240 / 255) << 16 | (g * 240 / 255) << 8 | b * 240 / 255;
}

uint32_t only_colour(const std::vector<uint32_t>& px) {
    uint32_t seen = 0;
    for (uint32_t c : px)
        if (c != 0) {
            if (seen != 0 && c != seen) return 0xFFFFFFFF;
            seen = c;
        }
    return seen;
}

// The texts that the pages print: the splash's title lines 129 to 141 (text
// 129 + i has 3 + i letters), the main page's notice (text 143); every other
// text is a blank.
std::vector<std::string> menu_texts() {
    std::vector<std::string> t(200, "");
    for (int i = 0; i <= 12; i++) t[129 + i] = std::string(3 + i, (char)('A' + i));
    t[143] = "NOTICE";
    return t;
}

// Map 33's cutscene 0: one free column whose event 103 at `at` goes to the
// main menu, ending later.
std::vector<uint8_t> idle_cutscene(int16_t at) {
    CutColumn c;
    c.kind = 4;
    c.path = {{0, 0, 0, 0}};
    c.events = {{0, 0, at, 0, 0, 0}, {5, 0, 103, 0, 0, 0}};
    c.end = c.cutsceneEnd = (int16_t)(at + 300);
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

// A save record as the EEPROM holds it (big-endian fields, the checksum over
// bytes 2 to 127 from 204 with byte i shifted by i mod 4).
struct SlotSave {
    int slot;
    uint16_t statistic;
    uint32_t seconds;
};
void put_be(uint8_t* p, int bytes, uint32_t v) {
    for (int i = bytes - 1; i >= 0; i--, v >>= 8) p[i] = (uint8_t)v;
}
std::vector<uint8_t> save_image(const std::vector<SlotSave>& slots) {
    std::vector<uint8_t> eeprom(2048, 0);
    for (const SlotSave& s : slots) {
        uint8_t* r = &eeprom[32 + 128 * s.slot];  // record n from block 4 + 16 n, here record = slot
        r[2] = (uint8_t)s.slot;
        put_be(r + 3, 4, 1);     // write counter
        r[43] = 24;              // map to play next
        put_be(r + 45, 2, s.statistic);
        put_be(r + 47, 4, s.seconds);
        uint32_t sum = 204;
        for (int i = 2; i < 128; i++) sum += (uint32_t)r[i] << (i & 3);
        put_be(r, 2, sum & 0xFFFF);
    }
    return eeprom;
}

struct MenuAt {
    int page = -1, map = -1, station = -1, menuNumber = -1;
    float approach = -1.0f;
};

}  // namespace

// The program whose idle page starts map 33's cutscene (the level's scripted
// events do that in the game); everything else is the game's own. Saves hold
// slots 1 and 2. Without buttons the splash reaches its title stretch (t 240
// to 540): at t = 400 its thirteen lines show in white where the splash puts
// them, each as long as its text. Its cutscene's event 103 then leaves the
// idle page for the main menu in map 29 facing station 5 (save slot 2): the
// one-time notice fades in and holds. START flies into the station: the
// notice fades out and slot 2's numbers show in its red. B flies back out,
// the stick pushed left turns to station 4 and START flies into it: slot 1's
// numbers in its green. Two runs are the same.
TEST(HeadlessFrontend, TheTitleThenTheMainMenuWhoseCursorStartAndTheStickMoveTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_menu_" + std::to_string(getpid()));
    std::string cart = dir + "/menu.z64";
    {
        Cartridge c;
        ASSERT_TRUE(cart_create(&c, cart, CART_Z64));
        cart_put_initial_data(&c, kStreamOffset);
        CartFrontendAssets a;
        a.menuTexts = menu_texts();
        a.extraTexts.assign(80, "");
        a.idleCutscenes = {idle_cutscene(60)};
        cart_put_frontend_level(&c, CART_ASSET_ROOT + 0x1000, a);
        cart_close(&c);
    }
    const std::vector<SlotSave> saves = {{1, 12345, 36000}, {2, 77, 3722}};  // 10:00:00 and 1:02:02
    const std::string bin = tamsel_port_idle_path();
    uint32_t page = 0, map = 0, mode = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "frontendPage", &page));
    ASSERT_TRUE(elf_symbol_address(bin, "game_currentMap", &map));
    ASSERT_TRUE(elf_symbol_address(bin, "frontend_modeRecord", &mode));

    // Two ticks a frame: the splash's t = 400 at frame 200; it ends after 840
    // ticks, the menu is in by frame 470. The pad read of a frame is taken in
    // the one before: each button is held three frames.
    const int kTitle = 200, kNotice = 499, kSlot2 = 550, kSlot1 = 690;
    std::string script = dir + "/menu.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n500 START\n503 -\n560 B\n563 -\n600 - -80 0\n603 -\n640 START\n643 -\n");
        fclose(f);
    }
    const std::vector<int> frames = {kTitle, kNotice, kSlot2, kSlot1};
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::vector<uint32_t>> shots[2];
    std::vector<MenuAt> states[2];
    for (int run = 0; run < 2; run++) {
        FILE* f = fopen((dir + "/save.eep").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> eeprom = save_image(saves);
        fwrite(eeprom.data(), 1, eeprom.size(), f);
        fclose(f);
        std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"}, {"PORT_SOFT_STUBS", "", true},
                                      {"PORT_MAX_SECONDS", "120"}, {"PORT_SAVE", dir + "/save.eep"},
                                      {"PORT_LOG", "", true},      {"PORT_GFX", "", true},
                                      {"PORT_SHOT", list},         {"PORT_RAMDUMP", list},
                                      {"PORT_OUT", dir},           {"PORT_INPUT", script}};
        ChildResult r = run_child(bin, {cart, std::to_string(2 * kSlot1 + 6)}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (int frame : frames) {
            char name[32];
            snprintf(name, sizeof name, "/shot_%05d.ppm", frame);
            shots[run].push_back(headless_read_shot(dir + name));
            unlink((dir + name).c_str());
            HeadlessRamDump d;
            MenuAt a;
            if (d.load(dir, frame, true)) {
                a.page = d.byte(page);
                a.map = (int)d.word(map);
                a.station = (int8_t)d.byte(mode + offsetof(ModeRecord, station));
                a.menuNumber = (int8_t)d.byte(mode + offsetof(ModeRecord, menuNumber));
                a.approach = d.f32(mode + offsetof(ModeRecord, approach));
            } else {
                ADD_FAILURE() << "no dump of frame " << frame;
            }
            states[run].push_back(a);
        }
        unlink((dir + "/save.eep").c_str());
    }
    EXPECT_TRUE(shots[0] == shots[1]);
    const std::vector<std::vector<uint32_t>>& s = shots[0];
    const std::vector<MenuAt>& at = states[0];
    for (size_t i = 0; i < at.size(); i++)
        EXPECT_EQ(memcmp(&at[i], &states[1][i], sizeof at[i]), 0) << frames[i];
    ASSERT_EQ(at.size(), 4u);

    // The title: texts 132 to 141 at scale 0.9 at y 45, 55, ... 135 and
    // texts 129 to 131 at (148, 157), (148, 170), (148, 188), all centred.
    EXPECT_EQ(at[0].page, kSplash);
    EXPECT_EQ(at[0].map, 37);
    std::vector<TextLine> title;
    for (int i = 0; i < 10; i++) title.push_back({148, 45 + 10 * i, 0.9f, 3 + 3 + i, true});
    title.push_back({148, 157, 1.0f, 3, true});
    title.push_back({148, 170, 1.0f, 4, true});
    title.push_back({148, 188, 1.0f, 5, true});
    expect_lines(s[0], title, glyph_colour(255, 255, 255), "title");  // alpha 255

    // The menu at rest facing station 5: only the red notice at (148, 192).
    EXPECT_EQ(at[1].page, kMenu);
    EXPECT_EQ(at[1].map, 29);
    EXPECT_EQ(at[1].station, 5);
    EXPECT_EQ(at[1].menuNumber, 5);
    EXPECT_EQ(at[1].approach, 0.0f);
    const uint32_t notice = only_colour(s[1]);
    EXPECT_GT(notice >> 16, 3 * (notice >> 8 & 0xFF)) << std::hex << notice;  // red
    expect_lines(s[1], {{148, 192, 1.0f, 6, true}}, notice, "notice");

    // In station 5, slot 2's numbers: "77" at (112, 51) and "1:02:02" at
    // (164, 51) in (255, 55, 55); the notice is gone.
    EXPECT_EQ(at[2].page, kMenu);
    EXPECT_EQ(at[2].station, 5);
    EXPECT_EQ(at[2].approach, 1.0f);
    expect_lines(s[2], {{112, 51, 1.0f, 2, false}, {164, 51, 1.0f, 7, false}}, glyph_colour(255, 55, 55),
                 "slot 2");

    // Moved to station 4 and in: slot 1's "12345" and "10:00:00" in
    // (120, 255, 22).
    EXPECT_EQ(at[3].page, kMenu);
    EXPECT_EQ(at[3].station, 4);
    EXPECT_EQ(at[3].menuNumber, 4);
    EXPECT_EQ(at[3].approach, 1.0f);
    expect_lines(s[3], {{112, 51, 1.0f, 5, false}, {164, 51, 1.0f, 8, false}}, glyph_colour(120, 255, 22), "slot 1");

    unlink(script.c_str());
    unlink(cart.c_str());
    rmdir(dir.c_str());
}

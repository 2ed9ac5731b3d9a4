// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the level's cutscene 0 opens a
// plain subtitle text box (event 5/101, kind 17) with its text entry 0, and
// the line shows in the screenshots in the font the cartridge holds, where
// the text record places it, the same in two runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

CutKey action(uint8_t delay, int16_t op, uint8_t a2 = 0, uint8_t a3 = 0, int16_t a4 = 0) {
    return {5, delay, op, a2, a3, a4};
}
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

enum : int16_t { kTextAt = 10, kTextTicks = 100, kCutsceneEnd = 160 };
enum : uint8_t { kTimedEffectOpen = 0, kTimedEffectClose = 1, kPlainSubtitle = 17 };

// The test font: every glyph 10 x 9 with offsets 1 and 2, its columns 1 to
// 9 and rows 1 to 9 drawn as 3 x 3 blocks of 3 x 3 texels ('#' lit), so
// that each block covers more than three pixels of the picture whatever
// the rounding of the port's scaling. Column 0 is the blank one every
// record leaves.
enum : int { kGlyphW = 10, kGlyphH = 9, kGlyphX = 1, kGlyphY = 2, kBlock = 3, kBlocks = 3 };
typedef std::vector<std::string> GlyphBlocks;
const GlyphBlocks kGlyphL = {"#..", "#..", "###"};
const GlyphBlocks kGlyphF = {"###", "##.", "#.."};
const GlyphBlocks kSolid = {"###", "###", "###"};
const char kLine[] = "LF";

// The font's glyph index of a capital letter: the ten digits come first.
int glyph_of(char c) { return 10 + (c - 'A'); }
const GlyphBlocks& blocks_of(int glyph) {
    return glyph == glyph_of('L') ? kGlyphL : glyph == glyph_of('F') ? kGlyphF : kSolid;
}

// One glyph record: the header (width - 1, height - 1, x and y offsets,
// the record's length), then each row as runs: intensity in the high
// nibble, run length - 1 in the low one.
std::vector<uint8_t> glyph_record(const GlyphBlocks& blocks) {
    std::vector<uint8_t> r = {kGlyphW - 1, kGlyphH - 1, kGlyphX, kGlyphY, 0, 0, 0, 0};
    for (int row = 0; row < kGlyphH; row++) {
        const std::string& b = blocks[row / kBlock];
        for (int i = 0; i < kBlocks;) {
            int n = 1;
            while (i + n < kBlocks && b[i + n] == b[i]) n++;
            r.push_back((uint8_t)((b[i] == '#' ? 0xF0 : 0x00) | (kBlock * n - 1)));
            i += n;
        }
    }
    r[7] = (uint8_t)r.size();
    return r;
}

std::vector<uint8_t> test_font() {
    std::vector<uint8_t> b;
    for (int g = 0; g < (int)CART_FONT_GLYPHS; g++) {
        std::vector<uint8_t> r = glyph_record(blocks_of(g));
        b.insert(b.end(), r.begin(), r.end());
    }
    b.resize(CART_FONT_END - CART_FONT_START, 0);
    return b;
}

// Cutscene 0: one free actor; from kTextAt a plain subtitle box with text
// entry 0 for kTextTicks (until the closing key of the same kind). Without
// the text only the closing key stays.
std::vector<uint8_t> text_cutscene(bool withText) {
    CutColumn c;
    c.kind = 4;
    c.path = {{0, 0, 0, 0}};
    c.events = {mark(kTextAt), action(0, 101, kTimedEffectClose, kPlainSubtitle, 0)};
    if (withText)
        c.events = {mark(kTextAt), action(kTextTicks, 101, kTimedEffectOpen, kPlainSubtitle, 0),
                    action(0, 101, kTimedEffectClose, kPlainSubtitle, 0)};
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    f.texts = {kLine};
    return cut_build(f);
}

std::string text_cart(const std::string& dir, bool withText) {
    std::string path = dir + (withText ? "/text.z64" : "/notext.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.extraPlacements = headless_cutscene_zone();
    options.cutscenes = {text_cutscene(withText)};
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    std::vector<uint8_t> font = test_font();
    cart_write(&cart, CART_FONT_START, font.data(), font.size());
    cart_close(&cart);
    return path;
}

// The game's 292 x 216 screen shows as the 320 x 240 picture.
const double kToPictureX = 320.0 / 292.0, kToPictureY = 240.0 / 216.0;
int picture_x(double x) { return (int)(x * kToPictureX); }
int picture_y(double y) { return (int)(y * kToPictureY); }

// Where the plain subtitle's line lies on the game's screen: printed at
// (146, 190), centred on the measured width (each glyph x offset + width -
// 1), each glyph one x offset behind the pen and its y offset below the
// line, its texture's row 1 at the top; the shadow one pixel right of and
// below it.
const int kTextX = 146, kTextY = 190;
const int kAdvance = kGlyphX + kGlyphW - 1;
const int kLineLeft = kTextX - (int)strlen(kLine) * kAdvance / 2;
int glyph_left(int k) { return kLineLeft + kGlyphX + k * kAdvance; }
const int kGlyphTop = kTextY + kGlyphY;

// The text colour (206, 196, 97) at the texels' intensity 0xF0, over what
// lies under it (the level, or the shadow there): each channel between the
// text's share alone and the text's share plus the level's.
bool is_text(uint32_t px, uint32_t under) {
    const int text[3] = {206, 196, 97};
    for (int ch = 0; ch < 3; ch++) {
        int v = px >> (16 - 8 * ch) & 0xFF, u = under >> (16 - 8 * ch) & 0xFF;
        int lo = text[ch] * 0xF0 / 255 - 1, hi = text[ch] * 0xF0 / 255 + u * 15 / 255 + 2;
        if (v < lo || v > hi) return false;
    }
    return true;
}
// The level's own pixel, or the black shadow over it.
bool is_level_or_shadow(uint32_t px, uint32_t under) {
    if (px == under) return true;
    for (int ch = 0; ch < 3; ch++) {
        int v = px >> (16 - 8 * ch) & 0xFF, u = under >> (16 - 8 * ch) & 0xFF;
        if (v > u * 15 / 255 + 2) return false;
    }
    return true;
}

}  // namespace

// The cutscene opens the box at time kTextAt (frame 5 at two ticks a
// frame); it fades in over 8 ticks, so frame 30 shows the line whole. At
// each glyph block's middle the picture shows the text colour where the
// cartridge's glyph is lit and the level (or the shadow) where it is not;
// outside the line's box the picture is the level's without the text, and
// before the event it is the same picture.
TEST(HeadlessText, ACutsceneSubtitleBoxPrintsItsLineInTheCartridgesFontTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_text_" + std::to_string(getpid()));
    std::string path = text_cart(dir, true), plain = text_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {3, 30};
    HeadlessShots runs[2], base;
    for (HeadlessShots* r : {&runs[0], &runs[1], &base}) {
        *r = headless_run_shots(r == &base ? plain : path, dir, frames, 66);
        ASSERT_EQ(r->status, 0) << r->err;
        EXPECT_EQ(r->err.find("FATAL"), std::string::npos) << r->err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_EQ(r->shots[i].size(), 320u * 240u) << frames[i];
    }
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    EXPECT_TRUE(runs[0].shots[0] == base.shots[0]);

    const std::vector<uint32_t>& shot = runs[0].shots[1];
    const std::vector<uint32_t>& level = base.shots[1];
    // The line's box with its shadow, a picture pixel of rounding around it.
    const int x0 = picture_x(glyph_left(0)) - 1, x1 = picture_x(glyph_left((int)strlen(kLine)) + 1) + 1;
    const int y0 = picture_y(kGlyphTop) - 1, y1 = picture_y(kGlyphTop + kGlyphH + 1) + 1;
    size_t changed = 0, outside = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (shot[y * 320 + x] != level[y * 320 + x]) {
                changed++;
                if (x < x0 || x > x1 || y < y0 || y > y1) outside++;
            }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(outside, 0u);

    for (int k = 0; k < (int)strlen(kLine); k++) {
        const GlyphBlocks& blocks = blocks_of(glyph_of(kLine[k]));
        for (int by = 0; by < kBlocks; by++)
            for (int bx = 0; bx < kBlocks; bx++) {
                // The block's middle texel: column 1 + 3 bx + 1 (column 0 is
                // blank), row 1 + 3 by + 1 (row 1 at the glyph's top).
                const double gx = glyph_left(k) + 1 + kBlock * bx + 1.5;
                const double gy = kGlyphTop + kBlock * by + 1.5;
                const int at = picture_y(gy) * 320 + picture_x(gx);
                if (blocks[by][bx] == '#')
                    EXPECT_TRUE(is_text(shot[at], level[at]))
                        << kLine[k] << " block " << bx << "," << by << std::hex << " " << shot[at];
                else
                    EXPECT_TRUE(is_level_or_shadow(shot[at], level[at]))
                        << kLine[k] << " block " << bx << "," << by << std::hex << " " << shot[at];
            }
    }
    unlink(path.c_str());
    unlink(plain.c_str());
}

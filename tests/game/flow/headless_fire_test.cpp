// Character fire in the headless game's pictures. The builder level's
// opening cutscene stands the player's character at its start point, in
// the view, and sets it burning (event 5/76, fire kind 7: a ball of flames
// held around its root joint). Two runs give the same pictures; from a few
// frames after the event on the pictures differ from the same level's
// without the fire where the fire's held flames lie, and the run's log names
// none of the fire's, the character effects' or the glows' routines as not
// ported.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const int kWidth = 320, kHeight = 240;
const uint16_t kNear = 10, kFar = 5000;
enum : int16_t { kEventAt = 20, kCutsceneEnd = 200, kFireEvent = 76, kFireKind = 7 };
// The fires live in list 1 as kind 33; the flames they hold in list 0 as kind 28.
enum : uint32_t { kKindsPerList = 104, kFireList = 1, kFireObjectKind = 33, kFlameKind = 28 };
// Where a fire keeps its live count and pieces, an effect sprite its position.
enum : uint32_t { kFireLive = 40, kFirePieces = 72, kPieceBytes = 24, kSpritePosition = 24 + 28, kSpriteHalfWidth = 24 + 20 };

std::vector<uint8_t> fire_cutscene(bool fire) {
    CutColumn c;
    c.kind = 2;
    c.refA = 1;
    c.path = {{CART_START_X, -(int16_t)CART_DRAWN_FLOOR, CART_START_Z, 0}};
    c.events = {{0, 0, kEventAt, 0, 0, 0}};
    if (fire) c.events.push_back({5, 0, kFireEvent, 0, kFireKind, 0});
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

CartLevelOptions fire_options(bool fire) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.particleModels = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    o.extraPlacements = headless_cutscene_zone();
    o.cutscenes = {fire_cutscene(fire)};
    return o;
}

std::string located_cart(const std::string& dir, const std::string& name, bool fire) {
    return headless_level_cart(dir, name, fire_options(fire));
}

using Pixel = HeadlessPixel;

bool project(const HeadlessRamDump& d, const float* p, Pixel* out) { return headless_project(d, p, kNear, out); }

bool white(uint32_t c) { return (c >> 16 & 0xFF) >= 0xF0 && (c >> 8 & 0xFF) >= 0xF0 && (c & 0xFF) >= 0xF0; }

// The pixels where the grown held flames of the burning fire lie, above the
// floor (the middle of each flame's upright quad), with the fires' count and
// their live pieces.
std::vector<Pixel> flame_pixels(const HeadlessRamDump& d, int* live, int* fires) {
    uint32_t lists = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "object_lists", &lists));
    std::vector<Pixel> pixels;
    *live = *fires = 0;
    for (uint32_t o = d.word(lists + 4 * (kKindsPerList * kFireList + kFireObjectKind)); o != 0 && *fires < 10;
         o = d.word(o + 8)) {
        (*fires)++;
        *live += (int)d.word(o + kFireLive);
        for (uint32_t i = 0; i < 100; i++) {
            uint32_t sprite = d.word(o + kFirePieces + i * kPieceBytes);
            if (sprite == 0) continue;
            // Grown flames only (new ones start from nothing), at the middle
            // of the upright quad.
            const float halfWidth = d.f32(sprite + kSpriteHalfWidth), halfHeight = d.f32(sprite + kSpriteHalfWidth + 4);
            if (halfWidth < 8.0f || halfHeight < 20.0f) continue;
            if (d.f32(sprite + kSpritePosition + 4) + halfHeight < -(float)CART_DRAWN_FLOOR) continue;
            const float p[3] = {d.f32(sprite + kSpritePosition), d.f32(sprite + kSpritePosition + 4) + halfHeight,
                                d.f32(sprite + kSpritePosition + 8)};
            Pixel px;
            if (project(d, p, &px)) pixels.push_back(px);
        }
    }
    return pixels;
}

}  // namespace

TEST(HeadlessFire, ABurningCharacterShowsItsFlames) {
    const std::string dir = test_tmp_dir("headless_fire_" + std::to_string(getpid()));
    const std::string path = located_cart(dir, "fire", true), plainPath = located_cart(dir, "plain", false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plainPath.empty());
    const std::vector<int> frames = {4, 16, 20};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun without = headless_run_with_dumps(plainPath, dir, frames);
    int shown = 0, checked = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        const std::vector<uint32_t>& base = without.shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        int live = 0, fires = 0;
        std::vector<Pixel> flames = flame_pixels(runs[0].dumps[i], &live, &fires);
        if (i == 0) {
            EXPECT_EQ(fires, 0);
            EXPECT_TRUE(shot == base);
            continue;
        }
        EXPECT_EQ(fires, 1);
        EXPECT_GT(live, 0);
        // The flames draw white (the sprite images are not loaded): a hundred
        // pixels or more turn white, and grown flames show within 3 pixels of
        // their middle (those behind the character or the room do not).
        int whitened = 0;
        for (const Pixel& p : flames) {
            bool changed = false;
            for (int dy = -3; dy <= 3; dy++)
                for (int dx = -3; dx <= 3; dx++) {
                    const int k = (p.y + dy) * kWidth + p.x + dx;
                    changed = changed || shot[k] != base[k];
                }
            shown += changed;
        }
        for (size_t k = 0; k < shot.size(); k++) whitened += shot[k] != base[k] && white(shot[k]);
        EXPECT_GE(whitened, 100);
        checked += (int)flames.size();
    }
    EXPECT_GE(shown, 1) << checked << " flames checked";
    // None of the fire's, the character effects' or the glows' routines is
    // named as not ported.
    const std::string skipped = "[port] not ported yet, skipped: ";
    for (const char* name : {"charfire_", "charfx_", "charkind_", "glow_", "screentint_", "pixelprobe_",
                             "lighting_frameEndHook", "fxcache_", "sound_clearAudioHeap"})
        EXPECT_EQ(runs[0].shots.err.find(skipped + name), std::string::npos) << name << "\n" << runs[0].shots.err;
    unlink(path.c_str());
    unlink(plainPath.c_str());
}

// The character flame thrower with its smoke in the whole game program,
// headless: the builder level's cutscene 0 starts the cutscene flame (event
// 53) on the player's character, whose flame thrower throws smoke ribbons
// (parameter ribbons, class 1, fade step 8) from its nozzle. The run reaches
// no unported routine that the same level without the event does not; the
// memory dumps hold the flame while it lives and the smoke after it, drawn
// (each ribbon's frame block made) with its points in the eye's view. Two
// runs give the same pictures.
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

const int kWidth = 320;
const uint16_t kNear = 10, kFar = 5000;
enum : int16_t { kFlameAt = 4, kCutsceneEnd = 200 };
// The particle systems: kind 34 in list 0. Where a system keeps its class,
// capacity, element count, oldest slot, frame block of view 0, ring and
// extra data; where a ribbon keeps its fade step, and a ribbon point's size.
enum : uint32_t {
    kSystemKind = 34,
    kRibbonClass = 1,
    kFlameClass = 3,
    kClass = 32,
    kCapacity = 37,
    kCount = 44,
    kTail = 45,
    kFrameBlock = 132,
    kElements = 148,
    kExtra = 152,
    kFadeStep = 33,
    kSmokeFade = 8,
    kPointSize = 20,
};

std::vector<uint8_t> flame_cutscene(bool flame) {
    CutColumn c;
    c.kind = 2;  // the player's character, standing at its start point
    c.refA = 1;
    c.path = {{CART_START_X, -(int16_t)CART_DRAWN_FLOOR, CART_START_Z, 0}};
    c.events = {{0, 0, kFlameAt, 0, 0, 0}};
    if (flame) c.events.push_back({5, 0, 53, 0, 0, 0});
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

std::string flame_cart(const std::string& dir, bool flame) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    o.extraPlacements = headless_cutscene_zone();
    o.cutscenes = {flame_cutscene(flame)};
    return headless_level_cart(dir, flame ? "smoke" : "plain", o);
}

// The routines that a run's log names as not ported, in order.
std::vector<std::string> skipped(const std::string& err) {
    std::vector<std::string> out;
    const std::string mark = "not ported yet, skipped: ";
    for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
        size_t from = at + mark.size();
        out.push_back(err.substr(from, err.find('\n', from) - from));
    }
    return out;
}

struct Smoke {
    int flames = 0, ribbons = 0, drawn = 0;
    std::vector<HeadlessPixel> points;  // the in-view points of the drawn smoke ribbons
};

Smoke find_smoke(const HeadlessRamDump& d) {
    uint32_t lists = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "object_lists", &lists));
    Smoke s;
    int guard = 0;
    for (uint32_t o = d.word(lists + 4 * kSystemKind); o != 0 && guard < 300; o = d.word(o + 8), guard++) {
        if (d.word(o + kClass) == kFlameClass) s.flames++;
        if (d.word(o + kClass) != kRibbonClass || d.byte(d.word(o + kExtra) + kFadeStep) != kSmokeFade) continue;
        s.ribbons++;
        if (d.word(o + kFrameBlock) == 0) continue;
        s.drawn++;
        const int capacity = d.byte(o + kCapacity), count = (int8_t)d.byte(o + kCount);
        const uint32_t ring = d.word(o + kElements);
        for (int i = 0, slot = (int8_t)d.byte(o + kTail); i < count; i++, slot = (slot + 1) % capacity) {
            const uint32_t e = ring + kPointSize * slot;
            const float p[3] = {d.f32(e), d.f32(e + 4), d.f32(e + 8)};
            HeadlessPixel px;
            if (headless_project(d, p, kNear, &px)) s.points.push_back(px);
        }
    }
    return s;
}

}  // namespace

TEST(HeadlessFlameSmoke, TheFlameThrowersSmokeRibbonsAreDrawnAndReachNothingUnported) {
    std::string dir = test_tmp_dir("headless_flame_smoke_" + std::to_string(getpid()));
    std::string path = flame_cart(dir, true), plain = flame_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    // The flame thrower (row 1) lives 30 ticks from the event; its smoke
    // ribbons 55 to 65 ticks: at frame 24 only smoke is left.
    const std::vector<int> frames = {2, 12, 24};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun base = headless_run_with_dumps(plain, dir, frames);
    // The flame and its smoke reach no routine that the level alone does not.
    EXPECT_EQ(skipped(runs[0].shots.err), skipped(base.shots.err));
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        Smoke s = find_smoke(runs[0].dumps[i]);
        if (i == 0) {
            EXPECT_TRUE(shot == base.shots.shots[i]);  // before the event
            continue;
        }
        EXPECT_EQ(s.flames, i == 1 ? 1 : 0);
        EXPECT_GE(s.ribbons, 1);
        if (i == 1) continue;  // the newest smoke is drawn from the next frame on
        EXPECT_GE(s.drawn, 1);
        EXPECT_GE(s.points.size(), 2u);  // in the eye's view
    }
    unlink(path.c_str());
    unlink(plain.c_str());
}

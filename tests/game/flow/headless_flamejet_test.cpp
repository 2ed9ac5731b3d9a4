// A flame jet in the headless game's pictures. The builder's character
// kind carries a head (thirteen joints, so the first jet preset's joint 12
// exists) and an animation event of code 90 whose argument 9 runs character
// action 9: the first flame jet preset on each character that plays the
// animation (the player's character at its start point and the cast's, both
// in the eye's view). From a memory dump of the frame the jets' elements are
// found in the particle systems' list and projected through the frame's
// camera; where an element still has most of its alpha the picture differs
// from the same level without the event. Before the event the pictures are
// the same; two runs give the same pictures.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const int kWidth = 320, kHeight = 240;
const uint16_t kNear = 10, kFar = 5000;
const float kJetFrame = 3.0f;
enum : uint8_t { kCodeRunAction = 90 };  // runs the action its argument names
enum : uint32_t { kActionJetA = 9 };
// The particle systems: kind 34 in list 0; a jet is class 14.
enum : uint32_t { kSystemKind = 34, kJetClass = 14 };
// Where a particle system keeps its class, element count, oldest slot,
// capacity and ring; a jet element's position and alpha.
enum : uint32_t {
    kClass = 32,
    kCapacity = 37,
    kCount = 44,
    kTail = 45,
    kElements = 148,
    kElementSize = 40,
    kElementAlpha = 32,
};
// An element with at least this alpha (of the jet's 200) is checked.
enum : uint32_t { kCheckedAlpha = 120 };

CartLevelOptions jet_options(bool jet) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.headTurner = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    if (jet) o.events = {{kJetFrame, kCodeRunAction, kActionJetA}};
    return o;
}

std::string located_cart(const std::string& dir, const std::string& name, bool jet) {
    return headless_level_cart(dir, name, jet_options(jet));
}

using Pixel = HeadlessPixel;

bool project(const HeadlessRamDump& d, const float* p, Pixel* out) { return headless_project(d, p, kNear, out); }

struct Jets {
    int jets = 0, elements = 0;
    std::vector<Pixel> checked;  // the in-view elements of at least kCheckedAlpha
};

Jets find_jets(const HeadlessRamDump& d) {
    uint32_t lists = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "object_lists", &lists));
    Jets j;
    int guard = 0;
    for (uint32_t o = d.word(lists + 4 * kSystemKind); o != 0 && guard < 200; o = d.word(o + 8), guard++) {
        if (d.word(o + kClass) != kJetClass) continue;
        j.jets++;
        const int capacity = d.byte(o + kCapacity), count = (int8_t)d.byte(o + kCount);
        const uint32_t ring = d.word(o + kElements);
        for (int i = 0, slot = (int8_t)d.byte(o + kTail); i < count; i++, slot = (slot + 1) % capacity) {
            const uint32_t e = ring + kElementSize * slot;
            j.elements++;
            if (d.byte(e + kElementAlpha) < kCheckedAlpha) continue;
            const float p[3] = {d.f32(e), d.f32(e + 4), d.f32(e + 8)};
            Pixel px;
            if (project(d, p, &px)) j.checked.push_back(px);
        }
    }
    return j;
}

uint32_t at(const std::vector<uint32_t>& shot, const Pixel& p) { return shot[p.y * kWidth + p.x]; }

}  // namespace

TEST(HeadlessFlameJet, AnAnimationEventsFlameJetShowsWhereItsElementsLieTheSameInTwoRuns) {
    const std::string dir = test_tmp_dir("headless_flamejet_" + std::to_string(getpid()));
    const std::string path = located_cart(dir, "jet", true), plainPath = located_cart(dir, "plain", false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plainPath.empty());
    const std::vector<int> frames = {2, 10, 16};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun without = headless_run_with_dumps(plainPath, dir, frames);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        Jets j = find_jets(runs[0].dumps[i]);
        EXPECT_EQ(find_jets(without.dumps[i]).jets, 0);
        if (i == 0) {
            EXPECT_EQ(j.jets, 0);
            EXPECT_TRUE(shot == without.shots.shots[i]);
            continue;
        }
        EXPECT_GE(j.jets, 1);
        EXPECT_GE(j.checked.size(), 3u);
        int changed = 0;
        for (size_t k = 0; k < shot.size(); k++) changed += shot[k] != without.shots.shots[i][k];
        EXPECT_GE(changed, 500);
        for (const Pixel& p : j.checked)
            EXPECT_NE(at(shot, p), at(without.shots.shots[i], p)) << "element at pixel (" << p.x << ", " << p.y << ")";
    }
    unlink(path.c_str());
    unlink(plainPath.c_str());
}


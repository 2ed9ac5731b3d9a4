// The whole game program, headless and with no routine skipped, on the
// builder level with the player's Character in a cutscene zone: the level's
// cutscene starts a joint-pair emitter whose sparkles ask the character's
// tracker (the effect every character carries, linked to it) for its point
// (level action 22), and a puff stream from one of its joints (event 54). The
// cutscene then fades the character out, so that it is posed nowhere and the
// stream loses its joint point: the stream gives way to a waiting task,
// which makes the stream again once the character is back in view. The run
// goes on to its end, the same in two runs.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

enum : int16_t { kEffectsAt = 4, kHideAt = 30, kShowAt = 60, kCutsceneEnd = 300 };
enum : uint32_t {
    kKinds = 104,          // object kinds a list
    kTaskKind = 35,        // timed tasks
    kTrackerKind = 50,     // character trackers
    kEmitterKind = 41,     // joint-pair emitters
    kSystemKind = 34,      // particle systems
    kPuffClass = 4,
    kPuffEmitting = 0x02,  // a stopped stream lives on while its puffs fade
    kPuffWaitTaskKind = 2,
    kPuffWaitUpdate = 8,
};

CutKey action(int16_t op, uint8_t a2 = 0) { return {5, 0, op, a2, 0, 0}; }
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

// Cutscene 0 on the player's character: at kEffectsAt the emitter and the
// stream; its alpha (track channel 9) 255, then 0 from kHideAt, then 255
// again from kShowAt.
std::vector<uint8_t> links_cutscene() {
    CutColumn c;
    c.kind = 2;  // a character
    c.refA = 1;  // the player's, the cast's first
    // Standing at its start point, in the eye's view: a character out of
    // every view builds no joints.
    c.path = {{CART_START_X, -(int16_t)CART_DRAWN_FLOOR, CART_START_Z, 0}};
    c.params = {{255.0f, 1, 9, 0},      {255.0f, 1, 9, kHideAt - 1}, {0.0f, 1, 9, kHideAt},
                {0.0f, 1, 9, kShowAt - 1}, {255.0f, 1, 9, kShowAt}};
    c.events = {mark(kEffectsAt), action(108, 22), action(54)};
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

struct Census {
    // Emitting puff streams, tasks waiting to make one, trackers, emitters.
    int streams = 0, waiting = 0, trackers = 0, emitters = 0;
    bool operator==(const Census& o) const {
        return streams == o.streams && waiting == o.waiting && trackers == o.trackers && emitters == o.emitters;
    }
};

Census census(const HeadlessRamDump& dump, uint32_t lists) {
    Census c;
    auto head = [&](uint32_t list, uint32_t kind) { return dump.word(lists + 4 * (kKinds * list + kind)); };
    for (uint32_t list = 0; list < 2; list++) {
        for (uint32_t o = head(list, kSystemKind); o != 0; o = dump.word(o + 8))
            if (dump.word(o + 32) == kPuffClass && (dump.byte(o + 30) & kPuffEmitting)) c.streams++;
        for (uint32_t o = head(list, kTaskKind); o != 0; o = dump.word(o + 8))
            if (dump.byte(o + 19) == kPuffWaitTaskKind && dump.byte(o + 17) == kPuffWaitUpdate) c.waiting++;
        for (uint32_t o = head(list, kTrackerKind); o != 0; o = dump.word(o + 8)) c.trackers++;
        for (uint32_t o = head(list, kEmitterKind); o != 0; o = dump.word(o + 8)) c.emitters++;
    }
    return c;
}

}  // namespace

TEST(HeadlessFxLinks, ATrackedCharactersPuffStreamWaitsWhileItIsOutOfSightAndComesBack) {
    std::string dir = test_tmp_dir("headless_fx_links_" + std::to_string(getpid()));
    const std::string path = dir + "/links.z64";
    ASSERT_TRUE(headless_cutscene_cart(path, links_cutscene(), CartLevelOptions()));
    const std::string bin = tamsel_port_path();
    uint32_t lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    const std::vector<int> dumps = {10, 14, 18, 22, 26, 30, 40, 60, 80, 100};
    std::string ranges;
    for (int f : dumps) ranges += (ranges.empty() ? "" : ",") + std::to_string(f);
    std::vector<Census> runs[2];
    for (std::vector<Census>& run : runs) {
        HeadlessShots r = headless_run_shots(path, dir, {}, 2 * 100 + 20, {{"PORT_RAMDUMP", ranges}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "") << r.err;
        for (int f : dumps) {
            HeadlessRamDump dump;
            ASSERT_TRUE(dump.load(dir, f, true)) << f;
            run.push_back(census(dump, lists));
        }
    }
    const std::vector<Census>& a = runs[0];
    // The character's tracker lives throughout; the emitter from the event on.
    size_t shown = a.size(), hidden = a.size(), back = a.size();
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_GE(a[i].trackers, 1) << dumps[i];
        EXPECT_EQ(a[i].emitters, 1) << dumps[i];
        EXPECT_LE(a[i].streams + a[i].waiting, 1) << dumps[i];
        if (shown == a.size() && a[i].streams == 1) shown = i;
        if (shown < i && hidden == a.size() && a[i].waiting == 1) hidden = i;
        if (hidden < i && back == a.size() && a[i].streams == 1) back = i;
    }
    ASSERT_LT(shown, a.size()) << "no puff stream";
    ASSERT_LT(hidden, a.size()) << "the stream never waited for its joint point";
    EXPECT_EQ(a[hidden].streams, 0);
    ASSERT_LT(back, a.size()) << "the stream did not come back";
    EXPECT_EQ(a[back].waiting, 0);
    for (size_t i = 0; i < a.size(); i++) EXPECT_TRUE(runs[1][i] == a[i]) << dumps[i];
    unlink(path.c_str());
}

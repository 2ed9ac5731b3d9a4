// Long runs as a player makes them, without PORT_SOFT_STUBS, so that any
// routine that still stops the game fails them: the builder level with
// every part its cartridge builder has, played for 3,000 retraces by a
// controller script that walks, runs, jumps, swings, crouches and pauses;
// and the real start, through the front end, for 3,000 retraces with menu
// input. Each runs twice: both end normally, say nothing is missing and
// give the same pictures and heap hash.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/headless.h"

namespace {

// Both tests share this length. Other tests in this directory ask for two retraces a frame plus a
// few spare, and by that measure 3,000 retraces is about 1,500 frames. The last shot, at frame
// 1450, needs about 2,900, so lowering this number means moving the shots too.
const int kRetraces = 3000;

// What one run leaves behind for comparison. The status starts at -1, so a record that was never
// filled in fails the check for 0.
struct LongRun {
    int status = -1;
    std::string err;
    std::vector<std::vector<uint32_t>> shots;
    unsigned hash = 0;
    // Tells a missing hash line from a hash of 0. Without it, two runs that both print no hash
    // would compare equal as 0 and 0.
    bool hashSeen = false;
};

LongRun run_long(const std::string& program, const std::string& cart, const std::string& dir,
                 const std::string& script, const std::vector<int>& frames) {
    // Both runs use the same directory, so a save left there by the first could give the second a
    // different start. On the first run there may be no file to delete, and the result is ignored.
    unlink((dir + "/save.eep").c_str());
    HeadlessShots c = headless_run_unstubbed(program, cart, dir, frames, kRetraces,
                                             {{"PORT_MAX_SECONDS", "1200"}, {"PORT_INPUT", script}});
    LongRun r;
    r.status = c.status;
    r.err = c.err;
    r.shots = c.shots;
    // Takes the first hash line in the error output and reads the hexadecimal digits after it: a
    // line ending in 1f gives 31. If the line or its digits are missing, the hash stays 0 and
    // hashSeen stays false.
    const char* at = strstr(c.err.c_str(), "[port] heap hash ");
    if (at != nullptr && sscanf(at, "[port] heap hash %x", &r.hash) == 1) r.hashSeen = true;
    return r;
}

// Writes a controller script, replacing an old one, and returns its path, or an empty string if
// the file can't be opened, which callers must check. Each script line gives a frame, the buttons
// (a dash for none) and optional stick values, and holds until the next line: "460 B" followed by
// "470 -" keeps B down for ten frames.
std::string write_script(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) return "";
    fputs(text, f);
    fclose(f);
    return path;
}

void expect_two_equal_runs(const LongRun (&runs)[2]) {
    for (const LongRun& r : runs) {
        // A failed ASSERT leaves only this function, not the test that called it. Both tests call
        // it last, so nothing runs on after a bad status.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("not ported yet"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_TRUE(r.hashSeen) << r.err;
        // Two empty shots would compare equal below, so a picture missing from both runs has to be
        // caught here.
        for (const std::vector<uint32_t>& shot : r.shots) EXPECT_FALSE(shot.empty());
    }
    EXPECT_EQ(runs[0].hash, runs[1].hash);
    // The index comes from the first run's count and is used on both. That holds because both runs
    // are given the same frame list. Comparing inside EXPECT_TRUE keeps pixel values out of the
    // failure message.
    for (size_t i = 0; i < runs[0].shots.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << "shot " << i;
}

}  // namespace

TEST(HeadlessLongRun, TheWholeLevelPlaysForThreeThousandRetracesTheSameTwice) {
    // The process id keeps test processes running at the same time out of each other's files.
    std::string dir = test_tmp_dir("headless_long_level_" + std::to_string(getpid()));
    CartLevelOptions options;
    options.playerCharacter = true;
    options.walker = true;
    options.ledge = true;
    options.doorAndPlate = true;
    options.headTurner = true;
    options.silhouette = true;
    options.hudPieceModel = true;
    options.particleModels = true;
    options.effectHook = 20;
    options.viewNear = 10;
    options.viewFar = 5000;
    options.extraPlacements = headless_cutscene_zone();
    // This cutscene has no events and ends at 60; the script below likewise leaves the controller
    // idle until its frame 60.
    options.cutscenes = {headless_player_cutscene({}, 60)};
    const std::string cart = headless_level_cart(dir, "long_level", options);
    ASSERT_FALSE(cart.empty());
    // Frames: walk, run, jump while running, turn, swing, crouch, pause and
    // go on, walk the other way, jump, swing again, stand.
    const std::string script = write_script(dir + "/long_level.txt",
                                            "0 -\n"
                                            "60 - 0 40\n"
                                            "200 - 0 127\n"
                                            "300 A 0 127\n"
                                            "320 - 0 127\n"
                                            "360 - 90 90\n"
                                            "460 B\n"
                                            "470 -\n"
                                            "520 Z\n"
                                            "560 -\n"
                                            "600 START\n"
                                            "606 -\n"
                                            "700 START\n"
                                            "706 -\n"
                                            "760 - -127 0\n"
                                            "900 A -127 0\n"
                                            "920 - 0 -127\n"
                                            "1060 B 0 -127\n"
                                            "1070 -\n"
                                            "1200 B\n"
                                            "1210 -\n");
    ASSERT_FALSE(script.empty());
    // Frame 150 falls in the slow walk (60 to 200), 650 between the two START presses at 600 and
    // 700, and 1450 well after the last release at 1210. Retiming the script moves what these
    // shots show.
    const std::vector<int> frames = {150, 650, 1450};
    LongRun runs[2];
    for (LongRun& r : runs) r = run_long(tamsel_port_path(), cart, dir, script, frames);
    expect_two_equal_runs(runs);
}

TEST(HeadlessLongRun, TheRealStartRunsThreeThousandRetracesWithMenuInputTheSameTwice) {
    std::string dir = test_tmp_dir("headless_long_start_" + std::to_string(getpid()));
    const std::string cart = dir + "/long_start.z64";
    {
        Cartridge c;
        ASSERT_TRUE(cart_create(&c, cart, CART_Z64));
        cart_put_initial_data(&c, 0x100000);
        CartFrontendAssets a;
        a.menuTexts.assign(80, "TEXT");
        a.extraTexts.assign(80, "");
        cart_put_frontend_level(&c, CART_ASSET_ROOT + 0x1000, a);
        // The cartridge is finished and closed before either run opens it.
        cart_close(&c);
    }
    // Presses through the splash and the title, then the menu's stick and
    // buttons: each button held for three frames.
    const std::string script = write_script(dir + "/long_start.txt",
                                            "0 -\n"
                                            "100 A\n"
                                            "103 -\n"
                                            "300 START\n"
                                            "303 -\n"
                                            "500 START\n"
                                            "503 -\n"
                                            "600 - 0 -80\n"
                                            "603 -\n"
                                            "650 - 80 0\n"
                                            "653 -\n"
                                            "700 B\n"
                                            "703 -\n"
                                            "800 A\n"
                                            "803 -\n"
                                            "1000 START\n"
                                            "1003 -\n"
                                            "1200 B\n"
                                            "1203 -\n");
    ASSERT_FALSE(script.empty());
    // Each shot has its place in the script: 200 lies between the first A and the first START, 700
    // is the frame where B goes down, and 1450 comes after the last release at 1203.
    const std::vector<int> frames = {200, 700, 1450};
    LongRun runs[2];
    // This is a different program from the level test's, which uses tamsel_port_path.
    for (LongRun& r : runs) r = run_long(tamsel_port_game_path(), cart, dir, script, frames);
    expect_two_equal_runs(runs);
}

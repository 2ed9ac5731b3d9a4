// The whole game program, headless, on the builder level of the drawn room:
// each view's level geometry reaches the frame through the culled copy, which
// the map's visibility stream steers. A stream that hides every node from
// every leaf leaves the room out of the picture.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/headless.h"
#include "support/child.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

struct HeadlessRunResult {
    int status = -1;
    std::string err;
};

HeadlessRunResult run_headless(const std::string& cart, int retraces, std::vector<EnvChange> extra) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", test_tmp_dir("culling_save_" + std::to_string(getpid())) + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true}};
    env.insert(env.end(), extra.begin(), extra.end());
    ChildResult r = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    return {r.status, r.err};
}

std::string room_cart(const std::string& dir, uint32_t block_address, bool hidden) {
    std::string path = dir + (hidden ? "/hidden.z64" : "/room.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.sceneHidden = hidden;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block_address), options);
    cart_close(&cart);
    return path;
}

}  // namespace

// The call trace lists one culled copy of scene set 0 a frame, for view 0's
// bit, from the level's first drawn frame on.
TEST(HeadlessCulling, EachFramesLevelListIsTheCulledCopyForTheView) {
    std::string dir = test_tmp_dir("culling_trace_" + std::to_string(getpid()));
    std::string path = room_cart(dir, 0, false);
    ASSERT_FALSE(path.empty());
    HeadlessRunResult r = run_headless(path, 20, {{"PORT_CALLTRACE", "0,1000"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE* f = fopen((dir + "/calltrace.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<long> frames;
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        long frame;
        int depth;
        char name[64];
        if (sscanf(line, "%ld %d %63s", &frame, &depth, name) != 3 || strcmp(name, "gfx_copyLevelDlCulled") != 0)
            continue;
        // The view bit is the last of the six arguments.
        const char* args = strstr(line, " a=");
        ASSERT_NE(args, nullptr) << line;
        size_t end = strcspn(args + 1, " \n");
        EXPECT_EQ(std::string(args + 1, end).substr(end - 6), ",0,0,1") << line;
        frames.push_back(frame);
    }
    fclose(f);
    ASSERT_GE(frames.size(), 3u);
    for (size_t i = 1; i < frames.size(); i++) EXPECT_EQ(frames[i], frames[i - 1] + 1) << "copy " << i;
    unlink(path.c_str());
}

// With every node hidden by the stream the ground and walls are not drawn:
// the picture is the level's sky alone, one colour a row (the walls' and the
// ground's rows too), while with the builder's own stream the room breaks
// those rows up.
TEST(HeadlessCulling, AStreamThatHidesEveryNodeLeavesTheRoomOut) {
    std::string dir = test_tmp_dir("culling_hidden_" + std::to_string(getpid()));
    // Where the block lies: the relocated address of its first vertex load.
    std::string path = room_cart(dir, 0, false);
    ASSERT_FALSE(path.empty());
    HeadlessRunResult probe =
        run_headless(path, 6, {{"PORT_SHOT", "99"}, {"PORT_OUT", dir}, {"PORT_GFX_TRACE", "2"}, {"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;

    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "every node hidden" : "every node visible");
        path = room_cart(dir, block, hidden);
        ASSERT_FALSE(path.empty());
        HeadlessRunResult r = run_headless(path, 40, {{"PORT_SHOT", "15"}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        std::vector<uint32_t> shot = headless_read_shot(dir + "/shot_00015.ppm");
        ASSERT_FALSE(shot.empty());
        unlink((dir + "/shot_00015.ppm").c_str());
        unlink(path.c_str());
        EXPECT_EQ(shot[168], 0xA3A7F1u) << "the sky's gradient row 131 at the top";
        // Row 84 crosses the west and north walls, row 220 the ground.
        for (int y : {84, 220}) {
            bool uniform = true;
            for (int x = 0; x < 320; x++) uniform = uniform && shot[y * 320 + x] == shot[y * 320];
            EXPECT_EQ(uniform, hidden) << "row " << y;
        }
    }
}

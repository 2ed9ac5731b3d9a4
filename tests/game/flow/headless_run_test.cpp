// The whole game program, headless, on a builder cartridge with one level
// (descriptor, scene block, props): it boots, loads the level, runs frame
// after frame until the retrace limit and reports what it did. Two runs do
// exactly the same work.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

struct RunReport {
    int status = -1;
    long retraces = -1, graphicsTasks = -1, audioTasks = -1, buffersShown = -1;
    unsigned hash = 0;
    bool hashSeen = false;
    std::string err;
};

RunReport run_headless(const std::string& cart, int retraces, std::vector<EnvChange> extra = {}) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "1"},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", test_tmp_dir("headless_save_" + std::to_string(getpid())) + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true}};
    env.insert(env.end(), extra.begin(), extra.end());
    ChildResult r = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    RunReport rep;
    rep.status = r.status;
    rep.err = r.err;
    const char* at = strstr(r.err.c_str(), "[port] ");
    for (; at != nullptr; at = strstr(at + 1, "[port] ")) {
        long vis, gfx, audio, shown;
        double seconds, cpu;
        if (sscanf(at, "[port] %ld VIs (%lf s of game time), %ld graphics tasks, %ld audio tasks, %ld buffers shown, %lf s CPU",
                   &vis, &seconds, &gfx, &audio, &shown, &cpu) == 6) {
            rep.retraces = vis;
            rep.graphicsTasks = gfx;
            rep.audioTasks = audio;
            rep.buffersShown = shown;
        }
        if (sscanf(at, "[port] heap hash %x", &rep.hash) == 1) rep.hashSeen = true;
    }
    return rep;
}

std::string level_cart(const std::string& dir) {
    std::string path = dir + "/level.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart);
    cart_close(&cart);
    return path;
}

}  // namespace

TEST(HeadlessRun, ReachesTheLevelAndDrawsOneTaskPerFrameTheSameEachRun) {
    std::string dir = test_tmp_dir("headless_" + std::to_string(getpid()));
    std::string path = dir + "/level.z64";
    Cartridge cart;
    ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart);
    cart_close(&cart);

    const int kRetraces = 300;
    RunReport a = run_headless(path, kRetraces);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err.find("FATAL"), std::string::npos) << a.err;
    EXPECT_EQ(a.retraces, kRetraces) << a.err;
    ASSERT_TRUE(a.hashSeen) << a.err;
    // The level's frames ran: the world update reached the players.
    EXPECT_NE(a.err.find("[port] not ported yet, skipped: player_updateAll\n"), std::string::npos) << a.err;
    // A level runs at 2 retraces a frame and every frame sends one graphics
    // task, each shown in its turn.
    EXPECT_EQ(a.graphicsTasks, kRetraces / 2) << a.err;
    EXPECT_EQ(a.buffersShown, a.graphicsTasks) << a.err;
    // The audio thread builds one audio frame every second retrace from the
    // start of the main loop (a few retraces after boot).
    EXPECT_GE(a.audioTasks, kRetraces / 2 - 10) << a.err;
    EXPECT_LE(a.audioTasks, kRetraces / 2) << a.err;

    RunReport b = run_headless(path, kRetraces);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.graphicsTasks, a.graphicsTasks);
    EXPECT_EQ(b.hash, a.hash);
    unlink(path.c_str());
}

TEST(HeadlessRun, ScreenshotsOfTheChosenFramesAreWrittenWithoutAFatal) {
    std::string dir = test_tmp_dir("headless_shots_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    RunReport r = run_headless(path, 40, {{"PORT_SHOT", "2,15-16"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    for (int frame : {2, 15, 16}) {
        char name[32];
        snprintf(name, sizeof name, "/shot_%05d.ppm", frame);
        std::string shot = dir + name;
        EXPECT_NE(r.err.find("[gfx] frame " + std::to_string(frame) + " -> " + shot + "\n"), std::string::npos)
            << r.err;
        struct stat st;
        ASSERT_EQ(stat(shot.c_str(), &st), 0) << shot;
        EXPECT_EQ(st.st_size, 15 + 320 * 240 * 3);
    }
    struct stat st;
    EXPECT_NE(stat((dir + "/shot_00003.ppm").c_str(), &st), 0);
    unlink(path.c_str());
}

// PORT_RAMDUMP: the game's RAM and the program's own data above it, read
// back from the dumps of the chosen frames.
TEST(HeadlessRun, RamDumpsOfTheChosenFramesHoldTheGameAndTheProgramsData) {
    std::string dir = test_tmp_dir("headless_ram_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    RunReport r = run_headless(path, 20, {{"PORT_RAMDUMP", "3,5-6"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> dumps;
    for (int frame : {3, 5, 6}) {
        char name[32];
        snprintf(name, sizeof name, "/ram_%05d.bin", frame);
        std::string file = dir + name;
        std::string line = "[port] memory at frame " + std::to_string(frame) + " -> " + file + " (";
        size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        unsigned long size = strtoul(r.err.c_str() + at + line.size(), nullptr, 10);
        FILE* f = fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        std::string bytes(size + 1, '\0');
        bytes.resize(fread(&bytes[0], 1, size + 1, f));
        fclose(f);
        ASSERT_EQ(bytes.size(), size) << file;
        ASSERT_GT(size, 0x400000ul);
        // The heap's first block links to another block of the heap.
        const uint8_t* b = (const uint8_t*)bytes.data() + 0xE9D14;
        uint32_t link = (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
        EXPECT_TRUE(link > 0x800E9D14u && link < 0x80400000u) << std::hex << link;
        // The program's read-only data follows the 4 MB.
        EXPECT_NE(bytes.find("[port] memory at frame %ld -> %s (%lu bytes)\n", 0x400000), std::string::npos);
        dumps.push_back(bytes);
    }
    EXPECT_NE(dumps[1].substr(0, 0x400000), dumps[2].substr(0, 0x400000)) << "the game ran between frames 5 and 6";
    struct stat st;
    EXPECT_NE(stat((dir + "/ram_00004.bin").c_str(), &st), 0);
    unlink(path.c_str());
}

// PORT_INPUT: the game's controller read, which its scheduler's timer
// message completes once a frame, takes each scripted state on the frame the
// script names; two runs read the same and end the same.
TEST(HeadlessRun, ControllerScriptReachesTheGamesReadOnItsFrames) {
    std::string dir = test_tmp_dir("headless_input_" + std::to_string(getpid()));
    std::string script = dir + "/pad.txt";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("5 A\n9 B+Z 40 -50\n14 -\n", f);
    fclose(f);
    std::string lines[2];
    unsigned hashes[2];
    for (int run = 0; run < 2; run++) {
        std::string path = level_cart(dir);
        ASSERT_FALSE(path.empty());
        RunReport r = run_headless(path, 40, {{"PORT_INPUT", script}});
        unlink(path.c_str());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[input] 3 states from " + script + "\n"), std::string::npos) << r.err;
        for (size_t at = r.err.find("[input] frame "); at != std::string::npos; at = r.err.find("[input] frame ", at + 1))
            lines[run] += r.err.substr(at, r.err.find('\n', at) + 1 - at);
        ASSERT_TRUE(r.hashSeen) << r.err;
        hashes[run] = r.hash;
    }
    EXPECT_EQ(lines[0],
              "[input] frame 5: buttons 8000 stick 0 0\n"
              "[input] frame 9: buttons 6000 stick 40 -50\n"
              "[input] frame 14: buttons 0000 stick 0 0\n");
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(hashes[1], hashes[0]);
}

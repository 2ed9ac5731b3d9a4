// The whole game program, headless, on a builder cartridge with one level
// (descriptor, scene block, props): it boots, loads the level, runs frame
// after frame until the retrace limit and reports what it did. Two runs do
// exactly the same work.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/fuzz.h"
#include "support/headless.h"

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
                                  {"PORT_SOFT_STUBS", "", true},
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

typedef HeadlessRamDump RamDump;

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
    // The level's frames ran: the world update went past the players to its
    // last step.
    EXPECT_EQ(a.err.find("[port] not ported yet, skipped: player_"), std::string::npos) << a.err;
    EXPECT_NE(a.err.find("[port] left out, its game data is not known: heap_agePageRecords\n"), std::string::npos)
        << a.err;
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

// The props' passes, the pose trails and the glares run in the level's
// frames: run without PORT_SOFT_STUBS, nothing in them stops the game, and
// the log names no routine as not ported.
TEST(HeadlessRun, PropTrailAndGlareRoutinesRunInTheLevelsFrames) {
    std::string dir = test_tmp_dir("headless_props_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    RunReport r = run_headless(path, 40, {{"PORT_SOFT_STUBS", "", true}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not ported yet"), std::string::npos) << r.err;
    EXPECT_EQ(r.retraces, 40) << r.err;
    unlink(path.c_str());
}

// The render thread draws the same pictures as inline drawing, frame for
// frame, and both runs end with the graphics report.
TEST(HeadlessRun, TheRenderThreadDrawsTheSameScreenshotsAsInline) {
    std::string dir = test_tmp_dir("headless_async_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    const int frames[] = {2, 9, 15, 16};
    std::string shots[2][4];
    for (int async = 0; async < 2; async++) {
        std::string out = dir + (async ? "/async" : "/inline");
        mkdir(out.c_str(), 0755);
        RunReport r = run_headless(path, 40,
                                   {{"PORT_SHOT", "2,9,15-16"}, {"PORT_OUT", out}, {"PORT_ASYNC_DRAW", async ? "1" : "0"}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[gfx] drawing cost by wall clock, per 300 frames"), std::string::npos) << r.err;
        bool thread_line = r.err.find("[gfx] render thread on: tasks drawn beside the game (headless") != std::string::npos;
        EXPECT_EQ(thread_line, async == 1) << r.err;
        if (async) EXPECT_NE(r.err.find("[gfx] render thread: 20 tasks;"), std::string::npos) << r.err;
        for (int i = 0; i < 4; i++) {
            char name[32];
            snprintf(name, sizeof name, "/shot_%05d.ppm", frames[i]);
            FILE* f = fopen((out + name).c_str(), "rb");
            ASSERT_NE(f, nullptr) << out + name;
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) shots[async][i].append(buf, n);
            fclose(f);
        }
    }
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(shots[0][i].size(), 15u + 320 * 240 * 3) << frames[i];
        EXPECT_TRUE(shots[0][i] == shots[1][i]) << "frame " << frames[i];
    }
    unlink(path.c_str());
}

namespace {

std::string drawn_cart(const std::string& dir, uint32_t block_address) {
    std::string path = dir + "/drawn.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart, cart_drawn_scene_block(block_address));
    cart_close(&cart);
    return path;
}


}  // namespace

// The level's scene block holds a room: a textured, vertex-coloured ground and
// walls with one pattern in two texel formats, seen from the origin through
// the block's own projection, under the level's gradient sky. Its texture images and matrices are addressed
// where the block lies in the game's RAM, which a first run reads from the
// walk's trace; the picture is then drawn by the game's own frame.
TEST(HeadlessRun, TheLevelsGeometryIsDrawnTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_drawn_" + std::to_string(getpid()));
    std::string path = drawn_cart(dir, 0);
    ASSERT_FALSE(path.empty());
    RunReport probe = run_headless(path, 6, {{"PORT_SHOT", "99"}, {"PORT_OUT", dir}, {"PORT_GFX_TRACE", "2"},
                                             {"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;
    path = drawn_cart(dir, block);

    std::vector<uint32_t> shots[2];
    for (int run = 0; run < 2; run++) {
        RunReport r = run_headless(path, 40, {{"PORT_SHOT", "15"}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        shots[run] = headless_read_shot(dir + "/shot_00015.ppm");
        ASSERT_FALSE(shots[run].empty());
        unlink((dir + "/shot_00015.ppm").c_str());
    }
    EXPECT_TRUE(shots[0] == shots[1]);
    struct Pixel {
        const char* what;
        int x, y;
        uint32_t rgb;
    } pixels[] = {
        // The level's gradient sky shows above the walls: map 0's rows from
        // (0, 0, 191) to (208, 213, 255) over rows 0 to 167, row i being
        // (208 i / 167, 213 i / 167, 191 + 64 i / 167) truncated. The sky
        // follows the player's camera: the follow camera keeps the eye about
        // 100 units over the floor and raises the target to the character's
        // look height, so the view is nearly level and the top of the screen
        // shows row 131, (163, 167, 241), growing toward the horizon below.
        {"the sky at the top, gradient row 131", 168, 0, 0xA3A7F1},
        {"the sky's gradient row 131 across the screen", 150, 0, 0xA3A7F1},
        {"the sky lower down, row 139", 168, 20, 0xADB1F4},
        {"the west wall, IA8 dark grey", 8, 84, 0x444444},
        {"the west wall, IA8 white", 44, 8, 0xFFFFFF},
        {"the north wall, RGBA16 red", 180, 84, 0xFF0000},
        {"the north wall, RGBA16 white", 272, 8, 0xFFFFFF},
        {"the ground, white texels in its green", 120, 220, 0x40C040},
        {"the ground, red texels in its green", 268, 184, 0x400000},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(shots[0][p.y * 320 + p.x], p.rgb) << p.what;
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

// A profiling window still open when the run reaches its retrace limit: the
// program's end writes the samples taken (16 bytes each) and says so.
TEST(HeadlessRun, AProfileWindowOpenAtTheEndIsWrittenWhenTheRunEnds) {
    std::string dir = test_tmp_dir("headless_prof_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    const std::string samples = dir + "/samples.bin";
    unlink(samples.c_str());
    RunReport r = run_headless(path, 20, {{"PORT_GFX", "1"}, {"PORT_PROF", samples}, {"PORT_PROF_FRAMES", "0-1000"}});
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned long count = 0;
    bool written = false;
    for (size_t at = r.err.find("[prof] "); at != std::string::npos; at = r.err.find("[prof] ", at + 1)) {
        char to[4096];
        if (sscanf(r.err.c_str() + at, "[prof] %lu samples -> %4095s", &count, to) == 2) written = to == samples;
    }
    ASSERT_TRUE(written) << r.err;
    struct stat st;
    ASSERT_EQ(stat(samples.c_str(), &st), 0);
    EXPECT_EQ((unsigned long)st.st_size, count * 16);
    unlink(path.c_str());
}

namespace {

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += (double)s[i] * s[i];
    return to > from ? sqrt(sum / (double)(to - from)) : 0.0;
}

}  // namespace

// The level's descriptor names a song of the cartridge's sound bank: the
// level load starts it on a music track, and the WAV of the run holds it
// while the level runs. Two runs write the same samples.
TEST(HeadlessRun, TheLevelsSongIsHeardInTheWavTheSameEachRun) {
    std::string dir = test_tmp_dir("headless_music_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    const int kRetraces = 240;
    std::vector<int16_t> wav[2];
    uint32_t rate = 0;
    for (int run = 0; run < 2; run++) {
        std::string out = dir + "/run" + std::to_string(run) + ".wav";
        RunReport r = run_headless(path, kRetraces, {{"PORT_AUDIO_OUT", out}, {"PORT_PLAY", "", true}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        wav[run] = headless_read_wav(out, &rate);
        ASSERT_GT(rate, 20000u) << r.err;
        // Most of the run's sound: what the audio thread made after boot.
        ASSERT_GT(wav[run].size(), (size_t)rate * 2 * kRetraces / 60 * 9 / 10) << r.err;
    }
    // The level runs from its first frames on: its second half is loud (a
    // square wave of about a fifth of full scale), both channels.
    const std::vector<int16_t>& s = wav[0];
    size_t half = s.size() / 2 & ~(size_t)1;
    std::vector<int16_t> left, right;
    for (size_t i = half; i + 1 < s.size(); i += 2) {
        left.push_back(s[i]);
        right.push_back(s[i + 1]);
    }
    EXPECT_GT(rms(left, 0, left.size()), 1000.0);
    EXPECT_GT(rms(right, 0, right.size()), 1000.0);
    // Once the song is heard it goes on: no run of silent frames follows
    // (the loop of its wave restarts the decoder from the loop's state).
    size_t start = 0;
    while (start < s.size() && abs(s[start]) < 1000) start++;
    size_t longest = 0, run = 0;
    for (size_t i = start & ~(size_t)1; i + 1 < s.size(); i += 2) {
        run = s[i] == 0 && s[i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 4u) << "silent frames after the start";
    EXPECT_TRUE(wav[0] == wav[1]);
    unlink(path.c_str());
}

namespace {

// The level's assets mutated in the cartridge file (disabled by default, see
// support/fuzz.h): a run of 60 retraces ends, or stops with a fatal of its
// own, never with a signal or at the time limit.
const uint32_t kFuzzFrom = CART_ASSET_ROOT, kFuzzBytes = 0x1000;  // the assets end before 0xCC8
std::string fuzz_cart;
std::vector<uint8_t> fuzz_seed;

void fuzz_level(const std::vector<uint8_t>& input) {
    // The cartridge's own bytes first: a run cut short leaves the last input.
    std::vector<uint8_t> bytes = fuzz_seed;
    if (!input.empty()) memcpy(bytes.data(), input.data(), input.size() < kFuzzBytes ? input.size() : kFuzzBytes);
    FILE* f = fopen(fuzz_cart.c_str(), "r+b");
    fseek(f, kFuzzFrom, SEEK_SET);
    fwrite(bytes.data(), 1, kFuzzBytes, f);
    fclose(f);
    RunReport r = run_headless(fuzz_cart, 60, {{"PORT_MAX_SECONDS", "60"}});
    if ((r.status != 0 && r.status != 3) || r.err.find("FATAL: signal") != std::string::npos ||
        r.err.find("time limit (PORT_MAX_SECONDS)") != std::string::npos) {
        size_t at = r.err.find("[port] signal");
        if (at == std::string::npos) at = r.err.size() > 3000 ? r.err.size() - 3000 : 0;
        fprintf(stdout, "%s\n", r.err.substr(at, 3000).c_str());
        fflush(stdout);  // abort() leaves the buffer unwritten
        abort();
    }
}

}  // namespace

TEST(HeadlessRun, DISABLED_FuzzLevelAssets) {
    std::string dir = test_tmp_dir("headless_fuzz_" + std::to_string(getpid()));
    fuzz_cart = level_cart(dir);
    ASSERT_FALSE(fuzz_cart.empty());
    fuzz_seed.resize(kFuzzBytes);
    FILE* f = fopen(fuzz_cart.c_str(), "rb");
    fseek(f, kFuzzFrom, SEEK_SET);
    ASSERT_EQ(fread(fuzz_seed.data(), 1, kFuzzBytes, f), kFuzzBytes);
    fclose(f);
    EXPECT_EQ(fuzz_run("level", {fuzz_seed}, fuzz_level, fuzz_ends_normally, kFuzzBytes, {}, 120).size(), 0u);
    unlink(fuzz_cart.c_str());
}

namespace {

// One step of the game's 33-bit shift-register generator (bit 32 in the
// high word): the value rotated right by one, the old low word shifted left
// by 12 mixed in, then bits 20-31 folded into bits 0-11.
uint64_t random_step(uint64_t s) {
    uint32_t lo = (uint32_t)s, t = (uint32_t)(s >> 32 & 1) << 31 | lo >> 1;
    t ^= lo << 12;
    return (uint64_t)(lo & 1) << 32 | (t ^ (t >> 20 & 0xFFF));
}

}  // namespace

// PORT_CALLTRACE over the level's first frames lists every draw of the
// random-number generator: the task list's and the scenery items' (placed
// at the level load) among them, and no draw is missing between two that
// are listed (each listed value follows from the one before by as many
// steps as lines lie between them).
TEST(HeadlessRun, TheCallTraceListsEveryRandomDrawOfTheLevel) {
    std::string dir = test_tmp_dir("headless_trace_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    RunReport r = run_headless(path, 20, {{"PORT_CALLTRACE", "0,1000"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE* f = fopen((dir + "/calltrace.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> callers;
    std::vector<long long> values;  // -1: a float draw, whose value is not listed
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        long frame;
        int depth;
        char name[64], caller[64];
        if (sscanf(line, "%ld %d %63s a=%63s", &frame, &depth, name, caller) != 4) continue;
        int value;
        const char* result = strstr(line, " r=");
        if (strcmp(name, "math_random") == 0 && result != nullptr && sscanf(result, " r=%d", &value) == 1)
            values.push_back((uint32_t)value);
        else if (strcmp(name, "math_randomFloat") == 0)
            values.push_back(-1);
        else
            continue;
        if (std::find(callers.begin(), callers.end(), caller) == callers.end()) callers.push_back(caller);
    }
    fclose(f);
    EXPECT_GE(callers.size(), 3u) << "callers: " << callers.size();
    ASSERT_GE(values.size(), 2u);
    ASSERT_GE(values[0], 0);
    // The first listed value is the low word; bit 32 is either.
    bool follows[2] = {true, true};
    for (uint64_t high = 0; high < 2; high++) {
        uint64_t s = high << 32 | (uint64_t)values[0];
        for (size_t i = 1; i < values.size() && follows[high]; i++) {
            s = random_step(s);
            if (values[i] >= 0 && (uint32_t)s != (uint32_t)values[i]) follows[high] = false;
        }
    }
    EXPECT_TRUE(follows[0] || follows[1]) << values.size() << " draws listed";
    unlink(path.c_str());
}

// The level load reads the builder level's placements and waypoints, and its
// first zone pass puts the character that stands in the start zone into that
// zone: bit 0 of slot 0's zone bits. Read from a memory dump through the
// program's symbols.
TEST(HeadlessRun, TheLevelLoadReadsThePlacementsAndWaypoints) {
    std::string dir = test_tmp_dir("headless_zones_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t records = 0, count = 0, nodes = 0, nodeCount = 0, zones = 0;
    const std::string bin = tamsel_port_path();
    ASSERT_TRUE(elf_symbol_address(bin, "placement_records", &records));
    ASSERT_TRUE(elf_symbol_address(bin, "placement_count", &count));
    ASSERT_TRUE(elf_symbol_address(bin, "waypoints", &nodes));
    ASSERT_TRUE(elf_symbol_address(bin, "waypointCount", &nodeCount));
    ASSERT_TRUE(elf_symbol_address(bin, "placement_slotZones", &zones));
    RunReport r = run_headless(path, 12, {{"PORT_RAMDUMP", "4"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* gone : {"placement_load", "waypoint_load", "task_levelLoad", "placement_updateAll",
                             "placement_updateMarkers"})
        EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    RamDump dump;
    ASSERT_TRUE(dump.load(dir, 4));
    auto read_at = [&](uint32_t address, size_t size) { return dump.bytes(address, size); };
    auto word = [&](uint32_t address) { return dump.word(address); };
    EXPECT_EQ(word(count), CART_LEVEL_PLACEMENTS);
    std::vector<uint8_t> n = read_at(nodeCount, 2);
    EXPECT_EQ(n[0] | n[1] << 8, (int)CART_LEVEL_WAYPOINTS);
    // The liquid box, converted: its position and the sine of its yaw.
    std::vector<uint8_t> liquid = read_at(word(records) + 52, 52);
    int16_t x, y, z;
    memcpy(&x, &liquid[0], 2);
    memcpy(&y, &liquid[2], 2);
    memcpy(&z, &liquid[4], 2);
    float sinYaw;
    memcpy(&sinYaw, &liquid[44], 4);
    EXPECT_EQ(x, CART_LIQUID_X);
    EXPECT_EQ(y, CART_LIQUID_Y);
    EXPECT_EQ(z, CART_LIQUID_Z);
    EXPECT_NEAR(sinYaw, 0.5f, 1e-3f);
    EXPECT_EQ(liquid[21], 6 << 2 | 2);
    // The third waypoint's position and links.
    std::vector<uint8_t> w = read_at(word(nodes) + 2 * 16, 16);
    int16_t wx, wz;
    memcpy(&wx, &w[0], 2);
    memcpy(&wz, &w[4], 2);
    EXPECT_EQ(wx, 300);
    EXPECT_EQ(wz, -100);
    EXPECT_EQ(w[9], 3);
    EXPECT_EQ(w[10], 1);
    // Slot 0 (the level's character) is in the start zone and not in the liquid.
    std::vector<uint8_t> bits = read_at(zones, 8);
    EXPECT_EQ(bits[0] & 3, 1);
    unlink(path.c_str());
}

// At level load the builder level's placements are spawned and handed to
// their kind handlers: the kind-15 and kind-24 points are in their lists, the
// tremor zone in the tremor list with its area, and the area spawner's task
// (task kind 34, bound to its placement) in the task list. Read from a memory
// dump through the program's symbols.
TEST(HeadlessRun, TheLevelLoadSpawnsThePlacementsAndRunsTheirHandlers) {
    std::string dir = test_tmp_dir("headless_spawn_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    const std::string bin = tamsel_port_path();
    uint32_t records = 0, list15 = 0, list24 = 0, tremor = 0, tremorArea = 0, lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "placement_records", &records));
    ASSERT_TRUE(elf_symbol_address(bin, "placementList15", &list15));
    ASSERT_TRUE(elf_symbol_address(bin, "placementList24", &list24));
    ASSERT_TRUE(elf_symbol_address(bin, "tremorZoneList", &tremor));
    ASSERT_TRUE(elf_symbol_address(bin, "tremorZoneArea", &tremorArea));
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    RunReport r = run_headless(path, 12, {{"PORT_RAMDUMP", "4"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* gone : {"placement_resetLists", "placement_spawnAll", "placement_runTypeHandlers",
                             "levelSetup_resetState", "LevelInitTable"})
        EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    RamDump dump;
    ASSERT_TRUE(dump.load(dir, 4));
    const uint32_t base = dump.word(records);
    auto placement = [&](int i) { return base + 52u * (uint32_t)i; };
    // {next, placement}, one node each.
    uint32_t node = dump.word(list15);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(dump.word(node), 0u);
    EXPECT_EQ(dump.word(node + 4), placement(2));
    node = dump.word(list24);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(dump.word(node + 4), placement(3));
    // {placement, volume, area, next}.
    node = dump.word(tremor);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(dump.word(node), placement(4));
    EXPECT_EQ(dump.word(node + 12), 0u);
    const float area = 3.14159265f * CART_MADE_RADIUS * CART_MADE_RADIUS;
    float f;
    uint32_t w = dump.word(tremorArea);
    memcpy(&f, &w, 4);
    EXPECT_NEAR(f, area, 1.0f);
    // The spawner placement is marked handled; its task is in list 1 of the
    // task kind, with the placement at the start of its data.
    EXPECT_EQ(dump.bytes(placement(5) + 22, 1)[0] & 4, 4);
    const uint32_t kTaskKind = 35, kKinds = 104;
    bool found = false;
    for (uint32_t t = dump.word(lists + 4 * (kKinds + kTaskKind)); t != 0 && !found; t = dump.word(t + 8))
        found = dump.bytes(t + 19, 1)[0] == 34 && dump.word(t + 44) == placement(5);
    EXPECT_TRUE(found);
    unlink(path.c_str());
}

// The level's cast: the builder cartridge's fixed record of class 15 is
// spawned at level load. Its record is read from a memory dump at the address
// of the character array in the program's symbol table.
TEST(HeadlessRun, TheLevelLoadSpawnsTheCastsFixedCharacter) {
    std::string dir = test_tmp_dir("headless_cast_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    ASSERT_GE(characters, 0x80000000u);
    RunReport r = run_headless(path, 12, {{"PORT_RAMDUMP", "4"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* gone : {"character_clearAll", "character_initPlayerBounds", "character_releaseUnusedKinds",
                             "level_loadCharacterSpawns"})
        EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    RamDump dump;
    ASSERT_TRUE(dump.load(dir, 4));
    auto read_at = [&](uint32_t address, size_t size) { return dump.bytes(address, size); };
    const size_t kRecord = 812, kSlots = 26;
    std::vector<uint8_t> cast = read_at(characters, kRecord * kSlots);
    // The record asks for the kind's mesh, so its model was loaded: 8
    // vertices, 12 triangles, and two vertex runs (one per joint).
    uint32_t vertices = 0, triangles = 0, runs = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "kindVertexCounts", &vertices));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "kindTriangleCounts", &triangles));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "kindVertexRunCounts", &runs));
    for (auto [table, expected] : {std::pair<uint32_t, int>{vertices, 8}, {triangles, 12}, {runs, 2}}) {
        std::vector<uint8_t> v = read_at(table + 2 * CART_CHARACTER_KIND, 2);
        EXPECT_EQ(v[0] | v[1] << 8, expected);
    }
    auto u32at = [&](size_t at) { uint32_t v; memcpy(&v, &cast[at], 4); return v; };
    auto f32at = [&](size_t at) { float v; memcpy(&v, &cast[at], 4); return v; };
    // One player plays on the builder level; its own record (0) is disabled,
    // so the character takes the first free slot, 0, the player's, and the
    // player's set-up puts it at start point 0. Records 0 and 1 get ids 1
    // and 2 from the cast, in order; the others never spawn.
    std::vector<int> used;
    for (size_t slot = 0; slot < kSlots; slot++)
        if (u32at(slot * kRecord) != 0) used.push_back((int)slot);
    ASSERT_EQ(used, std::vector<int>{0});
    const uint8_t* c = &cast[0];
    EXPECT_EQ(u32at(0), CART_CHARACTER_CLASS);     // classId
    EXPECT_EQ(c[4], CART_CHARACTER_KIND);          // kind
    EXPECT_EQ(f32at(20), (float)CART_START_X);  // posX
    EXPECT_EQ(f32at(24), (float)CART_START_Y);
    EXPECT_EQ(f32at(28), (float)CART_START_Z);
    EXPECT_EQ(c[59], 2);                           // id
    EXPECT_EQ(c[294], CART_CHARACTER_RECORD);      // spawnIndex
    unlink(path.c_str());
}

// The characters' update pass runs once a frame: its frame counter, read
// from memory dumps at frames 4 and 7, grew by 3 and its tick clock with
// it. The cast's class-15 character takes its turn while it is seen (its
// visibility byte set by the visibility pass): it is counted once a frame
// and plays its animation 0 from the cartridge (two keys, ten frames).
// Unseen, the pass leaves it as it was.
TEST(HeadlessRun, TheCharacterPassRunsEachFrameAndTheCastsCharacterPlaysItsAnimation) {
    std::string dir = test_tmp_dir("headless_update_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0, counter = 0, clock = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "character_frameCounter", &counter));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "character_tickClock", &clock));
    RunReport r = run_headless(path, 24, {{"PORT_RAMDUMP", "4,7"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* gone : {"character_updateAll", "character_allocJointBuffers", "character_clearAttachmentList",
                             "character_allocPlayerExtras", "character_resetExtraByte"})
        EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;

    struct Frame {
        uint32_t counter, clock, state;
        std::vector<uint8_t> ch, anim;
    } at[2];
    const int frames[2] = {4, 7};
    for (int i = 0; i < 2; i++) {
        RamDump dump;
        ASSERT_TRUE(dump.load(dir, frames[i])) << frames[i];
        auto read_at = [&](uint32_t address, size_t size) { return dump.bytes(address, size); };
        auto u32of = [](const std::vector<uint8_t>& b, size_t o) { uint32_t v; memcpy(&v, &b[o], 4); return v; };
        at[i].counter = u32of(read_at(counter, 4), 0);
        at[i].clock = u32of(read_at(clock, 4), 0);
        at[i].ch = read_at(characters, 812);  // slot 0: the cast's character
        at[i].state = u32of(at[i].ch, 664);   // its animation state
        if (at[i].state >= 0x80000000u && at[i].state < 0x80400000u) at[i].anim = read_at(at[i].state, 64);
    }
    EXPECT_EQ(at[1].counter - at[0].counter, 3u);
    EXPECT_GE(at[1].clock - at[0].clock, 3u);
    for (const Frame& a : at) {
        uint32_t classId;
        memcpy(&classId, &a.ch[0], 4);
        ASSERT_EQ(classId, CART_CHARACTER_CLASS);
    }
    auto s16of = [](const std::vector<uint8_t>& b, size_t o) { int16_t v; memcpy(&v, &b[o], 2); return v; };
    const size_t kUpdateCount = 18, kAnimId = 124, kGuardTimer = 281, kVisibility = 690;
    if (at[0].ch[kVisibility] == 0 || at[1].ch[kVisibility] == 0) {
        // Not seen (the visibility pass has not marked it): no turn taken.
        EXPECT_EQ(s16of(at[1].ch, kUpdateCount), s16of(at[0].ch, kUpdateCount));
        EXPECT_NE(at[1].ch[kGuardTimer], 100);
    } else {
        EXPECT_EQ(s16of(at[1].ch, kUpdateCount) - s16of(at[0].ch, kUpdateCount), 3);
        EXPECT_EQ(s16of(at[1].ch, kAnimId), 0);
        EXPECT_EQ(at[1].ch[kGuardTimer], 100);
        ASSERT_EQ(at[1].anim.size(), 64u);
        float frame, count;
        uint32_t keys;
        memcpy(&frame, &at[1].anim[8], 4);
        memcpy(&count, &at[1].anim[24], 4);
        memcpy(&keys, &at[1].anim[40], 4);
        EXPECT_EQ((at[1].anim[4] | at[1].anim[5] << 8) & 0x7FFF, 0);  // animation 0
        EXPECT_NE(keys, 0u);
        EXPECT_EQ(count, (float)CART_ANIM_FRAMES);
        EXPECT_GE(frame, 0.0f);
        EXPECT_LT(frame, count);
    }
}

// The level load reads the builder level's start points and its link, and
// resets the HUD's level state: none of them is named as not ported, and a
// memory dump holds the converted records where the symbols point.
TEST(HeadlessRun, TheLevelLoadReadsTheStartPointsAndTheLevelLink) {
    std::string dir = test_tmp_dir("headless_start_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t records = 0, count = 0, links = 0, linkCount = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "startPoint_records", &records));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "startPoint_count", &count));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "levelLinks", &links));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "levelLinkCount", &linkCount));
    RunReport r = run_headless(path, 12, {{"PORT_RAMDUMP", "4"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* gone : {"startPoints_load", "startPoints_levelHook", "levelLinks_load", "level_resetCounters",
                             "player_resetStats", "player_resetViewStates", "player_setStartValues",
                             "player_clearBlock", "player_copyCarriedValues", "player_setStat", "player_getStat"})
        EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    RamDump dump;
    ASSERT_TRUE(dump.load(dir, 4));
    auto read_at = [&](uint32_t address, size_t size) { return dump.bytes(address, size); };
    auto word = [&](uint32_t address) { return dump.word(address); };
    EXPECT_EQ(word(count), (uint32_t)CART_START_POINTS);
    uint32_t at = word(records);
    ASSERT_GE(at, 0x80000000u);
    std::vector<uint8_t> p = read_at(at, 2 * 24);
    auto s16at = [&](size_t o) { return (int16_t)(p[o] | p[o + 1] << 8); };
    auto f32at = [&](size_t o) { float v; memcpy(&v, &p[o], 4); return v; };
    EXPECT_EQ(s16at(0), CART_START_X);
    EXPECT_EQ(s16at(4), CART_START_Z);
    EXPECT_EQ(p[7], CART_START_HEADING);
    EXPECT_EQ(f32at(8), (float)CART_START_X + 100.0f);
    EXPECT_EQ(p[22], 1);  // point 0 redirects to point 1
    EXPECT_EQ(s16at(24), CART_START_X + 500);
    EXPECT_EQ(word(linkCount), 1u);
    std::vector<uint8_t> l = read_at(word(links), 24);
    EXPECT_EQ(l[2] | l[3] << 8, 2);
    EXPECT_EQ(l[8] | l[9] << 8, (int)CART_LINK_CODE_A);
    EXPECT_EQ(l[10] | l[11] << 8, (int)CART_LINK_CODE_B);
    unlink(path.c_str());
}

// The player camera in the level's frames: the player record binds the
// player's Character, the players' update runs once a frame, and the view
// matrix of each frame parity is the look-at of the record's eye and target,
// as a double-precision look-at built here gives it.
TEST(HeadlessRun, ThePlayerCameraBuildsTheViewMatrixOfItsEyeEachFrame) {
    std::string dir = test_tmp_dir("headless_camera_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t records = 0, matrixA = 0, matrixB = 0, counter = 0, characters = 0;
    for (auto [name, at] : {std::pair<const char*, uint32_t*>{"playerRecords", &records}, {"playerMatrixA", &matrixA},
                            {"playerMatrixB", &matrixB}, {"playerFrameCounter", &counter}, {"characters", &characters}})
        ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), name, at)) << name;
    uint32_t parity = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "game_frameParity", &parity));
    RunReport r = run_headless(path, 20, {{"PORT_RAMDUMP", "6,9"}, {"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("skipped: player_updateAll\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("skipped: player_init\n"), std::string::npos) << r.err;
    RamDump dumps[2];
    ASSERT_TRUE(dumps[0].load(dir, 6));
    ASSERT_TRUE(dumps[1].load(dir, 9));
    // One update of all players per frame: 3 frames apart.
    EXPECT_EQ(dumps[1].word(counter) - dumps[0].word(counter), 3u);
    for (const RamDump& d : dumps) {
        uint32_t player = d.word(records);
        auto f32 = [&](uint32_t at) {
            uint32_t w = d.word(player + at);
            float v;
            memcpy(&v, &w, 4);
            return v;
        };
        // The record follows Character 0, and the Character points back at it.
        EXPECT_EQ(d.word(player + 748), characters);
        EXPECT_EQ(d.word(characters + 720), player);
        EXPECT_FLOAT_EQ(f32(784), 2.0f / 60.0f);  // frameTime: 2 retraces
        double eye[3], target[3];
        for (int i = 0; i < 3; i++) eye[i] = f32(628 + 4 * i), target[i] = f32(580 + 4 * i);
        // The camera looks at the Character from the start point's view point.
        for (int i = 0; i < 3; i++) {
            uint32_t w = d.word(characters + 20 + 4 * i);
            float c;
            memcpy(&c, &w, 4);
            EXPECT_FLOAT_EQ((float)target[i], c) << i;
        }
        ASSERT_GT(std::hypot(eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]), 1.0);
        // The look-at: rows right, up, back of the camera; translation last.
        double back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
        double len = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
        for (double& v : back) v /= len;
        double right[3] = {back[2], 0.0, -back[0]};  // (0, 1, 0) x back
        len = std::sqrt(right[0] * right[0] + right[2] * right[2]);
        for (double& v : right) v /= len;
        double up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                        back[0] * right[1] - back[1] * right[0]};
        const double* axes[3] = {right, up, back};
        double want[4][4] = {};
        for (int c = 0; c < 3; c++) {
            for (int row = 0; row < 3; row++) want[row][c] = axes[c][row];
            want[3][c] = -(eye[0] * axes[c][0] + eye[1] * axes[c][1] + eye[2] * axes[c][2]);
        }
        want[3][3] = 1.0;
        // The frame's own matrix: the parity byte has turned over when the
        // dump is taken, so the frame wrote the other block.
        for (uint32_t block : {d.word(parity) & 0xFF ? matrixA : matrixB}) {
            uint32_t m = d.word(block);
            for (int j = 0; j < 16; j++) {
                uint32_t hi = d.word(m + 4 * (j / 2)), lo = d.word(m + 32 + 4 * (j / 2));
                int32_t v = (int32_t)((j & 1) ? ((hi << 16) | (lo & 0xFFFF)) : ((hi & 0xFFFF0000u) | (lo >> 16)));
                EXPECT_NEAR(v / 65536.0, want[j / 4][j % 4], 2e-4) << "element " << j;
            }
        }
    }
    unlink(path.c_str());
}

namespace {

// One run of the walking player: the dumped Character 0 at each chosen frame
// (position, vertical speed, height above the ground) and the screenshots.
struct PlayerTrace {
    struct At {
        float x, y, z, height;
    };
    std::vector<At> at;
    std::vector<std::vector<uint32_t>> shots;
    unsigned hash = 0;
};

}  // namespace

// The player's Character walks and jumps under a controller script: the
// builder level with its room (a ground at y = -100, 2000 units across) and
// the player's own record enabled. The stick is pushed forward by 30 for 60
// frames, then A is held for a jump with the stick still forward. Two runs
// give the same positions, pictures and heap hash.
TEST(HeadlessRun, AControllerScriptWalksAndJumpsThePlayersCharacter) {
    std::string dir = test_tmp_dir("headless_walk_" + std::to_string(getpid()));
    // The room as a real level's descriptor sets its view: near 10, far 5000.
    CartLevelOptions options;
    options.playerCharacter = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    const std::string path = headless_level_cart(dir, "walk", options);
    ASSERT_FALSE(path.empty());
    const int kWalkFrom = 20, kWalkFrames = 60, kJumpAt = kWalkFrom + kWalkFrames, kAHeld = 20, kLast = 130;
    const std::string script = dir + "/walk.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d - 0 30\n%d A 0 30\n%d - 0 30\n", kWalkFrom, kJumpAt, kJumpAt + kAHeld);
        fclose(f);
    }
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const std::vector<int> frames = {kWalkFrom - 1, kJumpAt, kJumpAt + 4, kJumpAt + 8, kJumpAt + 12,
                                     kJumpAt + 16, kJumpAt + 20, kLast};
    std::string dumpList;
    for (int f : frames) dumpList += (dumpList.empty() ? "" : ",") + std::to_string(f);
    const int shotFrames[2] = {kWalkFrom - 1, kJumpAt};
    PlayerTrace runs[2];
    RamDump shotDumps[2];  // the first run's memory at the two pictures
    for (PlayerTrace& run : runs) {
        RunReport r = run_headless(path, 2 * kLast + 20,
                                   {{"PORT_INPUT", script}, {"PORT_RAMDUMP", dumpList}, {"PORT_OUT", dir},
                                    {"PORT_SHOT", std::to_string(shotFrames[0]) + "," + std::to_string(shotFrames[1])}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: character_updateClassPlayer\n"), std::string::npos) << r.err;
        ASSERT_TRUE(r.hashSeen) << r.err;
        run.hash = r.hash;
        for (int f : frames) {
            RamDump dump;
            ASSERT_TRUE(dump.load(dir, f)) << f;
            std::vector<uint8_t> c = dump.bytes(characters, 812);
            auto f32 = [&](size_t o) { float v; memcpy(&v, &c[o], 4); return v; };
            uint32_t classId;
            memcpy(&classId, &c[0], 4);
            ASSERT_EQ(classId, (uint32_t)CART_PLAYER_CLASS) << f;
            run.at.push_back({f32(20), f32(24), f32(28), f32(40)});
            for (int k = 0; k < 2; k++)
                if (&run == &runs[0] && f == shotFrames[k]) shotDumps[k] = dump;
        }
        for (int f : shotFrames) {
            char name[32];
            snprintf(name, sizeof name, "/shot_%05d.ppm", f);
            run.shots.push_back(headless_read_shot(dir + name));
            ASSERT_FALSE(run.shots.back().empty()) << f;
        }
    }
    const PlayerTrace& a = runs[0];
    const float floorY = -(float)CART_DRAWN_FLOOR;
    // Standing on the ground before the script pushes the stick.
    EXPECT_NEAR(a.at[0].y, floorY, 0.5f);
    EXPECT_FLOAT_EQ(a.at[0].height, 0.0f);
    // The walk: the pad takes its dead zone of 7 off the stick, so the target
    // speed is (30 - 7) x 0.6 = 13.8. From rest the speed grows by 1.0 a
    // frame, by 0.01 once within one unit of the target, never past it; a
    // frame moves the Character half its speed. The script's frames and the
    // frame the pad is read in may differ by a frame or two at each end: a
    // tolerance of two frames at full speed.
    const float target = (30 - 7) * 0.6f;
    float walk = 0.0f, speed = 0.0f;
    for (int i = 0; i < kWalkFrames; i++) {
        speed = std::min(target, speed + (target - 1.0f < speed ? 0.01f : 1.0f));
        walk += speed * 0.5f;
    }
    const float tolerance = 2.0f * target;
    auto distance = [&](const PlayerTrace::At& p, const PlayerTrace::At& q) { return std::hypot(p.x - q.x, p.z - q.z); };
    EXPECT_NEAR(distance(a.at[1], a.at[0]), walk, tolerance);
    // The walk goes where the stick points: forward, away from the view that
    // looks over the Character's back. The view's forward way is the fourth
    // column of its camera and projection (what w measures); on the ground
    // the walk keeps within 25 degrees of it (a quarter turn off would be
    // square to it).
    {
        const RamDump& d = shotDumps[0];
        uint32_t m = 0;
        ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "view_cameraProjection", &m));
        const double fx = d.f32(m + 12), fz = d.f32(m + 44);
        const double wx = a.at[1].x - a.at[0].x, wz = a.at[1].z - a.at[0].z;
        const double cosine = (fx * wx + fz * wz) / (std::hypot(fx, fz) * std::hypot(wx, wz));
        EXPECT_GT(cosine, std::cos(25.0 * M_PI / 180.0)) << "the walk leaves the view's way";
    }

    // The jump: velocity 59 and gravity 4 while A is held (the whole way up),
    // each frame in ten steps of a tenth. Its heights are sampled every four
    // frames from the frame A is pressed; the take-off falls on that frame or
    // up to three frames later (the script's frame and the frame the pad is
    // read in).
    std::vector<float> rise;
    for (float v = 59.0f, h = 0.0f; h >= 0.0f;) {
        for (int k = 0; k < 10; k++) v -= 0.4f, h += v * 0.05f;
        rise.push_back(h);
    }
    float apex = *std::max_element(rise.begin(), rise.end());
    EXPECT_NEAR(apex, 216.0f, 1.0f) << "the rise of a jump at 59 with gravity 4";
    bool matched = false;
    for (int lag = 0; lag <= 3 && !matched; lag++) {
        bool all = true;
        for (size_t i = 2; i + 1 < a.at.size(); i++) {
            int t = frames[i] - kJumpAt - lag;  // frames after the take-off
            float want = t >= 1 && t <= (int)rise.size() ? rise[t - 1] : 0.0f;
            if (std::fabs(a.at[i].y - floorY - want) > 2.0f) all = false;
        }
        matched = all;
    }
    std::string heights;
    for (size_t i = 2; i + 1 < a.at.size(); i++) heights += std::to_string(a.at[i].y - floorY) + " ";
    EXPECT_TRUE(matched) << "heights " << heights;
    EXPECT_NEAR(a.at.back().y, floorY, 0.5f);
    EXPECT_FLOAT_EQ(a.at.back().height, 0.0f);
    EXPECT_GT(distance(a.at.back(), a.at[0]), distance(a.at[1], a.at[0]) + 100.0f);

    // Each picture shows the Character's box where the dumped camera and
    // projection put it: the points inside its body show its shaded sides,
    // not the floor or walls that the picture shows just beside the box.
    const float inner[][3] = {{0, 30, 0}, {-20, 15, -20}, {20, 15, 20}, {-20, 40, 20}, {20, 40, -20}};
    for (int k = 0; k < 2; k++) {
        const PlayerTrace::At& p = a.at[k];
        int left = 320, right = -1;
        for (int c = 0; c < 8; c++) {
            const float w[3] = {p.x + (c & 1 ? 50.0f : -50.0f), p.y + (c & 2 ? 100.0f : 0.0f), p.z + (c & 4 ? 50.0f : -50.0f)};
            HeadlessPixel px;
            ASSERT_TRUE(headless_project(shotDumps[k], w, 10.0, &px)) << "a corner off the picture at " << shotFrames[k];
            left = std::min(left, px.x), right = std::max(right, px.x);
        }
        ASSERT_GE(left, 6);
        ASSERT_LT(right, 320 - 6);
        for (const auto& q : inner) {
            const float w[3] = {p.x + q[0], p.y + q[1], p.z + q[2]};
            HeadlessPixel px;
            ASSERT_TRUE(headless_project(shotDumps[k], w, 10.0, &px)) << "off the picture at " << shotFrames[k];
            const std::vector<uint32_t>& shot = a.shots[k];
            const uint32_t inside = shot[(size_t)px.y * 320 + px.x];
            for (int x : {left - 6, right + 6})
                EXPECT_NE(inside, shot[(size_t)px.y * 320 + x])
                    << "frame " << shotFrames[k] << ": the body at " << px.x << ", " << px.y << " and beside it at " << x;
        }
    }
    // The same in both runs.
    const PlayerTrace& b = runs[1];
    for (size_t i = 0; i < a.at.size(); i++) {
        EXPECT_EQ(memcmp(&a.at[i], &b.at[i], sizeof a.at[i]), 0) << frames[i];
    }
    EXPECT_TRUE(a.shots == b.shots);
    EXPECT_EQ(a.hash, b.hash);
    unlink(path.c_str());
}

// The builder's font lies at the ROM range the game reads its glyphs from:
// the start-up decodes every record into the glyph tables, the same in two
// runs.
TEST(HeadlessRun, TheFontIsReadFromTheCartridgeAtStartUp) {
    std::string dir = test_tmp_dir("headless_font_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    const std::string bin = tamsel_port_path();
    uint32_t sizes = 0, textures = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "font_glyphSizes", &sizes));
    ASSERT_TRUE(elf_symbol_address(bin, "font_glyphTextures", &textures));
    std::vector<uint8_t> tables[2];
    for (int run = 0; run < 2; run++) {
        RunReport r = run_headless(path, 10, {{"PORT_RAMDUMP", "3"}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        RamDump dump;
        ASSERT_TRUE(dump.load(dir, 3));
        tables[run] = dump.bytes(sizes, 4 * CART_FONT_GLYPHS);
        std::vector<uint8_t> t = dump.bytes(textures, 224 * CART_FONT_GLYPHS);
        tables[run].insert(tables[run].end(), t.begin(), t.end());
    }
    EXPECT_TRUE(tables[0] == tables[1]);
    const std::vector<uint8_t>& s = tables[0];
    for (uint32_t g = 0; g < CART_FONT_GLYPHS; g++) {
        const uint8_t want[4] = {CART_GLYPH_WIDTH, CART_GLYPH_HEIGHT, CART_GLYPH_X, CART_GLYPH_Y};
        ASSERT_EQ(memcmp(&s[4 * g], want, 4), 0) << "glyph " << g;
    }
    // Glyph 94's texture: stride 8, rows 1 to 8 solid over columns 1 to 5
    // (odd rows stored with the column XOR 4), the rest blank.
    const uint8_t* t = &s[4 * CART_FONT_GLYPHS + 94 * 224];
    for (uint32_t row = 0; row < 10; row++)
        for (uint32_t col = 0; col < 8; col++) {
            bool lit = row >= 1 && row <= CART_GLYPH_HEIGHT && col >= 1 && col < CART_GLYPH_WIDTH;
            uint32_t at = row * 8 + (row & 1 ? col ^ 4 : col);
            EXPECT_EQ(t[at], lit ? 0xF0 : 0) << "row " << row << " column " << col;
        }
    unlink(path.c_str());
}

// A walker of the level (class 2, the builder's walker record, in the drawn
// room) follows its route on the room's ground: from path point 0 it walks
// along +x toward point 1 at its script's
// speed factor. The update that finds it within its arrival radius (4 x 8
// units) of the point is its arrival: the route moves on to the next point
// and the script goes on to its wait, which stops it; it still moves in that
// update (the wait takes over in the next one) and then stays there. Its
// positions are worked from the motion rules: the speed steps toward the
// factor by the walk speed 10 x the frame factor (by a hundredth of that
// within 1.0 of it), and each update moves it by the frame factor x half the
// speed, the frame factor read from the dumps. Read from memory dumps of
// every frame; two runs give the same records.
TEST(HeadlessRun, AWalkerOfTheLevelWalksItsRouteToPoint1AndWaitsThereOnTheGround) {
    std::string dir = test_tmp_dir("headless_walker_" + std::to_string(getpid()));
    std::string path = dir + "/level.z64";
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kStreamOffset);
        cart_put_level_assets_with_walker(&cart);
        cart_close(&cart);
    }
    uint32_t characters = 0, frameTime = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "game_frameTime", &frameTime));
    const int kFrames = 70;
    const size_t kRecord = 812, kSlots = 25;
    struct Seen {
        uint32_t classId = 0;
        int16_t updates = 0;
        uint8_t pathPoint = 0;
        float x = 0, y = 0, z = 0, aboveGround = 0, speedFactor = 0, frameTime = 0;
    };
    std::vector<std::vector<Seen>> runs;
    for (int run = 0; run < 2; run++) {
        RunReport r = run_headless(path, 2 * kFrames + 20,
                                   {{"PORT_RAMDUMP", "1-" + std::to_string(kFrames)}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: character_updateClassNpc\n"), std::string::npos) << r.err;
        std::vector<Seen> seen(kFrames + 1);
        for (int f = 1; f <= kFrames; f++) {
            RamDump dump;
            ASSERT_TRUE(dump.load(dir, f)) << f;
            char name[32];
            snprintf(name, sizeof name, "/ram_%05d.bin", f);
            unlink((dir + name).c_str());
            std::vector<uint8_t> cast = dump.bytes(characters, kRecord * kSlots);
            uint32_t t = dump.word(frameTime);
            memcpy(&seen[f].frameTime, &t, 4);
            for (size_t s = 1; s < kSlots; s++) {
                const uint8_t* c = &cast[s * kRecord];
                uint32_t classId;
                memcpy(&classId, c, 4);
                if (classId != CART_WALKER_CLASS) continue;
                Seen& w = seen[f];
                w.classId = classId;
                memcpy(&w.updates, c + 18, 2);
                memcpy(&w.x, c + 20, 4);
                memcpy(&w.y, c + 24, 4);
                memcpy(&w.z, c + 28, 4);
                memcpy(&w.aboveGround, c + 40, 4);
                memcpy(&w.speedFactor, c + 68, 4);
                w.pathPoint = c[490];
            }
        }
        runs.push_back(seen);
    }
    const std::vector<Seen>& seen = runs[0];
    int first = 0;  // the first frame after the walker's first update
    for (int f = 1; f <= kFrames && first == 0; f++)
        if (seen[f].classId == CART_WALKER_CLASS && seen[f].updates > 0) first = f;
    ASSERT_GT(first, 0) << "the walker never took an update";
    const float ff = seen[first].frameTime;
    ASSERT_GT(ff, 0.0f);
    // Positions after each update, up to the arrival's.
    const float radius = 4 * 8.0f, x1 = CART_WALKER_X1, factor = CART_WALKER_SPEED;
    float speed = 0.0f, x = CART_WALKER_X0;
    std::vector<float> expected = {x};
    int arrival = 0;
    while (arrival == 0 && expected.size() < 400) {
        if (x1 - x < radius) arrival = (int)expected.size();
        float accel = 10.0f * ff;
        if (factor - 1.0f < speed) accel *= 0.01f;
        speed = std::min(speed + accel, factor);
        x += ff * speed * 0.5f;
        expected.push_back(x);
    }
    ASSERT_GT(arrival, 0);
    // One update a frame: the arrival's frame follows from the first one's.
    const int arrivalFrame = first + arrival - seen[first].updates;
    ASSERT_LE(arrivalFrame + 5, kFrames) << "the run is too short for the walk";
    for (int f = first; f <= kFrames; f++) {
        const Seen& w = seen[f];
        ASSERT_EQ(w.classId, CART_WALKER_CLASS) << f;
        EXPECT_EQ(w.frameTime, ff) << f;
        ASSERT_EQ(w.updates, seen[first].updates + (f - first)) << f;
        EXPECT_NEAR(w.x, expected[std::min<int>(w.updates, arrival)], 1e-3) << "frame " << f;
        EXPECT_EQ(w.z, (float)CART_WALKER_Z) << f;
        EXPECT_EQ(w.y, (float)CART_WALKER_Y) << f;
        EXPECT_EQ(w.aboveGround, 0.0f) << f;  // on the ground all along
        // Heading for point 1 until the arrival, then past it and stopped.
        EXPECT_EQ(w.pathPoint == 1, f < arrivalFrame) << f;
        if (f > arrivalFrame) EXPECT_EQ(w.speedFactor, 0.0f) << f;
    }
    // It came within the radius in the update before the arrival's.
    ASSERT_GE(arrivalFrame - 2, first);
    EXPECT_GE(x1 - seen[arrivalFrame - 2].x, radius);
    EXPECT_LT(x1 - seen[arrivalFrame - 1].x, radius);
    for (int f = 1; f <= kFrames; f++) {
        EXPECT_EQ(runs[1][f].x, seen[f].x) << f;
        EXPECT_EQ(runs[1][f].updates, seen[f].updates) << f;
    }
    unlink(path.c_str());
}

// The player's Character walks off the builder level's ledge under a
// controller script: the stick held forward walks it along -z from its start
// point to the ledge's far edge, it falls CART_LEDGE_Y - CART_LEDGE_FLOOR_Y
// units (more than 1800.1) and the landing kills it; the A button then ends
// the death's view zoom, a life is lost and the level starts again with the
// Character back at its start point. Two runs give the same records.
TEST(HeadlessRun, AFallFromTheLedgeKillsThePlayersCharacterAndItStartsAgainAtItsStartPoint) {
    std::string dir = test_tmp_dir("headless_ledge_" + std::to_string(getpid()));
    std::string path = dir + "/ledge.z64";
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kStreamOffset);
        CartLevelOptions options;
        options.playerCharacter = true;
        options.ledge = true;
        cart_put_level_assets(&cart, cart_scene_block(), options);
        cart_close(&cart);
    }
    const int kWalkFrom = 20, kPressFrom = 600, kLast = 800;
    const std::string script = dir + "/ledge.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d - 0 30\n", kWalkFrom);
        for (int t = kPressFrom; t < kPressFrom + 100; t += 10) fprintf(f, "%d A 0 0\n%d - 0 0\n", t, t + 5);
        fclose(f);
    }
    const std::string bin = tamsel_port_path();
    uint32_t characters = 0, block = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(bin, "player_block", &block));
    std::vector<int> frames = {kWalkFrom};
    for (int f = 400; f <= kLast; f += 20) frames.push_back(f);
    std::string dumpList;
    for (int f : frames) dumpList += (dumpList.empty() ? "" : ",") + std::to_string(f);
    struct At {
        float x, y, z;
        uint8_t health, deathState;
        int8_t lives;
    };
    std::vector<At> runs[2];
    for (std::vector<At>& run : runs) {
        RunReport r = run_headless(path, 2 * kLast + 20,
                                   {{"PORT_INPUT", script}, {"PORT_RAMDUMP", dumpList}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (int f : frames) {
            RamDump dump;
            ASSERT_TRUE(dump.load(dir, f)) << f;
            std::vector<uint8_t> c = dump.bytes(characters, 812);
            uint32_t classId, brain;
            memcpy(&classId, &c[0], 4);
            ASSERT_EQ(classId, (uint32_t)CART_PLAYER_CLASS) << f;
            At a;
            memset(&a, 0, sizeof a);  // the records are compared whole
            memcpy(&a.x, &c[20], 4);
            memcpy(&a.y, &c[24], 4);
            memcpy(&a.z, &c[28], 4);
            a.health = c[422];
            memcpy(&brain, &c[724], 4);
            ASSERT_NE(brain, 0u) << f;
            a.deathState = dump.bytes(brain + 228, 1)[0];
            a.lives = (int8_t)dump.bytes(block + 12, 1)[0];
            run.push_back(a);
        }
    }
    const std::vector<At>& a = runs[0];
    auto atStart = [](const At& p) {
        return std::fabs(p.x - CART_START_X) < 0.5f && p.y == (float)CART_LEDGE_Y && std::fabs(p.z - CART_START_Z) < 0.5f;
    };
    EXPECT_TRUE(atStart(a[0]));
    EXPECT_EQ(a[0].health, 3);
    const int lives = a[0].lives;
    // Dead on the low floor beyond the far edge, with the life not yet lost.
    size_t dead = 0;
    while (dead < a.size() && a[dead].health != 0) dead++;
    ASSERT_LT(dead, a.size());
    EXPECT_EQ(a[dead].y, (float)CART_LEDGE_FLOOR_Y);
    EXPECT_LT(a[dead].z, (float)CART_LEDGE_MIN_Z);
    EXPECT_NE(a[dead].deathState, 0);
    EXPECT_EQ(a[dead].lives, lives);
    for (size_t i = 1; i < dead; i++) EXPECT_GT(a[i].y, (float)CART_LEDGE_FLOOR_Y) << frames[i];
    EXPECT_LT(frames[dead], kPressFrom);
    // Back at the start point, alive, one life fewer.
    const At& end = a.back();
    EXPECT_TRUE(atStart(end)) << end.x << " " << end.y << " " << end.z;
    EXPECT_EQ(end.health, 3);
    EXPECT_EQ(end.deathState, 0);
    EXPECT_EQ(end.lives, lives - 1);
    // The same in both runs.
    ASSERT_EQ(runs[1].size(), a.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(memcmp(&a[i], &runs[1][i], sizeof a[i]), 0) << frames[i];
    unlink(path.c_str());
}

// Reads every source file under a folder of the tree into `out` (name, text).
static void readSources(const std::string& dir, std::vector<std::pair<std::string, std::string>>* out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            readSources(path, out);
            continue;
        }
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0) continue;
        FILE* f = fopen(path.c_str(), "r");
        if (f == nullptr) continue;
        std::string text;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
        out->push_back({path, text});
    }
    closedir(d);
}

// The effect routines that the level's frames reach are all there: the run
// skips none of the stand-ins left in the effect folders (a routine whose
// data is not known is a left-out, which never counts as skipped), and every
// routine it does skip is named. Once the other subsystems' stand-ins are
// gone too, the run's log holds no "not ported yet" at all.
TEST(HeadlessRun, TheLevelsFramesSkipNoEffectRoutine) {
    std::set<std::string> waiting;
    for (const char* folder : {"game/Effects", "game/objects"}) {
        std::vector<std::pair<std::string, std::string>> sources;
        readSources(std::string(TAMSEL_TEST_SOURCE_DIR) + "/../" + folder, &sources);
        ASSERT_GT(sources.size(), 0u) << folder;
        const std::string mark = "port_not_ported(\"";
        for (const auto& [path, text] : sources)
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
                size_t start = at + mark.size(), end = text.find('"', start);
                waiting.insert(text.substr(start, end - start));
            }
    }

    std::string dir = test_tmp_dir("headless_effect_names_" + std::to_string(getpid()));
    std::string path = level_cart(dir);
    ASSERT_FALSE(path.empty());
    RunReport r = run_headless(path, 200);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string skipped = "[port] not ported yet, skipped: ";
    for (size_t at = r.err.find(skipped); at != std::string::npos; at = r.err.find(skipped, at + 1)) {
        size_t start = at + skipped.size(), end = r.err.find('\n', start);
        std::string name = r.err.substr(start, end - start);
        EXPECT_EQ(waiting.count(name), 0u) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                  std::string::npos)
            << "a skipped routine is named: " << name;
    }
    unlink(path.c_str());
}

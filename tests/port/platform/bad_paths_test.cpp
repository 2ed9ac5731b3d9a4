// Every setting that names a file, given a path that is no usable file: a
// FIFO that no process holds, a folder, a link (followed where a file is
// read or written whole), a file in a missing folder and /dev/full. Each
// case runs in a child of this test program under a time limit, so that an
// open that waits for ever fails the test instead of stalling it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "audio/sound_output.h"
#include "gfx/soft/soft_profiler.h"
#include "platform/platform.h"
#include "platform/volume.h"
#include "platform/watch.h"
#include "port.h"
#include "port_devices.h"
#include "port_diag.h"
#include "port_eeprom.h"
#include "port_outputs.h"
#include "port_ram.h"
#include "port_rom.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "test_files.h"

namespace {

enum PathKind { FIFO, FOLDER, LINK, MISSING_FOLDER, DEV_FULL, KIND_COUNT };
const char* const kind_names[KIND_COUNT] = {"fifo", "folder", "link", "missing folder", "/dev/full"};

// One setting: the scenario that uses it, what the link points to (the
// file made for it, or none), and per kind the status and a text the
// standard error must hold.
struct Outcome {
    int status;
    const char* says;
};
struct Setting {
    const char* name;
    const char* link_contents;  // null: the link's target does not exist yet
    Outcome outcomes[KIND_COUNT];
};

// The path of one kind under `dir`; the link points to `dir`/target.
std::string make_path(const std::string& dir, PathKind kind, const char* link_contents) {
    std::string path = dir + "/named";
    switch (kind) {
    case FIFO: mkfifo(path.c_str(), 0644); break;
    case FOLDER: mkdir(path.c_str(), 0755); break;
    case LINK:
        if (link_contents != nullptr) write_file(dir + "/target", link_contents);
        symlink((dir + "/target").c_str(), path.c_str());
        break;
    case MISSING_FOLDER: path = dir + "/missing/named"; break;
    case DEV_FULL: path = "/dev/full"; break;
    default: break;
    }
    return path;
}

const char* bad_path() { return getenv("TAMSEL_BAD_PATH"); }

std::string one_state_script() { return "0 A\n"; }

std::string one_key_event() {
    PortKeyEvent e = {0, 0, 1, 304, 1};
    return std::string((const char*)&e, sizeof e);
}

// The scenarios: each reaches its setting the way a run does.
void run_setting_scenario() {
    if (in_scenario("PORT_INPUT")) {
        u16 b = 0;
        s8 x = 0, y = 0;
        port_input_forget();
        port_input_replay(0, &b, &x, &y);
    } else if (in_scenario("PORT_RECORD")) {
        u16 b = 0;
        s8 x = 0, y = 0;
        port_input_forget();
        port_input_record(0, 0, &b, &x, &y);
        port_keys_close_record();
    } else if (in_scenario("PORT_EVDEV")) {
        bool quit = false;
        port_keys_read(0, &quit);
        port_keys_read(1, &quit);
    } else if (in_scenario("PORT_AUDIO_OUT")) {
        sound_capture_open(22050);
        audio_report();
    } else if (in_scenario("PORT_DUMP_RAM")) {
        port_map_game_ram();
        port_fatal("a stop with a RAM dump");
    } else if (in_scenario("PORT_SCREEN_STATE")) {
        PortWatchLocals w;
        port_watch_begin(&w, 0, 0);
        port_log("[test] %d screen state paths\n", (int)w.path_count);
    } else if (in_scenario("PORT_FB")) {
        port_fpu_enable_flush_to_zero();
        port_screen_init();
        port_log("[test] screen %s\n", port_screen_in_use() ? "in use" : "not in use");
    } else if (in_scenario("PORT_VOLUME_STATE")) {
        port_log("[test] level %d\n", (int)port_volume_read_int(bad_path(), -1));
    } else if (in_scenario("PORT_PROF")) {
        // One sampled frame (PORT_PROF_FRAMES 0); the next one writes.
        port_prof_frame_at(0);
        port_prof_frame_at(1);
    } else if (in_scenario("PORT_LOG")) {
        port_log_open();
        port_log("[test] after the log's open\n");
    }
}

const Setting settings[] = {
    {"PORT_INPUT",
     "0 A\n",
     {{3, "[input] cannot read"},
      {3, "[input] cannot read"},
      {0, "[input] 1 states from"},
      {3, "[input] cannot read"},
      {3, "[input] cannot read"}}},
    {"PORT_RECORD",
     nullptr,
     {{0, "[record] cannot write"},
      {0, "[record] cannot write"},
      {0, "[record] pad states to"},
      {0, "[record] cannot write"},
      {0, "[record] cannot write"}}},
    {"PORT_EVDEV",
     "",  // filled with one event below
     {{0, "no process writes the events"},
      {3, "not a file of events"},
      {0, "[keys] stand-in events from"},
      {3, "[keys] cannot read"},
      {3, "not a file of events"}}},
    {"PORT_AUDIO_OUT",
     nullptr,
     {{0, "[audio] cannot write"},
      {0, "[audio] cannot write"},
      {0, "[audio] 0 bytes of sound at 22050 Hz -> "},
      {0, "[audio] cannot write"},
      {0, "[audio] cannot write"}}},
    {"PORT_DUMP_RAM",
     nullptr,
     {{3, "memory not written to"},
      {3, "memory not written to"},
      {3, "  memory written to"},
      {3, "memory not written to"},
      {3, "memory not written to"}}},
    {"PORT_SCREEN_STATE",
     "1\n",
     {{0, "is not a regular file: ignored"},
      {0, "is not a regular file: ignored"},
      {0, "[test] 1 screen state paths"},
      {0, "[test] 1 screen state paths"},
      {0, "is not a regular file: ignored"}}},
    {"PORT_FB",
     nullptr,
     {{0, "cannot make the stand-in"},
      {0, "cannot make the stand-in"},
      {0, "[test] screen in use"},
      {0, "cannot make the stand-in"},
      {0, "cannot make the stand-in"}}},
    {"PORT_VOLUME_STATE",
     "7\n",
     {{0, "[test] level -1"},
      {0, "[test] level -1"},
      {0, "[test] level 7"},
      {0, "[test] level -1"},
      {0, "[test] level -1"}}},
    {"PORT_PROF",
     nullptr,
     {{0, "samples not written to"},
      {0, "samples not written to"},
      {0, " samples -> "},
      {0, "samples not written to"},
      {0, "samples not written to"}}},
    {"PORT_LOG",
     nullptr,
     {{0, "is not a regular file: the log stays on standard error"},
      {0, ""},  // a folder: checked below
      {0, ""},  // the log goes into the file
      {0, "cannot open the log"},
      {0, "is not a regular file: the log stays on standard error"}}},
};

}  // namespace

TEST(BadPaths, NoSettingThatNamesAFileWaitsCrashesOrWritesWhereItMustNot) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        run_setting_scenario();
        return;
    }
    for (const Setting& s : settings) {
        for (int k = 0; k < KIND_COUNT; k++) {
            SCOPED_TRACE(std::string(s.name) + ", " + kind_names[k]);
            std::string dir = test_tmp_dir(std::string("bad_paths_") + s.name);
            std::string contents = s.link_contents == nullptr ? "" : s.link_contents;
            if (strcmp(s.name, "PORT_EVDEV") == 0) contents = one_key_event();
            std::string path = make_path(dir, (PathKind)k, s.link_contents ? contents.c_str() : nullptr);
            std::vector<EnvChange> env = {{"TAMSEL_SCENARIO", s.name},
                                          {"TAMSEL_BAD_PATH", path},
                                          {s.name, path},
                                          {"PORT_PLAY", "", true},
                                          {"PORT_SAVE", "", true},
                                          {"PORT_OUT", dir}};
            if (strcmp(s.name, "PORT_LOG") != 0) env.push_back({"PORT_LOG", "", true});
            if (strcmp(s.name, "PORT_PROF") == 0) env.push_back({"PORT_PROF_FRAMES", "0"});
            ChildResult r = run_child_within(
                20, self_path(), {"--gtest_filter=BadPaths.NoSettingThatNamesAFileWaitsCrashesOrWritesWhereItMustNot"},
                env);
            const Outcome& o = s.outcomes[k];
            EXPECT_EQ(r.status, o.status) << r.err;
            EXPECT_NE(r.err.find(o.says), std::string::npos) << r.err;
            struct stat st;
            if (k == FIFO) EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
            if (k == FOLDER) EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
            if (k == MISSING_FOLDER) EXPECT_NE(stat((dir + "/missing").c_str(), &st), 0);
            if (k == LINK) {
                // A link is followed, or (the log) moved aside whole; never
                // is a file written through it cut short.
                if (strcmp(s.name, "PORT_LOG") == 0) {
                    EXPECT_EQ(r.err.find("[test] after the log's open"), std::string::npos) << r.err;
                    EXPECT_NE(read_file(path).find("[test] after the log's open"), std::string::npos);
                } else if (strcmp(s.name, "PORT_RECORD") == 0) {
                    EXPECT_EQ(read_file(dir + "/target").rfind("# PORT_RECORD", 0), 0u);
                } else if (strcmp(s.name, "PORT_AUDIO_OUT") == 0) {
                    EXPECT_EQ(read_file(dir + "/target").substr(0, 4), "RIFF");
                } else if (strcmp(s.name, "PORT_DUMP_RAM") == 0) {
                    EXPECT_EQ(read_file(dir + "/target").size(), 4u << 20);
                } else if (strcmp(s.name, "PORT_PROF") == 0) {
                    EXPECT_EQ(stat((dir + "/target").c_str(), &st), 0);
                    EXPECT_EQ(st.st_size % 16, 0);
                } else if (strcmp(s.name, "PORT_FB") == 0) {
                    EXPECT_EQ(stat((dir + "/target").c_str(), &st), 0);
                    EXPECT_EQ(st.st_size, 640 * 480 * 4 * 2);
                }
            }
            if (k == FOLDER && strcmp(s.name, "PORT_LOG") == 0)
                EXPECT_NE(r.err.find("[port] PORT_LOG " + path + " is not a regular file"), std::string::npos)
                    << r.err;
        }
    }
}

// A stand-in framebuffer whose blocks the disk cannot give is refused
// before it is mapped: no fault at the first picture, and no screen.
static int no_room(int, long long) { return ENOSPC; }

TEST(BadPaths, AFramebufferFileOnAFullDiskIsRefusedBeforeItIsMapped) {
    if (in_scenario("full")) {
        port_file_reserve = no_room;
        port_fpu_enable_flush_to_zero();
        port_screen_init();
        port_log("[test] screen %s\n", port_screen_in_use() ? "in use" : "not in use");
        return;
    }
    std::string path = test_tmp_dir("bad_paths_fb_full") + "/fb";
    ChildResult r = run_child_within(20, self_path(),
                                     {"--gtest_filter=BadPaths.AFramebufferFileOnAFullDiskIsRefusedBeforeItIsMapped"},
                                     {{"TAMSEL_SCENARIO", "full"}, {"PORT_FB", path}, {"PORT_LOG", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[play] screen: cannot make the stand-in " + path + ": No space left on device\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[test] screen not in use\n"), std::string::npos) << r.err;
}

// ---- Output settings that name a file the run reads, or each other's ----
//
// Each output setting, given the ROM being played, the save, the controller
// script or another output's file, is refused with a line: the run goes on
// without that output and the file is left as it was.

namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
    off_t size;
    time_t mtime;
};

FileId file_id(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtime};
}

double test_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool same_id(const FileId& a, const FileId& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime == b.mtime;
}

}  // namespace

TEST(BadPaths, NoOutputSettingWritesTheRomTheSaveTheScriptOrAnotherOutput) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        // The ROM found as a run finds it (the log's check comes before
        // that: it has the command line's path, or none at all).
        const char* rom = getenv("TAMSEL_ROM");
        if (in_scenario("PORT_LOG")) {
            if (getenv("TAMSEL_ROM_ON_COMMAND_LINE") != nullptr) port_outputs_note_rom(rom);
        } else {
            u32 size = 0;
            port_rom_find(rom, &size);
        }
        if (in_scenario("PORT_SAVE")) {
            port_save_load();
            port_os_eeprom_write(nullptr, 0, (const u8*)"WRITTEN!");
            port_save_flush();
            port_log("[test] saved\n");
        } else {
            run_setting_scenario();
        }
        return;
    }
    std::string dir = test_tmp_dir("bad_paths_outputs");
    const std::string rom = dir + "/rom.z64", save = dir + "/save.eep", script = dir + "/script.txt",
                      other = dir + "/other.out", rom_link = dir + "/rom-link";
    Cartridge cart;
    ASSERT_TRUE(cart_create(&cart, rom, CART_Z64));
    cart_close(&cart);
    ASSERT_EQ(symlink(rom.c_str(), rom_link.c_str()), 0);
    const std::string old_save(2048, 'S');
    const struct {
        const char* setting;
        std::string path;
        const char* what;
        const char* other_setting;  // set to `other` too
        int status;
    } cases[] = {
        {"PORT_LOG", rom, "the ROM", nullptr, 0},
        {"PORT_LOG", rom_link, "a ROM", nullptr, 0},  // a search finds the ROM after the log is open
        {"PORT_RECORD", rom, "the ROM", nullptr, 0},
        {"PORT_AUDIO_OUT", rom, "the ROM", nullptr, 0},
        {"PORT_PROF", rom, "the ROM", nullptr, 0},
        {"PORT_DUMP_RAM", rom_link, "the ROM", nullptr, 3},
        {"PORT_FB", rom, "the ROM", nullptr, 0},
        {"PORT_PROF", save, "the save file", nullptr, 0},
        {"PORT_DUMP_RAM", save, "the save file", nullptr, 3},
        {"PORT_RECORD", save, "the save file", nullptr, 0},
        {"PORT_RECORD", script, "the controller script", nullptr, 0},
        {"PORT_LOG", script, "the controller script", nullptr, 0},
        {"PORT_SAVE", script, "the controller script", nullptr, 0},
        {"PORT_SAVE", rom_link, "the ROM", nullptr, 0},
        {"PORT_RECORD", other, "PORT_AUDIO_OUT's file", "PORT_AUDIO_OUT", 0},
        {"PORT_AUDIO_OUT", other, "PORT_DUMP_RAM's file", "PORT_DUMP_RAM", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " naming " + c.what);
        write_file(save, old_save);
        write_file(script, one_state_script());
        write_file(other, "other");
        for (const char* name : {"/rom.z64.old", "/save.eep.old", "/script.txt.old", "/other.out.old", "/rom-link.old"})
            unlink((dir + name).c_str());
        const FileId rom_before = file_id(rom);
        std::vector<EnvChange> env = {{"TAMSEL_SCENARIO", c.setting},
                                      {"TAMSEL_ROM", rom},
                                      {"PORT_ROM_NOCHECK", "1"},
                                      {"PORT_PLAY", "", true},
                                      {"PORT_SAVE", save},
                                      {"PORT_INPUT", script},
                                      {"PORT_PROF_FRAMES", "0"},
                                      {"PORT_OUT", dir},
                                      {c.setting, c.path}};
        if (strcmp(c.setting, "PORT_LOG") != 0) env.push_back({"PORT_LOG", "", true});
        if (strcmp(c.setting, "PORT_LOG") == 0 && c.path == rom) env.push_back({"TAMSEL_ROM_ON_COMMAND_LINE", "1"});
        if (c.other_setting != nullptr) env.push_back({c.other_setting, other});
        ChildResult r = run_child_within(
            60, self_path(), {"--gtest_filter=BadPaths.NoOutputSettingWritesTheRomTheSaveTheScriptOrAnotherOutput"},
            env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(std::string("[port] ") + c.setting + " " + c.path + " is " + c.what + ": "),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(same_id(file_id(rom), rom_before));
        EXPECT_EQ(read_file(save), old_save);
        EXPECT_EQ(read_file(script), one_state_script());
        if (c.other_setting != nullptr) EXPECT_EQ(read_file(other), "other");
        struct stat st;
        EXPECT_NE(stat((c.path + ".old").c_str(), &st), 0) << "nothing moved aside";
    }
}

// A FIFO whose reader holds it but never reads: the writes that go there
// give up after 2 s with a line, and the run goes on (or ends as it would).
TEST(BadPaths, AFifoThatIsNeverReadHoldsNoWriteForEver) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        if (in_scenario("PORT_RAMDUMP")) {
            port_map_game_ram();
            port_ramdump_write(1);
            port_log("[test] after the dump\n");
            return;
        }
        run_setting_scenario();
        return;
    }
    const struct {
        const char* setting;
        const char* file;  // under PORT_OUT, or null: the setting names the FIFO
        int status;
        const char* says;
    } cases[] = {
        {"PORT_DUMP_RAM", nullptr, 3, "  memory not written to "},
        {"PORT_RAMDUMP", "ram_00001.bin", 0, "[port] cannot write "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string dir = test_tmp_dir(std::string("bad_paths_stuck_") + c.setting);
        std::string fifo = dir + "/" + (c.file ? c.file : "stuck");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::vector<EnvChange> env = {{"TAMSEL_SCENARIO", c.setting}, {"PORT_OUT", dir},   {"PORT_PLAY", "", true},
                                      {"PORT_SAVE", "", true},        {"PORT_LOG", "", true}, {"PORT_PROF_FRAMES", "0"}};
        env.push_back({c.setting, c.file ? "1" : fifo});
        double start = test_seconds();
        ChildResult r = run_child_within(
            30, self_path(), {"--gtest_filter=BadPaths.AFifoThatIsNeverReadHoldsNoWriteForEver"}, env);
        double took = test_seconds() - start;
        close(reader);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says + fifo), std::string::npos) << r.err;
        if (c.file == nullptr) EXPECT_NE(r.err.find("(its reader took nothing for 2 s)"), std::string::npos) << r.err;
        EXPECT_LT(took, 20.0);
    }
}

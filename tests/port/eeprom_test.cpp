// The EEPROM image and its save file: loading, block bounds, the write 60
// retraces after the last block write, the whole-file replacement and the
// handling of a save that cannot be read or written.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/eeprom_write.h"
#include "port_eeprom.h"
#include "support/child.h"
#include "support/os_harness.h"
#include "port.h"

namespace {

using Bytes = std::vector<u8>;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string text = s.str();
    return Bytes(text.begin(), text.end());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

Bytes pattern(size_t size, u8 seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = (u8)(seed + i * 7 + (i >> 8));
    return b;
}

// The whole image, read block by block as the game reads it.
Bytes image() {
    Bytes b(sizeof(EepromImage));
    for (int i = 0; i < PORT_EEPROM_BLOCKS; i++) EXPECT_EQ(port_os_eeprom_read(nullptr, i, &b[i * 8]), 0);
    return b;
}

void put_block(Bytes& b, int block, const char* eight) { memcpy(&b[block * 8], eight, 8); }

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// From a game thread: sleeps until the retrace handler has run for retrace
// n (each sleep is shorter than a retrace, so none is skipped).
void wait_retrace(s64 n) {
    while (port_os.retraces < n) port_os_thread_sleep(PORT_RETRACE_COUNTS / 4);
}

std::string g_save;
Bytes g_old;
s64 g_changed_at;

}  // namespace

TEST(SaveFile, WrittenWholeSixtyRetracesAfterTheLastBlockWriteAndLoadedAgain) {
    std::string dir = test_tmp_dir("save_round_trip");
    g_save = dir + "/tamsel.sav";
    g_old = pattern(sizeof(EepromImage), 1);
    write_file(g_save, g_old);
    // A second name for the old file: a save rewritten in place would change it.
    ASSERT_EQ(link(g_save.c_str(), (dir + "/old.sav").c_str()), 0);
    setenv("PORT_SAVE", g_save.c_str(), 1);

    g_changed_at = 0;
    os_harness_run([] {
        EXPECT_EQ(image(), g_old) << "the save is the image at start";
        wait_retrace(10);
        port_os_eeprom_write(nullptr, 3, (const u8*)"BLOCK 03");
        wait_retrace(40);  // a further write moves the file write to retrace 100
        port_os_eeprom_write(nullptr, 200, (const u8*)"BLOCK C8");
        for (s64 r = 41; r <= 110 && g_changed_at == 0; r++) {
            wait_retrace(r);
            if (read_file(g_save) != g_old) g_changed_at = r;
        }
    });
    EXPECT_EQ(g_changed_at, 100);
    Bytes expected = g_old;
    put_block(expected, 3, "BLOCK 03");
    put_block(expected, 200, "BLOCK C8");
    EXPECT_EQ(read_file(g_save), expected);
    EXPECT_EQ(read_file(dir + "/old.sav"), g_old) << "the save is replaced by a new file, not rewritten";
    EXPECT_FALSE(exists(g_save + ".tmp"));

    // The next run starts from what this one saved, and writes nothing
    // while the game writes nothing.
    g_old = expected;
    os_harness_run([] {
        EXPECT_EQ(image(), g_old);
        wait_retrace(130);
        s64 last = -1;
        EXPECT_FALSE(port_eeprom_dirty(&last));
    });
    EXPECT_EQ(read_file(g_save), expected);
    unsetenv("PORT_SAVE");
}

TEST(SaveFile, BadSavesAreLoggedAndKeptUntilTheGameSaves) {
    enum Kind { FILE_OF_SIZE, FOLDER, FIFO, MISSING, UNREADABLE, LINK_NOWHERE, DEVICE };
    struct Case {
        const char* name;
        Kind kind;
        size_t size;
        const char* log;  // null: nothing logged
        size_t loaded;    // bytes of the file in the image; the rest is zero
    } cases[] = {
        {"exact", FILE_OF_SIZE, 2048, nullptr, 2048},
        {"short", FILE_OF_SIZE, 100, "short.sav is shorter than a save: starting from what it holds\n", 100},
        {"empty", FILE_OF_SIZE, 0, "empty.sav is shorter than a save: starting from what it holds\n", 0},
        // Longer than any save (a ROM named by mistake): its first bytes are
        // loaded, and it is never replaced by 2 KB.
        {"long", FILE_OF_SIZE, 3000,
         "long.sav is longer than a save: starting from its first 2048 bytes, which are not written there\n", 2048},
        {"nowhere", LINK_NOWHERE, 0, "nowhere.sav is a link that leads to no file (No such file or directory)", 0},
        {"device", DEVICE, 0, "device.sav is not a regular file: starting from a blank save", 0},
        {"folder", FOLDER, 0, "folder.sav is not a regular file: starting from a blank save", 0},
        {"fifo", FIFO, 0, "fifo.sav is not a regular file: starting from a blank save", 0},
        {"missing", MISSING, 0, nullptr, 0},
        // A regular file whose reads fail (the memory file of the process,
        // unmapped at offset 0, gives an I/O error): the player's save may
        // still be there, so a blank image must never replace it.
        {"unreadable", UNREADABLE, 0,
         "cannot read the save " TAMSEL_TEST_TMP "/save_bad/unreadable.sav (Input/output error): starting from a blank "
         "save, which is not written there\n",
         0},
    };
    std::string dir = test_tmp_dir("save_bad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name + ".sav";
        Bytes contents = pattern(c.size, 9);
        if (c.kind == FILE_OF_SIZE) write_file(path, contents);
        if (c.kind == FOLDER) mkdir(path.c_str(), 0755);
        if (c.kind == FIFO) mkfifo(path.c_str(), 0644);
        if (c.kind == UNREADABLE) ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
        if (c.kind == LINK_NOWHERE) ASSERT_EQ(symlink((dir + "/gone.sav").c_str(), path.c_str()), 0);
        if (c.kind == DEVICE) ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        setenv("PORT_SAVE", path.c_str(), 1);

        testing::internal::CaptureStderr();
        alarm(60);  // a load that waits on the FIFO ends the test program here
        port_save_load();
        alarm(0);
        std::string log = testing::internal::GetCapturedStderr();
        if (c.log == nullptr)
            EXPECT_EQ(log, "");
        else
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        Bytes expected(sizeof(EepromImage), 0);
        std::copy_n(contents.begin(), c.loaded, expected.begin());
        EXPECT_EQ(image(), expected);

        // Nothing is written while the game writes no block...
        port_save_flush();
        struct stat named;
        EXPECT_EQ(lstat(path.c_str(), &named) == 0, c.kind != MISSING);
        if (c.kind == FILE_OF_SIZE) EXPECT_EQ(read_file(path), contents);

        // ...and the first save replaces the file with the whole image.
        port_os_eeprom_write(nullptr, 255, (const u8*)"LASTBLK!");
        put_block(expected, 255, "LASTBLK!");
        testing::internal::CaptureStderr();
        port_save_flush();
        log = testing::internal::GetCapturedStderr();
        if (c.kind != MISSING && !(c.kind == FILE_OF_SIZE && c.size <= sizeof(EepromImage))) {
            // Not a save, or one that could not be read: it is never
            // written, and says so only once.
            EXPECT_EQ(log, "");
            EXPECT_TRUE(port_eeprom_dirty(nullptr));
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(c.kind == FOLDER ? S_ISDIR(st.st_mode) : c.kind == FIFO ? S_ISFIFO(st.st_mode)
                        : c.kind == FILE_OF_SIZE ? S_ISREG(st.st_mode) : S_ISLNK(st.st_mode));
            if (c.kind == FILE_OF_SIZE) EXPECT_EQ(read_file(path), contents);
            EXPECT_FALSE(exists(path + ".tmp"));
            EXPECT_FALSE(exists(dir + "/gone.sav"));
        } else {
            EXPECT_EQ(log, "");
            EXPECT_EQ(read_file(path), expected);
            EXPECT_FALSE(port_eeprom_dirty(nullptr));
        }
    }
    unsetenv("PORT_SAVE");
    port_save_load();
}

TEST(Eeprom, BlocksOutsideTheImageAreRefusedAndTheLastBlockEndsIt) {
    std::string save = test_tmp_dir("eeprom_blocks") + "/blocks.sav";
    setenv("PORT_SAVE", save.c_str(), 1);
    setenv("PORT_TRACE_EEPROM", "1", 1);
    port_save_load();
    port_os.retraces = 77;
    testing::internal::CaptureStderr();
    EXPECT_EQ(port_os_eeprom_write(nullptr, 0, (const u8*)"FIRST..."), 0);
    EXPECT_EQ(port_os_eeprom_write(nullptr, 255, (const u8*)"...LAST."), 0);
    for (s32 bad : {256, 257, -1, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(port_os_eeprom_write(nullptr, bad, (const u8*)"PASTEND!"), -1);
        u8 buf[8];
        memset(buf, 0x5A, sizeof buf);
        EXPECT_EQ(port_os_eeprom_read(nullptr, bad, buf), -1);
        EXPECT_EQ(buf[0], 0x5A);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[eeprom] write block FF at VI 77\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[eeprom] write of block 256 refused: the EEPROM has 256 blocks\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[eeprom] read of block -1 refused"), std::string::npos) << log;

    s64 last = 0;
    EXPECT_TRUE(port_eeprom_dirty(&last));
    EXPECT_EQ(last, 77);
    port_save_flush();
    Bytes expected(sizeof(EepromImage), 0);
    put_block(expected, 0, "FIRST...");
    put_block(expected, 255, "...LAST.");
    EXPECT_EQ(read_file(save), expected) << "block 255 is bytes 2040 to 2047; nothing went past or wrapped";

    u16 status[2] = {1, 1};
    EXPECT_EQ(port_os_eeprom_probe(nullptr, status), 0);
    EXPECT_EQ(status[0], 0xC000);
    EXPECT_EQ(status[1], 0);

    unsetenv("PORT_TRACE_EEPROM");
    unsetenv("PORT_SAVE");
    port_os.retraces = 0;
    port_save_load();
}

// A save that cannot be written is tried again at every retrace, logged at
// the first failure only, and the failures are counted at the end of the run.
TEST(SaveFile, AFailingWriteIsLoggedOnceRetriedAndReportedAtExit) {
    if (in_scenario("failing_save")) {
        os_harness_run([] {
            wait_retrace(5);
            port_os_eeprom_write(nullptr, 7, (const u8*)"SEVEN!!!");
            wait_retrace(105);  // tries at retraces 65 to 105 failed
            rmdir((std::string(getenv("PORT_SAVE")) + ".tmp").c_str());
            wait_retrace(110);
        });
        return;
    }
    if (in_scenario("failing_once")) {  // only the try at the end of the run
        os_harness_run([] {
            wait_retrace(5);
            port_os_eeprom_write(nullptr, 7, (const u8*)"SEVEN!!!");
            wait_retrace(30);
        });
        return;
    }
    std::string save = test_tmp_dir("save_failing") + "/stuck.sav";
    // A folder where the temporary file should go: no write can succeed.
    ASSERT_EQ(mkdir((save + ".tmp").c_str(), 0755), 0);
    ChildResult r = run_scenario("SaveFile.AFailingWriteIsLoggedOnceRetriedAndReportedAtExit", "failing_save",
                                 {{"PORT_SAVE", save}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "[port] cannot write the save " + save + "\n"), 1) << r.err;
    EXPECT_NE(r.err.find("[port] 41 tries to write the save " + save + " failed\n"), std::string::npos) << r.err;
    Bytes expected(sizeof(EepromImage), 0);
    put_block(expected, 7, "SEVEN!!!");
    EXPECT_EQ(read_file(save), expected);

    // A single failed try is reported too, with the changes it lost.
    std::string once = test_tmp_dir("save_failing_once") + "/stuck.sav";
    ASSERT_EQ(mkdir((once + ".tmp").c_str(), 0755), 0);
    r = run_scenario("SaveFile.AFailingWriteIsLoggedOnceRetriedAndReportedAtExit", "failing_once",
                     {{"PORT_SAVE", once}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[port] 1 tries to write the save " + once + " failed: its last changes are lost\n"),
              std::string::npos)
        << r.err;
}

// A link at the save's name is followed: the file it names is replaced
// (its temporary file beside it, its mode kept) and the link stays.
TEST(SaveFile, ALinkIsFollowedAndTheSavesModeKept) {
    std::string dir = test_tmp_dir("save_link");
    ASSERT_EQ(mkdir((dir + "/cards").c_str(), 0755), 0);
    std::string target = dir + "/cards/tamsel.sav", link_path = dir + "/tamsel.sav";
    Bytes old = pattern(sizeof(EepromImage), 3);
    write_file(target, old);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink("cards/tamsel.sav", link_path.c_str()), 0);
    setenv("PORT_SAVE", link_path.c_str(), 1);
    testing::internal::CaptureStderr();
    port_save_load();
    EXPECT_EQ(image(), old);
    port_os_eeprom_write(nullptr, 1, (const u8*)"BLOCK 01");
    port_save_flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Bytes expected = old;
    put_block(expected, 1, "BLOCK 01");
    EXPECT_EQ(read_file(target), expected);
    struct stat st;
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"cards", "tamsel.sav"}));
    EXPECT_EQ(folder_names(dir + "/cards"), (std::vector<std::string>{"tamsel.sav"}));
    unsetenv("PORT_SAVE");
    port_save_load();
}

// A fatal stop soon after a save: an orderly one (an unported function,
// the time limit) writes the blocks still waiting for their retrace; a
// fault writes nothing and says how many changed blocks it lost.
TEST(SaveFile, AFatalStopWritesThePendingSaveOrSaysWhatItLost) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        port_install_fault_handlers();
        port_save_load();
        port_os_eeprom_write(nullptr, 4, (const u8*)"FOUR....");
        port_os_eeprom_write(nullptr, 5, (const u8*)"FIVE....");
        port_os_eeprom_write(nullptr, 4, (const u8*)"FOUR!!!!");
        port_os.retraces = 30;  // the record is whole: no block for 30 retraces
        if (in_scenario("unported")) port_not_ported("osSomethingNew");
        if (in_scenario("fault")) *(volatile int*)(uintptr_t)8 = 1;
        if (in_scenario("limit"))
            for (;;) {
            }
        return;
    }
    Bytes old = pattern(sizeof(EepromImage), 5);
    Bytes saved = old;
    put_block(saved, 4, "FOUR!!!!");
    put_block(saved, 5, "FIVE....");
    const struct {
        const char* scenario;
        const char* says;
        bool written;
    } cases[] = {
        {"unported", "  the save's last changes written to ", true},
        {"limit", "  the save's last changes written to ", true},
        {"fault", "  2 changed save blocks lost: not written to ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string save = test_tmp_dir(std::string("save_fatal_") + c.scenario) + "/tamsel.sav";
        write_file(save, old);
        ChildResult r = run_child_within(
            60, self_path(), {"--gtest_filter=SaveFile.AFatalStopWritesThePendingSaveOrSaysWhatItLost"},
            {{"TAMSEL_SCENARIO", c.scenario}, {"PORT_SAVE", save}, {"PORT_MAX_SECONDS", "1"},
             {"PORT_SOFT_STUBS", "", true}});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.says + save + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(save), c.written ? saved : old);
        EXPECT_FALSE(exists(save + ".tmp"));
    }
}

// PORT_LOG naming the save's file (by any name) would move the save away
// and write the log in its place: the log stays on standard error.
TEST(SaveFile, TheLogIsNeverTheSave) {
    std::string dir = test_tmp_dir("save_log");
    Bytes old = pattern(sizeof(EepromImage), 7);
    const struct {
        const char* what;
        std::string save, log;
        bool save_exists;
    } cases[] = {
        {"the same name", dir + "/tamsel.sav", dir + "/tamsel.sav", true},
        {"another name", dir + "/tamsel.sav", dir + "/./tamsel.sav", true},
        {"a link", dir + "/tamsel.sav", dir + "/log-link", true},
        {"the log's old name", dir + "/tamsel.old", dir + "/tamsel", true},
        {"a save not made yet", dir + "/tamsel.sav", dir + "/../save_log/tamsel.sav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& save = c.save;
        for (const char* name : {"/tamsel.sav", "/tamsel.old", "/tamsel.sav.old", "/log-link", "/tamsel"})
            unlink((dir + name).c_str());
        if (c.save_exists) write_file(save, old);
        symlink(save.c_str(), (dir + "/log-link").c_str());
        ChildResult r = run_child_within(60, tamsel_port_path(), {dir + "/missing.z64", "5"},
                                         {{"PORT_LOG", c.log}, {"PORT_SAVE", save}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("[port] PORT_LOG " + c.log + " is the save file: the log stays on standard error\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("[rom] "), std::string::npos) << r.err;
        if (c.save_exists) EXPECT_EQ(read_file(save), old);
        else EXPECT_FALSE(exists(save));
        EXPECT_FALSE(exists(save + ".old"));
    }
}

// ---- Stops inside the write of a record ----
//
// The game writes a 128-byte record one block every other retrace (its
// queued writer sends a block per timer tick): here blocks 4 to 19 from
// retrace 10 on, the last at retrace 40. A stop anywhere in that window
// leaves the old save or the new one in the file, never a mix.

namespace {

constexpr int RECORD_FIRST_BLOCK = 4;
constexpr int RECORD_BLOCKS = 16;
constexpr s64 RECORD_START = 10;

void record_block(int i, u8* out) { snprintf((char*)out, 9, "REC%02d%c%c", i, 'a' + i, '!'); }

Bytes with_record(Bytes b) {
    for (int i = 0; i < RECORD_BLOCKS; i++) record_block(i, &b[(RECORD_FIRST_BLOCK + i) * 8]);
    return b;
}

// From a game thread: the first `blocks` blocks of the record, on their
// retraces.
void write_record_blocks(int blocks) {
    for (int i = 0; i < blocks; i++) {
        wait_retrace(RECORD_START + 2 * i);
        u8 block[9];
        record_block(i, block);
        port_os_eeprom_write(nullptr, RECORD_FIRST_BLOCK + i, block);
    }
}

int env_blocks() { return atoi(getenv("TAMSEL_BLOCKS")); }

}  // namespace

// The retrace limit inside the window ends the run on its retrace (its
// length is what was asked for) and writes the save from before the record;
// after it, once the record is quiet for 30 retraces, the new save.
TEST(SaveStop, TheRetraceLimitKeepsTheOldSaveInsideARecord) {
    std::string dir = test_tmp_dir("save_stop_limit");
    g_save = dir + "/tamsel.sav";
    g_old = pattern(sizeof(EepromImage), 11);
    setenv("PORT_SAVE", g_save.c_str(), 1);
    const Bytes whole = with_record(g_old);
    // Limits before, inside and just after the window, and after it while
    // the record is not yet quiet for 30 retraces (the last block at 40).
    for (s32 limit : {9, 10, 11, 18, 30, 40, 41, 55, 69, 70, 71}) {
        SCOPED_TRACE(limit);
        write_file(g_save, g_old);
        testing::internal::CaptureStderr();
        os_harness_run(
            [] {
                write_record_blocks(RECORD_BLOCKS);
                wait_retrace(1000);
            },
            limit);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(port_os.retraces, limit);
        // The limit is seen before the game thread runs on its retrace.
        bool inside = limit > RECORD_START && limit < 70;
        EXPECT_EQ(read_file(g_save), limit >= 70 ? whole : g_old);
        EXPECT_EQ(err.find("[port] the save was still being written at the end: " + g_save +
                           " keeps the save from before that write (") != std::string::npos,
                  inside)
            << err;
        EXPECT_EQ(err.find("the run ends once that is done"), std::string::npos) << err;
        EXPECT_FALSE(exists(g_save + ".tmp"));
    }
    unsetenv("PORT_SAVE");
    port_save_load();
}

// A quit inside the window (here the game thread asks for it, as a quit
// signal or EXIT GAME do) lets the record finish and writes it whole; a
// record that never ends is waited for 90 retraces, then the save from
// before it is written.
TEST(SaveStop, AQuitWaitsForTheRecordABoundedTime) {
    std::string dir = test_tmp_dir("save_stop_quit");
    g_save = dir + "/tamsel.sav";
    g_old = pattern(sizeof(EepromImage), 14);
    setenv("PORT_SAVE", g_save.c_str(), 1);
    write_file(g_save, g_old);
    testing::internal::CaptureStderr();
    os_harness_run([] {
        write_record_blocks(5);
        port_request_quit();
        for (int i = 5; i < RECORD_BLOCKS; i++) {
            wait_retrace(RECORD_START + 2 * i);
            u8 block[9];
            record_block(i, block);
            port_os_eeprom_write(nullptr, RECORD_FIRST_BLOCK + i, block);
        }
        wait_retrace(1000);
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(g_save), with_record(g_old));
    EXPECT_EQ(port_os.retraces, 70);
    EXPECT_NE(err.find("[port] the game is writing its save: the run ends once that is done (at most 90 retraces)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[port] the save was finished 52 retraces after the end came: written whole to " + g_save + "\n"),
              std::string::npos)
        << err;

    // A record that never ends (a block every other retrace, for ever).
    write_file(g_save, g_old);
    testing::internal::CaptureStderr();
    os_harness_run([] {
        for (int i = 0;; i++) {
            wait_retrace(RECORD_START + 2 * i);
            u8 block[9];
            record_block(i % RECORD_BLOCKS, block);
            block[7] = (u8)i;
            port_os_eeprom_write(nullptr, RECORD_FIRST_BLOCK + i % RECORD_BLOCKS, block);
            if (i == 5) port_request_quit();
        }
    });
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(g_save), g_old);
    EXPECT_EQ(port_os.retraces, 110);
    EXPECT_NE(err.find("[port] the save was still being written at the end: " + g_save +
                       " keeps the save from before that write (16 changed blocks not written)\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(exists(g_save + ".tmp"));
    unsetenv("PORT_SAVE");
    port_save_load();
}

// The game's queued writer sends a block a frame at most: while its frames
// stall (a level loading in play mode) it holds blocks for longer than the
// quiet of 60 retraces, and the save is not written meanwhile, nor by a quit
// that cannot wait for it; once the writer is done it is written whole.
TEST(SaveStop, AWriterStalledWithBlocksLeftIsNeverWrittenHalf) {
    std::string dir = test_tmp_dir("save_stop_stall");
    g_save = dir + "/tamsel.sav";
    g_old = pattern(sizeof(EepromImage), 15);
    setenv("PORT_SAVE", g_save.c_str(), 1);
    for (int quit = 0; quit < 2; quit++) {
        SCOPED_TRACE(quit ? "a quit during the stall" : "no stop");
        write_file(g_save, g_old);
        g_changed_at = quit;
        os_harness_run([] {
            static MessageQueue serial;
            static u32 serial_message[1];
            port_os_queue_create(&serial, serial_message, 1);
            static u8 record[RECORD_BLOCKS * 8];
            Bytes whole = with_record(g_old);
            memcpy(record, &whole[RECORD_FIRST_BLOCK * 8], sizeof record);
            frontend_queueEepromWrite(&serial, RECORD_FIRST_BLOCK, record, sizeof record);
            for (int sent = 0; sent < 3;) sent += frontend_eepromWriteStep(1);
            // The frames stall for 150 retraces: no block goes out.
            s64 stalled_from = port_os.retraces;
            if (g_changed_at == 1) port_request_quit();
            wait_retrace(stalled_from + 150);
            EXPECT_EQ(read_file(g_save), g_old);
            while (frontend_eepromWriteStep(1) != 0) {
            }
            wait_retrace(port_os.retraces + 70);
        });
        EXPECT_EQ(read_file(g_save), quit ? g_old : with_record(g_old));
        frontend_eepromRequest = {};  // the quit left the writer's request behind
    }
    unsetenv("PORT_SAVE");
    port_save_load();
}

// A record written after an earlier one was finished keeps that earlier one
// when the run stops inside it: the save from before the record is the
// image with every finished record.
TEST(SaveStop, TheSaveKeptIsTheLastWithNoRecordHalfWritten) {
    std::string dir = test_tmp_dir("save_stop_two");
    g_save = dir + "/tamsel.sav";
    g_old = pattern(sizeof(EepromImage), 12);
    setenv("PORT_SAVE", g_save.c_str(), 1);
    write_file(g_save, g_old);
    // The options record (blocks 0 to 3) at retraces 2 to 8, then, after 32
    // quiet retraces, blocks of the record for ever: the end keeps the
    // options and none of the record.
    os_harness_run(
        [] {
            for (int i = 0; i < 4; i++) {
                wait_retrace(2 + 2 * i);
                port_os_eeprom_write(nullptr, i, (const u8*)"OPTIONS!");
            }
            for (int i = 0;; i++) {
                wait_retrace(40 + 2 * i);
                u8 block[9];
                record_block(i % RECORD_BLOCKS, block);
                port_os_eeprom_write(nullptr, RECORD_FIRST_BLOCK + i % RECORD_BLOCKS, block);
            }
        },
        50);
    Bytes expected = g_old;
    for (int i = 0; i < 4; i++) put_block(expected, i, "OPTIONS!");
    EXPECT_EQ(read_file(g_save), expected);
    unsetenv("PORT_SAVE");
    port_save_load();
}

// Stops that end the process inside the window, each after 1, 5, 15 and 16
// of the record's blocks: a quit signal in play mode waits for the record
// and ends in order; the time limit cannot wait and writes the save from
// before the record; a fault writes nothing.
TEST(SaveStop, NoStopWritesAHalfWrittenRecord) {
    if (in_scenario("signal")) {
        os_harness_run([] {
            write_record_blocks(env_blocks());
            raise(atoi(getenv("TAMSEL_SIGNAL")));
            // The game goes on writing its record, and the run ends after.
            for (int i = env_blocks(); i < RECORD_BLOCKS; i++) {
                wait_retrace(RECORD_START + 2 * i);
                u8 block[9];
                record_block(i, block);
                port_os_eeprom_write(nullptr, RECORD_FIRST_BLOCK + i, block);
            }
            wait_retrace(100000);
        });
        port_exit(0);
    }
    if (in_scenario("limit") || in_scenario("fault")) {
        port_install_fault_handlers();
        os_harness_run([] {
            write_record_blocks(env_blocks());
            if (in_scenario("fault")) *(volatile int*)(uintptr_t)8 = 1;
            for (;;) {
            }
        });
        return;
    }
    const Bytes old = pattern(sizeof(EepromImage), 13);
    const Bytes whole = with_record(old);
    const struct {
        const char* scenario;
        int signal;
        int status;
        bool written;  // the new save, else the old one
        const char* says;
    } stops[] = {
        {"signal", SIGTERM, 0, true, "[port] the save was finished "},
        {"signal", SIGINT, 0, true, "[port] the save was finished "},
        {"signal", SIGHUP, 0, true, "[port] the save was finished "},
        {"limit", 0, 3, false, "  the save was being written: "},
        {"fault", 0, 3, false, " changed save blocks lost: not written to "},
    };
    for (const auto& s : stops) {
        for (int blocks : {1, 5, 15, 16}) {
            SCOPED_TRACE(std::string(s.scenario) + " " + std::to_string(s.signal) + " after " +
                         std::to_string(blocks) + " blocks");
            std::string dir = test_tmp_dir("save_stop_" + std::string(s.scenario));
            std::string save = dir + "/tamsel.sav";
            write_file(save, old);
            std::vector<EnvChange> env = {{"PORT_SAVE", save},
                                          {"TAMSEL_BLOCKS", std::to_string(blocks)},
                                          {"TAMSEL_SIGNAL", std::to_string(s.signal)},
                                          {"PORT_SOFT_STUBS", "", true}};
            if (s.signal != 0) {
                env.push_back({"PORT_PLAY", "1"});
                env.push_back({"PORT_FB", dir + "/fb"});
                env.push_back({"PORT_VSYNC_WAIT", "0"});
                env.push_back({"PORT_CPU_MHZ", "0"});
            } else {
                env.push_back({"PORT_MAX_SECONDS", "1"});
            }
            ChildResult r = run_scenario("SaveStop.NoStopWritesAHalfWrittenRecord", s.scenario, env);
            EXPECT_EQ(r.status, s.status) << r.err;
            EXPECT_EQ(read_file(save), s.written ? whole : old);
            EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
            EXPECT_FALSE(exists(save + ".tmp"));
        }
    }
}

// The EEPROM image and its save file: loading, block bounds, the write 60
// retraces after the last block write, the whole-file replacement and the
// handling of a save that cannot be read or written.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "port_eeprom.h"
#include "support/child.h"
#include "support/os_harness.h"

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
    enum Kind { FILE_OF_SIZE, FOLDER, FIFO, MISSING, UNREADABLE };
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
        {"long", FILE_OF_SIZE, 3000, "long.sav is longer than a save: starting from its first 2048 bytes\n", 2048},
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
        EXPECT_EQ(exists(path), c.kind != MISSING);
        if (c.kind == FILE_OF_SIZE) EXPECT_EQ(read_file(path), contents);

        // ...and the first save replaces the file with the whole image.
        port_os_eeprom_write(nullptr, 255, (const u8*)"LASTBLK!");
        put_block(expected, 255, "LASTBLK!");
        testing::internal::CaptureStderr();
        port_save_flush();
        log = testing::internal::GetCapturedStderr();
        if (c.kind == FOLDER || c.kind == FIFO || c.kind == UNREADABLE) {
            // Not a save, or one that could not be read: it is never
            // written, and says so only once.
            EXPECT_EQ(log, "");
            EXPECT_TRUE(port_eeprom_dirty(nullptr));
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(c.kind == FOLDER ? S_ISDIR(st.st_mode) : c.kind == FIFO ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
            EXPECT_FALSE(exists(path + ".tmp"));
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

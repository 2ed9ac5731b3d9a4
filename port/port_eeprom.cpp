// The cartridge EEPROM and its save file.
//
// Block writes only change the image; the retrace handler has it written
// once 60 retraces have passed since the last one, so the burst of block
// writes that one save of the game makes becomes one file write. The file is
// replaced whole through a temporary file (see port_write_file_atomic), so a
// power cut leaves the old save or the new one.
#include "port_eeprom.h"

#include "game/frontend/eeprom_write.h"
#include "port_outputs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A record is taken as whole once this many retraces have passed without a
// block write (the game's writer sends one block per timer tick).
enum : s64 { PORT_SAVE_SETTLE_RETRACES = 29 };
// How long the end of a run waits for a record being written: the rest of
// a record's 16 blocks (about 30 retraces) and the quiet that follows.
enum : s64 { PORT_SAVE_STOP_WAIT_RETRACES = 90 };

static struct {
    EepromImage image;
    // The image as it was before the record being written began: what a
    // stop writes when it cannot wait for that record to be whole.
    EepromImage settled;
    bool dirty;           // block writes that are not in the save file yet
    s64 last_write;       // retrace count of the last block write
    s64 hold_from;        // retrace count when the end began to wait; -1 none
    const char* path;     // PORT_SAVE; null when unset, empty or not to be written
    char target[PATH_MAX];  // the file written: PORT_SAVE, or the file its link names
    u8 changed[PORT_EEPROM_BLOCKS / 8];  // blocks written since the save file was
    long failed_writes;   // failed tries to write the save
    bool failing;         // the last try failed (and that was logged)
    double cpu_start;
} port_eeprom;

double port_save_cpu_start() { return port_eeprom.cpu_start; }

bool port_eeprom_dirty(s64* last_write_retrace) {
    if (last_write_retrace != nullptr) *last_write_retrace = port_eeprom.last_write;
    return port_eeprom.dirty;
}

// ---- Calls of the game ----

static u8* port_eeprom_block(s32 block, const char* what) {
    if (block < 0 || block >= PORT_EEPROM_BLOCKS) {
        port_log("[eeprom] %s of block %d refused: the EEPROM has %d blocks\n", what, (int)block,
                 (int)PORT_EEPROM_BLOCKS);
        return nullptr;
    }
    return port_eeprom.image.bytes + block * PORT_EEPROM_BLOCK_SIZE;
}

s32 port_os_eeprom_probe(MessageQueue* queue, u16* status) {
    status[0] = 0xC000;
    status[1] = 0;
    return 0;
}

s32 port_os_eeprom_read(MessageQueue* queue, s32 block, u8* buffer) {
    const u8* at = port_eeprom_block(block, "read");
    if (at == nullptr) return -1;
    memcpy(buffer, at, PORT_EEPROM_BLOCK_SIZE);
    return 0;
}

// The game's queued writer still holding blocks of its request is the sure
// sign; the quiet after the last block covers writes made without it. The
// writer goes on a block a frame at most, so while the game's frames stall
// (a level loading in play mode) retraces alone would call a record whole.
bool port_save_in_progress() {
    if (!port_eeprom.dirty) return false;
    const EepromWriteRequest& queued = frontend_eepromRequest;
    if (queued.queue != nullptr && queued.bytesLeft > 0) return true;
    return port_os.retraces - port_eeprom.last_write <= PORT_SAVE_SETTLE_RETRACES;
}

// The first block of a record keeps the image it changes as the settled
// one. A fatal stop may come from a signal at any point of this: the write
// is marked in progress only once that copy is whole, and the block changes
// the image only after, so the stop writes either the image before this
// block (not yet in progress) or the settled copy.
s32 port_os_eeprom_write(MessageQueue* queue, s32 block, const u8* buffer) {
    u8* at = port_eeprom_block(block, "write");
    if (at == nullptr) return -1;
    if (!port_save_in_progress()) port_eeprom.settled = port_eeprom.image;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    port_eeprom.last_write = port_os.retraces;
    port_eeprom.dirty = true;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    memcpy(at, buffer, PORT_EEPROM_BLOCK_SIZE);
    if (port_env_int("PORT_TRACE_EEPROM", 0) > 0)
        port_log("[eeprom] write block %02X at VI %ld\n", (unsigned)block, (long)port_os.retraces);
    port_eeprom.changed[block / 8] |= (u8)(1u << (block % 8));
    return 0;
}

// ---- The save file ----

// At the end of the run: how many tries to write the save failed, when any
// did (each streak of failures was logged only at its first try).
static void port_save_report() {
    if (port_eeprom.failed_writes == 0) return;
    port_log("[port] %ld tries to write the save %s failed%s\n", port_eeprom.failed_writes,
             port_eeprom.path ? port_eeprom.path : "", port_eeprom.dirty ? ": its last changes are lost" : "");
}

// Reads the save into the (blank) image. A missing file is a new save. A
// shorter one gives what it holds. The file itself is left as it is until
// the game writes a block and the save is flushed. A longer one gives its
// first 2048 bytes and is never written: it is not a save.
//
// Only a regular file that could be read is a save: for anything else (a
// folder, a FIFO, a device) and for a file that could not be opened or read
// (its contents may be the player's progress, which a blank image must not
// replace) the run goes on from a blank save and false tells the caller
// never to write there.
static bool port_save_refuse(const char* path) {
    port_log("[port] the save %s is not a regular file: starting from a blank save, which is not written there\n",
             path);
    return false;
}

static bool port_save_unreadable(const char* path, int error) {
    port_log("[port] cannot read the save %s (%s): starting from a blank save, which is not written there\n", path,
             strerror(error));
    return false;
}

// A link is followed: the file it names is read and, later, replaced, with
// its temporary file beside it, so the link itself stays. A link that
// leads nowhere (or round in a loop) is no save.
static bool port_save_resolve(const char* path) {
    struct stat st;
    char* target = port_eeprom.target;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
        if (strlen(path) >= sizeof port_eeprom.target) return port_save_unreadable(path, ENAMETOOLONG);
        strcpy(target, path);
        return true;
    }
    if (realpath(path, target) != nullptr) return true;
    port_log("[port] the save %s is a link that leads to no file (%s): starting from a blank save, which is not "
             "written there\n",
             path, strerror(errno));
    return false;
}

// The file is opened by its own name (the link's target); the lines name
// it as the player did.
static bool port_save_read(const char* path) {
    if (!port_save_resolve(path)) return false;
    const char* file = port_eeprom.target;
    // O_NONBLOCK: the open of a FIFO would otherwise wait, for ever, for a
    // writer; reads of a regular file ignore it.
    int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT) return true;
        // A socket, for one, cannot be opened at all: look at what it is.
        if (stat(file, &st) == 0 && !S_ISREG(st.st_mode)) {
            return port_save_refuse(path);
        }
        return port_save_unreadable(path, error);
    }
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(fd);
        return port_save_refuse(path);
    }
    u8 buf[sizeof(EepromImage) + 1];  // one more byte tells a longer file
    size_t got = 0;
    int error = 0;
    while (got < sizeof buf) {
        ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    if (error != 0) return port_save_unreadable(path, error);
    if (got > sizeof(EepromImage)) {
        // Something else (a ROM, a log) named by mistake: replacing it by
        // 2 KB would destroy it.
        port_log("[port] %s is longer than a save: starting from its first %u bytes, which are not written there\n",
                 path, (unsigned)sizeof(EepromImage));
        memcpy(port_eeprom.image.bytes, buf, sizeof(EepromImage));
        return false;
    } else if (got < sizeof(EepromImage)) {
        port_log("[port] %s is shorter than a save: starting from what it holds\n", path);
    }
    memcpy(port_eeprom.image.bytes, buf, got);
    return true;
}

void port_save_load() {
    static bool report_registered;
    memset(&port_eeprom, 0, sizeof port_eeprom);
    port_eeprom.hold_from = -1;
    const char* path = port_getenv("PORT_SAVE");
    if (path != nullptr && path[0] != 0) {
        // A save that is the ROM or a file the run reads is neither loaded
        // nor written: its contents are not a save, and writing would lose them.
        bool own = port_save_path_allowed(path, "starting from a blank save, which is not written there");
        port_eeprom.path = own && port_save_read(path) ? port_eeprom.target : nullptr;
        if (!report_registered) {
            atexit(port_save_report);
            report_registered = true;
        }
    }
    port_eeprom.settled = port_eeprom.image;
    port_eeprom.cpu_start = port_cpu_seconds();
}

// Writes the image when it has changes and a save file is named. A failure
// leaves the image dirty, so the next retrace tries again; only the first
// failure of a streak is logged, the others are counted for the report at
// the end of the run.
void port_save_flush() {
    if (port_eeprom.path == nullptr || !port_eeprom.dirty) return;
    if (port_write_file_atomic(port_eeprom.path, port_eeprom.image.bytes, sizeof(EepromImage)) == 0) {
        memset(port_eeprom.changed, 0, sizeof port_eeprom.changed);
        port_eeprom.dirty = false;
        port_eeprom.failing = false;
        return;
    }
    port_eeprom.failed_writes++;
    if (!port_eeprom.failing) port_log("[port] cannot write the save %s\n", port_eeprom.path);
    port_eeprom.failing = true;
}

static int port_save_changed_blocks() {
    int n = 0;
    for (u8 bits : port_eeprom.changed) n += __builtin_popcount(bits);
    return n;
}

// Blocks of the record being written that a write of the settled image
// leaves out.
static int port_save_unsettled_blocks() {
    int n = 0;
    for (int i = 0; i < (int)sizeof(EepromImage); i += PORT_EEPROM_BLOCK_SIZE)
        n += memcmp(port_eeprom.image.bytes + i, port_eeprom.settled.bytes + i, PORT_EEPROM_BLOCK_SIZE) != 0;
    return n;
}

// Writes the settled image in place of one with a record half written;
// true when it reached the file. The image keeps its changes (the run is
// ending), so the report at exit counts them as lost.
static bool port_save_write_settled() {
    if (port_write_file_atomic(port_eeprom.path, port_eeprom.settled.bytes, sizeof(EepromImage)) == 0) return true;
    port_eeprom.failed_writes++;
    return false;
}

// Only a quit waits: the retrace limit ends the run on its retrace, as a
// comparison or a benchmark asked for, and the end then writes the save
// from before the record.
bool port_save_hold_end() {
    if (port_eeprom.path == nullptr || !port_save_in_progress()) return false;
    if (port_os.retrace_limit != 0 && port_os.retraces >= port_os.retrace_limit) return false;
    if (port_eeprom.hold_from < 0) {
        port_eeprom.hold_from = port_os.retraces;
        port_log("[port] the game is writing its save: the run ends once that is done (at most %ld retraces)\n",
                 (long)PORT_SAVE_STOP_WAIT_RETRACES);
    }
    return port_os.retraces - port_eeprom.hold_from < PORT_SAVE_STOP_WAIT_RETRACES;
}

void port_save_at_end() {
    if (port_eeprom.path == nullptr || !port_eeprom.dirty) return;
    if (!port_save_in_progress()) {
        port_save_flush();
        if (!port_eeprom.dirty && port_eeprom.hold_from >= 0)
            port_log("[port] the save was finished %ld retraces after the end came: written whole to %s\n",
                     (long)(port_os.retraces - port_eeprom.hold_from), port_eeprom.path);
        return;
    }
    int left = port_save_unsettled_blocks();
    if (port_save_write_settled())
        port_log("[port] the save was still being written at the end: %s keeps the save from before that write "
                 "(%d changed blocks not written)\n",
                 port_eeprom.path, left);
    else
        port_log("[port] cannot write the save %s\n", port_eeprom.path);
}

// A fatal stop ends the run without the end-of-run flush and cannot wait
// for the game. An orderly one (the time limit, an unported function) still
// writes the blocks the game wrote in the last second, or, inside the write
// of a record, the save from before that record; after a fault the
// program's own memory may be what broke, so nothing is written and the
// loss is told instead.
void port_save_at_fatal(bool fault) {
    if (port_eeprom.path == nullptr || !port_eeprom.dirty) return;
    if (!fault && port_save_in_progress()) {
        int left = port_save_unsettled_blocks();
        if (port_save_write_settled()) {
            port_log("  the save was being written: %s keeps the save from before that write (%d changed blocks "
                     "not written)\n",
                     port_eeprom.path, left);
            return;
        }
    } else if (!fault) {
        port_save_flush();
    }
    if (!port_eeprom.dirty) {
        port_log("  the save's last changes written to %s\n", port_eeprom.path);
        return;
    }
    port_log("  %d changed save blocks lost: not written to %s\n", port_save_changed_blocks(), port_eeprom.path);
}

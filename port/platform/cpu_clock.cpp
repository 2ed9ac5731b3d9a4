// Processor clock control on the Miyoo Mini and Mini Plus.
//
// cpufreq caps the cores at cpuinfo_max_freq (usually 1200 MHz); above that
// the clock PLL of the system-on-chip is programmed directly through its
// register page in /dev/mem. The state found at the first change is saved to
// /tmp/tamsel-clock.saved before anything is touched and put back at every
// kind of exit: at exit, on the fatal, signal and watchdog paths, and from
// the command line (--clock-restore) after a run that could not.
//
// Threads: the game's host thread (set, auto init), the watch thread (auto
// step, wake check, watchdog restore), atexit and the signal paths. They
// share the clock lock; "restored" is exchanged atomically so that the
// orderly paths restore once, the crash path restores unless a restore has
// run to its end ("restore_done": the process ends right after that path),
// and "restoring" stops every change once a restore began.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "port.h"

enum {
    PORT_CLOCK_PATH_MAX = 512,
    PORT_CLOCK_STEPS = 12,
    PORT_CLOCK_WINDOW = 32,
    PORT_CLOCK_BANDS = 19,
    PORT_CLOCK_MIN_MHZ = 400,
    PORT_CLOCK_MAX_MHZ = 1800,
    PORT_CLOCK_LOGGED_CHANGES = 300,
};

// Supported clocks of the automatic mode, in MHz.
static const s32 port_clock_steps[PORT_CLOCK_STEPS] = {400,  600,  800,  1000, 1100, 1200,
                                                       1300, 1400, 1500, 1600, 1700, 1800};

// ---- Files of the device ----

struct PortClockFiles {
    char governor[PORT_CLOCK_PATH_MAX];
    char min_freq[PORT_CLOCK_PATH_MAX];
    char max_freq[PORT_CLOCK_PATH_MAX];
    char setspeed[PORT_CLOCK_PATH_MAX];
    char cur_freq[PORT_CLOCK_PATH_MAX];
    char cpuinfo_max[PORT_CLOCK_PATH_MAX];
    char cpu1_online[PORT_CLOCK_PATH_MAX];
    char device_model[PORT_CLOCK_PATH_MAX];
    char mem_device[PORT_CLOCK_PATH_MAX];
    long mem_offset;
    char state[PORT_CLOCK_PATH_MAX];
    char state_new[PORT_CLOCK_PATH_MAX];
    char mhz[PORT_CLOCK_PATH_MAX];
    char mhz_new[PORT_CLOCK_PATH_MAX];
};

static PortClockFiles port_clock_files = {
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor",
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_min_freq",
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq",
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_setspeed",
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
    "/sys/devices/system/cpu/cpu1/online",
    "/tmp/deviceModel",
    "/dev/mem",
    0x1F206000,
    "/tmp/tamsel-clock.saved",
    "/tmp/tamsel-clock.saved.new",
    "/tmp/tamsel-clock.mhz",
    "/tmp/tamsel-clock.mhz.new",
};

// ---- Clock state ----

struct PortClockPeriod {
    s32 frames;
    s32 late;
    s32 longest_us;
};

struct PortClockState {
    s32 active;     // the found state is saved and a restore is registered (atomic)
    s32 restoring;  // a restore began: no change after it (atomic)
    s32 restored;   // a restore began (atomic exchange)
    s32 restore_done;  // a restore ran to its end (atomic)
    char found_governor[24];
    char found_min[16];
    char found_max[16];
    char found_speed[16];
    s32 found_pll_mhz;
    s32 written_directly;  // the target is above the cap: the PLL is programmed directly
    s32 target_mhz;        // 0: none
    long setspeed_read_back;
    s32 set_again_count;
    s32 auto_on;
    s32 lowest_step, highest_step, current_step;
    s32 render_limit_ms;
    PortClockPeriod window[PORT_CLOCK_WINDOW];
    s32 periods_written;
    s32 periods_since_change;
    s32 quiet_needed;
    s32 last_change_down;
    s32 periods_since_quiet_change;
    s32 changes, ups, downs, back_ups;
    u64 last_tick;
    u64 change_time, longest_change;
    double band_seconds[PORT_CLOCK_BANDS];
    double seconds_off;
};

static PortClockState port_clock_state;
static pthread_mutex_t port_clock_lock = PTHREAD_MUTEX_INITIALIZER;
static int port_clock_model = -1;  // /tmp/deviceModel, -1 before it was read
static bool port_clock_atexit_registered;

static s32 port_clock_load(const s32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static void port_clock_store(s32* p, s32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

static bool port_clock_join(char* out, const char* a, const char* b) {
    int n = snprintf(out, PORT_CLOCK_PATH_MAX, "%s%s", a, b);
    return n >= 0 && n < PORT_CLOCK_PATH_MAX;
}

// Points the clock code at other files and starts it afresh. Tests use it
// with a folder of plain files and a plain file for the PLL page.
void port_clock_use_paths(const PortClockPaths* paths) {
    static PortClockFiles f;
    const char* dir = paths->cpufreq_dir;
    bool ok = port_clock_join(f.governor, dir, "/scaling_governor") &&
              port_clock_join(f.min_freq, dir, "/scaling_min_freq") &&
              port_clock_join(f.max_freq, dir, "/scaling_max_freq") &&
              port_clock_join(f.setspeed, dir, "/scaling_setspeed") &&
              port_clock_join(f.cur_freq, dir, "/scaling_cur_freq") &&
              port_clock_join(f.cpuinfo_max, dir, "/cpuinfo_max_freq") &&
              port_clock_join(f.cpu1_online, paths->cpu1_online, "") &&
              port_clock_join(f.device_model, paths->device_model, "") &&
              port_clock_join(f.mem_device, paths->mem_device, "") && port_clock_join(f.state, paths->state_file, "") &&
              port_clock_join(f.state_new, paths->state_file, ".new") && port_clock_join(f.mhz, paths->mhz_file, "") &&
              port_clock_join(f.mhz_new, paths->mhz_file, ".new");
    if (!ok) {
        port_log("[clock] a clock path is too long: the handheld's own paths stay\n");
        return;
    }
    f.mem_offset = paths->mem_offset;
    pthread_mutex_lock(&port_clock_lock);
    port_clock_files = f;
    port_clock_model = -1;
    memset(&port_clock_state, 0, sizeof port_clock_state);
    port_clock_state.quiet_needed = 4;
    pthread_mutex_unlock(&port_clock_lock);
}

// ---- sysfs ----

// The text up to the first blank or line end; false when nothing is left.
static bool port_sysfs_read(const char* path, char* buf, size_t size) {
    buf[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n <= 0) {
        buf[0] = 0;
        return false;
    }
    buf[n] = 0;
    for (ssize_t i = 0; i < n; i++)
        if (buf[i] == ' ' || buf[i] == '\t' || buf[i] == '\n') {
            buf[i] = 0;
            break;
        }
    return buf[0] != 0;
}

// -1 unless the file starts with a digit.
static long port_sysfs_read_int(const char* path) {
    char buf[32];
    if (!port_sysfs_read(path, buf, sizeof buf) || buf[0] < '0' || buf[0] > '9') return -1;
    return strtol(buf, nullptr, 10);
}

// Only open, write and close: the crash path writes through here too.
// O_TRUNC is ignored by sysfs and keeps a plain file in its place exact.
static bool port_sysfs_write(const char* path, const char* text) {
    int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    size_t len = strlen(text);
    ssize_t n = write(fd, text, len);
    close(fd);
    return n == (ssize_t)len;
}

static bool port_sysfs_write_int(const char* path, long value) {
    char buf[24];
    snprintf(buf, sizeof buf, "%ld", value);
    return port_sysfs_write(path, buf);
}

// The cpufreq cap in kHz.
static long port_clock_cap() {
    long cap = port_sysfs_read_int(port_clock_files.cpuinfo_max);
    return cap > 0 ? cap : 1200000;
}

static bool port_clock_is_supported_device() {
    if (port_clock_model == -1) {
        int model = 0;
        FILE* f = fopen(port_clock_files.device_model, "r");
        if (f != nullptr) {
            if (fscanf(f, "%d", &model) != 1) model = 0;
            fclose(f);
        }
        port_clock_model = model;
    }
    return port_clock_model == 283 || port_clock_model == 354;
}

// ---- The PLL's register page ----

enum {
    PORT_PLL_PAGE_SIZE = 4096,
    PORT_PLL_DIVIDER = 0x464,
    PORT_PLL_CURRENT_LO = 0x540,
    PORT_PLL_CURRENT_HI = 0x544,
    PORT_PLL_TARGET_LO = 0x548,
    PORT_PLL_TARGET_HI = 0x54C,
    PORT_PLL_UPDATE = 0x550,
    PORT_PLL_55C = 0x55C,
    PORT_PLL_560 = 0x560,
    PORT_PLL_564 = 0x564,
    PORT_PLL_LOCK = 0x574,
    PORT_PLL_WORD_B0 = 0x580,
    PORT_PLL_WORD_B1 = 0x582,
    PORT_PLL_WORD_B2 = 0x584,
};

static const u64 PORT_PLL_BASE = 0xCDFE60000000ull;

struct PortPllPage {
    int fd;
    volatile u8* base;
};

static volatile u16* port_pll_reg(const PortPllPage* page, u32 offset) { return (volatile u16*)(page->base + offset); }

// The page is mapped shared, as /dev/mem must be; a plain file standing in
// for it then holds what was written.
static bool port_clock_map_pll(PortPllPage* page) {
    page->fd = open(port_clock_files.mem_device, O_RDWR | O_SYNC | O_CLOEXEC);
    if (page->fd < 0) return false;
    void* p = mmap(nullptr, PORT_PLL_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, page->fd,
                   (off_t)port_clock_files.mem_offset);
    if (p == MAP_FAILED) {
        close(page->fd);
        return false;
    }
    page->base = (volatile u8*)p;
    return true;
}

static void port_clock_unmap_pll(PortPllPage* page) {
    munmap((void*)page->base, PORT_PLL_PAGE_SIZE);
    close(page->fd);
}

static u32 port_pll_divider(const PortPllPage* page) { return (u32)(*port_pll_reg(page, PORT_PLL_DIVIDER) & 15) + 1; }

static void port_pll_set_divider(const PortPllPage* page, u32 divider) {
    volatile u16* r = port_pll_reg(page, PORT_PLL_DIVIDER);
    u16 v = *r;
    *r = (u16)((v & ~15u) | (divider - 1));
}

static s32 port_clock_pll_mhz(const PortPllPage* page) {
    u32 word = (u32)*port_pll_reg(page, PORT_PLL_TARGET_LO) | (u32)*port_pll_reg(page, PORT_PLL_TARGET_HI) << 16;
    if (word == 0)
        word = (u32)(*port_pll_reg(page, PORT_PLL_WORD_B0) & 0xff) |
               (u32)(*port_pll_reg(page, PORT_PLL_WORD_B1) & 0xff) << 8 |
               (u32)(*port_pll_reg(page, PORT_PLL_WORD_B2) & 0xff) << 16;
    if (word == 0) return 0;
    u64 mhz = ((PORT_PLL_BASE / word) * 2 / port_pll_divider(page) * 16) / 1000000;
    return (s32)mhz;
}

static s32 port_clock_read_pll_mhz() {
    if (!port_clock_is_supported_device()) return 0;
    PortPllPage page;
    if (!port_clock_map_pll(&page)) return 0;
    s32 mhz = port_clock_pll_mhz(&page);
    port_clock_unmap_pll(&page);
    return mhz;
}

// Programs the PLL for a clock and returns the clock read back (0 when the
// page cannot be mapped). A PLL that does not lock is still programmed.
static s32 port_clock_set_pll(s32 mhz) {
    PortPllPage page;
    if (!port_clock_map_pll(&page)) return 0;
    u32 khz = (u32)mhz * 1000;
    u32 p = khz > 799999 ? 2 : khz > 399999 ? 4 : khz > 199999 ? 8 : 16;
    u32 word = (u32)(PORT_PLL_BASE / ((p * (((u32)mhz * 1000000u) / 16)) / 2));

    for (u32 d = port_pll_divider(&page); d < p; d = port_pll_divider(&page))
        port_pll_set_divider(&page, d * 2 > 16 ? 16 : d * 2);

    *port_pll_reg(&page, PORT_PLL_UPDATE) = 0;
    *port_pll_reg(&page, PORT_PLL_55C) = 15;
    *port_pll_reg(&page, PORT_PLL_TARGET_LO) = (u16)(word & 0xffff);
    *port_pll_reg(&page, PORT_PLL_TARGET_HI) = (u16)(word >> 16);
    *port_pll_reg(&page, PORT_PLL_560) = 1;
    u16 v = *port_pll_reg(&page, PORT_PLL_564);
    *port_pll_reg(&page, PORT_PLL_564) = (u16)(v | 0x1000);
    *port_pll_reg(&page, PORT_PLL_UPDATE) = 1;
    for (long i = 0; i < 10000000; i++)
        if (*port_pll_reg(&page, PORT_PLL_LOCK) & 1) break;
    *port_pll_reg(&page, PORT_PLL_CURRENT_LO) = (u16)(word & 0xffff);
    *port_pll_reg(&page, PORT_PLL_CURRENT_HI) = (u16)(word >> 16);

    for (u32 d = port_pll_divider(&page); d > p; d = port_pll_divider(&page)) port_pll_set_divider(&page, d / 2);

    s32 now = port_clock_pll_mhz(&page);
    port_clock_unmap_pll(&page);
    return now;
}

// ---- The state files ----

// Written beside the real name and renamed over it. The ".new" name is
// created afresh, so a link or file planted under it in /tmp is not followed.
static bool port_clock_write_file(const char* path, const char* new_path, const char* text) {
    unlink(new_path);
    int fd = open(new_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        size_t len = strlen(text);
        ok = write(fd, text, len) == (ssize_t)len;
        if (close(fd) != 0) ok = false;
        ok = ok && rename(new_path, path) == 0;
        if (!ok) unlink(new_path);
    }
    if (!ok) port_log("[clock] %s not written: %s\n", path, strerror(errno));
    return ok;
}

static void port_clock_save_state() {
    const PortClockState& s = port_clock_state;
    char text[128];
    snprintf(text, sizeof text, "%.23s %.15s %.15s %.15s %d %d\n", s.found_governor, s.found_min, s.found_max,
             s.found_speed, (int)s.found_pll_mhz, (int)s.written_directly);
    port_clock_write_file(port_clock_files.state, port_clock_files.state_new, text);
}

enum PortSavedResult { PORT_SAVED_MISSING, PORT_SAVED_UNREADABLE, PORT_SAVED_REFUSED, PORT_SAVED_OK };

struct PortClockSaved {
    char governor[24];
    char min[16];
    char max[16];
    char speed[16];
    int pll_mhz;
    int written_directly;
};

// The state file is only trusted with a clock this handheld runs at and a
// governor name of letters: anything else was not written by this program.
static PortSavedResult port_clock_read_saved(PortClockSaved* s) {
    FILE* f = fopen(port_clock_files.state, "r");
    if (f == nullptr) return PORT_SAVED_MISSING;
    int n = fscanf(f, "%23s %15s %15s %15s %d %d", s->governor, s->min, s->max, s->speed, &s->pll_mhz,
                   &s->written_directly);
    fclose(f);
    if (n < 6) return PORT_SAVED_UNREADABLE;
    if (s->pll_mhz < PORT_CLOCK_MIN_MHZ || s->pll_mhz > PORT_CLOCK_MAX_MHZ) return PORT_SAVED_REFUSED;
    if (s->written_directly != 0 && s->written_directly != 1) return PORT_SAVED_REFUSED;
    for (const char* c = s->governor; *c != 0; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) return PORT_SAVED_REFUSED;
    return PORT_SAVED_OK;
}

static void port_clock_take_saved(const PortClockSaved* saved) {
    PortClockState& s = port_clock_state;
    memcpy(s.found_governor, saved->governor, sizeof s.found_governor);
    memcpy(s.found_min, saved->min, sizeof s.found_min);
    memcpy(s.found_max, saved->max, sizeof s.found_max);
    memcpy(s.found_speed, saved->speed, sizeof s.found_speed);
    s.found_pll_mhz = saved->pll_mhz;
    s.written_directly = saved->written_directly;
}

// ---- Applying and restoring (under the clock lock) ----

static void port_clock_apply() {
    PortClockState& s = port_clock_state;
    const PortClockFiles& f = port_clock_files;
    char governor[24];
    if (!port_sysfs_read(f.governor, governor, sizeof governor) || strcmp(governor, "userspace") != 0)
        port_sysfs_write(f.governor, "userspace");
    long cap = port_clock_cap();
    long target_khz = (long)s.target_mhz * 1000;
    long k = target_khz < cap ? target_khz : cap;
    if (port_sysfs_read_int(f.max_freq) < k) port_sysfs_write_int(f.max_freq, k);
    if (port_sysfs_read_int(f.min_freq) > k) port_sysfs_write_int(f.min_freq, k);
    port_sysfs_write_int(f.setspeed, k);
    s.setspeed_read_back = port_sysfs_read_int(f.setspeed);
    if (target_khz > cap) {
        port_clock_set_pll(s.target_mhz);
    } else {
        s32 pll = port_clock_read_pll_mhz();
        if (pll > 0 && abs(pll - s.target_mhz) > 10) port_clock_set_pll(s.target_mhz);
    }
    char text[16];
    snprintf(text, sizeof text, "%d\n", (int)s.target_mhz);
    port_clock_write_file(f.mhz, f.mhz_new, text);
}

// Also the crash path's: only open, write, mmap and unlink.
static void port_clock_restore_state() {
    const PortClockState& s = port_clock_state;
    const PortClockFiles& f = port_clock_files;
    if (s.written_directly && s.found_pll_mhz > 0) port_clock_set_pll(s.found_pll_mhz);
    port_sysfs_write(f.max_freq, s.found_max);
    port_sysfs_write(f.min_freq, s.found_min);
    port_sysfs_write(f.max_freq, s.found_max);
    port_sysfs_write(f.governor, "userspace");
    port_sysfs_write(f.setspeed, s.found_speed);
    port_sysfs_write(f.governor, s.found_governor);
    unlink(f.mhz);
    unlink(f.state);
    port_clock_store(&port_clock_state.restore_done, 1);
}

static void port_clock_read_governor(char* buf, size_t size) {
    if (!port_sysfs_read(port_clock_files.governor, buf, size)) snprintf(buf, size, "?");
}

// ---- Fixed clock ----

int32_t port_clock_set(int32_t mhz, const char* label) {
    if (mhz < 1) {
        port_log("[clock] left alone (%s: 0)\n", label);
        return 0;
    }
    if (!port_clock_is_supported_device()) {
        port_log("[clock] left alone (not a Miyoo Mini or Mini Plus)\n");
        return 0;
    }
    PortClockState& s = port_clock_state;
    const PortClockFiles& f = port_clock_files;
    bool kept = false;
    pthread_mutex_lock(&port_clock_lock);
    if (!port_clock_load(&s.active)) {
        if (!port_sysfs_read(f.governor, s.found_governor, sizeof s.found_governor) ||
            !port_sysfs_read(f.min_freq, s.found_min, sizeof s.found_min) ||
            !port_sysfs_read(f.max_freq, s.found_max, sizeof s.found_max) ||
            !port_sysfs_read(f.cur_freq, s.found_speed, sizeof s.found_speed)) {
            pthread_mutex_unlock(&port_clock_lock);
            port_log("[clock] left alone (cpufreq not readable)\n");
            return 0;
        }
        s.found_pll_mhz = port_clock_read_pll_mhz();
        if (s.found_pll_mhz < 1) {
            pthread_mutex_unlock(&port_clock_lock);
            port_log("[clock] left alone (the PLL cannot be read: no /dev/mem)\n");
            return 0;
        }
        s.written_directly = 0;
        // A state file left by a run that crashed holds the clock as it was
        // before that run: what is found now is that run's clock.
        PortClockSaved saved;
        if (port_clock_read_saved(&saved) == PORT_SAVED_OK) {
            port_clock_take_saved(&saved);
            kept = true;
        }
        port_clock_store(&s.restored, 0);
        port_clock_store(&s.restore_done, 0);
        port_clock_store(&s.restoring, 0);
        port_clock_store(&s.active, 1);
        if (!kept) port_clock_save_state();
        if (!port_clock_atexit_registered) {
            atexit(port_clock_restore_at_exit);
            port_clock_atexit_registered = true;
        }
    }
    s.target_mhz = mhz < PORT_CLOCK_MIN_MHZ ? PORT_CLOCK_MIN_MHZ : mhz > PORT_CLOCK_MAX_MHZ ? PORT_CLOCK_MAX_MHZ : mhz;
    if ((long)s.target_mhz * 1000 > port_clock_cap() && !s.written_directly) {
        s.written_directly = 1;
        port_clock_save_state();
    }
    port_clock_apply();
    char governor[24];
    port_clock_read_governor(governor, sizeof governor);
    s32 pll_now = port_clock_read_pll_mhz();
    s32 target = s.target_mhz;
    long setspeed = s.setspeed_read_back;
    bool direct = s.written_directly != 0;
    pthread_mutex_unlock(&port_clock_lock);

    if (kept) port_log("[clock] %s from an earlier run kept: the clock it holds is the one to put back\n", f.state);
    port_log(
        "[clock] %d MHz (%s): was governor %s, min %s, max %s, clock %d MHz; now governor %s, setspeed %ld kHz, "
        "the PLL %s, clock %d MHz\n",
        (int)target, label, s.found_governor, s.found_min, s.found_max, (int)s.found_pll_mhz, governor, setspeed,
        direct ? "written directly" : "by cpufreq", (int)pll_now);
    return pll_now;
}

// ---- Automatic clock ----

uint64_t (*port_clock_now)() = port_now_ns;

static void port_clock_set_step(s32 index) {
    PortClockState& s = port_clock_state;
    u64 start = port_clock_now();
    pthread_mutex_lock(&port_clock_lock);
    if (port_clock_load(&s.restoring)) {
        pthread_mutex_unlock(&port_clock_lock);
        return;
    }
    s.target_mhz = port_clock_steps[index];
    if ((long)s.target_mhz * 1000 > port_clock_cap() && !s.written_directly) {
        s.written_directly = 1;
        port_clock_save_state();
    }
    port_clock_apply();
    u64 elapsed = port_clock_now() - start;
    s.current_step = index;
    s.changes++;
    s.change_time += elapsed;
    if (elapsed > s.longest_change) s.longest_change = elapsed;
    s.periods_since_change = 0;
    pthread_mutex_unlock(&port_clock_lock);
}

void port_clock_auto_init(int32_t min_mhz, int32_t max_mhz) {
    PortClockState& s = port_clock_state;
    if (max_mhz < 1)
        max_mhz = 1600;
    else if (max_mhz > PORT_CLOCK_MAX_MHZ)
        max_mhz = PORT_CLOCK_MAX_MHZ;
    if (min_mhz < 1) min_mhz = 800;
    s32 floor_mhz = min_mhz < max_mhz ? min_mhz : max_mhz;
    s32 lowest = 0, highest = 0;
    for (int i = 1; i < PORT_CLOCK_STEPS; i++) {
        if (port_clock_steps[i] <= floor_mhz) lowest++;
        if (port_clock_steps[i] <= max_mhz) highest++;
    }
    long limit = port_env_int("PORT_CPU_RENDER_MS", 0);
    if (limit <= 0) limit = 27;
    s32 start = 5;  // 1200 MHz
    if (start < lowest) start = lowest;
    if (start > highest) start = highest;

    pthread_mutex_lock(&port_clock_lock);
    s.lowest_step = lowest;
    s.highest_step = highest;
    s.current_step = start;
    s.render_limit_ms = (s32)limit;
    s.quiet_needed = 4;
    pthread_mutex_unlock(&port_clock_lock);

    char label[128];
    snprintf(label, sizeof label, "PORT_CPU_MHZ=auto: %d to %d MHz by the frames, renderer limit %d ms",
             (int)port_clock_steps[lowest], (int)port_clock_steps[highest], (int)limit);
    if (port_clock_set(port_clock_steps[start], label) > 0) {
        pthread_mutex_lock(&port_clock_lock);
        s.auto_on = 1;
        pthread_mutex_unlock(&port_clock_lock);
    }
}

// Every 250 ms from the watch thread: the presents of the period, how many
// came late, the longest drawing time, and whether the period was paused
// (screen off or after a wake).
void port_clock_auto_step(int32_t frames, int32_t late, int32_t longest_us, int32_t paused) {
    PortClockState& s = port_clock_state;
    if (!port_clock_load(&s.active) || port_clock_load(&s.restoring)) return;
    char msg[256];
    msg[0] = 0;
    s32 next = -1;

    pthread_mutex_lock(&port_clock_lock);
    u64 now = port_clock_now();
    if (s.last_tick != 0) {
        double dt = (double)(now - s.last_tick) / 1e9;
        if (paused) {
            s.seconds_off += dt;
        } else {
            s32 band = s.target_mhz / 100;
            if (band > PORT_CLOCK_BANDS - 1) band = PORT_CLOCK_BANDS - 1;
            if (band < 0) band = 0;
            s.band_seconds[band] += dt;
        }
    }
    s.last_tick = now;
    if (!s.auto_on) {
        pthread_mutex_unlock(&port_clock_lock);
        return;
    }
    if (paused) {
        s.periods_written = 0;
        s.periods_since_change = 0;
        pthread_mutex_unlock(&port_clock_lock);
        return;
    }

    PortClockPeriod& e = s.window[s.periods_written % PORT_CLOCK_WINDOW];
    e.frames = frames;
    e.late = late;
    e.longest_us = longest_us;
    s.periods_written++;
    s.periods_since_change++;
    s.periods_since_quiet_change++;
    if (s.periods_since_quiet_change > 40 && s.quiet_needed > 4) {
        s.quiet_needed /= 2;
        s.periods_since_quiet_change = 0;
    }

    // Half a second when the previous period is there and at this clock.
    const char* view = "0.25";
    if (s.periods_written > 1 && s.periods_since_change > 1) {
        const PortClockPeriod& prev = s.window[(s.periods_written - 2) % PORT_CLOCK_WINDOW];
        frames += prev.frames;
        late += prev.late;
        view = "0.5";
    }

    s32 cur = s.current_step;
    if (late > 1 && cur < s.highest_step) {
        next = cur + (late * 4 >= frames ? 2 : 1);
        if (next > s.highest_step) next = s.highest_step;
        bool did_not_hold = s.last_change_down && s.periods_since_change <= 12;
        if (did_not_hold) {
            s.back_ups++;
            if (s.quiet_needed <= 31) s.quiet_needed *= 2;
            s.periods_since_quiet_change = 0;
        }
        if (s.changes < PORT_CLOCK_LOGGED_CHANGES)
            snprintf(msg, sizeof msg, "[clock] auto: %d -> %d MHz (%d of %d frames late in %s s)%s\n",
                     (int)port_clock_steps[cur], (int)port_clock_steps[next], (int)late, (int)frames, view,
                     did_not_hold ? "; the step down did not hold: waiting longer" : "");
        s.last_change_down = 0;
        s.ups++;
    } else if (late <= 1 && cur > s.lowest_step && s.periods_written >= s.quiet_needed &&
               s.periods_since_change >= s.quiet_needed) {
        s32 count = s.quiet_needed;
        bool quiet = true;
        s64 sum = 0;
        for (s32 i = 0; i < count; i++) {
            const PortClockPeriod& p = s.window[(s.periods_written - 1 - i) % PORT_CLOCK_WINDOW];
            if (p.late != 0 || p.frames <= 2) quiet = false;
            sum += p.longest_us;
        }
        if (quiet) {
            double mean = (double)sum / count / 1000.0;
            double predicted = port_clock_steps[cur] * mean / port_clock_steps[cur - 1];
            if (predicted <= s.render_limit_ms) {
                next = cur - 1;
                if (s.changes < PORT_CLOCK_LOGGED_CHANGES)
                    snprintf(msg, sizeof msg,
                             "[clock] auto: %d -> %d MHz (%.2g s with no late frame; the renderer's longest %.1f ms, "
                             "%.1f at %d)%s\n",
                             (int)port_clock_steps[cur], (int)port_clock_steps[next], count * 0.25, mean, predicted,
                             (int)port_clock_steps[next],
                             s.changes == PORT_CLOCK_LOGGED_CHANGES - 1 ? " (later changes not logged)" : "");
                s.last_change_down = 1;
                s.downs++;
            }
        }
    }
    pthread_mutex_unlock(&port_clock_lock);

    if (msg[0] != 0) port_log("%s", msg);
    if (next >= 0) port_clock_set_step(next);
}

// ---- After a wake ----

// The firmware may take the clock back while the system sleeps: put it
// back when the governor, setspeed, the PLL or the second core changed.
void port_clock_after_wake(int32_t wake_bits, int32_t screen_off) {
    PortClockState& s = port_clock_state;
    const PortClockFiles& f = port_clock_files;
    if (s.target_mhz == 0 || screen_off || port_clock_load(&s.restoring)) return;
    char msg[320];
    msg[0] = 0;

    pthread_mutex_lock(&port_clock_lock);
    if (port_clock_load(&s.restoring)) {
        pthread_mutex_unlock(&port_clock_lock);
        return;
    }
    char governor[24];
    bool governor_read = port_sysfs_read(f.governor, governor, sizeof governor);
    long setspeed = port_sysfs_read_int(f.setspeed);
    long online = port_sysfs_read_int(f.cpu1_online);
    s32 pll = port_clock_read_pll_mhz();
    int reasons = 0;
    if (governor_read && strcmp(governor, "userspace") != 0) reasons |= 1;
    if (setspeed != -1 && setspeed != s.setspeed_read_back) reasons |= 2;
    if (pll > 0 && abs(pll - s.target_mhz) > 10) reasons |= 4;
    if (online == 0) reasons |= 8;
    if (!governor_read) snprintf(governor, sizeof governor, "?");

    if (reasons != 0) {
        if (reasons & 8) port_sysfs_write(f.cpu1_online, "1");
        port_clock_apply();
        char governor_now[24];
        port_clock_read_governor(governor_now, sizeof governor_now);
        s32 pll_now = port_clock_read_pll_mhz();
        s.set_again_count++;
        if (s.set_again_count <= 3)
            snprintf(msg, sizeof msg,
                     "[clock] set again%s: governor %s -> %s, setspeed %ld -> %ld kHz, clock %d -> %d MHz%s%s\n",
                     wake_bits ? " after the wake" : "", governor, governor_now, setspeed, s.setspeed_read_back,
                     (int)pll, (int)pll_now, (reasons & 8) ? ", cpu1 back online" : "",
                     s.set_again_count == 3 ? " (not logged again until it holds)" : "");
    } else {
        s.set_again_count = 0;
        if (wake_bits)
            snprintf(msg, sizeof msg, "[clock] after the wake: %d MHz as set (governor %s)\n", (int)pll, governor);
    }
    pthread_mutex_unlock(&port_clock_lock);
    if (msg[0] != 0) port_log("%s", msg);
}

// ---- Restores ----

// How long the run spent at each clock (only when the watch thread ticked).
static void port_clock_exit_report(char* line, size_t size) {
    const PortClockState& s = port_clock_state;
    line[0] = 0;
    if (s.last_tick == 0) return;
    double total = 0, weighted = 0, above = 0;
    for (int b = 0; b < PORT_CLOCK_BANDS; b++) {
        total += s.band_seconds[b];
        weighted += b * 100.0 * s.band_seconds[b];
        if (b >= 13) above += s.band_seconds[b];
    }
    int len = snprintf(line, size,
                       "[clock] at exit (%s): %.0f s with the screen on:", s.auto_on ? "auto" : "a fixed clock", total);
    for (int b = 0; b < PORT_CLOCK_BANDS && len < 600; b++)
        if (s.band_seconds[b] >= 0.05)
            len += snprintf(line + len, size - len, " %d MHz %.1f s (%.1f%%),", b * 100, s.band_seconds[b],
                            total > 0 ? s.band_seconds[b] * 100.0 / total : 0.0);
    snprintf(line + len, size - len,
             " mean %.0f MHz, above 1200 %.1f s; screen off or stopped %.1f s; %ld changes (%ld up, %ld down, %ld back "
             "up within 3 s of a step down), a change %.2f ms on average, %.2f at most\n",
             total > 0 ? weighted / total : 0.0, above, s.seconds_off, (long)s.changes, (long)s.ups, (long)s.downs,
             (long)s.back_ups, s.changes > 0 ? (double)s.change_time / 1e6 / s.changes : 0.0,
             (double)s.longest_change / 1e6);
}

// Registered with atexit by the first set; also called by port_exit.
void port_clock_restore_at_exit() {
    PortClockState& s = port_clock_state;
    port_clock_store(&s.restoring, 1);
    if (!port_clock_load(&s.active)) return;
    char report[1024];
    char governor[24], min_now[16], max_now[16];
    s32 pll_now = 0;
    bool did = false;
    pthread_mutex_lock(&port_clock_lock);
    if (__atomic_exchange_n(&s.restored, 1, __ATOMIC_SEQ_CST) == 0) {
        // The report once, with the restore: a second call has nothing to add.
        port_clock_exit_report(report, sizeof report);
        port_clock_restore_state();
        port_clock_read_governor(governor, sizeof governor);
        if (!port_sysfs_read(port_clock_files.min_freq, min_now, sizeof min_now))
            snprintf(min_now, sizeof min_now, "?");
        if (!port_sysfs_read(port_clock_files.max_freq, max_now, sizeof max_now))
            snprintf(max_now, sizeof max_now, "?");
        pll_now = port_clock_read_pll_mhz();
        did = true;
    }
    pthread_mutex_unlock(&port_clock_lock);
    if (!did) return;
    if (report[0] != 0) port_log("%s", report);
    port_log("[clock] restored: governor %s, min %s, max %s, clock %d MHz (found: %s, %s, %s, %d MHz)\n", governor,
             min_now, max_now, (int)pll_now, s.found_governor, s.found_min, s.found_max, (int)s.found_pll_mhz);
}

// The fatal, signal and watchdog paths: waits at most 200 ms for the lock
// and restores without it when it cannot be had; writes straight to fd 2.
// The process ends right after this path, so a restore that began elsewhere
// only counts once it has ended: one still holding the lock after 200 ms (on
// another thread, or cut short by this very signal) is done again here.
void port_clock_restore_crash() {
    PortClockState& s = port_clock_state;
    port_clock_store(&s.restoring, 1);
    if (!port_clock_load(&s.active) || port_clock_load(&s.restore_done)) return;
    bool locked = false;
    for (int i = 0; i < 200; i++) {
        if (pthread_mutex_trylock(&port_clock_lock) == 0) {
            locked = true;
            break;
        }
        port_sleep_ms(1);
    }
    bool restore = !port_clock_load(&s.restore_done);
    if (restore) {
        port_clock_store(&s.restored, 1);
        port_clock_restore_state();
    }
    if (locked) pthread_mutex_unlock(&port_clock_lock);
    if (!restore) return;
    static const char text[] = "[clock] restored (crash or watchdog path)\n";
    ssize_t n = write(2, text, sizeof text - 1);
    (void)n;
}

// --clock-restore: puts back the state that a run which could not restore
// left in the state file. The exit status of the program.
int port_clock_restore_saved() {
    PortClockState& s = port_clock_state;
    const PortClockFiles& f = port_clock_files;
    PortClockSaved saved;
    PortSavedResult r = port_clock_read_saved(&saved);
    if (r == PORT_SAVED_MISSING) {
        port_log("[clock] nothing to restore (no %s)\n", f.state);
        return 0;
    }
    if (r == PORT_SAVED_UNREADABLE || !port_clock_is_supported_device()) {
        port_log("[clock] %s unreadable or not a Miyoo: left as is\n", f.state);
        return 1;
    }
    if (r == PORT_SAVED_REFUSED) {
        port_log("[clock] %s holds a clock or governor that this handheld does not use: left as is\n", f.state);
        return 1;
    }
    char governor_before[24], governor_after[24], min_now[16], max_now[16];
    pthread_mutex_lock(&port_clock_lock);
    port_clock_read_governor(governor_before, sizeof governor_before);
    s32 pll_before = port_clock_read_pll_mhz();
    port_clock_take_saved(&saved);
    port_clock_store(&s.restoring, 1);
    port_clock_store(&s.active, 1);
    if (__atomic_exchange_n(&s.restored, 1, __ATOMIC_SEQ_CST) == 0) port_clock_restore_state();
    port_clock_read_governor(governor_after, sizeof governor_after);
    s32 pll_after = port_clock_read_pll_mhz();
    if (!port_sysfs_read(f.min_freq, min_now, sizeof min_now)) snprintf(min_now, sizeof min_now, "?");
    if (!port_sysfs_read(f.max_freq, max_now, sizeof max_now)) snprintf(max_now, sizeof max_now, "?");
    pthread_mutex_unlock(&port_clock_lock);
    port_log("[clock] restored from %s (the program had not): governor %s -> %s, clock %d -> %d MHz, min %s, max %s\n",
             f.state, governor_before, governor_after, (int)pll_before, (int)pll_after, min_now, max_now);
    return 0;
}

// ---- Core pinning ----

void port_cpu_pin_thread(int core) {
    if (core < 0 || core >= 1024) return;
    if (port_env_int("PORT_PLAY", 0) <= 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

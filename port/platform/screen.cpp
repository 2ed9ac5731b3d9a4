// The screen of play mode: the Linux framebuffer at 640x480 with 32-bit
// pixels and at least two pages, or a plain file named by PORT_FB in its
// place (then no ioctl is ever made). Producers (the graphics front end with
// game frames, the port's own screens with frame -1) hand finished pictures
// over through three slots; the present thread writes each one into the back
// page, turned by 180 degrees (the panel is mounted upside down) and scaled
// to 640x480, and shows that page. At the end, or on a crash, the screen is
// put back as it was found.
//
// Threads: producers, the present thread, and the end paths (which the
// signal handlers and the watchdog may run). The present lock guards
// pending, presenting, replaced, the statistics and the vsync request; the
// slot being filled and the slot being presented are each touched by one
// thread only, which the three-slot rotation guarantees. The emergency paths
// take no lock: they set flags, write the framebuffer's registers and use
// async-signal-safe calls only.
#include <arm_neon.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/screen_shared.h"
#include "port.h"
#include "port_outputs.h"

enum : u32 {
    PORT_SCREEN_W = 640,
    PORT_SCREEN_H = 480,
    PORT_SCREEN_PIXELS = PORT_SCREEN_W * PORT_SCREEN_H,  // the largest picture taken
    PORT_SCREEN_FILE_LINE = PORT_SCREEN_W * 4,
    PORT_SCREEN_FILE_SIZE = PORT_SCREEN_FILE_LINE * PORT_SCREEN_H * 2,
    PORT_SCREEN_SLOTS = 3,
    PORT_ALPHA = 0xff000000u,
};

// Less than this before the grid's next vsync, a pending picture waits for
// the vsync rather than tear across it.
static const u64 PORT_PRESENT_VSYNC_MARGIN_NS = 1500000;

struct PresentSlot {
    u32* pixels;  // 640 x 480 words
    s32 width;
    s32 height;
    s32 frame;  // -1 for the port's own screens
};

struct ScreenState {
    s32 fd;
    u8* mapping;
    u32 line_length;
    s32 pages;
    u32 size;
    fb_var_screeninfo var;
    fb_var_screeninfo saved_var;
    bool mode_changed;
    bool screen_file;
    s32 console_page;
    bool console_drawn;  // atomic: the present thread sets it, the end paths read it
    s32 page_a, page_b;
    s32 shown_page;
    bool in_use;
    bool finished;  // atomic: the end paths may run on a signal
    bool restored;  // atomic: the found mode and page are shown again
    bool stop;      // atomic
    bool present_started;
    bool initialised;
    pthread_t present_thread;
    PresentSlot slots[PORT_SCREEN_SLOTS];
    s32 fill;
    s32 pending;
    s32 presenting;
    u32 replaced;
    u64 copy_time, pan_time;
    u32 presents, presents_for_means;
};

static ScreenState port_screen;

pthread_mutex_t port_present_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t port_present_cond = PTHREAD_COND_INITIALIZER;

static bool port_flag(const bool* f) { return __atomic_load_n(f, __ATOMIC_ACQUIRE); }
static void port_flag_set(bool* f) { __atomic_store_n(f, true, __ATOMIC_RELEASE); }

static void port_screen_fresh() {
    ScreenState& s = port_screen;
    memset(&s, 0, sizeof s);
    s.fd = -1;
    s.pending = -1;
    s.presenting = 2;
}

bool port_screen_in_use() { return port_screen.in_use; }

static u8* port_screen_page(s32 page) {
    return port_screen.mapping + (size_t)page * PORT_SCREEN_H * port_screen.line_length;
}

// ---- Set-up ----

static void port_screen_none() { port_log("[play] screen: none, the game runs without a picture\n"); }

// A set-up that cannot go on: a mode it changed is put back, the device or
// file closed, and the game runs without a picture.
static void port_screen_give_up() {
    ScreenState& s = port_screen;
    if (s.mode_changed) {
        fb_var_screeninfo v = s.saved_var;
        port_devices->fb_put_var(s.fd, &v);
    }
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    port_screen_none();
}

static fb_var_screeninfo port_screen_file_mode() {
    fb_var_screeninfo v;
    memset(&v, 0, sizeof v);
    v.xres = PORT_SCREEN_W;
    v.yres = PORT_SCREEN_H;
    v.xres_virtual = PORT_SCREEN_W;
    v.yres_virtual = PORT_SCREEN_H * 2;
    v.bits_per_pixel = 32;
    return v;
}

// The stand-in file: a framebuffer of two 640x480 pages in a plain file.
static bool port_screen_open_file(const char* path) {
    ScreenState& s = port_screen;
    s.var = port_screen_file_mode();
    s.saved_var = s.var;
    s.screen_file = true;
    s.line_length = PORT_SCREEN_FILE_LINE;
    s.pages = 2;
    s.size = PORT_SCREEN_FILE_SIZE;
    const char* why = nullptr;
    s.fd = port_open_file(path, O_RDWR | O_CREAT | O_TRUNC, false, &why);
    // The pages' blocks are reserved before the file is mapped: a page whose
    // block the disk cannot give would fault at the first pixel drawn.
    int error = s.fd < 0 ? 0 : ftruncate(s.fd, PORT_SCREEN_FILE_SIZE) != 0 ? errno
                                                                           : port_file_reserve(s.fd, PORT_SCREEN_FILE_SIZE);
    if (s.fd < 0 || error != 0) {
        port_log("[play] screen: cannot make the stand-in %s: %s\n", path, s.fd < 0 ? why : strerror(error));
        port_screen_give_up();
        return false;
    }
    port_log("[play] screen: stand-in file %s (640x480, 32 bits, 2 pages; no ioctls)\n", path);
    return true;
}

static bool port_screen_set_mode() {
    ScreenState& s = port_screen;
    fb_var_screeninfo& v = s.var;
    if (v.xres == PORT_SCREEN_W && v.yres == PORT_SCREEN_H && v.bits_per_pixel == 32 &&
        v.yres_virtual >= PORT_SCREEN_H * 2)
        return true;
    v.xres = PORT_SCREEN_W;
    v.yres = PORT_SCREEN_H;
    v.xres_virtual = PORT_SCREEN_W;
    v.yres_virtual = PORT_SCREEN_H * 2;
    v.bits_per_pixel = 32;
    v.xoffset = 0;
    v.yoffset = 0;
    s.mode_changed = true;
    if (port_devices->fb_put_var(s.fd, &v) != 0)
        port_log("[play] screen: could not set 640x480x32 with two pages: %s\n", strerror(errno));
    port_devices->fb_get_var(s.fd, &v);
    port_devices->monitors_reread();
    port_log("[play] screen: now %ux%u, virtual %ux%u, %u bits\n", v.xres, v.yres, v.xres_virtual, v.yres_virtual,
             v.bits_per_pixel);
    return true;
}

static bool port_screen_open_device() {
    ScreenState& s = port_screen;
    s.fd = port_devices->fb_open("/dev/fb0");
    if (s.fd < 0) {
        port_log("[play] screen: cannot open /dev/fb0: %s\n", strerror(errno));
        port_screen_none();
        return false;
    }
    if (port_devices->fb_get_var(s.fd, &s.var) != 0) {
        port_log("[play] screen: no mode information: %s\n", strerror(errno));
        port_screen_give_up();
        return false;
    }
    s.saved_var = s.var;
    port_log("[play] screen: found %ux%u, virtual %ux%u, %u bits, offset %u\n", s.var.xres, s.var.yres,
             s.var.xres_virtual, s.var.yres_virtual, s.var.bits_per_pixel, s.var.yoffset);
    port_screen_set_mode();
    fb_fix_screeninfo fix;
    memset(&fix, 0, sizeof fix);
    const fb_var_screeninfo& v = s.var;
    bool ok = port_devices->fb_get_fix(s.fd, &fix) == 0 && v.xres == PORT_SCREEN_W && v.yres == PORT_SCREEN_H &&
              v.bits_per_pixel == 32;
    if (!ok) {
        port_log("[play] screen: not a 640x480 32-bit screen, giving up\n");
    } else {
        s.line_length = fix.line_length;
        s.size = fix.smem_len;
        s.pages = (s32)(v.yres_virtual / PORT_SCREEN_H);
        u64 page_bytes = (u64)fix.line_length * PORT_SCREEN_H;
        if (page_bytes == 0 || (u64)fix.line_length < PORT_SCREEN_FILE_LINE) {
            s.pages = 0;
        } else if ((u64)s.pages > fix.smem_len / page_bytes) {
            s.pages = (s32)(fix.smem_len / page_bytes);
        }
        if (s.pages < 1) {
            port_log("[play] screen: the framebuffer's memory holds no whole page\n");
            ok = false;
        }
    }
    if (!ok) port_screen_give_up();
    return ok;
}

// The console's page is never drawn on while there are three pages; with
// two, it becomes the second drawing page; with one, there is no flip.
static void port_screen_choose_pages() {
    ScreenState& s = port_screen;
    s.console_page = (s32)(s.var.yoffset / PORT_SCREEN_H) % s.pages;
    s.shown_page = s.console_page;
    if (s.pages >= 3) {
        s.page_a = s.console_page == 0 ? 1 : 0;
        s.page_b = s.console_page == 2 ? 1 : 2;
    } else if (s.pages == 2) {
        s.page_a = 1 - s.console_page;
        s.page_b = s.console_page;
    } else {
        s.page_a = s.page_b = 0;
    }
    port_log("[play] screen: %d pages, %d bytes a line, console on page %d, drawing on pages %d and %d%s\n",
             (int)s.pages, (int)s.line_length, (int)s.console_page, (int)s.page_a, (int)s.page_b,
             s.pages == 1 ? " (one page: no flip)" : "");
}

static void* port_present_thread(void* arg);

void port_screen_init() {
    ScreenState& s = port_screen;
    if (s.initialised) return;
    port_screen_fresh();
    s.initialised = true;

    struct sigaction sa = {};
    sa.sa_handler = port_screen_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    // The watch thread is never joined: one for the process, however often
    // the screen is set up again (tests).
    static bool watch_started;
    if (!watch_started) {
        watch_started = true;
        pthread_t watch;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&watch, &attr, port_watch_thread, nullptr) != 0)
            port_log("[play] no watch thread: no wake detection, no quit watchdog\n");
        pthread_attr_destroy(&attr);
    }

    const char* file = port_getenv("PORT_FB");
    if (file != nullptr && file[0] != 0 && !port_output_allowed("PORT_FB", file, "the game runs without a picture"))
        return;
    bool opened = file != nullptr && file[0] != 0 ? port_screen_open_file(file) : port_screen_open_device();
    if (!opened) return;

    void* map = s.screen_file ? mmap(nullptr, s.size, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, 0)
                              : port_devices->fb_map(s.fd, s.size);
    if (map == nullptr || map == MAP_FAILED) {
        port_log("[play] screen: cannot map the framebuffer (%u bytes)\n", (unsigned)s.size);
        port_screen_give_up();
        return;
    }
    s.mapping = (u8*)map;
    port_screen_choose_pages();

    for (PresentSlot& slot : s.slots) slot.pixels = (u32*)port_xmalloc(PORT_SCREEN_PIXELS * 4);
    s.in_use = true;
    atexit(port_screen_atexit);

    port_vsync_setup(s.screen_file, s.screen_file ? -1 : s.fd);
    if (pthread_create(&s.present_thread, nullptr, port_present_thread, nullptr) != 0) {
        port_vsync_turn_off();
        port_log("[play] screen: no present thread\n");
        return;
    }
    s.present_started = true;
}

// ---- Hand-off ----

void port_present_picture(const uint32_t* pixels, int32_t width, int32_t height, int32_t frame) {
    ScreenState& s = port_screen;
    if (!s.in_use || pixels == nullptr || width < 1 || height < 1 ||
        (u64)(u32)width * (u64)(u32)height > PORT_SCREEN_PIXELS)
        return;
    PresentSlot& slot = s.slots[s.fill];
    memcpy(slot.pixels, pixels, (size_t)width * (size_t)height * 4);
    slot.width = width;
    slot.height = height;
    slot.frame = frame;
    pthread_mutex_lock(&port_present_mutex);
    if (s.pending < 0) {
        s.pending = s.fill;
        s.fill = 3 - s.fill - s.presenting;
    } else {
        // The older picture is dropped, never shown.
        s32 old = s.pending;
        s.pending = s.fill;
        s.fill = old;
        s.replaced++;
    }
    pthread_cond_signal(&port_present_cond);
    pthread_mutex_unlock(&port_present_mutex);
}

int32_t port_present_copy_last(uint32_t* dst, int32_t capacity, int32_t* width, int32_t* height) {
    ScreenState& s = port_screen;
    if (!s.in_use) return 0;
    pthread_mutex_lock(&port_present_mutex);
    const PresentSlot& slot = s.slots[s.pending >= 0 ? s.pending : s.presenting];
    int32_t r = 0;
    if (slot.width > 0 && (s64)slot.width * slot.height <= capacity) {
        memcpy(dst, slot.pixels, (size_t)slot.width * (size_t)slot.height * 4);
        *width = slot.width;
        *height = slot.height;
        r = 1;
    }
    pthread_mutex_unlock(&port_present_mutex);
    return r;
}

void port_present_statistics(uint32_t* presents, uint32_t* replaced, double* copy_ms, double* pan_ms) {
    ScreenState& s = port_screen;
    pthread_mutex_lock(&port_present_mutex);
    *presents = s.presents;
    *replaced = s.replaced;
    *copy_ms = s.presents_for_means ? (double)s.copy_time / 1e6 / s.presents_for_means : 0.0;
    *pan_ms = s.presents_for_means ? (double)s.pan_time / 1e6 / s.presents_for_means : 0.0;
    s.presents = s.presents_for_means = s.replaced = 0;
    s.copy_time = s.pan_time = 0;
    pthread_mutex_unlock(&port_present_mutex);
}

// ---- Writing a picture into a page ----

// The renderer's picture at exactly half the screen: every source pixel
// fills a 2x2 block, turned. Four source pixels at a time: reversed within
// the vector, each one doubled by a zip with itself, and stored as eight
// words on both rows of the block.
static void port_present_double(const PresentSlot& slot, u8* page, u32 line) {
    const uint32x4_t alpha = vdupq_n_u32(PORT_ALPHA);
    for (u32 y = 0; y < 240; y++) {
        const u32* src = slot.pixels + (size_t)y * 320;
        u32* row0 = (u32*)(page + (size_t)(478 - 2 * y) * line);
        u32* row1 = (u32*)(page + (size_t)(479 - 2 * y) * line);
        for (u32 x = 0; x < 320; x += 4) {
            uint32x4_t v = vorrq_u32(vld1q_u32(src + x), alpha);
            uint32x4_t r = vrev64q_u32(v);  // p1 p0 p3 p2
            r = vcombine_u32(vget_high_u32(r), vget_low_u32(r));  // p3 p2 p1 p0
            uint32x4x2_t d = vzipq_u32(r, r);  // p3 p3 p2 p2, p1 p1 p0 p0
            u32 at = 632 - 2 * x;  // source x + 3 lands on columns 632 - 2x and 633 - 2x
            vst1q_u32(row0 + at, d.val[0]);
            vst1q_u32(row0 + at + 4, d.val[1]);
            vst1q_u32(row1 + at, d.val[0]);
            vst1q_u32(row1 + at + 4, d.val[1]);
        }
    }
}

// Any other size: nearest neighbour, turned. The source column of each
// screen column is worked out once per picture.
static void port_present_scale(const PresentSlot& slot, u8* page, u32 line) {
    static u32 column[PORT_SCREEN_W];
    u32 w = (u32)slot.width, h = (u32)slot.height;
    for (u32 x = 0; x < PORT_SCREEN_W; x++) column[x] = (PORT_SCREEN_W - 1 - x) * w / PORT_SCREEN_W;
    for (u32 y = 0; y < PORT_SCREEN_H; y++) {
        const u32* src = slot.pixels + (size_t)((PORT_SCREEN_H - 1 - y) * h / PORT_SCREEN_H) * w;
        u32* dst = (u32*)(page + (size_t)y * line);
        for (u32 x = 0; x < PORT_SCREEN_W; x++) dst[x] = src[column[x]] | PORT_ALPHA;
    }
}

// ---- Screenshots ----

// A 640x480 picture of 0xAARRGGBB words as a binary PPM file; false when
// the file could not be made or written whole (a file cut short is removed).
bool port_ppm_save(const char* path, const u8* pixels, u32 pitch) {
    int fd = port_open_out(path, 1);
    if (fd < 0) return false;
    const bool regular = port_fd_is_regular(fd);
    char header[32];
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", (int)PORT_SCREEN_W, (int)PORT_SCREEN_H);
    // Plain writes: a FIFO's reader is waited for, boundedly (port_write_fd).
    bool ok = port_write_fd(fd, header, (size_t)n, nullptr);
    static u8 row[PORT_SCREEN_W * 3];
    for (u32 y = 0; y < PORT_SCREEN_H && ok; y++) {
        const u32* src = (const u32*)(pixels + (size_t)y * pitch);
        for (u32 x = 0; x < PORT_SCREEN_W; x++) {
            row[x * 3] = (u8)(src[x] >> 16);
            row[x * 3 + 1] = (u8)(src[x] >> 8);
            row[x * 3 + 2] = (u8)src[x];
        }
        ok = port_write_fd(fd, row, sizeof row, nullptr);
    }
    int e = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok && regular) unlink(path);
    errno = e;
    return ok;
}

// The name is built with a length check.
void port_screenshot(int32_t page, long frame) {
    ScreenState& s = port_screen;
    const char* dir = port_getenv("PORT_OUT");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
    char path[1024];
    int n = snprintf(path, sizeof path, "%s/fb_%05ld.ppm", dir, frame);
    if (n < 0 || n >= (int)sizeof path) return;
    if (!port_ppm_save(path, port_screen_page(page), s.line_length)) {
        port_log("[play] frame %ld: screenshot %s not written: %s\n", frame, path, strerror(errno));
        return;
    }
    port_log("[play] frame %ld shown on page %d -> %s\n", frame, (int)page, path);
}

// ---- The present thread ----

// Shows the target page: a pan on the device, a screenshot on the file.
static void port_present_show(s32 target, s32 frame) {
    ScreenState& s = port_screen;
    s.var.yoffset = (u32)target * PORT_SCREEN_H;
    if (s.screen_file) {
        s.shown_page = target;
        if (frame >= 0 && port_env_in_ranges("PORT_SHOT", frame)) port_screenshot(target, frame);
        return;
    }
    port_devices->fb_pan(s.fd, &s.var);  // a failed pan leaves the old page: nothing better to do
    s.shown_page = target;
    if (port_vsync_in_use()) port_vsync_pan_noted(port_now_ns());
}

static void* port_present_thread(void* arg) {
    ScreenState& s = port_screen;
    pthread_setname_np(pthread_self(), "tamsel-present");
    port_fpu_check_flush_to_zero("present");
    pthread_mutex_lock(&port_present_mutex);
    for (;;) {
        if (s.pending < 0) {
            if (port_flag(&s.stop)) break;
            if (port_vsync_in_use() && port_vsync_requested())
                port_vsync_present_wait();
            else
                pthread_cond_wait(&port_present_cond, &port_present_mutex);
            continue;
        }
        if (port_flag(&s.stop)) break;
        if (port_vsync_in_use() && port_vsync_requested() && !s.screen_file &&
            port_vsync_close(port_now_ns(), PORT_PRESENT_VSYNC_MARGIN_NS)) {
            port_vsync_present_wait();
            continue;
        }
        s.presenting = s.pending;
        s.pending = -1;
        pthread_mutex_unlock(&port_present_mutex);

        const PresentSlot& slot = s.slots[s.presenting];
        s32 target = s.page_a == s.shown_page ? s.page_b : s.page_a;
        u64 start = port_now_ns();
        u8* page = port_screen_page(target);
        // Marked before the writing, not at the pan: a picture cut short by
        // the end of the run is never shown, but the console's page holds it.
        if (target == s.console_page) port_flag_set(&s.console_drawn);
        if (slot.width == 320 && slot.height == 240)
            port_present_double(slot, page, s.line_length);
        else
            port_present_scale(slot, page, s.line_length);
        if (slot.frame >= 0) port_volume_update(page, s.line_length, true);
        u64 copied = port_now_ns();
        if (port_flag(&s.stop)) return nullptr;
        port_present_show(target, slot.frame);

        pthread_mutex_lock(&port_present_mutex);
        s.copy_time += copied - start;
        s.pan_time += port_now_ns() - copied;
        s.presents++;
        s.presents_for_means++;
    }
    pthread_mutex_unlock(&port_present_mutex);
    return nullptr;
}

// ---- End paths ----

// The console's page cleared when a picture went into it, the found mode
// and page shown again.
static void port_screen_put_back() {
    ScreenState& s = port_screen;
    if (port_flag(&s.console_drawn))
        memset(port_screen_page(s.console_page), 0, (size_t)s.line_length * PORT_SCREEN_H);
    if (s.screen_file) {
        s.var.yoffset = s.saved_var.yoffset;
    } else {
        if (s.mode_changed) {
            fb_var_screeninfo v = s.saved_var;
            port_devices->fb_put_var(s.fd, &v);
        }
        s.var = s.saved_var;
        port_devices->fb_pan(s.fd, &s.var);
    }
    s.shown_page = s.console_page;
    port_flag_set(&s.restored);
}

void port_screen_restore() {
    ScreenState& s = port_screen;
    if (!s.in_use || port_flag(&s.finished)) return;
    port_flag_set(&s.finished);
    port_flag_set(&s.stop);
    port_screen_put_back();
}

void port_screen_finish() {
    ScreenState& s = port_screen;
    pthread_mutex_lock(&port_present_mutex);
    port_flag_set(&s.stop);
    pthread_cond_broadcast(&port_present_cond);
    pthread_mutex_unlock(&port_present_mutex);
    port_vsync_summary();
    if (s.present_started) {
        struct timespec limit;
        clock_gettime(CLOCK_REALTIME, &limit);
        limit.tv_sec += 1;
        pthread_timedjoin_np(s.present_thread, nullptr, &limit);
        s.present_started = false;
    }
    port_screen_restore();
    if (s.mode_changed) port_devices->monitors_reread();
    const fb_var_screeninfo& v = s.saved_var;
    port_log("[play] screen restored: page %d (offset %u), mode %ux%u virtual %ux%u, %u bits%s\n", (int)s.shown_page,
             v.yoffset, v.xres, v.yres, v.xres_virtual, v.yres_virtual, v.bits_per_pixel,
             port_flag(&s.console_drawn) ? "; its page cleared" : "");
}

void port_screen_atexit() {
    if (port_screen.in_use && !port_flag(&port_screen.finished)) port_screen_finish();
}

int port_screen_finish_if_on(int status) {
    port_screen_atexit();
    return status;
}

void port_screen_restore_emergency() {
    ScreenState& s = port_screen;
    port_flag_set(&s.finished);
    port_flag_set(&s.stop);
    port_screen_put_back();
    struct timespec ts = {0, 50 * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    if (!s.screen_file && s.fd >= 0) {
        fb_var_screeninfo v = s.saved_var;
        port_devices->fb_pan(s.fd, &v);
    }
    static const char text[] = "[play] screen restored (emergency path)\n";
    ssize_t n = write(2, text, sizeof text - 1);
    (void)n;
}

// An orderly restore that has begun but not shown the found page yet (on
// another thread, or cut short by this very signal) does not count: the
// process ends right after this path, so it puts the screen back itself.
void port_screen_restore_if_on() {
    if (port_screen.in_use && !port_flag(&port_screen.restored)) port_screen_restore_emergency();
}

// Tests: the screen as before its set-up, the present thread ended.
void port_screen_forget() {
    ScreenState& s = port_screen;
    port_screen_atexit();
    // The emergency path leaves the present thread running, as the program
    // ends right after it; a test goes on, so the thread is ended here.
    if (s.present_started) {
        pthread_mutex_lock(&port_present_mutex);
        port_flag_set(&s.stop);
        pthread_cond_broadcast(&port_present_cond);
        pthread_mutex_unlock(&port_present_mutex);
        pthread_join(s.present_thread, nullptr);
        s.present_started = false;
    }
    if (s.mapping != nullptr) munmap(s.mapping, s.size);
    if (s.fd >= 0) close(s.fd);
    for (PresentSlot& slot : s.slots) free(slot.pixels);
    port_screen_fresh();
    port_vsync_forget();
}

// The screen: pictures presented into a PORT_FB stand-in file (turned by
// 180 degrees and scaled to 640x480), fb_ screenshots, the restore, the
// framebuffer device's set-up through a fake device table; and the vsync
// grid, its waits, and its lock onto a simulated vsync.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/screen_shared.h"
#include "platform/volume.h"
#include "support/child.h"
#include "test_files.h"

namespace {

// Calls into parts not built yet (the render side's wake) are skipped.
const int soft_stubs = setenv("PORT_SOFT_STUBS", "1", 1);

const uint32_t W = 640, H = 480, LINE = 2560;

std::vector<uint32_t> picture(int w, int h, uint32_t seed) {
    std::vector<uint32_t> p((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v = (uint32_t)(x * 2654435761u) ^ (uint32_t)(y * 40503u) ^ seed;
            p[(size_t)y * w + x] = (v & 0x00FFFFFF) | 0x12000000;  // the alpha byte must come out as 0xff
        }
    return p;
}

// The per-pixel rule: screen pixel (X, Y) takes source pixel
// ((639 - X) * w / 640, (479 - Y) * h / 480), alpha forced to 0xff.
std::vector<uint32_t> turned(const std::vector<uint32_t>& src, int w, int h) {
    std::vector<uint32_t> out(W * H);
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++)
            out[y * W + x] = src[(size_t)((H - 1 - y) * h / H) * w + (W - 1 - x) * w / W] | 0xff000000u;
    return out;
}

std::vector<uint32_t> file_page(const std::string& path, int page) {
    std::string all = read_file(path);
    std::vector<uint32_t> out(W * H);
    if (all.size() >= (size_t)(page + 1) * LINE * H) memcpy(out.data(), all.data() + (size_t)page * LINE * H, LINE * H);
    return out;
}

// Waits until `n` more pictures were shown (adding the pictures replaced
// meanwhile to *replaced_sum); false after five seconds.
bool wait_presents(uint32_t n, uint32_t* replaced_sum = nullptr) {
    uint32_t seen = 0;
    for (int i = 0; i < 5000 && seen < n; i++) {
        uint32_t presents, replaced;
        double copy_ms, pan_ms;
        port_present_statistics(&presents, &replaced, &copy_ms, &pan_ms);
        seen += presents;
        if (replaced_sum != nullptr) *replaced_sum += replaced;
        if (seen < n) usleep(1000);
    }
    return seen >= n;
}

void clear_screen_env() {
    for (const char* name : {"PORT_FB", "PORT_SHOT", "PORT_OUT", "PORT_VSYNC_SIM", "PORT_VSYNC_WAIT", "PORT_PRECISE_WAIT"})
        unsetenv(name);
}

// A screen on a stand-in file in a folder of its own.
struct ScreenFile {
    std::string dir, path;
    explicit ScreenFile(const std::string& name) {
        (void)soft_stubs;
        port_fpu_enable_flush_to_zero();
        port_screen_forget();
        clear_screen_env();
        dir = test_tmp_dir(name + "_" + std::to_string(getpid()));
        path = dir + "/fb";
        setenv("PORT_FB", path.c_str(), 1);
    }
    ~ScreenFile() {
        port_screen_forget();
        clear_screen_env();
    }
};

}  // namespace

TEST(Screen, PicturesAreTurnedAndScaledIntoTheStandInFile) {
    ScreenFile fb("screen_pictures");
    testing::internal::CaptureStderr();
    port_screen_init();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(port_screen_in_use()) << log;
    EXPECT_NE(log.find("[play] screen: stand-in file " + fb.path + " (640x480, 32 bits, 2 pages; no ioctls)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[play] screen: 2 pages, 2560 bytes a line, console on page 0, drawing on pages 1 and 0\n"),
              std::string::npos)
        << log;
    struct stat st;
    ASSERT_EQ(stat(fb.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2457600);

    // The doubling path, the plain turn, the scaling path for one column
    // more than half, and odd sizes both ways.
    const int sizes[][2] = {{320, 240}, {640, 480}, {321, 240}, {1, 1}, {100, 37}, {320, 241}, {7, 480}};
    int page = 1;  // the page after the console's, then the two in turn
    for (const auto& size : sizes) {
        int w = size[0], h = size[1];
        std::vector<uint32_t> src = picture(w, h, (uint32_t)(w * 7 + h));
        port_present_picture(src.data(), w, h, 0);
        ASSERT_TRUE(wait_presents(1)) << w << "x" << h;
        std::vector<uint32_t> got = file_page(fb.path, page), want = turned(src, w, h);
        size_t bad = 0;
        while (bad < got.size() && got[bad] == want[bad]) bad++;
        EXPECT_EQ(bad, got.size()) << w << "x" << h << ": first difference at (" << bad % W << ", " << bad / W << ")";
        page = 1 - page;
    }
    // (0, 0) of a full-size picture lands at (639, 479).
    std::vector<uint32_t> full = picture(640, 480, 99);
    port_present_picture(full.data(), 640, 480, 0);
    ASSERT_TRUE(wait_presents(1));
    EXPECT_EQ(file_page(fb.path, page)[479 * W + 639], full[0] | 0xff000000u);
    page = 1 - page;

    // Too large, empty or missing: ignored.
    std::vector<uint32_t> big = picture(641, 480, 5);
    port_present_picture(big.data(), 641, 480, 0);
    port_present_picture(big.data(), 65536, 65536, 0);  // 2^32 pixels: 0 in 32 bits
    port_present_picture(big.data(), 0, 10, 0);
    port_present_picture(nullptr, 10, 10, 0);
    usleep(100000);
    uint32_t presents, replaced;
    double copy_ms, pan_ms;
    port_present_statistics(&presents, &replaced, &copy_ms, &pan_ms);
    EXPECT_EQ(presents, 0u);

    // The newest picture can be copied back (the menu's background).
    std::vector<uint32_t> copy(640 * 480);
    int32_t w = 0, h = 0;
    EXPECT_EQ(port_present_copy_last(copy.data(), 640 * 480 - 1, &w, &h), 0);
    ASSERT_EQ(port_present_copy_last(copy.data(), 640 * 480, &w, &h), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(copy, full);
}

TEST(Screen, ScreenshotsOfTheChosenFramesOnly) {
    ScreenFile fb("screen_shots");
    setenv("PORT_SHOT", "5,7-8", 1);
    setenv("PORT_OUT", fb.dir.c_str(), 1);
    port_screen_init();
    ASSERT_TRUE(port_screen_in_use());
    std::vector<uint32_t> src = picture(320, 240, 1);
    testing::internal::CaptureStderr();
    for (int frame : {5, 6, -1, 8}) {
        port_present_picture(src.data(), 320, 240, frame);
        ASSERT_TRUE(wait_presents(1));
    }
    std::string log = testing::internal::GetCapturedStderr();
    std::string shot = read_file(fb.dir + "/fb_00005.ppm");
    std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(shot.size(), header.size() + W * H * 3);
    EXPECT_EQ(shot.substr(0, header.size()), header);
    std::vector<uint32_t> want = turned(src, 320, 240);
    size_t bad = 0;
    for (; bad < W * H; bad++) {
        const unsigned char* p = (const unsigned char*)shot.data() + header.size() + bad * 3;
        if (p[0] != ((want[bad] >> 16) & 255) || p[1] != ((want[bad] >> 8) & 255) || p[2] != (want[bad] & 255)) break;
    }
    EXPECT_EQ(bad, (size_t)W * H);
    EXPECT_NE(log.find("[play] frame 5 shown on page 1 -> " + fb.dir + "/fb_00005.ppm\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[play] frame 8 shown on page 0 -> " + fb.dir + "/fb_00008.ppm\n"), std::string::npos) << log;
    struct stat st;
    EXPECT_NE(stat((fb.dir + "/fb_00006.ppm").c_str(), &st), 0);
    EXPECT_NE(stat((fb.dir + "/fb_-0001.ppm").c_str(), &st), 0);
}

// A link planted under a screenshot's name is not followed.
TEST(Screen, ScreenshotsDoNotFollowALink) {
    ScreenFile fb("screen_link");
    setenv("PORT_SHOT", "3", 1);
    setenv("PORT_OUT", fb.dir.c_str(), 1);
    std::string target = fb.dir + "/victim";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (fb.dir + "/fb_00003.ppm").c_str()), 0);
    testing::internal::CaptureStderr();
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 3);
    port_present_picture(src.data(), 320, 240, 3);
    bool presented = wait_presents(1);
    port_screen_forget();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(presented);
    EXPECT_EQ(read_file(target), "keep");
    // Refused, and said so.
    EXPECT_NE(log.find("[play] frame 3: screenshot " + fb.dir +
                       "/fb_00003.ppm not written: Too many levels of symbolic links\n"),
              std::string::npos)
        << log;
}

// A screenshot whose path does not fit its buffer is not taken: the path
// cut short would name another file ("fb_0000" in the folder).
TEST(Screen, AScreenshotPathTooLongIsNotCut) {
    ScreenFile fb("screen_long");
    const std::string out = test_long_dir("screen_long_out", 1015);
    setenv("PORT_SHOT", "3", 1);
    setenv("PORT_OUT", out.c_str(), 1);
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 3);
    port_present_picture(src.data(), 320, 240, 3);
    ASSERT_TRUE(wait_presents(1));
    EXPECT_EQ(folder_names(out), std::vector<std::string>{});
}

// A screenshot that cannot be written whole (a full disk) is neither
// reported as written nor left behind cut short.
TEST(Screen, AScreenshotCutShortIsNotKept) {
    ScreenFile fb("screen_full");
    setenv("PORT_SHOT", "3", 1);
    setenv("PORT_OUT", fb.dir.c_str(), 1);
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 3);
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(100000);
        port_present_picture(src.data(), 320, 240, 3);
        ASSERT_TRUE(wait_presents(1));
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[play] frame 3 shown"), std::string::npos) << log;
    struct stat st;
    EXPECT_NE(stat((fb.dir + "/fb_00003.ppm").c_str(), &st), 0) << st.st_size;
}

TEST(Screen, FinishClearsTheConsolePageItDrewOn) {
    ScreenFile fb("screen_finish");
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 4);
    for (int i = 0; i < 2; i++) {
        port_present_picture(src.data(), 320, 240, i);
        ASSERT_TRUE(wait_presents(1));
    }
    EXPECT_NE(file_page(fb.path, 0)[0], 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(port_screen_finish_if_on(7), 7);
    port_screen_finish_if_on(0);  // once only
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_page(fb.path, 0), std::vector<uint32_t>(W * H, 0));
    EXPECT_EQ(file_page(fb.path, 1), turned(src, 320, 240));
    const std::string restored =
        "[play] screen restored: page 0 (offset 0), mode 640x480 virtual 640x960, 32 bits; its page cleared\n";
    EXPECT_NE(log.find(restored), std::string::npos) << log;
    EXPECT_EQ(log.find(restored), log.rfind(restored)) << "once only\n" << log;
}

// A picture being written into the console's page when the run ends is
// never shown, yet that page holds it: it is cleared all the same. The
// present thread is caught between its writing and its next look at the end
// by an audio-out device that answers the volume meter slowly.
namespace {

std::atomic<bool> slow_mixer_entered;
int slow_mixer(int32_t* db) {
    slow_mixer_entered = true;
    usleep(300000);  // the run ends meanwhile
    *db = -20;
    return 0;
}

}  // namespace

TEST(Screen, APictureCutShortInTheConsolePageIsClearedToo) {
    ScreenFile fb("screen_cut_short");
    static const PortDevices slow_devices = [] {
        PortDevices d = port_devices_linux;
        d.mixer_volume = slow_mixer;
        return d;
    }();
    std::string model = fb.dir + "/deviceModel", config = fb.dir + "/config";
    PortVolumePaths paths = {model.c_str(), config.c_str()};
    port_volume_use_paths(&paths);
    unsetenv("PORT_VOLUME_STATE");
    port_devices_use(&slow_devices);
    testing::internal::CaptureStderr();
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 13);
    port_present_picture(src.data(), 320, 240, 0);
    bool first_shown = wait_presents(1);  // on page 1
    slow_mixer_entered = false;
    port_volume_key(115, false);
    port_present_picture(src.data(), 320, 240, 1);  // into page 0, the console's
    for (int i = 0; i < 5000 && !slow_mixer_entered; i++) usleep(1000);
    bool entered = slow_mixer_entered;
    port_screen_finish_if_on(0);
    std::string log = testing::internal::GetCapturedStderr();
    port_devices_use(nullptr);
    PortVolumePaths handheld = {"/tmp/deviceModel", "/mnt/SDCARD/.tmp_update/config"};
    port_volume_use_paths(&handheld);
    ASSERT_TRUE(first_shown && entered) << log;
    EXPECT_EQ(file_page(fb.path, 0), std::vector<uint32_t>(W * H, 0));
    EXPECT_NE(log.find("[play] screen restored: page 0 (offset 0), mode 640x480 virtual 640x960, 32 bits; its page "
                       "cleared\n"),
              std::string::npos)
        << log;
}

TEST(Screen, AStandInThatCannotBeMadeLeavesNoScreen) {
    ScreenFile fb("screen_nofile");
    std::string path = fb.dir + "/no/such/folder/fb";
    setenv("PORT_FB", path.c_str(), 1);
    testing::internal::CaptureStderr();
    port_screen_init();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(port_screen_in_use());
    EXPECT_NE(log.find("[play] screen: cannot make the stand-in " + path + ": No such file or directory\n[play] screen: "
                       "none, the game runs without a picture\n"),
              std::string::npos)
        << log;
    std::vector<uint32_t> src = picture(4, 4, 0);
    port_present_picture(src.data(), 4, 4, 0);
    EXPECT_EQ(port_screen_finish_if_on(0), 0);
}

// ---- The framebuffer device, played by a fake ----

namespace {

struct FakeFb {
    fb_var_screeninfo var;       // what the driver holds
    uint32_t accept_virtual;     // the largest virtual height the driver takes
    uint32_t smem_len;
    std::vector<uint32_t> pans;  // yoffsets panned to
    int put_vars = 0;
    int monitors = 0;
    void* map = nullptr;
    size_t map_size = 0;
};
FakeFb fake;

int fake_fb_open(const char*) { return open("/dev/null", O_RDWR | O_CLOEXEC); }
int fake_fb_get_var(int, fb_var_screeninfo* v) {
    *v = fake.var;
    return 0;
}
int fake_fb_put_var(int, fb_var_screeninfo* v) {
    fake.put_vars++;
    fake.var = *v;
    if (fake.var.yres_virtual > fake.accept_virtual) {
        fake.var.yres_virtual = fake.accept_virtual;
        errno = EINVAL;
        return -1;
    }
    return 0;
}
int fake_fb_get_fix(int, fb_fix_screeninfo* f) {
    memset(f, 0, sizeof *f);
    f->line_length = LINE;
    f->smem_len = fake.smem_len;
    return 0;
}
int fake_fb_pan(int, fb_var_screeninfo* v) {
    fake.pans.push_back(v->yoffset);
    return 0;
}
int fake_fb_wait_vsync(int) {
    errno = ENOTTY;
    return -1;
}
void* fake_fb_map(int, size_t size) {
    fake.map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    fake.map_size = size;
    return fake.map == MAP_FAILED ? nullptr : fake.map;
}
void fake_monitors() { fake.monitors++; }

const PortDevices fake_devices = {
    port_devices_linux.evdev_open, port_devices_linux.evdev_name, port_devices_linux.evdev_keys,
    port_devices_linux.evdev_monotonic, port_devices_linux.evdev_read, fake_fb_open, fake_fb_get_var, fake_fb_put_var,
    fake_fb_get_fix, fake_fb_pan, fake_fb_wait_vsync, fake_fb_map, fake_monitors,
};

fb_var_screeninfo mode(uint32_t xres, uint32_t yres, uint32_t virt, uint32_t bits, uint32_t yoffset) {
    fb_var_screeninfo v;
    memset(&v, 0, sizeof v);
    v.xres = xres;
    v.yres = yres;
    v.xres_virtual = xres;
    v.yres_virtual = virt;
    v.bits_per_pixel = bits;
    v.yoffset = yoffset;
    v.pixclock = 12345;  // a timing the restore must keep
    return v;
}

// A fresh fake device that found `found`, takes virtual heights up to
// `accept_virtual` and has memory for `pages` pages; no stand-in file.
void fake_device(const fb_var_screeninfo& found, uint32_t accept_virtual, uint32_t pages) {
    unsetenv("PORT_FB");
    fake = FakeFb();
    fake.var = found;
    fake.accept_virtual = accept_virtual;
    fake.smem_len = pages * LINE * H;
}

// The process's open file descriptors.
int open_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (readdir(d) != nullptr) n++;
    closedir(d);
    return n;
}

}  // namespace

TEST(Screen, DeviceSetUpChoosesPagesAndPutsTheModeBack) {
    struct Case {
        const char* what;
        fb_var_screeninfo found;
        uint32_t accept_virtual, smem_pages;
        std::string pages_line;
        std::vector<uint32_t> pans;  // after three pictures
        int put_vars, monitors;
    } cases[] = {
        {"three pages, console on page 1", mode(640, 480, 1440, 32, 480), 1440, 3,
         "3 pages, 2560 bytes a line, console on page 1, drawing on pages 0 and 2\n", {0, 960, 0, 480}, 0, 0},
        {"two pages, console on page 0", mode(640, 480, 960, 32, 0), 960, 2,
         "2 pages, 2560 bytes a line, console on page 0, drawing on pages 1 and 0\n", {480, 0, 480, 0}, 0, 0},
        {"one page after a mode change the driver refused", mode(320, 240, 240, 16, 0), 480, 1,
         "1 pages, 2560 bytes a line, console on page 0, drawing on pages 0 and 0 (one page: no flip)\n", {0, 0, 0, 0},
         2, 2},
    };
    for (const Case& c : cases) {
        ScreenFile fb("screen_device");
        fake_device(c.found, c.accept_virtual, c.smem_pages);
        port_devices_use(&fake_devices);
        testing::internal::CaptureStderr();
        port_screen_init();
        std::vector<uint32_t> src = picture(320, 240, 6);
        for (int i = 0; i < 3; i++) {
            port_present_picture(src.data(), 320, 240, i);
            ASSERT_TRUE(wait_presents(1)) << c.what;
        }
        port_screen_finish_if_on(0);
        std::string log = testing::internal::GetCapturedStderr();
        port_devices_use(nullptr);
        EXPECT_NE(log.find("[play] screen: " + c.pages_line), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE(log.find("[play] vsync: no FBIO_WAITFORVSYNC on the screen (Inappropriate ioctl for device): the "
                           "old wait\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(fake.pans, c.pans) << c.what;
        EXPECT_EQ(fake.put_vars, c.put_vars) << c.what;
        EXPECT_EQ(fake.monitors, c.monitors) << c.what;
        // The found mode is back, timings included.
        EXPECT_EQ(memcmp(&fake.var, &c.found, sizeof fake.var), 0) << c.what;
        munmap(fake.map, fake.map_size);
    }
}

TEST(Screen, DeviceThatIsNotA32BitScreenIsGivenUp) {
    ScreenFile fb("screen_device_16");
    fake_device(mode(640, 480, 960, 16, 0), 960, 2);
    // A driver that takes the request and keeps its 16 bits.
    static const PortDevices keeps_16 = [] {
        PortDevices d = fake_devices;
        d.fb_put_var = [](int, fb_var_screeninfo*) {
            fake.put_vars++;
            return 0;
        };
        return d;
    }();
    port_devices_use(&keeps_16);
    int fds = open_fds();
    testing::internal::CaptureStderr();
    port_screen_init();
    std::string log = testing::internal::GetCapturedStderr();
    port_devices_use(nullptr);
    EXPECT_EQ(open_fds(), fds) << "the device is closed again";
    EXPECT_FALSE(port_screen_in_use());
    EXPECT_NE(log.find("[play] screen: not a 640x480 32-bit screen, giving up\n[play] screen: none, the game runs "
                       "without a picture\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(fake.put_vars, 2) << "the mode was put back";
}

// A device given up at any step of the set-up is closed again (the mode put
// back when it was changed), and the game runs without a picture.
TEST(Screen, DeviceGivenUpIsClosed) {
    struct Case {
        const char* what;
        PortDevices devices;
        uint32_t smem_pages;
        const char* line;
    } cases[] = {
        {"no mode information",
         [] {
             PortDevices d = fake_devices;
             d.fb_get_var = [](int, fb_var_screeninfo*) {
                 errno = EIO;
                 return -1;
             };
             return d;
         }(),
         2, "[play] screen: no mode information: Input/output error\n"},
        {"no whole page", fake_devices, 0, "[play] screen: the framebuffer's memory holds no whole page\n"},
        {"no mapping",
         [] {
             PortDevices d = fake_devices;
             d.fb_map = [](int, size_t) -> void* { return nullptr; };
             return d;
         }(),
         2, "[play] screen: cannot map the framebuffer (2457600 bytes)\n"},
    };
    for (const Case& c : cases) {
        ScreenFile fb("screen_device_given_up");
        fake_device(mode(640, 480, 960, 32, 0), 960, c.smem_pages);
        port_devices_use(&c.devices);
        int fds = open_fds();
        testing::internal::CaptureStderr();
        port_screen_init();
        std::string log = testing::internal::GetCapturedStderr();
        port_devices_use(nullptr);
        EXPECT_EQ(open_fds(), fds) << c.what << ": the device is closed again";
        EXPECT_FALSE(port_screen_in_use()) << c.what;
        EXPECT_NE(log.find(std::string(c.line) + "[play] screen: none, the game runs without a picture\n"),
                  std::string::npos)
            << c.what << "\n"
            << log;
    }
}

// ---- Vsync ----

namespace {

const uint64_t P = 16667000;

struct SimulatedVsync {
    explicit SimulatedVsync(const char* sim) {
        port_screen_forget();
        clear_screen_env();
        setenv("PORT_VSYNC_SIM", sim, 1);
        testing::internal::CaptureStderr();
        in_use = port_vsync_setup(true, -1);
        log = testing::internal::GetCapturedStderr();
    }
    ~SimulatedVsync() {
        port_vsync_forget();
        clear_screen_env();
    }
    bool in_use;
    std::string log;
};

}  // namespace

TEST(Vsync, TheGridIsTrustedAfterThreeNotesInStep) {
    SimulatedVsync v("16667");
    ASSERT_TRUE(v.in_use);
    EXPECT_EQ(v.log,
              "[play] vsync: the retraces follow the panel's vsync (PORT_VSYNC_SIM: a sleep stands in for it); the game "
              "thread sleeps until it (PORT_VSYNC_WAIT=0: off)\n");
    EXPECT_EQ(port_vsync_period(), 16667000u);
    const uint64_t t0 = 5000000000ull;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(port_vsync_last(), 0u) << "before note " << i;
        port_vsync_note(t0 + i * P);
    }
    EXPECT_EQ(port_vsync_last(), t0 + 3 * P) << "no deviation: the grid stays put";
    EXPECT_EQ(port_vsync_period(), 16667000u);
    // 2.5 periods on: three periods with half a period's error, out of
    // step; after four such notes the grid is no longer trusted.
    uint64_t grid = t0 + 3 * P;
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(port_vsync_last(), 0u) << i;
        port_vsync_note(grid + P * 5 / 2);
        grid += 3 * P;  // an out-of-step note moves the grid on by its whole periods
    }
    EXPECT_EQ(port_vsync_last(), 0u);
}

TEST(Vsync, TheGridFollowsAnEighthOfTheErrorAndThePeriodStaysInRange) {
    SimulatedVsync v("15000");
    const uint64_t t0 = 5000000000ull, p = 14900000;  // each note 0.1 ms early: the period would drift below 15 ms
    for (int i = 0; i < 40; i++) port_vsync_note(t0 + i * p);
    EXPECT_EQ(port_vsync_period(), 15000000u);
    // A single note 0.8 ms late moves the grid by 0.1 ms.
    SimulatedVsync w("16667");
    for (int i = 0; i < 4; i++) port_vsync_note(t0 + i * P);
    port_vsync_note(t0 + 4 * P + 800000);
    EXPECT_EQ(port_vsync_last(), t0 + 4 * P + 100000);
}

TEST(Vsync, AWaitThatDoesNotWaitIsGivenUp) {
    SimulatedVsync v("16667");
    testing::internal::CaptureStderr();
    const uint64_t t0 = 5000000000ull;
    for (int i = 0; i < 17; i++) {
        EXPECT_TRUE(port_vsync_in_use()) << i;
        port_vsync_note(t0 + i * 1000000ull);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(port_vsync_in_use());
    EXPECT_NE(log.find("[play] vsync: FBIO_WAITFORVSYNC does not wait for the vsync here: the old wait from now on\n"),
              std::string::npos)
        << log;
}

TEST(Vsync, NextVsyncBeforeADeadline) {
    SimulatedVsync v("16667");
    const uint64_t L = 5000000000ull, ms = 1000000;
    for (int i = 3; i >= 0; i--) port_vsync_note(L - i * P);
    ASSERT_EQ(port_vsync_last(), L);
    struct Case {
        uint64_t now, deadline;
        int result;
        uint64_t out;
    } cases[] = {
        {L - 1, L + P, -1, 0},                      // before the published vsync
        {L + 1000 * ms + 1, L + 1001 * ms, -1, 0},  // more than a second after it
        {L + P + ms / 5, L + P + ms / 2, 0, 0},     // the deadline falls within 1 ms after a vsync
        {L + ms, L + 2 * P - ms / 2, 1, L + 2 * P + 3 * ms},
        {L + ms, L + P + ms, 1, L + P + 3 * ms},
        {L + ms, L + P + 3 * ms, 0, 0},  // the vsync after the deadline comes more than 1.5 ms after it
    };
    for (const Case& c : cases) {
        uint64_t out = 0;
        EXPECT_EQ(port_vsync_next_after(c.now, c.deadline, &out), c.result) << c.now - L << " " << c.deadline - L;
        if (c.result == 1) EXPECT_EQ(out, c.out);
    }
}

TEST(Vsync, WaitsWithoutVsyncReachTheDeadline) {
    port_screen_forget();
    uint64_t now = port_now_ns();
    port_vsync_wait(now - 1);
    EXPECT_LT(port_now_ns() - now, 100000000u) << "at once, whatever the machine's load";
    now = port_now_ns();
    port_vsync_wait(now + 20000000);
    EXPECT_GE(port_now_ns(), now + 20000000);
}

TEST(Vsync, VsyncOffByTheSettings) {
    for (const char* name : {"PORT_VSYNC_WAIT", "PORT_PRECISE_WAIT"}) {
        port_screen_forget();
        clear_screen_env();
        setenv("PORT_VSYNC_SIM", "16667", 1);
        setenv(name, "0", 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(port_vsync_setup(true, -1));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, std::string("[play] vsync: ") + name +
                           "=0, no vsync waits, the retraces at 60 Hz on the monotonic clock\n");
    }
    clear_screen_env();
    port_vsync_forget();
    EXPECT_FALSE(port_vsync_setup(true, -1)) << "a file without PORT_VSYNC_SIM";
}

// The present thread's simulated vsync, asked for by the game's waits: the
// grid locks onto it, with its period and its phase. The simulated vsyncs
// fall on the multiples of the period and are noted with their own times, so
// how late a loaded machine wakes the thread does not move the grid; the lock
// only needs three waits in a row at most eight periods apart.
TEST(Vsync, LocksOntoASimulatedVsync) {
    ScreenFile fb("screen_vsync");
    setenv("PORT_VSYNC_SIM", "16667", 1);
    port_screen_init();
    ASSERT_TRUE(port_screen_in_use());
    ASSERT_TRUE(port_vsync_in_use());
    uint64_t until = port_now_ns() + 60000000000ull;
    uint64_t last = 0;
    while ((last = port_vsync_last()) == 0 && port_now_ns() < until) port_vsync_wait(port_now_ns() + 50000000);
    uint32_t period = port_vsync_period();
    testing::internal::CaptureStderr();
    port_screen_finish_if_on(0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("noted, period 16.6670 ms"), std::string::npos) << log;
    ASSERT_NE(last, 0u) << "no lock in 60 s:\n" << log;
    EXPECT_EQ(period, P);
    EXPECT_EQ(last % P, 0u) << "phase " << last % P;
}

// ---- The present thread against a device vsync it can hold ----

namespace {

// fb_wait_vsync: the set-up's first wait returns at once; later ones block
// until the test lets them go, then answer with `answer`.
struct HeldVsync {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int calls = 0;
    int released = 0;
    bool waiting = false;
    int answer = 0;
};
HeldVsync held;

int held_wait_vsync(int) {
    pthread_mutex_lock(&held.lock);
    int call = held.calls++;
    if (call > 0) {
        held.waiting = true;
        pthread_cond_broadcast(&held.cond);
        while (held.released < call) pthread_cond_wait(&held.cond, &held.lock);
        held.waiting = false;
    }
    int answer = call > 0 ? held.answer : 0;
    pthread_mutex_unlock(&held.lock);
    if (answer != 0) errno = EIO;
    return answer;
}

// Waits until the present thread blocks in the vsync wait.
bool wait_for_blocked() {
    pthread_mutex_lock(&held.lock);
    for (int i = 0; i < 500 && !held.waiting; i++) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        ts.tv_nsec += 10000000;
        if (ts.tv_nsec >= 1000000000) ts.tv_sec++, ts.tv_nsec -= 1000000000;
        pthread_cond_timedwait(&held.cond, &held.lock, &ts);
    }
    bool blocked = held.waiting;
    pthread_mutex_unlock(&held.lock);
    return blocked;
}

void release_one() {
    pthread_mutex_lock(&held.lock);
    held.released++;
    pthread_cond_broadcast(&held.cond);
    pthread_mutex_unlock(&held.lock);
}

const PortDevices held_devices = [] {
    PortDevices d = fake_devices;
    d.fb_wait_vsync = held_wait_vsync;
    return d;
}();

}  // namespace

// While the present thread waits for a vsync, a second picture replaces the
// first, which is never shown; after three failed waits the vsync is given up.
TEST(Screen, ANewerPictureReplacesAPendingOneAndFailedWaitsEndTheVsync) {
    ScreenFile fb("screen_held");
    fake_device(mode(640, 480, 960, 32, 0), 960, 2);
    port_devices_use(&held_devices);
    testing::internal::CaptureStderr();
    port_screen_init();
    ASSERT_TRUE(port_vsync_in_use());

    port_present_wake();
    ASSERT_TRUE(wait_for_blocked());
    std::vector<uint32_t> first = picture(320, 240, 10), second = picture(320, 240, 11);
    port_present_picture(first.data(), 320, 240, 0);
    port_present_picture(second.data(), 320, 240, 1);
    release_one();
    uint32_t replaced = 0;
    ASSERT_TRUE(wait_presents(1, &replaced));
    EXPECT_EQ(replaced, 1u);
    usleep(50000);
    uint32_t presents, replaced_later;
    double copy_ms, pan_ms;
    port_present_statistics(&presents, &replaced_later, &copy_ms, &pan_ms);
    EXPECT_EQ(presents, 0u) << "one picture shown in all";
    EXPECT_EQ(fake.pans, std::vector<uint32_t>{480});
    std::vector<uint32_t> page(W * H);
    memcpy(page.data(), (uint8_t*)fake.map + LINE * H, LINE * H);
    EXPECT_EQ(page, turned(second, 320, 240));

    held.answer = -1;
    for (int i = 0; i < 3; i++) {
        port_present_wake();
        ASSERT_TRUE(wait_for_blocked()) << i;
        release_one();
        for (int t = 0; t < 200 && held.waiting; t++) usleep(1000);
    }
    for (int t = 0; t < 5000 && port_vsync_in_use(); t++) usleep(1000);
    EXPECT_FALSE(port_vsync_in_use());
    EXPECT_EQ(port_vsync_last(), 0u);
    port_screen_finish_if_on(0);
    std::string log = testing::internal::GetCapturedStderr();
    port_devices_use(nullptr);
    EXPECT_NE(log.find("[play] vsync: FBIO_WAITFORVSYNC failed (Input/output error): the old wait from now on\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; given up during the run\n"), std::string::npos) << log;
    munmap(fake.map, fake.map_size);
}

// The fatal and signal paths' restore: no lock, the console page cleared, the
// found page shown, and nothing more at the orderly end.
TEST(Screen, EmergencyRestoreShowsTheConsolePageOnce) {
    ScreenFile fb("screen_emergency");
    fake_device(mode(640, 480, 960, 32, 480), 960, 2);
    port_devices_use(&fake_devices);
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 12);
    for (int i = 0; i < 2; i++) {
        port_present_picture(src.data(), 320, 240, i);
        ASSERT_TRUE(wait_presents(1));
    }
    testing::internal::CaptureStderr();
    port_screen_restore_if_on();
    port_screen_restore_if_on();
    EXPECT_EQ(port_screen_finish_if_on(5), 5);
    std::string log = testing::internal::GetCapturedStderr();
    port_devices_use(nullptr);
    EXPECT_EQ(log, "[play] screen restored (emergency path)\n");
    EXPECT_EQ(fake.pans, (std::vector<uint32_t>{0, 480, 480, 480})) << "the pictures, then the found page twice";
    std::vector<uint32_t> console(W * H);
    memcpy(console.data(), (uint8_t*)fake.map + LINE * H, LINE * H);
    EXPECT_EQ(console, std::vector<uint32_t>(W * H, 0));
    munmap(fake.map, fake.map_size);
}

namespace {

// fb_put_var: the orderly restore's call (the second) blocks until the test
// lets it go; the others answer at once.
std::atomic<int> put_var_calls{0};
std::atomic<bool> put_var_blocked{false}, put_var_release{false};

int blocking_put_var(int, fb_var_screeninfo* v) {
    if (put_var_calls.fetch_add(1) == 1) {
        put_var_blocked = true;
        while (!put_var_release) usleep(1000);
    }
    fake.var = *v;
    return 0;
}

const PortDevices blocking_devices = [] {
    PortDevices d = fake_devices;
    d.fb_put_var = blocking_put_var;
    return d;
}();

}  // namespace

// A second quit signal (or the watchdog) while the orderly end is putting
// the screen back: the process ends right after the emergency path, so that
// path must leave the found mode and page shown itself.
TEST(Screen, EmergencyRestoreDuringTheOrderlyOneStillPutsTheScreenBack) {
    ScreenFile fb("screen_emergency_late");
    fake_device(mode(640, 480, 480, 32, 0), 960, 2);  // one page found: the mode is changed
    put_var_calls = 0;
    put_var_blocked = put_var_release = false;
    port_devices_use(&blocking_devices);
    port_screen_init();
    std::vector<uint32_t> src = picture(320, 240, 13);
    port_present_picture(src.data(), 320, 240, 0);
    ASSERT_TRUE(wait_presents(1));
    ASSERT_EQ(fake.pans, std::vector<uint32_t>{480});
    testing::internal::CaptureStderr();
    std::thread orderly([] { port_screen_finish_if_on(0); });
    for (int t = 0; t < 5000 && !put_var_blocked; t++) usleep(1000);
    ASSERT_TRUE(put_var_blocked);

    port_screen_restore_if_on();
    std::vector<uint32_t> pans = fake.pans;
    fb_var_screeninfo shown = fake.var;
    put_var_release = true;
    orderly.join();
    std::string log = testing::internal::GetCapturedStderr();
    port_devices_use(nullptr);
    EXPECT_NE(log.find("[play] screen restored (emergency path)\n"), std::string::npos) << log;
    ASSERT_GE(pans.size(), 2u);
    EXPECT_EQ(pans.back(), 0u) << "the found page shown before the emergency path returns";
    EXPECT_EQ(shown.yres_virtual, 480u) << "the found mode put back before the emergency path returns";
    munmap(fake.map, fake.map_size);
}

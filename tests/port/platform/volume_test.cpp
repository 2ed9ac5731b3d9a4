// The volume meter drawn into a page as the present thread hands it over:
// the level from a PORT_VOLUME_STATE file or from the audio-out device
// through a fake, the dB curves of the device models, the edge bar, and the
// meter's life after the last volume key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/volume.h"
#include "support/child.h"
#include "test_files.h"

namespace {

const uint32_t VOLUME_UP = 115, VOLUME_DOWN = 114;
const uint32_t UNTOUCHED = 0x01020304;

// A 640x480 page with a longer line than the picture's, as a framebuffer
// may have; read back in picture coordinates (turned by 180 degrees).
struct Page {
    static const uint32_t LINE = 2600;
    std::vector<uint8_t> bytes = std::vector<uint8_t>((size_t)LINE * 480);
    Page() { clear(); }
    void clear() {
        for (size_t i = 0; i < bytes.size(); i += 4) memcpy(&bytes[i], &UNTOUCHED, 4);
    }
    uint32_t at(int x, int y) const {
        uint32_t v;
        memcpy(&v, &bytes[(size_t)(479 - y) * LINE + (size_t)(639 - x) * 4], 4);
        return v;
    }
    bool untouched() const {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t v;
            memcpy(&v, &bytes[i], 4);
            if (v != UNTOUCHED) return false;
        }
        return true;
    }
    std::string update(bool game_frame = true) {
        testing::internal::CaptureStderr();
        port_volume_update(bytes.data(), LINE, game_frame);
        return testing::internal::GetCapturedStderr();
    }
};

// The meter's files in a folder of the test's own: the device model, the
// firmware's meter settings and the level stand-in.
struct VolumeFiles {
    std::string dir;
    explicit VolumeFiles(const std::string& name, const char* model = "283\n") {
        dir = test_tmp_dir("volume_" + name + "_" + std::to_string(getpid()));
        if (model != nullptr) write_file(dir + "/deviceModel", model);
        std::string model_path = dir + "/deviceModel", config = dir + "/config";
        PortVolumePaths p = {model_path.c_str(), config.c_str()};
        port_volume_use_paths(&p);
        unsetenv("PORT_VOLUME_METER");
        unsetenv("PORT_VOLUME_STATE");
    }
    ~VolumeFiles() {
        unsetenv("PORT_VOLUME_METER");
        unsetenv("PORT_VOLUME_STATE");
        port_devices_use(nullptr);
        // The handheld's paths again, and no key pressed: a meter shown here
        // would be drawn over the next test's pictures for two seconds.
        PortVolumePaths handheld = {"/tmp/deviceModel", "/mnt/SDCARD/.tmp_update/config"};
        port_volume_use_paths(&handheld);
    }
    void level(const char* text) {
        write_file(dir + "/level", text);
        setenv("PORT_VOLUME_STATE", (dir + "/level").c_str(), 1);
    }
};

// Step i's cell and the number's first lit pixel (W the bar width).
uint32_t cell(const Page& p, int w, int i) { return p.at(w + 20, 314 - 8 * i); }

int lit_steps(const Page& p, int w) {
    int n = 0;
    for (int i = 0; i < 20; i++) n += cell(p, w, i) == PORT_COLOUR_HIGHLIGHT;
    return n;
}

}  // namespace

TEST(Volume, DecibelCurves) {
    struct Case {
        int32_t model, level, db;
    } cases[] = {
        {283, 0, -60}, {283, -1, -60}, {283, 1, -46}, {283, 10, -10}, {283, 20, 3},  {354, 20, 3},
        {285, 1, -58}, {285, 10, -32}, {285, 19, -6}, {285, 20, -3},  {285, 0, -60},
    };
    for (const Case& c : cases) EXPECT_EQ(port_volume_db_on(c.model, c.level), c.db) << c.model << " " << c.level;
}

TEST(Volume, LevelFromTheStandInFile) {
    struct Case {
        const char* file;
        int steps;
        const char* number;  // its first lit pixel below
        int number_x;
        const char* line;
    } cases[] = {
        {"25\n", 20, "20", 20 + 2, "[vol] shown: level 20 of 20 (stand-in 3 dB)\n"},
        {"7", 7, "7", 28, "[vol] shown: level 7 of 20 (stand-in -17 dB)\n"},
        {"-3\n", 0, "?", 28 + 2, "[vol] shown: level -1 of 20 (stand-in 0 dB)\n"},
        {"", 0, "?", 28 + 2, "[vol] shown: level -1 of 20 (stand-in 0 dB)\n"},
    };
    for (const Case& c : cases) {
        VolumeFiles files("file");
        files.level(c.file);
        Page page;
        EXPECT_EQ(page.update(), "") << "no key pressed yet";
        EXPECT_TRUE(page.untouched());
        port_volume_key(VOLUME_UP, false);
        std::string log = page.update();
        EXPECT_EQ(log, c.line) << c.file;
        EXPECT_EQ(lit_steps(page, 0), c.steps) << c.file;
        EXPECT_EQ(cell(page, 0, 19), c.steps == 20 ? PORT_COLOUR_HIGHLIGHT : PORT_COLOUR_BAR) << c.file;
        EXPECT_EQ(page.at(c.number_x, 330), PORT_COLOUR_TEXT) << c.file << ": the number " << c.number;
        EXPECT_EQ(page.at(6, 122), PORT_COLOUR_FRAME);
        EXPECT_EQ(page.at(65, 357), PORT_COLOUR_FRAME);
        EXPECT_EQ(page.at(66, 357), UNTOUCHED);
        EXPECT_EQ(page.at(8, 124), PORT_COLOUR_PANEL);
        EXPECT_EQ(page.at(14, 134), PORT_COLOUR_TEXT) << "the V of VOL";
    }
}

// A stand-in path too long to keep is not cut short: the 511 bytes it starts
// with name another file (holding 7 here), which must not be read.
TEST(Volume, AStandInPathTooLongIsNotCut) {
    VolumeFiles files("long");
    std::string prefix = files.dir;
    while (511 - prefix.size() - 1 > 255) {
        prefix += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(prefix.c_str(), 0755), 0) << prefix;
    }
    prefix += "/" + std::string(511 - prefix.size() - 1, 'f');
    ASSERT_EQ(prefix.size(), 511u);
    write_file(prefix, "7");
    setenv("PORT_VOLUME_STATE", (prefix + "x").c_str(), 1);
    Page page;
    port_volume_key(VOLUME_UP, false);
    std::string log = page.update();
    EXPECT_NE(log.find("[vol] PORT_VOLUME_STATE is 512 bytes long, longer than a path may be here: the level is "
                       "unknown\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[vol] shown: level -1 of 20 (stand-in 0 dB)\n"), std::string::npos) << log;
    EXPECT_EQ(lit_steps(page, 0), 0);
}

TEST(Volume, LevelFromTheDevice) {
    static int32_t device_db;
    static bool device_there;
    struct Fake {
        static int mixer(int32_t* db) {
            if (!device_there) return -1;
            *db = device_db;
            return 0;
        }
    };
    static const PortDevices fake = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Fake::mixer};
    struct Case {
        const char* model;
        int32_t db;
        bool there;
        int steps;
        const char* line;
    } cases[] = {
        {"285\n", -32, true, 10, "[vol] shown: level 10 of 20 (mi_ao -32 dB)\n"},
        {"285\n", -31, true, 10, "level 10 of 20"},  // 10 gives -32, 11 gives -29
        {"285\n", -42, true, 6, "level 6 of 20 (mi_ao -42 dB)"},  // 6 gives -43, 7 gives -41: the lower
        {"285\n", -59, true, 0, "level 0 of 20 (mi_ao -59 dB)"},  // 0 gives -60, 1 gives -58
        {"283\n", 3, true, 20, "level 20 of 20 (mi_ao 3 dB)"},
        {"283\n", -60, true, 0, "level 0 of 20 (mi_ao -60 dB)"},
        {nullptr, 3, true, 20, "level 20 of 20"},  // no model file: the Mini Plus
        {"283\n", 0, false, 0, "[vol] shown: level -1 of 20 (mi_ao 0 dB)\n"},
    };
    for (const Case& c : cases) {
        VolumeFiles files("device", c.model);
        device_db = c.db;
        device_there = c.there;
        port_devices_use(&fake);
        Page page;
        port_volume_key(VOLUME_DOWN, false);
        std::string log = page.update();
        EXPECT_NE(log.find(c.line), std::string::npos) << c.db << "\n" << log;
        EXPECT_EQ(lit_steps(page, 0), c.steps) << c.db;
    }
}

// The edge bar: PORT_VOLUME_METER, else the firmware's own width when its
// on-screen panel is on; limited to 0..32.
TEST(Volume, EdgeBar) {
    struct Case {
        const char* meter;       // nullptr: unset
        const char* osd_width;   // nullptr: no .osdPanel
        int width;
    } cases[] = {
        {"10", nullptr, 10}, {"40", nullptr, 32}, {"-5", "20", 0}, {nullptr, "20", 20},
        {nullptr, "99", 32}, {nullptr, nullptr, 0}, {"", "12", 12},
    };
    for (const Case& c : cases) {
        VolumeFiles files("bar");
        files.level("5");
        if (c.meter != nullptr) setenv("PORT_VOLUME_METER", c.meter, 1);
        if (c.osd_width != nullptr) {
            mkdir((files.dir + "/config").c_str(), 0755);
            mkdir((files.dir + "/config/display").c_str(), 0755);
            write_file(files.dir + "/config/.osdPanel", "");
            write_file(files.dir + "/config/display/meterWidth", c.osd_width);
        }
        Page page;
        port_volume_key(VOLUME_UP, false);
        page.update();
        int w = c.width;
        SCOPED_TRACE(std::string(c.meter ? c.meter : "unset") + " / " + (c.osd_width ? c.osd_width : "none"));
        EXPECT_EQ(lit_steps(page, w), 5);
        EXPECT_EQ(page.at(w + 6, 200), PORT_COLOUR_FRAME);
        if (w > 0) {
            EXPECT_EQ(page.at(0, 0), PORT_COLOUR_PANEL);
            EXPECT_EQ(page.at(w - 1, 359), PORT_COLOUR_PANEL);
            EXPECT_EQ(page.at(w - 1, 360), PORT_COLOUR_HIGHLIGHT);
            EXPECT_EQ(page.at(0, 479), PORT_COLOUR_HIGHLIGHT);
        }
        EXPECT_EQ(page.at(w, 0), UNTOUCHED);
    }
}

// Volume keys with MENU held belong to the brightness; the port's own
// screens get no meter; and the meter goes 2.1 s after the last key.
TEST(Volume, WhenTheMeterIsDrawn) {
    VolumeFiles files("when");
    files.level("12");
    Page page;
    port_volume_key(VOLUME_UP, true);
    EXPECT_EQ(page.update(), "");
    EXPECT_TRUE(page.untouched()) << "MENU held";
    port_volume_key(VOLUME_UP, false);
    EXPECT_EQ(page.update(false), "");
    EXPECT_TRUE(page.untouched()) << "a port screen";
    EXPECT_EQ(page.update(), "[vol] shown: level 12 of 20 (stand-in -7 dB)\n");
    EXPECT_EQ(lit_steps(page, 0), 12);
    files.level("13");
    usleep(50000);
    page.clear();
    EXPECT_EQ(page.update(), "[vol] changed: level 13 of 20 (stand-in -5 dB)\n");
    EXPECT_EQ(lit_steps(page, 0), 13);
    usleep(2200000);
    page.clear();
    EXPECT_EQ(page.update(), "");
    EXPECT_TRUE(page.untouched()) << "2.1 s after the last key";
    port_volume_key(VOLUME_DOWN, false);
    EXPECT_EQ(page.update(), "[vol] shown: level 13 of 20 (stand-in -5 dB)\n") << "shown again";
}

// The port's menu driven by recorded key events (open, move, confirm,
// cancel, EXIT GAME only after its confirmation) with its pictures checked
// at chosen pixels; the wrapping of the ROM message and its screen.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/watch.h"
#include "support/child.h"
#include "test_files.h"

namespace {

// Every picture of the port's screens is saved (read once per process).
const int menu_shot = setenv("PORT_MENU_SHOT", "1", 1);
// Calls into parts not built yet are skipped.
const int soft_stubs = setenv("PORT_SOFT_STUBS", "1", 1);

// Codes of the Linux input layer, as they stand in the recorded events. The cases below use A and
// START alike to confirm, and B or MENU to close.
const uint16_t UP = 103, DOWN = 108, A = 57, B = 29, START = 28, MENU = 1;

// A value of 1 is the key going down and 0 the key coming up, as press() records them.
PortKeyEvent ev(uint32_t frame, uint16_t code, int32_t value) { return PortKeyEvent{frame, 0, 1, code, value}; }

// A key pressed and released on one frame.
void press(std::vector<PortKeyEvent>* events, uint32_t frame, uint16_t code) {
    // The press has to come before the release: both carry the same frame, so only their order in
    // the list tells them apart.
    events->push_back(ev(frame, code, 1));
    events->push_back(ev(frame, code, 0));
}

// A saved picture: 0xRRGGBB at (x, y).
struct Picture {
    // The whole file as read, header included; at() skips the header itself.
    std::string data;
    // The header is 15 bytes and each pixel 3, row after row from the top: (0, 1) starts at 15 +
    // 640 * 3 = 1935. A file too short for a whole picture gives 0xDEADBEEF, which no 24-bit
    // colour can equal, so the comparison fails instead of reading past the end. Each byte goes
    // through uint8_t first, since a signed char of 0x80 or more would fill the upper bits with
    // ones.
    uint32_t at(int x, int y) const {
        size_t header = std::string("P6\n640 480\n255\n").size();
        size_t o = header + ((size_t)y * 640 + x) * 3;
        if (data.size() < header + 640 * 480 * 3) return 0xDEADBEEF;
        return (uint32_t)(uint8_t)data[o] << 16 | (uint32_t)(uint8_t)data[o + 1] << 8 | (uint8_t)data[o + 2];
    }
};

// Drops the top byte of a port colour, because a saved picture holds only red, green and blue.
uint32_t rgb(uint32_t colour) { return colour & 0xFFFFFF; }

// Play mode with a screen on a stand-in file, the keys from an event file,
// and the pictures saved in a folder of the test's own.
struct MenuScreen {
    std::string dir;
    // The order counts: state left by an earlier test is forgotten first, then the settings are
    // made, and only then is the screen set up from them.
    explicit MenuScreen(const std::string& name, const std::vector<PortKeyEvent>& events) {
        (void)menu_shot;
        (void)soft_stubs;
        port_fpu_enable_flush_to_zero();
        port_screen_forget();
        port_keys_forget();
        port_watch_forget();
        port_menu_forget_pictures();
        // The process number keeps test processes running side by side out of each other's
        // folders.
        dir = test_tmp_dir("menu_" + name + "_" + std::to_string(getpid()));
        setenv("PORT_PLAY", "1", 1);
        setenv("PORT_FB", (dir + "/fb").c_str(), 1);
        setenv("PORT_OUT", dir.c_str(), 1);
        setenv("PORT_EVDEV", write_events(dir + "/keys.ev", events).c_str(), 1);
        // The set-up's own log lines are swallowed here. The capture must end before the
        // constructor returns, because googletest allows one capture of standard error at a time
        // and the tests start their own.
        testing::internal::CaptureStderr();
        port_screen_init();
        bool quit = false;
        // Frame 0 lies before the recorded events (the earliest in these tests is at frame 3), so
        // this first read uses up none of their presses.
        port_keys_read(0, &quit);
        testing::internal::GetCapturedStderr();
    }
    ~MenuScreen() {
        port_screen_forget();
        port_keys_forget();
        port_watch_forget();
        // Settings a test changed or removed itself are covered too: unsetting a name that is not
        // set does nothing.
        for (const char* name : {"PORT_PLAY", "PORT_FB", "PORT_OUT", "PORT_EVDEV"}) unsetenv(name);
    }
    // The pictures saved since the last call, in order.
    std::vector<Picture> pictures() {
        // Names are gathered before a file is removed, so the folder does not change while it is
        // being read.
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (strncmp(e->d_name, "menu_", 5) == 0) names.push_back(e->d_name);
        closedir(d);
        // readdir gives no order. The numbers in the names are padded with zeros (menu_000.ppm),
        // so sorting by name is sorting by number.
        std::sort(names.begin(), names.end());
        std::vector<Picture> out;
        for (const std::string& n : names) {
            out.push_back({read_file(dir + "/" + n)});
            // Removing what was read is what makes the next call return only newer pictures.
            unlink((dir + "/" + n).c_str());
        }
        return out;
    }
};

// Places in the menu's picture (top 122, left 110).
const int BAR_X = 131, RESUME_BAR_Y = 205, EXIT_BAR_Y = 249;
const int RESUME_TEXT_X = 249, RESUME_TEXT_Y = 211;  // in the R of "RESUME"
const int HINT_X = 132, HINT_Y = 306;                // in the A of "A: SELECT"
const int SURE_X = 188;                              // in the A of "ARE YOU SURE? (A)"

// The state one saved picture must show. RESUME not selected means EXIT GAME is; confirming means
// the question stands where the key hints were.
struct Shown {
    bool resume_selected;
    bool confirming;
};

// Samples single pixels instead of comparing whole pictures. The two bar pixels are checked
// against opposite colours, so a picture with both rows marked, or neither, fails.
void expect_menu(const Picture& p, const Shown& s, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(p.at(108, 120), rgb(PORT_COLOUR_FRAME));
    EXPECT_EQ(p.at(110, 122), rgb(PORT_COLOUR_PANEL));
    EXPECT_EQ(p.at(140, 184), rgb(PORT_COLOUR_FRAME)) << "the rule";
    EXPECT_EQ(p.at(BAR_X, RESUME_BAR_Y), rgb(s.resume_selected ? PORT_COLOUR_BAR : PORT_COLOUR_PANEL));
    EXPECT_EQ(p.at(BAR_X, EXIT_BAR_Y), rgb(s.resume_selected ? PORT_COLOUR_PANEL : PORT_COLOUR_BAR));
    EXPECT_EQ(p.at(RESUME_TEXT_X, RESUME_TEXT_Y), rgb(s.resume_selected ? PORT_COLOUR_HIGHLIGHT : PORT_COLOUR_TEXT));
    // Question and hints share one row of the screen, so they are told apart by a pixel inside a
    // letter of each and by their colours.
    if (s.confirming) {
        EXPECT_EQ(p.at(SURE_X, HINT_Y), rgb(PORT_COLOUR_HIGHLIGHT));
    } else {
        EXPECT_EQ(p.at(HINT_X, HINT_Y), rgb(PORT_COLOUR_HINT));
    }
}

}  // namespace

// Turn k of a menu opened at frame 10 reads the presses of frame 11 + k.
TEST(Menu, DrivenByKeys) {
    // The turns follow from the frame of the last press: A at frame 13 is read by turn 2, the
    // third, so 3 turns. A picture is expected only when the state changes: idle turns save none,
    // nor does the press that closes the menu. The long case therefore has 10 turns (frame 20 is
    // turn 9) but 5 pictures.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint16_t>> presses;
        bool exit;
        long turns;
        std::vector<Shown> shown;
    } cases[] = {
        {"A on RESUME", {{13, A}}, false, 3, {{true, false}}},
        {"B closes", {{12, B}}, false, 2, {{true, false}}},
        {"MENU closes", {{12, MENU}}, false, 2, {{true, false}}},
        {"down, A, B, A, A: EXIT GAME after its confirmation",
         {{12, DOWN}, {14, A}, {16, B}, {18, A}, {20, A}},
         true,
         10,
         {{true, false}, {false, false}, {false, true}, {false, false}, {false, true}}},
        {"START confirms as A does", {{12, UP}, {13, START}, {14, START}}, true, 4,
         {{true, false}, {false, false}, {false, true}}},
        {"moving cancels the confirmation", {{12, DOWN}, {13, A}, {14, UP}, {15, A}}, false, 5,
         {{true, false}, {false, false}, {false, true}, {true, false}}},
    };
    for (const Case& c : cases) {
        std::vector<PortKeyEvent> events;
        for (const auto& p : c.presses) press(&events, p.first, p.second);
        // A new screen for each case: its destructor forgets the keys, so a quit from one case
        // does not reach the next.
        MenuScreen screen("keys", events);
        testing::internal::CaptureStderr();
        bool exit = port_menu_run(10);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exit, c.exit) << c.what;
        EXPECT_NE(log.find("[menu] open at frame 10\n"), std::string::npos) << log;
        std::string closed = "[menu] closed after " + std::to_string(c.turns) + " turns: " +
                             (c.exit ? "EXIT GAME" : "resume") + "\n";
        EXPECT_NE(log.find(closed), std::string::npos) << c.what << "\n" << log;
        // The line must be there exactly when the case exits, so a resume that logs a quit fails
        // as well.
        EXPECT_EQ(log.find("[keys] EXIT GAME: quitting") != std::string::npos, c.exit) << c.what;
        bool quit = false;
        // Frame 40 is past the last recorded press. EXIT GAME must also reach the game through its
        // ordinary key reading, not only through the menu's return value, and a resume must not.
        port_keys_read(40, &quit);
        EXPECT_EQ(quit, c.exit) << c.what;
        std::vector<Picture> pictures = screen.pictures();
        // Must stop the test when it fails, since the loop below indexes c.shown by the number of
        // pictures.
        ASSERT_EQ(pictures.size(), c.shown.size()) << c.what << "\n" << log;
        for (size_t i = 0; i < pictures.size(); i++)
            expect_menu(pictures[i], c.shown[i], std::string(c.what) + ", picture " + std::to_string(i));
    }
}

// The background is the game's last picture at 2/5 of each channel; on
// resume that picture is shown again at once.
TEST(Menu, DimmedGamePictureBehindThePanel) {
    MenuScreen screen("background", {ev(12, B, 1), ev(12, B, 0)});
    // Each channel is rounded down: 100 * 2 / 5 = 40 (0x28), 154 * 2 / 5 = 61 (0x3D) and 200 * 2 /
    // 5 = 80 (0x50), which gives the 0x283D50 expected below.
    std::vector<uint32_t> game(320 * 240, 0x12649AC8);  // r 100, g 154, b 200
    game[0] = 0x00FFFFFF;                               // (0, 0): white, 2/5 of 255 is 102
    port_present_picture(game.data(), 320, 240, 5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port_menu_run(10));
    testing::internal::GetCapturedStderr();
    std::vector<Picture> pictures = screen.pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].at(0, 0), 0x666666u);
    EXPECT_EQ(pictures[0].at(1, 1), 0x666666u) << "one game pixel covers 2x2";
    // Screen column 2 is the first one belonging to game pixel (1, 0), which has the ordinary
    // colour again.
    EXPECT_EQ(pictures[0].at(2, 0), 0x283D50u);
    EXPECT_EQ(pictures[0].at(639, 479), 0x283D50u);
    EXPECT_EQ(pictures[0].at(110, 122), rgb(PORT_COLOUR_PANEL));
    std::vector<uint32_t> back(640 * 480);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(port_present_copy_last(back.data(), 640 * 480, &w, &h));
    // The size tells whose picture this is: the game's is 320x240, while the menu's would be
    // 640x480. The full 0x12649AC8 shows that the dimming worked on a copy.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(back[1], 0x12649AC8u) << "the game's picture is back";
}

// Depends on MenuScreen's forget calls: a game picture left from an earlier test would otherwise
// show behind the panel.
TEST(Menu, WithoutAGamePictureThePanelIsOverBlack) {
    MenuScreen screen("black", {ev(12, B, 1), ev(12, B, 0)});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port_menu_run(10));
    testing::internal::GetCapturedStderr();
    std::vector<Picture> pictures = screen.pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].at(0, 0), 0u);
    EXPECT_EQ(pictures[0].at(639, 479), 0u);
    expect_menu(pictures[0], {true, false}, "over black");
}

TEST(Menu, AQuitSignalClosesItAsResume) {
    MenuScreen screen("quit", {});
    // The signal is noted before the menu opens, so the menu must end before its first turn,
    // without reading a key or saving a picture.
    port_screen_quit_signal(SIGTERM);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port_menu_run(10));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[menu] closed after 0 turns: resume\n"), std::string::npos) << log;
    EXPECT_TRUE(screen.pictures().empty());
}

// ---- The ROM message ----

TEST(RomMessage, Wrapping) {
    // The cases fit lines of 36 characters and a message of 17 lines. A 40-character word needs
    // two lines and is cut into 20 and 20, not 36 and 4; 80 characters need three and become 27,
    // 27 and 26. "abc " and 34 more would be 38, so that word moves whole to the next line.
    const std::string x40(40, 'x'), y20(20, 'x'), w36(36, 'w'), w34(34, 'w');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"an 18-character sentence, then a 40-character word", "Seventeen chars a. " + x40,
         {"Seventeen chars a.", y20, y20}},
        {"20 line feeds", std::string(20, '\n'), std::vector<std::string>(17, "")},
        {"an empty text", "", {""}},
        {"blank lines stay, blanks at a line's ends go", "  a  \n\nb ", {"a", "", "b"}},
        {"a word that fits exactly", w36 + " a", {w36, "a"}},
        {"a word that does not fit goes on", "abc " + w34, {"abc", w34}},
        {"a long word alone, spread evenly", std::string(80, 'z'), {std::string(27, 'z'), std::string(27, 'z'),
                                                                    std::string(26, 'z')}},
        {"a long word starting where it saves no line", "123456789 " + std::string(50, 'q'),
         {"123456789 " + std::string(25, 'q'), std::string(25, 'q')}},
        {"a piece limited by the room on its line", "a " + std::string(70, 'r'),
         {"a " + std::string(34, 'r'), std::string(36, 'r')}},
        {"an 18th line is not begun", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\n",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"}},
    };
    for (const Case& c : cases) {
        PortWrap w;
        int32_t n = port_menu_wrap(&w, c.text.c_str());
        std::vector<std::string> got;
        // Only the first n lines belong to the result. Comparing the whole list checks their
        // number along with their text.
        for (int32_t i = 0; i < n; i++) got.push_back(w.lines[i]);
        EXPECT_EQ(got, c.lines) << c.what;
    }
}

namespace {

// Fails the way open() does, with -1 and errno set, so no key device is found whatever the machine
// has.
int no_device_open(const char*) {
    errno = ENOENT;
    return -1;
}
// Only the first entry is given. The table serves as long as nothing but the opening of a key
// device is called through it.
const PortDevices no_key_devices = {no_device_open};

}  // namespace

TEST(RomMessage, ShownUntilTheTimeIsUpWithoutAnyInputDevice) {
    MenuScreen screen("rom_time", {});
    // MenuScreen has already read its event file. The setting must go and the keys be forgotten
    // before the next look for input goes through the table without devices.
    unsetenv("PORT_EVDEV");
    port_keys_forget();
    port_devices_use(&no_key_devices);
    testing::internal::CaptureStderr();
    port_rom_message_show("HELLO\nworld", 1);
    std::string log = testing::internal::GetCapturedStderr();
    // Put back before the first ASSERT, whose early return would leave the later tests with this
    // table.
    port_devices_use(nullptr);
    EXPECT_NE(log.find("[rom] screen: HELLO\n[rom] screen: world\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[rom] the message is on the screen (2 lines) until a button is pressed or 1 s pass\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" s: the time is up\n"), std::string::npos) << log;
    std::vector<Picture> pictures = screen.pictures();
    ASSERT_EQ(pictures.size(), 1u) << log;
    const Picture& p = pictures[0];
    EXPECT_EQ(p.at(1, 1), rgb(PORT_COLOUR_PANEL));
    // The line under the title runs from x 32 to 607, 576 pixels or 16 for each of the 36
    // characters of a text line; 608 is the first pixel past it.
    EXPECT_EQ(p.at(32, 60), rgb(PORT_COLOUR_FRAME));
    EXPECT_EQ(p.at(607, 61), rgb(PORT_COLOUR_FRAME));
    EXPECT_EQ(p.at(608, 60), rgb(PORT_COLOUR_PANEL));
    EXPECT_EQ(p.at(33, 77), rgb(PORT_COLOUR_HIGHLIGHT)) << "the H of the first line";
    EXPECT_EQ(p.at(32, 100), rgb(PORT_COLOUR_TEXT)) << "the w of the second line";
    EXPECT_EQ(p.at(100, 444), rgb(PORT_COLOUR_HINT)) << "the A of the hint";
    // The title at scale 3: "TAMSEL'S WOLLIMAR" from x 116, top row 28; the
    // T's top row is lit in its columns 0 to 5.
    EXPECT_EQ(p.at(116, 28), rgb(PORT_COLOUR_TEXT));
}

TEST(RomMessage, AButtonClosesIt) {
    MenuScreen screen("rom_button", {ev(3, A, 1), ev(3, A, 0)});
    testing::internal::CaptureStderr();
    // The ten seconds are only the limit. The log's last words tell which of the two ended the
    // wait.
    port_rom_message_show("no ROM", 10);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" s: a button\n"), std::string::npos) << log;
}

TEST(RomMessage, NothingOnScreenOutsidePlayMode) {
    MenuScreen screen("rom_off", {});
    // The constructor has already set up a screen in play mode, so both the screen and the setting
    // must go before the message is shown.
    port_screen_forget();
    unsetenv("PORT_PLAY");
    testing::internal::CaptureStderr();
    port_rom_message_show("no ROM", 10);
    std::string log = testing::internal::GetCapturedStderr();
    // The whole log is compared: the text is still logged, but no line may claim that the message
    // is on the screen.
    EXPECT_EQ(log, "[rom] screen: no ROM\n");
    EXPECT_TRUE(screen.pictures().empty());
}

// A folder whose name leaves no room for a menu picture's is refused whole:
// the name cut short would be another file's ("menu_00").
TEST(Menu, APictureNameIsNeverCut) {
    MenuScreen screen("long", {ev(12, B, 1), ev(12, B, 0)});
    // "/menu_000.ppm" brings 1015 characters to 1028. Cut to 1023 and a closing null, the path
    // would end in "/menu_00".
    const std::string out = test_long_dir("menu_long_out", 1015);
    // Replaces the folder the constructor chose; the picture is saved only once the menu runs, so
    // the new setting counts.
    setenv("PORT_OUT", out.c_str(), 1);
    testing::internal::CaptureStderr();
    port_menu_run(10);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[menu] picture: the folder's name is too long: " + out + "\n"), std::string::npos) << log;
    // An empty folder shows that no file was made under a shortened name either.
    EXPECT_EQ(folder_names(out), std::vector<std::string>{});
}

TEST(Menu, APictureNameDoesNotFollowALink) {
    MenuScreen screen("link", {ev(12, B, 1), ev(12, B, 0)});
    write_file(screen.dir + "/target", "keep");
    // The link takes the name of the menu's first picture, so it must be in place before the menu
    // runs.
    ASSERT_EQ(symlink((screen.dir + "/target").c_str(), (screen.dir + "/menu_000.ppm").c_str()), 0);
    testing::internal::CaptureStderr();
    port_menu_run(10);
    std::string log = testing::internal::GetCapturedStderr();
    // The picture was not written, and the log says so.
    EXPECT_NE(log.find("[menu] picture " + screen.dir + "/menu_000.ppm not written: Too many levels of symbolic links\n"),
              std::string::npos)
        << log;
    // The line for a written picture must be missing, or the log would claim both outcomes.
    EXPECT_EQ(log.find("[menu] picture -> "), std::string::npos) << log;
    EXPECT_EQ(read_file(screen.dir + "/target"), "keep");
}

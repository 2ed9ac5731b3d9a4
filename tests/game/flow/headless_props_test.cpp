// The builder level's swing door and pressure plate under the player's
// character, driven by a controller script: the plate sinks when the
// character steps onto it and the door swings open when it walks into it,
// frame by frame as their behaviours say, the same in two runs. The props
// are read from memory dumps of the whole run.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

// Offsets in the 160-byte prop record.
enum : uint32_t {
    PROP_BYTES = 160,
    PROP_ROT_Y = 4,
    PROP_POS_Y = 18,
    PROP_STATE = 105,
    PROP_ID = 114,
};

struct PropAt {
    float rotY = 0.0f;
    int16_t posY = 0;
    uint8_t state = 0;
    bool operator==(const PropAt& o) const {
        return memcmp(&rotY, &o.rotY, 4) == 0 && posY == o.posY && state == o.state;
    }
};

struct Frame {
    PropAt door, plate;
};

// Reads the door and the plate out of frame f's dump (the two words naming
// the prop array, then the array), and removes the dump.
bool read_props(const std::string& dir, int f, uint32_t propArray, uint32_t propCount, Frame* out) {
    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", f);
    const std::string path = dir + name;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    auto read = [&](uint32_t address, void* to, size_t size) {
        return address >= 0x80000000u && address - 0x80000000u + size <= 0x400000u &&
               fseek(file, (long)(address - 0x80000000u), SEEK_SET) == 0 && fread(to, 1, size, file) == size;
    };
    uint32_t array = 0, count = 0;
    std::vector<uint8_t> props;
    bool ok = read(propArray, &array, 4) && read(propCount, &count, 4) && count <= 256;
    if (ok) {
        props.resize(count * PROP_BYTES);
        ok = read(array, props.data(), props.size());
    }
    fclose(file);
    unlink(path.c_str());
    if (!ok) return false;
    bool door = false, plate = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* p = &props[i * PROP_BYTES];
        PropAt at;
        memcpy(&at.rotY, p + PROP_ROT_Y, 4);
        memcpy(&at.posY, p + PROP_POS_Y, 2);
        at.state = p[PROP_STATE];
        if (p[PROP_ID] == CART_DOOR_ID) out->door = at, door = true;
        if (p[PROP_ID] == CART_PLATE_ID) out->plate = at, plate = true;
    }
    return door && plate;
}

// The swing door's step from its open command on: toward the open angle the
// speed grows by the acceleration each frame, at most 5 degrees a frame; a
// step that would pass the angle bounces back with 0.3 of the speed (the
// acceleration halved) until the bounce is below 1 degree a frame, when the
// door rests open (motion state 3).
struct DoorModel {
    float angle = 0.0f, speed = 0.0f, acceleration = 0.075f;
    int state = 2;
    void step(float target) {
        if (state == 3) return;
        float next = angle + speed;
        float d = target - next;
        if (std::fabs(d) < std::fabs(speed)) {
            speed = -speed * 0.3f;
            if (std::fabs(speed) < 1.0f) {
                next = target;
                speed = 0.0f;
                state = 3;
            } else {
                acceleration *= 0.5f;
            }
        } else {
            speed += d > 0.0f ? acceleration : -acceleration;
            speed = std::fmax(-5.0f, std::fmin(5.0f, speed));
        }
        if (std::fabs(d) > 30.0f && speed != 0.0f && (speed > 0.0f) != (d > 0.0f)) speed = 0.0f;
        angle = next;
    }
};

}  // namespace

TEST(HeadlessProps, ThePlayersCharacterPressesThePlateAndSwingsTheDoorOpenFrameByFrame) {
    std::string dir = test_tmp_dir("headless_props_" + std::to_string(getpid()));
    std::string path = dir + "/props.z64";
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kStreamOffset);
        CartLevelOptions options;
        options.playerCharacter = true;
        options.ledge = true;
        options.doorAndPlate = true;
        cart_put_level_assets(&cart, cart_scene_block(), options);
        cart_close(&cart);
    }
    // The stick held forward walks the character along -z from the start
    // point; a jump lands it on the plate, and it walks on into the door.
    const int kWalkFrom = 20, kJumpAt = 35, kAHeld = 20, kFirst = 50, kLast = 320;
    const std::string script = dir + "/walk.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d - 0 30\n%d A 0 30\n%d - 0 30\n", kWalkFrom, kJumpAt, kJumpAt + kAHeld);
        fclose(f);
    }
    const std::string bin = tamsel_port_path();
    uint32_t propArray = 0, propCount = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "prop_array", &propArray));
    ASSERT_TRUE(elf_symbol_address(bin, "prop_count", &propCount));
    std::vector<Frame> runs[2];
    for (std::vector<Frame>& run : runs) {
        ChildResult r = run_child(bin, {path, std::to_string(2 * kLast + 20)},
                                  {{"PORT_ROM_NOCHECK", "1"},
                                   {"PORT_SOFT_STUBS", "", true},
                                   {"PORT_MAX_SECONDS", "120"},
                                   {"PORT_SAVE", dir + "/save.eep"},
                                   {"PORT_LOG", "", true},
                                   {"PORT_SHOT", "", true},
                                   {"PORT_GFX", "", true},
                                   {"PORT_INPUT", script},
                                   {"PORT_RAMDUMP", std::to_string(kFirst) + "-" + std::to_string(kLast)},
                                   {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (int f = kFirst; f <= kLast; f++) {
            Frame at;
            // A dump is over 9 MB: one the run could not write (a full
            // disk) is missing, and the run's log says so.
            ASSERT_TRUE(read_props(dir, f, propArray, propCount, &at)) << f << "\n" << r.err;
            run.push_back(at);
        }
    }
    const std::vector<Frame>& a = runs[0];
    auto frameOf = [&](size_t i) { return kFirst + (int)i; };

    // The plate: at rest until the character stands on it; the next frames
    // it sinks 3 units a frame to 40 below its rest height and stays there.
    const int16_t rest = CART_LEDGE_Y + CART_PLATE_TOP, bottom = rest - 40;
    size_t pressed = 0;
    while (pressed < a.size() && (a[pressed].plate.state & 3) == 0) pressed++;
    ASSERT_LT(pressed, a.size()) << "the plate was never pressed";
    EXPECT_GT(pressed, 0u);
    for (size_t i = 0; i <= pressed; i++) EXPECT_EQ(a[i].plate.posY, rest) << frameOf(i);
    for (size_t i = pressed + 1, k = 1; i < a.size(); i++, k++) {
        int expected = std::max<int>(rest - 3 * (int)k, bottom);
        EXPECT_EQ(a[i].plate.posY, expected) << frameOf(i);
        EXPECT_EQ(a[i].plate.state & 3, expected == bottom ? 3 : 2) << frameOf(i);
    }

    // The door: closed until the character walks into it; from the next
    // frame on its angle follows the swing step, and it comes to rest open.
    size_t touched = 0;
    while (touched < a.size() && (a[touched].door.state & 3) == 0) touched++;
    ASSERT_LT(touched, a.size()) << "the door was never touched";
    EXPECT_GT(touched, pressed);
    for (size_t i = 0; i <= touched; i++) EXPECT_EQ(a[i].door.rotY, 0.0f) << frameOf(i);
    DoorModel door;
    bool rested = false;
    float fastest = 0.0f;
    for (size_t i = touched + 1; i < a.size(); i++) {
        door.step((float)CART_DOOR_ANGLE);
        fastest = std::fmax(fastest, std::fabs(door.speed));
        EXPECT_NEAR(a[i].door.rotY, door.angle, 1e-3f) << frameOf(i);
        EXPECT_EQ(a[i].door.state & 3, door.state) << frameOf(i);
        rested = rested || door.state == 3;
    }
    EXPECT_TRUE(rested) << "the door did not come to rest within the dumps";
    EXPECT_EQ(a.back().door.rotY, (float)CART_DOOR_ANGLE);
    EXPECT_LE(fastest, 5.0f);

    // The same in both runs.
    ASSERT_EQ(runs[1].size(), a.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_TRUE(runs[1][i].door == a[i].door) << frameOf(i);
        EXPECT_TRUE(runs[1][i].plate == a[i].plate) << frameOf(i);
    }
    unlink(path.c_str());
}

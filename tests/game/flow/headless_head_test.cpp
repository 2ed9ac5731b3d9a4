// The builder's character with a head and the level with a look-at point:
// while the player's character stands at its start point, the cast's
// character turns its head toward the player's head, frame by frame at the
// turn rate of its hook and within the default turn limits.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kRetraces = 140, kDumpFirst = 2, kDumpLast = 60;
const uint32_t kCharacterSize = 812, kClassOffset = 0, kJointsOffset = 432, kLookStateOffset = 728,
               kHeadPointOffset = 386, kHeadTopOffset = 392, kPlayerClass = 1;
const uint32_t kLookSlot = 1;  // the humanoid hook's second call turns the head
constexpr float kNone = -99999.0f, kDeg = 57.29577951f;
constexpr float kGain = 0.1f, kStep = 0.6f;  // turn-rate row 0
constexpr float kMaxYaw = 70.0f, kMaxPitch = 47.0f;

struct Ram {
    std::vector<uint8_t> bytes;
    bool read(const std::string& path) {
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr) return false;
        uint8_t buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
        return true;
    }
    const uint8_t* at(uint32_t address, uint32_t size) const {
        if (address < 0x80000000u || address - 0x80000000u + size > bytes.size()) return nullptr;
        return &bytes[address - 0x80000000u];
    }
    uint32_t word(uint32_t address) const {
        uint32_t v = 0;
        if (const uint8_t* p = at(address, 4)) memcpy(&v, p, 4);
        return v;
    }
    float real(uint32_t address) const {
        uint32_t w = word(address);
        float f;
        memcpy(&f, &w, 4);
        return f;
    }
    int16_t half(uint32_t address) const {
        int16_t v = 0;
        if (const uint8_t* p = at(address, 2)) memcpy(&v, p, 2);
        return v;
    }
    // A joint matrix as the frame's end leaves it: signed 16.16, the integer
    // halves in words 0-7 and the fractions in words 8-15, two elements a
    // word with the first in the upper half.
    void matrix(uint32_t address, float m[4][4]) const {
        for (int j = 0; j < 16; j++) {
            uint32_t hi = word(address + 4 * (j / 2)), lo = word(address + 32 + 4 * (j / 2));
            uint32_t i = j % 2 == 0 ? hi >> 16 : hi & 0xFFFF, f = j % 2 == 0 ? lo >> 16 : lo & 0xFFFF;
            m[j / 4][j % 4] = (float)(int32_t)(i << 16 | f) / 65536.0f;
        }
    }
};

struct Frame {
    float yaw = kNone, pitch = kNone, yawSpeed = 0, pitchSpeed = 0;
    float root[4][4], head[4][4];
    float target[3];
};

// The frame's look slot, the cast's root and head joints and the player's head point.
bool read_frame(const Ram& ram, uint32_t characters, Frame* f) {
    uint32_t cast = 0, player = 0;
    for (uint32_t i = 0; i < 26; i++) {
        uint32_t c = characters + kCharacterSize * i, cls = ram.word(c + kClassOffset);
        if (cls == CART_CHARACTER_CLASS) cast = c;
        if (cls == kPlayerClass) player = c;
    }
    if (cast == 0 || player == 0) return false;
    uint32_t look = ram.word(cast + kLookStateOffset), joints = ram.word(cast + kJointsOffset);
    if (look == 0 || joints == 0) return false;
    f->yaw = ram.real(look + 4 * kLookSlot);
    f->pitch = ram.real(look + 12 + 4 * kLookSlot);
    f->yawSpeed = ram.real(look + 24 + 4 * kLookSlot);
    f->pitchSpeed = ram.real(look + 36 + 4 * kLookSlot);
    ram.matrix(joints, f->root);
    ram.matrix(joints + 64 * CART_HEAD_JOINT, f->head);
    f->target[0] = ram.half(player + kHeadPointOffset);
    f->target[1] = ram.half(player + kHeadTopOffset);
    f->target[2] = ram.half(player + kHeadPointOffset + 4);
    return true;
}

// Yaw and pitch of a direction seen against a frame's rows (+z forward).
void angles(const float f[4][4], const float d[3], float* yaw, float* pitch) {
    float l[3];
    for (int r = 0; r < 3; r++) l[r] = d[0] * f[r][0] + d[1] * f[r][1] + d[2] * f[r][2];
    *yaw = std::atan2(l[0], l[2]) * kDeg;
    *pitch = std::atan2(l[1], std::sqrt(l[0] * l[0] + l[2] * l[2])) * kDeg;
}

float spring(float current, float wanted, float* speed) {
    float change = (wanted - current) * kGain;
    if (std::fabs(change) < std::fabs(*speed) + kStep) *speed = change;
    else *speed += change > *speed ? kStep : -kStep;
    return current + *speed;
}

std::vector<Frame> run_head(const std::string& path, const std::string& out, uint32_t characters) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", std::to_string(kDumpFirst) + "-" + std::to_string(kDumpLast)},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {path, std::to_string(kRetraces)}, env);
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err.find("FATAL"), std::string::npos) << c.err;
    std::vector<Frame> frames;
    for (int n = kDumpFirst; n <= kDumpLast; n++) {
        char name[32];
        snprintf(name, sizeof name, "/ram_%05d.bin", n);
        Ram ram;
        if (!ram.read(out + name)) break;
        unlink((out + name).c_str());
        Frame f;
        if (read_frame(ram, characters, &f)) frames.push_back(f);
    }
    return frames;
}

}  // namespace

TEST(HeadlessHead, TheCastsCharacterTurnsItsHeadTowardThePlayerAtItsTurnRateWithinItsLimits) {
    std::string dir = test_tmp_dir("headless_head_" + std::to_string(getpid()));
    std::string path = dir + "/head.z64";
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kStreamOffset);
        CartLevelOptions options;
        options.playerCharacter = true;
        options.headTurner = true;
        cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
        cart_close(&cart);
    }
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    std::vector<Frame> runs[2];
    for (int run = 0; run < 2; run++) {
        std::string out = dir + "/run" + std::to_string(run);
        ASSERT_EQ(system(("mkdir -p " + out).c_str()), 0);
        runs[run] = run_head(path, out, characters);
    }
    const std::vector<Frame>& s = runs[0];
    ASSERT_GT(s.size(), 30u);
    // Frame by frame: from the last frame's angles and speeds the spring of
    // turn-rate row 0 toward the player's head point (clamped to 70 and 47
    // degrees) gives this frame's angles, and the head joint's forward axis
    // points along them in the root joint's frame, without roll.
    int turned = 0;
    float yaw = 0, pitch = 0, yawSpeed = 0, pitchSpeed = 0;  // the animated head: straight ahead
    bool started = false;
    for (size_t i = 0; i < s.size(); i++) {
        const Frame& f = s[i];
        if (f.yaw == kNone) {
            EXPECT_FALSE(started) << "dump " << i;
            continue;
        }
        float d[3] = {f.target[0] - f.head[3][0], f.target[1] - f.head[3][1], f.target[2] - f.head[3][2]};
        float wantYaw, wantPitch;
        angles(f.root, d, &wantYaw, &wantPitch);
        wantYaw = std::fmin(std::fmax(wantYaw, -kMaxYaw), kMaxYaw);
        wantPitch = std::fmin(std::fmax(wantPitch, -kMaxPitch), kMaxPitch);
        yaw = spring(yaw, wantYaw, &yawSpeed);
        pitch = spring(pitch, wantPitch, &pitchSpeed);
        // The first dump may come after more than one posing; from then on
        // every frame is one step.
        if (started) {
            EXPECT_NEAR(f.yaw, yaw, 0.02f) << "dump " << i;
            EXPECT_NEAR(f.pitch, pitch, 0.02f) << "dump " << i;
        }
        // Carry on from the game's own values so that rounding does not add up.
        yaw = f.yaw, pitch = f.pitch, yawSpeed = f.yawSpeed, pitchSpeed = f.pitchSpeed;
        float forward[3] = {f.head[2][0], f.head[2][1], f.head[2][2]}, headYaw, headPitch;
        angles(f.root, forward, &headYaw, &headPitch);
        EXPECT_NEAR(headYaw, f.yaw, 0.05f) << "dump " << i;
        EXPECT_NEAR(headPitch, f.pitch, 0.05f) << "dump " << i;
        float side = f.head[0][0] * f.root[1][0] + f.head[0][1] * f.root[1][1] + f.head[0][2] * f.root[1][2];
        EXPECT_NEAR(side, 0.0f, 1e-3f) << "dump " << i;
        started = true;
        turned++;
    }
    EXPECT_GT(turned, 30);
    // The player (45 degrees to the side, nearer than the look-at point) is
    // what the head settles on.
    const Frame& last = s.back();
    float d[3] = {last.target[0] - last.head[3][0], 0.0f, last.target[2] - last.head[3][2]}, wantYaw, wantPitch;
    angles(last.root, d, &wantYaw, &wantPitch);
    EXPECT_GT(std::fabs(wantYaw), 10.0f);
    EXPECT_NEAR(last.yaw, wantYaw, 2.0f);
    ASSERT_EQ(runs[1].size(), s.size());
    for (size_t i = 0; i < s.size(); i++) {
        EXPECT_EQ(runs[1][i].yaw, s[i].yaw) << "dump " << i;
        EXPECT_EQ(memcmp(runs[1][i].head, s[i].head, sizeof s[i].head), 0) << "dump " << i;
    }
    unlink(path.c_str());
}

// The whole game program, headless, in the builder's drawn room with a prop
// that has vertex buffers of its own and wobbles its texture coordinates:
// the prop is drawn from the frame's buffer, so its texture moves on the
// screen from frame to frame, as the offset of each frame says, the same in
// two runs. The prop's state is read from memory dumps of the same frames.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

std::string wobble_cart(const std::string& dir, uint32_t block) {
    std::string path = dir + "/wobble.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.wobbleProp = true;
    options.wobblePropTexels = block != 0 ? block + cart_drawn_texels_offset() : 0;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block), options);
    cart_close(&cart);
    return path;
}

// Offsets in the 160-byte prop record.
enum : uint32_t { PROP_BYTES = 160, PROP_BUFFERS = 32, PROP_ID = 114, PROP_WORK1 = 128 };

struct WobbleAt {
    uint32_t work1 = 0;
    int16_t s[2] = {0, 0};   // vertex 0's s in the buffer of each parity
    bool operator==(const WobbleAt& o) const { return work1 == o.work1 && s[0] == o.s[0] && s[1] == o.s[1]; }
};

// The wobbling prop out of frame f's dump; the dump is removed.
bool read_wobble(const std::string& dir, int f, uint32_t propArray, uint32_t propCount, WobbleAt* out) {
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
    bool found = false;
    for (uint32_t i = 0; ok && i < count; i++) {
        const uint8_t* p = &props[i * PROP_BYTES];
        if (p[PROP_ID] != CART_WOBBLE_ID) continue;
        uint32_t buffers[2];
        memcpy(buffers, p + PROP_BUFFERS, 8);
        memcpy(&out->work1, p + PROP_WORK1, 4);
        found = read(buffers[0] + 8, &out->s[0], 2) && read(buffers[1] + 8, &out->s[1], 2);
    }
    fclose(file);
    unlink(path.c_str());
    return found;
}

}  // namespace

TEST(HeadlessWobble, APropsOwnVertexBuffersCarryItsWobblingTextureOntoTheScreen) {
    std::string dir = test_tmp_dir("headless_wobble_" + std::to_string(getpid()));
    std::string path = wobble_cart(dir, 0);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;
    path = wobble_cart(dir, block);

    const std::string bin = tamsel_port_path();
    uint32_t propArray = 0, propCount = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "prop_array", &propArray));
    ASSERT_TRUE(elf_symbol_address(bin, "prop_count", &propCount));
    const int kFirst = 20, kLast = 29;
    std::vector<int> frames;
    for (int f = kFirst; f <= kLast; f++) frames.push_back(f);
    std::vector<std::vector<uint32_t>> shots[2];
    std::vector<WobbleAt> states[2];
    for (int run = 0; run < 2; run++) {
        HeadlessShots r = headless_run_shots(path, dir, frames, 2 * kLast + 10,
                                             {{"PORT_RAMDUMP", std::to_string(kFirst) + "-" + std::to_string(kLast)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) {
            ASSERT_FALSE(r.shots[i].empty()) << frames[i];
            WobbleAt at;
            ASSERT_TRUE(read_wobble(dir, frames[i], propArray, propCount, &at)) << frames[i];
            states[run].push_back(at);
        }
        shots[run] = r.shots;
    }
    // Each frame the wobble's angle (work1 / 16, a byte angle) gives the s
    // offset 256 cos(angle) of every vertex, written into the buffer of the
    // frame's parity, from which the frame's picture is drawn. The angle the
    // frame used is the one before its step (the step: the difference of two
    // frames' work1).
    const int32_t step = (int32_t)(states[0][1].work1 - states[0][0].work1);
    ASSERT_GT(step, 0);
    std::vector<int> offsets;
    for (size_t i = 0; i < frames.size(); i++) {
        const WobbleAt& at = states[0][i];
        uint32_t angle = ((at.work1 - (uint32_t)step) >> 4) & 0xFF;
        int ds = (int)std::trunc(256.0 * std::cos(angle * 2.0 * M_PI / 256.0));
        int drawn = std::abs(at.s[0] - ds) <= 1 ? at.s[0] : at.s[1];
        EXPECT_LE(std::abs(drawn - ds), 1) << frames[i];
        offsets.push_back(drawn);
    }
    // The prop is centred on the camera's axis: across the screen's middle
    // (pixel 160 starts at s 512) s grows 1024 over the prop's width, which
    // lies between 125 and 135 pixels (between 7.6 and 8.2 units a pixel).
    // Row 106 lies within a row of squares (t near 576, texels 16-19, an
    // even square), so a pixel shows red where s's square (128 units) is odd
    // and white where it is even. Pixels near a square's edge for any width
    // in that range (within 24 units) are not checked.
    const int kRow = 106;
    int checked = 0, changed = 0;
    std::vector<char> previous;
    for (size_t i = 0; i < frames.size(); i++) {
        std::vector<char> expected;
        for (int x = 100; x < 224; x += 3) {
            char want = 0;
            bool sure = true;
            for (double u : {7.6, 7.9, 8.2}) {
                double s = 512.0 + (x + 0.5 - 160.0) * u + offsets[i];
                double m = std::fmod(std::fmod(s, 128.0) + 128.0, 128.0);
                char c = ((int)std::floor(s / 128.0) & 1) ? 'R' : 'W';
                sure = sure && m >= 24.0 && m <= 104.0 && (want == 0 || want == c);
                want = c;
            }
            expected.push_back(sure ? want : 0);
            if (!sure) continue;
            checked++;
            EXPECT_EQ(shots[0][i][kRow * 320 + x], want == 'R' ? 0xFF0000u : 0xFFFFFFu)
                << "frame " << frames[i] << " x " << x << " offset " << offsets[i];
            size_t k = expected.size() - 1;
            if (i > 0 && previous[k] != 0 && previous[k] != want) {
                changed++;
                EXPECT_NE(shots[0][i][kRow * 320 + x], shots[0][i - 1][kRow * 320 + x]) << frames[i] << " " << x;
            }
        }
        previous = expected;
    }
    EXPECT_GE(checked, 200);
    EXPECT_GE(changed, 20) << "the texture moved between frames";
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_TRUE(shots[1][i] == shots[0][i]) << frames[i];
        EXPECT_TRUE(states[1][i] == states[0][i]) << frames[i];
    }
    unlink(path.c_str());
}

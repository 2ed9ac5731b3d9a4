// Game-sound records built in a free stretch of the game's RAM: big-endian
// assets as the ROM holds them, and the test area's addresses.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port.h"
#include "port_ram.h"

namespace sound_test {

// The test area: inside the game heap's range, which these tests do not use.
constexpr u32 AREA = 0x80300000;
constexpr u32 AREA_SIZE = 0xE0000;

inline u8* area(u32 offset) { return port_ram_ptr(AREA + offset); }
inline u32 phys(const void* p) { return (u32)(uintptr_t)p & 0x1FFFFFFF; }

// Bytes of an asset as the ROM has them.
struct BigEndian {
    std::vector<u8> bytes;
    explicit BigEndian(u32 size) : bytes(size, 0) {}
    void w8(u32 at, u8 v) { bytes[at] = v; }
    void w16(u32 at, u32 v) {
        bytes[at] = (u8)(v >> 8);
        bytes[at + 1] = (u8)v;
    }
    void w32(u32 at, u32 v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = (u8)(v >> (24 - 8 * i));
    }
    u8* place(u32 offset) const {
        memcpy(area(offset), bytes.data(), bytes.size());
        return area(offset);
    }
};

class SoundArea : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        memset(area(0), 0, AREA_SIZE);
    }
};

inline int lines_with(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace sound_test

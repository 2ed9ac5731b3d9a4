// Every test of the game's sound starts from the game's RAM as the boot
// leaves it (initialised variables, everything else zero), whatever the
// tests before it left there: the sound modules keep their state in the
// game's variables, and a test must not see the last one's players, records
// or heap.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "port_ram.h"

namespace {

class BootRam : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        port_map_game_ram();
        u8* ram = port_ram_ptr(PORT_RAM_BASE);
        if (boot_.empty())
            boot_.assign(ram, ram + PORT_RAM_SIZE);
        else
            memcpy(ram, boot_.data(), PORT_RAM_SIZE);
    }
    std::vector<u8> boot_;
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new BootRam);
    return true;
}();

}  // namespace

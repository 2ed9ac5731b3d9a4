// The whole game program, headless, on the builder level: the world update's
// model-slot upkeep, the level load's reset of the slots and the resets of
// the views' fades run as game code, none of them named as not ported.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

std::string swarm_cart(const std::string& dir) {
    std::string path = dir + "/swarm.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart);
    cart_close(&cart);
    return path;
}

}  // namespace

TEST(HeadlessSwarm, SlotUpkeepAndViewResetsRunInTheLevelsFrames) {
    std::string dir = test_tmp_dir("headless_swarm_" + std::to_string(getpid()));
    std::string path = swarm_cart(dir);
    ASSERT_FALSE(path.empty());
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", dir + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true}};
    ChildResult r = run_child(tamsel_port_path(), {path, "40"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without PORT_SOFT_STUBS nothing in the level's frames may stop them.
    EXPECT_EQ(r.err.find("not ported yet"), std::string::npos) << r.err;
    unlink(path.c_str());
}

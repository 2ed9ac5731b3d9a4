// The whole game program, headless, on the builder level: the frame's
// scenery quads, their end-of-frame step and the prop waves run as the game's
// own routines, so the run's log names none of them among the routines it
// skipped.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

TEST(HeadlessScenery, TheLevelsFramesRunTheSceneryAndWaveRoutinesThemselves) {
    std::string dir = test_tmp_dir("headless_scenery_" + std::to_string(getpid()));
    std::string path = dir + "/level.z64";
    Cartridge cart;
    ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart);
    cart_close(&cart);
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", dir + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true}};
    ChildResult r = run_child(tamsel_port_path(), {path, "60"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    // Without PORT_SOFT_STUBS nothing in the level's frames may stop them.
    EXPECT_EQ(r.err.find("not ported yet"), std::string::npos) << r.err;
    unlink(path.c_str());
}

}  // namespace

// A builder cartridge holding one level's scene block and placements (see
// cart_put_level_assets), mapped as the ROM, a fresh game heap, and test code
// run as the game's main thread.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/pi.h"
#include "game/core/prop.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/levels/level_state.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/player_stats.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_env.h"
#include "game/levels/prop_kinds.h"
#include "port_cart.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"
#include "support/os_harness.h"

inline u8* level_scene_rom() {
    static u8* image = nullptr;
    if (image == nullptr) {
        Cartridge cart;
        std::string dir = test_tmp_dir("level_scene_" + std::to_string(getpid()));
        std::string path = dir + "/level.z64";
        EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_level_assets(&cart);
        cart_close(&cart);
        image = cart_map_image(path);
        rmdir(dir.c_str());
        EXPECT_NE(image, nullptr);
    }
    port_cart_set_image(image, CART_SIZE);
    return image;
}

// Prop kind 3 has no routines and the byte 9; model 0's defaults.
inline const PropKindEntry* level_scene_kinds() {
    static const PropKindEntry kinds[4] = {{}, {}, {}, {nullptr, nullptr, 9, {}}};
    return kinds;
}
inline const PropModelDefaults* level_scene_defaults() {
    static const PropModelDefaults defaults[1] = {{0x0102, 0, 0x41, 50, 60, 0x77, 0x88}};
    return defaults;
}

inline void level_scene_run(std::function<void()> body) {
    level_descriptor = nullptr;
    level_propKindTable = level_scene_kinds();
    level_propModelDefaults = level_scene_defaults();
    game_test_run_on_cart(level_scene_rom(), std::move(body));
}

// A native word of the block as loaded.
inline u32 level_scene_word(const void* p) {
    u32 w;
    memcpy(&w, p, 4);
    return w;
}
inline u32 level_scene_addr(const void* p) { return (u32)(uintptr_t)p; }

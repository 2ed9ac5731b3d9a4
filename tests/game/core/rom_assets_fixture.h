// The sample cartridge (asset directory and textures) mapped as the ROM, a
// fresh game heap, and test code run as the game's main thread.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "port_cart.h"
#include "port_ram.h"
#include "support/game_run.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/os_harness.h"

enum : u32 { kAssetsFreshHeapFree = 3191516 };  // the payload of the fresh heap's one free block

// The image, mapped privately and writable: a test may change ROM bytes (and
// puts them back).
inline u8* assets_rom() {
    static u8* image = nullptr;
    if (image == nullptr) {
        Cartridge cart;
        // A folder of this process's own: tests run side by side.
        std::string dir = test_tmp_dir("rom_assets_" + std::to_string(getpid()));
        std::string path = dir + "/sample.z64";
        EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_sample_assets(&cart);
        cart_put_sample_textures(&cart);
        cart_close(&cart);
        image = cart_map_image(path);
        rmdir(dir.c_str());
        EXPECT_NE(image, nullptr);
    }
    port_cart_set_image(image, CART_SIZE);
    return image;
}

inline void assets_fresh_heap() { game_test_fresh_heap(); }

// Every block in use, as header addresses.
inline std::vector<u32> assets_used_blocks() {
    std::vector<u32> used;
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
        if (heap_blockTag(b) != HEAP_TAG_FREE) used.push_back(b);
    return used;
}

inline std::function<void()>& assets_body() {
    static std::function<void()> body;
    return body;
}

// The sample ROM, a fresh heap and an empty directory cache; then body runs
// as the game's main thread (id 3), with the DMA manager set up.
inline void assets_run(std::function<void()> body) {
    assets_rom();
    assets_fresh_heap();
    memset(&rom_dirCache, 0, sizeof rom_dirCache);
    assets_body() = std::move(body);
    os_harness_run([] {
        pi_init();
        assets_body()();
    });
}

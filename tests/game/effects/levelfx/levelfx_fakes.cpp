// The stand-ins of this program: the random wrappers draw from the scripted
// source; and the cartridge of its effect-asset tests.
#include "levelfx_fakes.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

namespace {

// The caller must pass at least 16 * count bytes, since nothing here checks the size. Bytes beyond
// the records stay zero: one record in 20 bytes leaves four zero bytes at the end.
std::vector<u8> records(u32 count, u32 bytes) {
    std::vector<u8> b(bytes, 0);
    for (u32 i = 0; i < count; i++) {
        b[16 * i] = (u8)(i + 3);
        b[16 * i + 1] = 0xAA;
        const float p[3] = {1.5f * (float)i, -2.0f, 100.0f};
        for (s32 k = 0; k < 3; k++) {
            u32 w;
            memcpy(&w, &p[k], 4);
            // The float's bits go out highest byte first, whatever the host's byte order: 1.5f is
            // 0x3FC00000 and becomes 3F C0 00 00.
            for (s32 j = 0; j < 4; j++) b[16 * i + 4 + 4 * k + j] = (u8)(w >> (24 - 8 * j));
        }
    }
    return b;
}

const u8* cartridge() {
    static u8* image = nullptr;
    // A null image is not remembered, so a later call tries to build it again.
    if (image != nullptr) return image;
    const std::string path = test_tmp_dir("levelfx_" + std::to_string(getpid())) + "/levelfx.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return nullptr;
    enum : u32 { ASSETS = 460, ROOT_ENTRIES = 4, SUB_ENTRIES = 10 };
    const u32 dir2 = CART_ASSET_ROOT + 0x100;
    const u32 dir29 = dir2 + 0x100;
    // The data starts behind the 460 eight-byte entries, rounded up to 16 so that it cannot
    // overlap the directory.
    u32 at = (dir29 + 8 * ASSETS + 15) & ~15u;
    std::vector<CartDirEntry> assets(ASSETS, CartDirEntry{0, 0});
    const std::vector<u8> a439 = records(LEVELFX_CART_RECORDS_439, 16 * LEVELFX_CART_RECORDS_439);
    const std::vector<u8> a433 = records(1, LEVELFX_CART_BYTES_433);
    assets[439] = cart_put_asset(&cart, dir29, at, a439);
    at = (at + (u32)a439.size() + 15) & ~15u;
    assets[433] = cart_put_asset(&cart, dir29, at, a433);
    cart_put_dir(&cart, dir29, assets);
    std::vector<CartDirEntry> sub(SUB_ENTRIES, CartDirEntry{0, 0});
    // The offset counts from the directory that holds the entry, here dir2, and not from the start
    // of the cartridge.
    sub[9] = {dir29 - dir2, 8 * ASSETS};
    cart_put_dir(&cart, dir2, sub);
    std::vector<CartDirEntry> root(ROOT_ENTRIES, CartDirEntry{0, 0});
    root[2] = {dir2 - CART_ASSET_ROOT, 8 * SUB_ENTRIES};
    cart_put_dir(&cart, CART_ASSET_ROOT, root);
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

}  // namespace

void levelfx_onCart(std::function<void()> body) {
    const u8* image = cartridge();
    // On a null image this assertion returns from the function, so the body is not run.
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}

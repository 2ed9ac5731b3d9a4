// A cartridge with every texture packed as the game packs them: the sizes
// the start-up walk finds let the game load its textures.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/texture.h"
#include "port_texture_sizes.h"
#include "rom_assets_fixture.h"

namespace {

// Built on the first call and kept, because the images serve twice: walk_rom writes them to the
// cartridge, and the test compares their sizes with those the walk found.
const std::vector<std::vector<uint8_t>>& walk_images() {
    static const std::vector<std::vector<uint8_t>> images = cart_all_textures();
    return images;
}

// The image with every texture, mapped once.
u8* walk_rom() {
    static u8* image = nullptr;
    // Later calls get the pointer cached by the first. The process id in the directory name keeps
    // parallel runs apart, and the file and its directory are removed once the image is mapped.
    if (image == nullptr) {
        std::string dir = test_tmp_dir("texture_walk_" + std::to_string(getpid()));
        std::string path = dir + "/all_textures.z64";
        Cartridge cart;
        EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_all_textures(&cart, walk_images());
        cart_close(&cart);
        image = cart_map_image(path);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    return image;
}

TEST(TextureWalk, TexturesLoadWithTheSizesTheWalkFound) {
    u8* image = walk_rom();
    ASSERT_NE(image, nullptr);
    port_cart_set_image(image, CART_SIZE);
    // Zeroed so that the sizes compared below can only come from the walk, not from an earlier
    // test.
    memset(texture_compressedSize, 0, sizeof texture_compressedSize);
    memset(texture_useCount, 0, sizeof texture_useCount);
    port_find_texture_sizes();
    for (u32 id = 0; id < TEXTURE_COUNT; id++) ASSERT_EQ(texture_compressedSize[id], walk_images()[id].size()) << id;

    game_test_fresh_heap();
    os_harness_run([] {
        pi_init();
        texture_readSizeTable();
        texture_resetTable();
        for (u32 id : {0u, 1u, 4999u, (u32)CART_ALL_TEXTURE_DRAWN, (u32)TEXTURE_COUNT - 1}) {
            SCOPED_TRACE(id);
            std::vector<uint8_t> content = cart_all_texture_bytes(id);
            u32 size = 0;
            u32 address = texture_getAddress((s32)id, &size, 4, 1);
            // Both markers are ruled out before the address is turned into a pointer and read.
            ASSERT_NE(address, TEXTURE_NONE);
            ASSERT_NE(address, TEXTURE_NOT_LOADED);
            EXPECT_EQ(size, content.size());
            EXPECT_EQ(memcmp(port_ram_ptr(address), content.data(), content.size()), 0);
        }
    });
    // The size table is global, so it is emptied again for the next test in this process.
    memset(texture_compressedSize, 0, sizeof texture_compressedSize);
}

}  // namespace

// The textures' packed sizes walked from their streams: an exact area gives
// every size; each kind of damage stops the walk at its texture with its
// reason, and the game's table is then left empty.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/texture.h"
#include "port_cart.h"
#include "port_texture_sizes.h"
#include "support/cartridge.h"

namespace {

const std::vector<std::vector<uint8_t>>& all_images() {
    static const std::vector<std::vector<uint8_t>> images = cart_all_textures();
    return images;
}

// A ROM image holding the images from the textures' base on, and `after`
// bytes of filler behind them.
std::vector<u8> rom_with(const std::vector<std::vector<uint8_t>>& images, u32 after = 64) {
    std::vector<u8> rom(PORT_TEXTURE_BASE, 0);
    for (const std::vector<uint8_t>& p : images) rom.insert(rom.end(), p.begin(), p.end());
    rom.insert(rom.end(), after, 0xA5);
    return rom;
}

u32 offset_of(const std::vector<std::vector<uint8_t>>& images, u32 id) {
    u32 at = PORT_TEXTURE_BASE;
    for (u32 i = 0; i < id; i++) at += (u32)images[i].size();
    return at;
}

TEST(TextureSizes, AnExactAreaGivesEverySize) {
    const std::vector<std::vector<uint8_t>>& images = all_images();
    ASSERT_EQ(images.size(), (size_t)TEXTURE_COUNT);
    ASSERT_EQ(images[0].size(), (size_t)PORT_TEXTURE_FIRST_SIZE);
    std::vector<u8> rom = rom_with(images);
    std::vector<u16> sizes(TEXTURE_COUNT, 0);
    PortTextureWalk walk;
    ASSERT_TRUE(port_texture_walk(rom.data(), (u32)rom.size(), PORT_TEXTURE_BASE, TEXTURE_COUNT, sizes.data(), &walk));
    EXPECT_EQ(walk.stop, (u32)PORT_TEXWALK_EXACT);
    size_t odd = 0;
    for (u32 id = 0; id < TEXTURE_COUNT; id++) {
        ASSERT_EQ(sizes[id], images[id].size()) << "texture " << id;
        odd += offset_of(images, id) & 1;
    }
    EXPECT_GT(odd, 1000u);  // many textures start at odd offsets

    // Through the cartridge image: the game's table is filled.
    memset(texture_compressedSize, 0, sizeof texture_compressedSize);
    port_cart_set_image(rom.data(), (u32)rom.size());
    port_find_texture_sizes();
    EXPECT_EQ(memcmp(texture_compressedSize, sizes.data(), sizeof texture_compressedSize), 0);
    port_cart_set_image(nullptr, 0);
}

TEST(TextureSizes, DamageStopsTheWalkAtItsTextureAndLeavesTheTableEmpty) {
    using Images = std::vector<std::vector<uint8_t>>;
    struct Case {
        const char* what;
        u32 texture;
        u32 stop;
        u32 entries;  // the walk stops after this many entries of the damaged area
        std::string reason;
        void (*damage_images)(Images& images);        // before the image is laid out
        void (*damage_rom)(const Images& images, std::vector<u8>& rom);  // after
    };
    static const u32 mid = 3000;
    const Images& images = all_images();
    const u32 stated = (u32)cart_all_texture_bytes(mid).size();
    std::vector<uint8_t> zeros(128, 0);
    const std::string other_size = std::to_string(cart_pack(zeros.data(), zeros.size(), 9).size());
    const Case cases[] = {
        {"a damaged stream", mid, PORT_TEXWALK_STREAM, mid, "does not decode",
         [](Images& im) {
             for (size_t i = 4; i < im[mid].size(); i++) im[mid][i] = (uint8_t)(0x07 + 0x3B * i);  // block type 3
         },
         nullptr},
        {"a header that disagrees", mid, PORT_TEXWALK_SIZE, mid,
         "decodes to " + std::to_string(stated) + " bytes, its header says " + std::to_string(stated + 1),
         [](Images& im) {
             u32 size = ((u32)im[mid][2] << 8 | im[mid][3]) + 1;
             im[mid][2] = (uint8_t)(size >> 8);
             im[mid][3] = (uint8_t)size;
         },
         nullptr},
        {"a header that states no size", mid, PORT_TEXWALK_HEADER, mid, "has a header that states no size",
         [](Images& im) { im[mid][2] = im[mid][3] = 0; }, nullptr},
        // A texture of size 0 in the game's table has no bytes: the walk
        // takes the next texture for it and runs out one texture early.
        {"a texture of no bytes", TEXTURE_COUNT - 1, PORT_TEXWALK_STREAM, TEXTURE_COUNT, "does not decode",
         [](Images& im) { im[mid].clear(); }, nullptr},
        {"an area cut short", TEXTURE_COUNT - 1, PORT_TEXWALK_STREAM, TEXTURE_COUNT - 1, "does not decode", nullptr,
         [](const Images&, std::vector<u8>& rom) { rom.resize(rom.size() - 64 - 3); }},
        {"a ROM that ends before the last texture", TEXTURE_COUNT - 1, PORT_TEXWALK_PAST_END, TEXTURE_COUNT - 1,
         "lies past the ROM's end", nullptr,
         [](const Images& im, std::vector<u8>& rom) { rom.resize(rom.size() - 64 - im.back().size() + 3); }},
        {"another game's texture 0", 0, PORT_TEXWALK_NOT_THE_GAMES, 0,
         "takes " + other_size + " bytes, not 137: these are not the game's textures",
         [](Images& im) {
             std::vector<uint8_t> z(128, 0);
             im[0] = cart_pack(z.data(), z.size(), 9);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Images damaged = images;
        if (c.damage_images != nullptr) c.damage_images(damaged);
        std::vector<u8> rom = rom_with(damaged);
        if (c.damage_rom != nullptr) c.damage_rom(damaged, rom);
        std::vector<u16> sizes(TEXTURE_COUNT, 0);
        PortTextureWalk walk;
        EXPECT_FALSE(port_texture_walk(rom.data(), (u32)rom.size(), PORT_TEXTURE_BASE, TEXTURE_COUNT, sizes.data(),
                                       &walk));
        EXPECT_EQ(walk.stop, c.stop);
        EXPECT_EQ(walk.texture, c.texture);
        EXPECT_EQ(walk.offset, offset_of(damaged, c.entries));
        char reason[128];
        port_texture_walk_describe(walk, reason, sizeof reason);
        EXPECT_EQ(std::string(reason), c.reason);

        memset(texture_compressedSize, 0, sizeof texture_compressedSize);
        port_cart_set_image(rom.data(), (u32)rom.size());
        port_find_texture_sizes();
        port_cart_set_image(nullptr, 0);
        for (u32 id = 0; id < TEXTURE_COUNT; id++) ASSERT_EQ(texture_compressedSize[id], 0) << id;
    }
}

}  // namespace

// Synthetic cartridges for tests: a 64 MB sparse image file in any of the
// three byte orders, with the header's first word and image name, and room for
// whatever content a test places at ROM offsets (the game-data stream that the
// word at 0x42450 points to, the asset directory, textures, sound). Offsets
// and data are given in the ROM's own big-endian order; the builder stores
// them in the file's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum CartOrder { CART_Z64 = 0, CART_V64 = 1, CART_N64 = 2 };

enum : uint32_t {
    CART_SIZE = 0x4000000,
    CART_NAME_OFFSET = 0x20,
    CART_GAME_DATA_WORD = 0x42450,  // holds the game-data stream's offset from here
};

struct Cartridge {
    std::string path;
    CartOrder order;
    int fd;
};

// Creates (or replaces) the image: 64 MB of zeros but for the first word
// 0x80371240 and the 10-byte image name at 0x20 (shorter names are padded
// with spaces). False when the file cannot be made.
bool cart_create(Cartridge* cart, const std::string& path, CartOrder order,
                 const char* name = "TAMSEL QMZ");
// Writes big-endian ROM bytes at a ROM offset; the range must lie inside the image.
void cart_write(Cartridge* cart, uint32_t offset, const void* data, size_t len);
void cart_write_word(Cartridge* cart, uint32_t offset, uint32_t value);
void cart_close(Cartridge* cart);

// The game's packed form of data: a big-endian word holding the unpacked size
// (4-byte header) and a raw DEFLATE stream made by zlib at the given level and
// window bits (8..15); with short_header the 2-byte header 0x11 0x72 instead.
// strategy is zlib's (Z_DEFAULT_STRATEGY, Z_FIXED, ...), level 0 gives stored blocks.
std::vector<uint8_t> cart_pack(const void* data, size_t len, int level = 6, int window_bits = 15,
                               int strategy = 0, bool short_header = false);

// Places a packed game-data stream at a ROM offset and points the word at
// 0x42450 to it.
void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len);

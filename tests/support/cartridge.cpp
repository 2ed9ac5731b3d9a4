/*
 * Builds cartridge images for tests: a file of CART_SIZE bytes that is filled with assets,
 * textures, sounds and whole levels. The block builders return big-endian byte vectors, and the
 * cart_put functions store them and write directories whose entries count offsets from the
 * directory itself. All bytes reach the file through cart_write, the one place that knows the
 * cart's byte order. Larger builders keep a running address: they reserve room for a directory,
 * place its data behind it, and write the directory when its entries are known. The image
 * functions then close the file and map it as private memory.
 */
#include "support/cartridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "support/behaviour_asm.h"
#include "support/child.h"

// The file's bytes of the 4-aligned big-endian word w, in the cart's order.
static void cart_to_file_order(CartOrder order, uint8_t* w) {
    // The copy is needed because each swap reads bytes that it has already overwritten. The word
    // 80 37 12 40 stays as it is for CART_Z64, becomes 37 80 40 12 for CART_V64 and 40 12 37 80
    // for CART_N64.
    uint8_t b[4] = {w[0], w[1], w[2], w[3]};
    switch (order) {
    case CART_Z64:
        break;
    case CART_V64:
        w[0] = b[1], w[1] = b[0], w[2] = b[3], w[3] = b[2];
        break;
    case CART_N64:
        w[0] = b[3], w[1] = b[2], w[2] = b[1], w[3] = b[0];
        break;
    }
}

bool cart_create(Cartridge* cart, const std::string& path, CartOrder order, const char* name) {
    cart->path = path;
    cart->order = order;
    // Removing the old name first means that a new file is made. A process that still has the old
    // file open or mapped keeps its contents, which truncating the same file would take away.
    unlink(path.c_str());
    cart->fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (cart->fd < 0) return false;
    // Growing the empty file fills it with zero bytes, so an address that no builder writes reads
    // as zero. Empty directory entries and the gaps left by rounding rely on this.
    if (ftruncate(cart->fd, CART_SIZE) != 0) return false;
    // The word goes through cart_write like any other data, so the first four bytes of the file
    // also show the order: 80 37 12 40, 37 80 40 12 or 40 12 37 80.
    cart_write_word(cart, 0, 0x80371240);
    char padded[10];
    // The name field has a fixed width of ten bytes with no terminator. A shorter name is filled
    // up with spaces, so "AB" is followed by eight of them, and a longer one is cut after ten
    // bytes.
    memset(padded, ' ', sizeof padded);
    memcpy(padded, name, strnlen(name, sizeof padded));
    cart_write(cart, CART_NAME_OFFSET, padded, sizeof padded);
    return true;
}

// Stores len bytes at a big-endian cartridge offset, whatever the file's order. The ASSERT macros
// return from this function alone, so after a failed check the test is marked as failed while the
// caller carries on. They also require the function to return void.
void cart_write(Cartridge* cart, uint32_t offset, const void* data, size_t len) {
    // The sum is formed in 64 bits, because offset + len could wrap in 32 bits and then pass the
    // check.
    ASSERT_LE((uint64_t)offset + len, (uint64_t)CART_SIZE);
    // An empty range at an aligned offset would give an empty buffer, and taking the address of
    // its first element below would be out of bounds.
    if (len == 0) return;
    // Whole words around the range are read, changed in big-endian order and
    // written back in the file's order.
    uint32_t start = offset & ~3u;
    // Rounds the end up to a whole word. For offset 5 and length 6, start is 4 and end is 14 & ~3
    // = 12, so eight bytes are read and the data lands at buffer positions 1 to 6. The other two
    // bytes go back unchanged.
    uint32_t end = (uint32_t)((offset + len + 3) & ~(uint64_t)3);
    std::vector<uint8_t> buf(end - start);
    ASSERT_EQ(pread(cart->fd, buf.data(), buf.size(), start), (ssize_t)buf.size());
    for (size_t i = 0; i < buf.size(); i += 4) cart_to_file_order(cart->order, &buf[i]);  // the same swap undoes itself
    memcpy(&buf[offset - start], data, len);
    // The whole buffer is turned back, including the bytes around the data, since the first pass
    // turned them as well.
    for (size_t i = 0; i < buf.size(); i += 4) cart_to_file_order(cart->order, &buf[i]);
    ASSERT_EQ(pwrite(cart->fd, buf.data(), buf.size(), start), (ssize_t)buf.size());
}

// Splits the value by shifts, so the result does not depend on the byte order of the machine that
// runs the tests.
void cart_write_word(Cartridge* cart, uint32_t offset, uint32_t value) {
    uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    cart_write(cart, offset, b, 4);
}

// Setting fd to -1 makes a second call do nothing, where closing the same number again could hit a
// descriptor opened since.
void cart_close(Cartridge* cart) {
    if (cart->fd >= 0) close(cart->fd);
    cart->fd = -1;
}

// Returns a header followed by a raw deflate stream. The long header is the unpacked length as a
// big-endian word, so 300 bytes start with 00 00 01 2C. The short header is the two bytes 11 72
// and carries no length. If zlib cannot be set up, the test fails and the result is empty.
std::vector<uint8_t> cart_pack(const void* data, size_t len, int level, int window_bits, int strategy,
                               bool short_header) {
    std::vector<uint8_t> out;
    if (short_header) {
        out = {0x11, 0x72};
    } else {
        out = {(uint8_t)(len >> 24), (uint8_t)(len >> 16), (uint8_t)(len >> 8), (uint8_t)len};
    }
    z_stream z = {};
    // A negative window size asks zlib for a bare deflate stream, with no zlib header before it
    // and no checksum after it.
    if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, 8, strategy) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    size_t header = out.size();
    // deflateBound gives the largest size the input can pack to, so the single deflate call with
    // Z_FINISH has enough room. The vector must be resized before next_out is taken from it,
    // because resizing may move its storage.
    out.resize(header + deflateBound(&z, (uLong)len));
    z.next_in = (Bytef*)data;
    z.avail_in = (uInt)len;
    z.next_out = out.data() + header;
    z.avail_out = (uInt)(out.size() - header);
    int rc = deflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) ADD_FAILURE() << "deflate: " << rc;
    // total_out counts the deflate bytes alone, so the header's size is added when the unused room
    // is cut off.
    out.resize(header + z.total_out);
    deflateEnd(&z);
    return out;
}

void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len) {
    cart_put_game_data(cart, offset, data, len, (uint32_t)len);
}

// Packs the data and then replaces the four length bytes of the header with size_word, so a test
// can declare a length that differs from the real one. The shorter overload passes the real
// length.
void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len, uint32_t size_word) {
    std::vector<uint8_t> packed = cart_pack(data, len);
    packed[0] = (uint8_t)(size_word >> 24);
    packed[1] = (uint8_t)(size_word >> 16);
    packed[2] = (uint8_t)(size_word >> 8);
    packed[3] = (uint8_t)size_word;
    cart_write(cart, offset, packed.data(), packed.size());
    // The pointer word holds a distance counted from its own position, not an absolute offset:
    // data at CART_GAME_DATA_WORD + 0x100 is stored as 0x100.
    cart_write_word(cart, CART_GAME_DATA_WORD, offset - CART_GAME_DATA_WORD);
}

// The shift binds tighter than the exclusive or, so the result is the top byte of the product
// combined with the low byte of the offset. Offset 0 gives 0, and offset 1 gives 0x9E ^ 0x01 =
// 0x9F.
uint8_t cart_rom_pattern(uint32_t offset) { return (uint8_t)((offset * 0x9E3779B1u) >> 24 ^ offset); }

// Combines bits 13 to 20 of the product, the second byte of the index and a constant. Index 0
// gives 0x5A, and index 1 gives 0xBB ^ 0x00 ^ 0x5A = 0xE1. A test can therefore compute the
// expected byte at one index without building the stream.
uint8_t cart_stream_pattern(uint32_t index) { return (uint8_t)((index * 2654435761u) >> 13 ^ index >> 8 ^ 0x5A); }

std::vector<uint8_t> cart_stream_bytes(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) data[i] = cart_stream_pattern((uint32_t)i);
    return data;
}

void cart_put_initial_data(Cartridge* cart, uint32_t stream_offset, size_t stream_size) {
    cart_put_initial_data(cart, stream_offset, stream_size, (uint32_t)stream_size);
}

// Fills two fixed ROM ranges, 0x5000 and 0xD00 bytes long, with cart_rom_pattern and then stores
// the packed stream. The stream is written last, so it would win where it overlapped a range.
// size_word is the unpacked length that the stream's header declares.
void cart_put_initial_data(Cartridge* cart, uint32_t stream_offset, size_t stream_size, uint32_t size_word) {
    static const struct {
        uint32_t start, end;
    } rom_ranges[] = {{0x29000, 0x2E000}, {0x1A2700, 0x1A3400}};
    for (const auto& r : rom_ranges) {
        std::vector<uint8_t> bytes(r.end - r.start);
        // The pattern takes the absolute ROM offset, not the position in the range, so a copy
        // taken from the wrong place differs from what a test computes for the right one.
        for (uint32_t o = r.start; o < r.end; o++) bytes[o - r.start] = cart_rom_pattern(o);
        cart_write(cart, r.start, bytes.data(), bytes.size());
    }
    std::vector<uint8_t> stream = cart_stream_bytes(stream_size);
    cart_put_game_data(cart, stream_offset, stream.data(), stream.size(), size_word);
}

// ---- The asset directory and the textures ----

void cart_put_dir(Cartridge* cart, uint32_t dir, const std::vector<CartDirEntry>& entries) {
    // An entry is eight bytes, the offset word and then the word with size and flags, so entry 3
    // starts 24 bytes into the directory. The entries are written as given, which means their
    // offsets must already count from dir.
    for (size_t i = 0; i < entries.size(); i++) {
        cart_write_word(cart, dir + 8 * (uint32_t)i, entries[i].offset);
        cart_write_word(cart, dir + 8 * (uint32_t)i + 4, entries[i].sizeFlags);
    }
}

// Writes the data at the address `at` and returns its entry without storing that entry; the caller
// collects entries and passes them to cart_put_dir. The entry holds good only for the directory
// given here, because its offset is measured from it.
CartDirEntry cart_put_asset(Cartridge* cart, uint32_t dir, uint32_t at, const std::vector<uint8_t>& data,
                            bool packed) {
    if (!packed) {
        cart_write(cart, at, data.data(), data.size());
        return {at - dir, (uint32_t)data.size()};
    }
    std::vector<uint8_t> p = cart_pack(data.data(), data.size());
    cart_write(cart, at, p.data(), p.size());
    // The size of a packed asset is what it takes in the ROM, header included. The unpacked length
    // stands in the header alone.
    return {at - dir, (uint32_t)p.size() | CART_ENTRY_PACKED};
}

// Maps the finished image and removes its file. A null result means that the file could not be
// opened or mapped. The caller owns the mapping, which is CART_SIZE bytes long.
uint8_t* cart_map_image(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    // A private mapping may be written even though the file is open for reading only. Changes go
    // to the process's own copies of the pages and do not reach the file.
    void* m = mmap(nullptr, CART_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    // The mapping keeps the contents alive after the descriptor and the name are gone, so no file
    // is left behind when a test ends early.
    unlink(path.c_str());
    return m == MAP_FAILED ? nullptr : (uint8_t*)m;
}

// A null scene block: the builder's own level with its ledge.
static uint8_t* cart_builder_level_image_of(const std::string& tag, const std::vector<uint8_t>* scene_block) {
    // The process id makes the tag differ between test processes that run at the same time.
    std::string path = test_tmp_dir(tag + "_" + std::to_string(getpid())) + "/level.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    if (scene_block != nullptr) cart_put_level_assets(&cart, *scene_block);
    else cart_put_level_assets(&cart);
    cart_close(&cart);
    return cart_map_image(path);
}

uint8_t* cart_builder_level_image(const std::string& tag, const std::vector<uint8_t>& scene_block) {
    return cart_builder_level_image_of(tag, &scene_block);
}

uint8_t* cart_builder_level_image(const std::string& tag) { return cart_builder_level_image_of(tag, nullptr); }

// Bytes that compress, and differ from one seed to another.
static std::vector<uint8_t> cart_asset_bytes(uint32_t seed, size_t len) {
    std::vector<uint8_t> b(len);
    // A slow step of `seed` every five bytes is added to a ramp of 7 that starts again every
    // eleven. Seed 1 gives 31, 38, 45, 52, 59, 67 for the first six bytes.
    for (size_t i = 0; i < len; i++) b[i] = (uint8_t)((i / 5) * seed + (i % 11) * 7 + seed * 31);
    return b;
}

// The caller must have sized the vector to hold both bytes, since the index is not checked.
static void cart_put_be16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

static void cart_put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (24 - 8 * k));
}

// Builds the sample assets on the first call and returns the same object from then on. The vector
// `plain` doubles as the mark that this was done, so it must not be empty. Nothing is written to a
// cartridge here; cart_put_sample_assets does that from the same values.
const CartSampleAssets& cart_sample_assets() {
    static CartSampleAssets s;
    if (!s.plain.empty()) return s;
    s.plain = cart_asset_bytes(1, 37);
    s.packed = cart_asset_bytes(2, 4096);
    for (size_t i = 4096 - 100; i < 4096; i++) s.packed[i] = 0;
    s.nestedPacked = cart_asset_bytes(3, 300);
    s.nestedPlain = cart_asset_bytes(4, 16);
    s.startPoints.assign(48, 0);
    // Two records of 24 bytes, the second differing by one in its number fields. Record 1 starts
    // with 0x1235, 0xFEDB and 0x0103, and its word at 8 is 0x11223345. Bytes 21 and 22 of each
    // record stay zero.
    for (int r = 0; r < 2; r++) {
        size_t o = 24 * r;
        cart_put_be16(s.startPoints, o + 0, (uint16_t)(0x1234 + r));
        cart_put_be16(s.startPoints, o + 2, (uint16_t)(0xFEDC - r));
        cart_put_be16(s.startPoints, o + 4, (uint16_t)(0x0102 + r));
        s.startPoints[o + 6] = 0xAA;
        s.startPoints[o + 7] = 0xBB;
        cart_put_be32(s.startPoints, o + 8, 0x11223344u + r);
        cart_put_be32(s.startPoints, o + 12, 0x3F800000u);  // 1.0f
        cart_put_be32(s.startPoints, o + 16, 0xC2C80000u);  // -100.0f
        s.startPoints[o + 20] = 0x01;
        s.startPoints[o + 23] = 0x04;
    }
    const uint32_t root = CART_ASSET_ROOT;
    // The plain asset starts at an odd offset and its 37 bytes end at 0x426, which leaves it clear
    // of the packed asset at 0x440. Both ends fall inside a word, so cart_write has to keep the
    // neighbouring bytes.
    s.plainAddress = root + 0x401;
    s.packedAddress = root + 0x440;
    s.dir2 = root + 0x108;
    s.dir22 = root + 0x204;
    s.nearEndAddress = CART_SIZE - 0x100;
    return s;
}

// Writes a directory tree that mixes ordinary entries with empty, damaged and oversized ones. The
// data is placed first, because packed sizes and addresses are known only after packing, and each
// directory is written once its entries are complete.
void cart_put_sample_assets(Cartridge* cart) {
    const CartSampleAssets& s = cart_sample_assets();
    const uint32_t root = CART_ASSET_ROOT;
    uint32_t cursor = root + 0x1800;  // packed data goes here, one after the other
    auto put_packed = [&](const std::vector<uint8_t>& data, uint32_t* at) {
        std::vector<uint8_t> p = cart_pack(data.data(), data.size());
        *at = cursor;
        cart_write(cart, cursor, p.data(), p.size());
        // Moves past the data and on to a word boundary, leaving four to seven unused bytes. An
        // end that is already aligned still gets a gap of four.
        cursor = (cursor + (uint32_t)p.size() + 7) & ~3u;
        return (uint32_t)p.size() | CART_ENTRY_PACKED;
    };

    // The root.
    cart_write(cart, s.plainAddress, s.plain.data(), s.plain.size());
    std::vector<uint8_t> p = cart_pack(s.packed.data(), s.packed.size());
    // This asset has a fixed address and does not come from the cursor. It has to fit in the
    // 0x1800 - 0x440 = 5056 bytes before the first cursor position, or later writes would
    // overwrite its end.
    EXPECT_LE(s.packedAddress + p.size(), cursor) << "the packed sample asset runs into the data after it";
    cart_write(cart, s.packedAddress, p.data(), p.size());
    uint32_t packed_flags = (uint32_t)p.size() | CART_ENTRY_PACKED;

    uint32_t huge_header = 0, corrupt = 0;
    std::vector<uint8_t> big = cart_asset_bytes(5, 64);
    uint32_t huge_flags = put_packed(big, &huge_header);
    // Only the declared length changes. The stream behind it still unpacks to 64 bytes, while the
    // header now promises 1000000.
    cart_write_word(cart, huge_header, 1000000);
    std::vector<uint8_t> bad = cart_asset_bytes(6, 2048);
    uint32_t corrupt_flags = put_packed(bad, &corrupt);
    // The first block header becomes type 3 and the rest noise.
    std::vector<uint8_t> noise(24);
    // The first byte is 0x07, in bits 111: the mark of the final block and then block type 3,
    // which deflate reserves, so inflating fails at once. The header before it still declares 2048
    // bytes.
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (uint8_t)(0x07 + 0x3B * i);
    cart_write(cart, corrupt + 4, noise.data(), noise.size());

    // Entry 2 is directory 2 with five entries, entry 3 is empty, and entries 4 and 5 are the long
    // header and the corrupt stream. Entry 6 claims 0x0FFFFFFF bytes. Entry 7 starts 0x100 bytes
    // before the end of the cartridge but claims 0x1000, so it runs 0xF00 bytes past it.
    cart_put_dir(cart, root,
                 {{s.plainAddress - root, (uint32_t)s.plain.size()},
                  {s.packedAddress - root, packed_flags},
                  {s.dir2 - root, 5 * 8},
                  {0, 0},
                  {huge_header - root, huge_flags},
                  {corrupt - root, corrupt_flags},
                  {0x20, 0x0FFFFFFF},
                  {s.nearEndAddress - root, 0x1000}});

    // Directory 2.
    const uint32_t d2 = s.dir2;
    // A table inside an asset: four pairs of offset and size, then eight bytes at 32 and two at
    // 40. The second pair has the offset 0xFFFFFFFF, the third carries the last flag with size 0,
    // and a fourth pair follows the flagged one.
    std::vector<uint8_t> table(42, 0);
    cart_put_be32(table, 0, 32);
    cart_put_be32(table, 4, 8);
    cart_put_be32(table, 8, 0xFFFFFFFF);
    cart_put_be32(table, 12, 4);
    cart_put_be32(table, 16, 40);
    cart_put_be32(table, 20, CART_ENTRY_LAST);
    cart_put_be32(table, 24, 40);
    cart_put_be32(table, 28, 2);
    memcpy(&table[32], "TAMSELWO", 8);
    memcpy(&table[40], "XY", 2);
    // The plain table takes 42 bytes from 0x300, and the nested plain asset 16 bytes from 0x3A0.
    // Both lie between directory 2 2, which ends at 0x214, and the plain asset at 0x401, so a
    // larger table has to stay below 0x3A0.
    const uint32_t table_at = root + 0x300;
    cart_write(cart, table_at, table.data(), table.size());

    // The same kind of table in packed form, with two pairs: eight bytes at 16, and four bytes at
    // 24 that carry the last flag. Its offsets count from the start of the unpacked data.
    std::vector<uint8_t> packed_table(28, 0);
    cart_put_be32(packed_table, 0, 16);
    cart_put_be32(packed_table, 4, 8);
    cart_put_be32(packed_table, 8, 24);
    cart_put_be32(packed_table, 12, CART_ENTRY_LAST | 4);
    memcpy(&packed_table[16], "ABCDEFGHIJKL", 12);
    uint32_t packed_table_at = 0, start_points_at = 0;
    uint32_t packed_table_flags = put_packed(packed_table, &packed_table_at);
    uint32_t start_points_flags = put_packed(s.startPoints, &start_points_at);

    cart_put_dir(cart, d2,
                 {{0, 0},
                  {table_at - d2, (uint32_t)table.size()},
                  {s.dir22 - d2, 2 * 8},
                  {packed_table_at - d2, packed_table_flags},
                  {start_points_at - d2, start_points_flags}});

    // Directory 2 2.
    uint32_t nested_at = 0;
    // Offsets in this directory count from dir22 itself, neither from directory 2 nor from the
    // root.
    uint32_t nested_flags = put_packed(s.nestedPacked, &nested_at);
    const uint32_t nested_plain_at = root + 0x3A0;
    cart_write(cart, nested_plain_at, s.nestedPlain.data(), s.nestedPlain.size());
    cart_put_dir(cart, s.dir22,
                 {{nested_at - s.dir22, nested_flags}, {nested_plain_at - s.dir22, (uint32_t)s.nestedPlain.size()}});
}

// The sample textures and the packed form of each, as it lies in the ROM.
static CartSampleTextures cart_textures;
// Indexed by texture id, like contents and packedSizes. cart_make_sample_textures fills all three
// together, so an id means the same texture in each.
static std::vector<std::vector<uint8_t>> cart_texture_images;

static void cart_make_sample_textures() {
    // The textures are built once, and non-empty contents mark that. Building them twice would
    // append the sizes to packedSizes again.
    if (!cart_textures.contents.empty()) return;
    CartSampleTextures& t = cart_textures;
    // Six ids, of which 2 and 4 keep empty contents. Texture 2 takes no bytes in the ROM, so it
    // starts where texture 3 does. Texture 4 has bytes there, but they do not unpack.
    t.contents.resize(6);
    t.contents[0] = cart_asset_bytes(11, 2048);
    for (size_t i = 2048 - 64; i < 2048; i++) t.contents[0][i] = 0;
    t.contents[1] = cart_asset_bytes(12, 512);
    t.contents[3] = cart_asset_bytes(13, 1024);
    t.contents[5] = cart_asset_bytes(15, 4096);
    cart_texture_images.resize(t.contents.size());
    for (size_t id = 0; id < t.contents.size(); id++) {
        std::vector<uint8_t>& p = cart_texture_images[id];
        if (id == 4) {
            std::vector<uint8_t> any = cart_asset_bytes(14, 256);
            p = cart_pack(any.data(), any.size());
            // The loop starts at 4 and so keeps the header, which still declares 256 bytes, while
            // the deflate stream behind it is replaced.
            for (size_t i = 4; i < p.size(); i++) p[i] = (uint8_t)(0x07 + 0x3B * (i - 4));  // block type 3, then noise
        } else if (id != 2) {
            p = cart_pack(t.contents[id].data(), t.contents[id].size());
        }
        if (id == 0 && p.size() % 2 == 0) p.push_back(0);  // texture 1 starts at an odd offset
        // Taken after the padding byte is added. Textures lie end to end, so a texture starts at
        // the base plus the sizes of those before it, and leaving the padding out would shift
        // every later one. Each size must fit in 16 bits.
        t.packedSizes.push_back((uint16_t)p.size());
    }
}

const CartSampleTextures& cart_sample_textures() {
    cart_make_sample_textures();
    return cart_textures;
}

void cart_put_sample_textures(Cartridge* cart) {
    cart_make_sample_textures();
    uint32_t at = CART_TEXTURE_BASE;
    for (const std::vector<uint8_t>& p : cart_texture_images) {
        cart_write(cart, at, p.data(), p.size());
        // No rounding here: a gap between two textures would break the sum of sizes by which they
        // are found.
        at += (uint32_t)p.size();
    }
}

// ---- Every texture ----

std::vector<uint8_t> cart_all_texture_bytes(uint32_t id, uint32_t typical) {
    if (id == 0) return cart_asset_bytes(3, 128);
    if (id == CART_ALL_TEXTURE_DRAWN) {
        std::vector<uint8_t> b(16 * 16 * 2);
        // Columns 0 to 7 of each row are red and columns 8 to 15 are blue, as 16-bit texels. The
        // remainder of i by 16 is the column.
        for (uint32_t i = 0; i < 256; i++) cart_put_be16(b, 2 * i, i % 16 < 8 ? CART_ALL_TEXTURE_RED : CART_ALL_TEXTURE_BLUE);
        return b;
    }
    // Adds 0 to 32 bytes that vary with the id and then counts texels of two bytes. With a typical
    // size of 100, id 5 adds 35 % 33 = 2 and gets 51 texels, or 102 bytes.
    uint32_t texels = (typical + (id * 7) % 33) / 2;
    std::vector<uint8_t> b(2 * texels);
    uint32_t noise = id * 2654435761u + 1;
    for (uint32_t i = 0; i < texels; i++) {
        noise = noise * 1103515245u + 12345u;
        // The upper twelve bits change once every four texels, and the top two bits of the
        // generator alter the lowest two. The data therefore still packs, but not down to almost
        // nothing. It depends only on the id and the size, so a test can make it again for
        // comparison.
        uint16_t texel = (uint16_t)((((i / 4) * 3 + id * 13) & 0xFFF) << 4 ^ (noise >> 30));
        cart_put_be16(b, 2 * i, texel);
    }
    return b;
}

// Packs each texture by itself and keeps the images in id order, the order in which
// cart_put_all_textures lays them out.
std::vector<std::vector<uint8_t>> cart_all_textures(uint32_t typical) {
    std::vector<std::vector<uint8_t>> images(CART_ALL_TEXTURES);
    for (uint32_t id = 0; id < CART_ALL_TEXTURES; id++) {
        std::vector<uint8_t> b = cart_all_texture_bytes(id, typical);
        // Level 0 makes zlib store texture 0 without compressing it, so the set also holds a
        // stream of stored blocks.
        images[id] = cart_pack(b.data(), b.size(), id == 0 ? 0 : 6);
    }
    return images;
}

// Returns the first address after the last image, so that a caller can tell how much of the ROM
// the textures use.
uint32_t cart_put_all_textures(Cartridge* cart, const std::vector<std::vector<uint8_t>>& images) {
    uint32_t at = CART_TEXTURE_BASE;
    for (const std::vector<uint8_t>& p : images) {
        cart_write(cart, at, p.data(), p.size());
        at += (uint32_t)p.size();
    }
    return at;
}

// ---- A level's scene block and props ----

std::vector<uint8_t> cart_scene_block() {
    std::vector<uint8_t> b(CART_SCENE_BLOCK_SIZE, 0);
    // Header pairs {offset, size}; the sizes make the block a model table too.
    cart_put_be32(b, 0, CART_SCENE_LIST);
    // The size is the distance to the second block, so the list has to end where that block
    // starts. The pair at 24 stays zero, and the vertices begin at 40, right after the header.
    cart_put_be32(b, 4, CART_SCENE_SECOND - CART_SCENE_LIST);
    cart_put_be32(b, 8, CART_SCENE_SECOND);
    cart_put_be32(b, 12, 16);
    cart_put_be32(b, 16, CART_SCENE_THIRD);
    cart_put_be32(b, 20, 8);
    cart_put_be32(b, 32, CART_SCENE_RECORDS);
    cart_put_be32(b, 36, 24);
    for (uint32_t i = 0; i < CART_SCENE_VERTICES; i++) {
        size_t v = 40 + 16 * i;
        // Vertex i lies at (10i, -20i, 30i), so vertex 2 is at (20, -40, 60). The negative y
        // values show whether a reader treats the coordinates as signed. Of the four colour bytes
        // only the first is set.
        cart_put_be16(b, v + 0, (uint16_t)(10 * i));
        cart_put_be16(b, v + 2, (uint16_t)(-20 * (int)i));
        cart_put_be16(b, v + 4, (uint16_t)(30 * i));
        b[v + 12] = 0xFF;
    }
    // Four commands of two words each: load four vertices, a command that names the second block
    // by its offset, two triangles, and the end. Triangle indices are doubled, so 0x00020406 is
    // vertices 1, 2 and 3.
    const uint32_t list[] = {0x01004008, 0x01000000, 0xDC08000E, CART_SCENE_SECOND, 0x06000204,
                             0x00020406, 0xDF000000, 0};
    for (size_t i = 0; i < sizeof list / 4; i++) cart_put_be32(b, CART_SCENE_LIST + 4 * i, list[i]);
    for (uint32_t i = 0; i < 4; i++) cart_put_be32(b, CART_SCENE_SECOND + 4 * i, 0x11110000 + i);
    cart_put_be32(b, CART_SCENE_THIRD, 0x33330000);
    // One filled record of three words: the offsets 192 and 196, and a count of 2 for the two
    // halfwords at 196. The record area is 24 bytes long, so another 12 bytes of zeros follow.
    cart_put_be32(b, CART_SCENE_RECORDS, 192);
    cart_put_be32(b, CART_SCENE_RECORDS + 4, 196);
    cart_put_be32(b, CART_SCENE_RECORDS + 8, 2);
    cart_put_be32(b, 192, 0x44440000);
    cart_put_be16(b, 196, 0x1234);
    cart_put_be16(b, 198, 0x5678);
    return b;
}

std::vector<uint8_t> cart_ledge_block() {
    std::vector<uint8_t> b(CART_LEDGE_LIST + 6 * 8, 0);
    cart_put_be32(b, 0, CART_LEDGE_LIST);
    cart_put_be32(b, 4, 6 * 8);
    // Each floor's corners go round so that its triangles face up.
    const int16_t floors[2][4][3] = {
        {{CART_LEDGE_MIN_X, CART_LEDGE_Y, CART_LEDGE_MIN_Z}, {CART_LEDGE_MIN_X, CART_LEDGE_Y, CART_LEDGE_MAX_Z},
         {CART_LEDGE_MAX_X, CART_LEDGE_Y, CART_LEDGE_MAX_Z}, {CART_LEDGE_MAX_X, CART_LEDGE_Y, CART_LEDGE_MIN_Z}},
        {{-CART_LEDGE_FLOOR_HALF, CART_LEDGE_FLOOR_Y, -CART_LEDGE_FLOOR_HALF},
         {-CART_LEDGE_FLOOR_HALF, CART_LEDGE_FLOOR_Y, CART_LEDGE_FLOOR_HALF},
         {CART_LEDGE_FLOOR_HALF, CART_LEDGE_FLOOR_Y, CART_LEDGE_FLOOR_HALF},
         {CART_LEDGE_FLOOR_HALF, CART_LEDGE_FLOOR_Y, -CART_LEDGE_FLOOR_HALF}},
    };
    for (uint32_t f = 0; f < 2; f++)
        for (uint32_t k = 0; k < 4; k++) {
            // Floor f owns vertices 4f to 4f + 3. Corner 2 of the second floor is vertex 6 and
            // starts at 40 + 96 = 136.
            size_t v = 40 + 16 * (4 * f + k);
            for (uint32_t a = 0; a < 3; a++) cart_put_be16(b, v + 2 * a, (uint16_t)floors[f][k][a]);
            cart_put_be32(b, v + 12, 0xFFFFFFFF);
        }
    // The second floor's triangles use the doubled indices 08, 0A, 0C and 0E, which are vertices 4
    // to 7. The load command brings in all eight vertices at once, so both floors share it.
    const uint32_t list[] = {0x01008010, 0x01000000, 0x06000204, 0x00000406, 0x06080A0C,
                             0x00080C0E, 0xDF000000, 0,          0,          0};
    for (size_t i = 0; i < 8; i++) cart_put_be32(b, CART_LEDGE_LIST + 4 * i, list[i]);
    return b;
}

// A prop model as a scene block past the four scene sets: four vertices at
// 40 (segment-1 offsets, which the level load leaves as they are) and a list
// of two triangles, (0, 1, 2) and (0, 2, 3).
static std::vector<uint8_t> cart_quad_block(const int16_t corners[4][3]) {
    // A header of 40 bytes and four vertices of 16 put the list at 104, and three commands of
    // eight bytes make the block 128 bytes long. The offset of the list is the only header word
    // that is set.
    const uint32_t list = 40 + 16 * 4;
    std::vector<uint8_t> b(list + 3 * 8, 0);
    cart_put_be32(b, 0, list);
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t a = 0; a < 3; a++) cart_put_be16(b, 40 + 16 * k + 2 * a, (uint16_t)corners[k][a]);
        cart_put_be32(b, 40 + 16 * k + 12, 0xFFFFFFFF);
    }
    const uint32_t words[] = {0x01004008, 0x01000000, 0x06000204, 0x00000406, 0xDF000000, 0};
    for (size_t i = 0; i < 6; i++) cart_put_be32(b, list + 4 * i, words[i]);
    return b;
}

std::vector<uint8_t> cart_door_block() {
    // Facing +z, toward a character coming from the start point.
    const int16_t corners[4][3] = {
        {0, 0, 0}, {CART_DOOR_WIDTH, 0, 0}, {CART_DOOR_WIDTH, CART_DOOR_HEIGHT, 0}, {0, CART_DOOR_HEIGHT, 0}};
    return cart_quad_block(corners);
}

std::vector<uint8_t> cart_plate_block() {
    // Facing up.
    const int16_t h = CART_PLATE_HALF;
    // The first two edges run along +z and then +x, and their cross product points to +y. Listing
    // the corners the other way round would turn the plate's face down.
    const int16_t corners[4][3] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    return cart_quad_block(corners);
}

std::vector<uint8_t> cart_pool_block() {
    // Facing up.
    const int16_t h = CART_POOL_HALF;
    // The same order of corners as the plate. The surface lies at y = 0 of the model, so the
    // placement's y is the height of the liquid.
    const int16_t corners[4][3] = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};
    return cart_quad_block(corners);
}

std::vector<uint8_t> cart_wobble_prop_block(uint32_t texels) {
    const uint32_t list = 40 + 16 * 4;
    // The load takes 256 words of 16 bits, written as 255, for 16 x 16 texels of two bytes. A row
    // is then 32 bytes, or four 64-bit words, which gives the step 2048 / 4 = 512. The tile's line
    // of 4 states the same row length, so the two have to change together.
    const uint32_t words[] = {
        0xD9FDFFFF, 0,                                    // unlit: the vertex colours shade
        0xFD100000, texels != 0 ? texels : 0x80000000u,  // G_SETTIMG RGBA16 (never a texture number)
        0xF5100000, 7u << 24,                             // G_SETTILE 7
        0xF3000000, 7u << 24 | 255u << 12 | 2048 / 4,     // G_LOADBLOCK, 256 words
        0xF5100000 | 4u << 9, 4u << 14 | 4u << 4,         // tile 0: 16 x 16, wrapping
        0xF2000000, 60u << 12 | 60,                       // G_SETTILESIZE 16 x 16
        0x01004008, 0x01000000,                           // G_VTX 4 through segment 1
        0x06000204, 0x00000406,                           // (0, 1, 2), (0, 2, 3)
        0xDF000000, 0};
    // Counted from the array, so a command added above also enlarges the block and is copied by
    // the loop at the end. With the 18 words here the block takes 104 + 72 = 176 bytes.
    const size_t n = sizeof words / sizeof words[0];
    std::vector<uint8_t> b(list + 4 * n, 0);
    cart_put_be32(b, 0, list);
    // Right (1, 0, -1) / sqrt 2 and up (0, 1, 0) as the camera sees them.
    const int16_t r = (int16_t)std::lround(CART_WOBBLE_HALF * std::sqrt(0.5)), h = CART_WOBBLE_HALF;
    // Columns are x, y, z and then s, t. The bottom corners have the full t and the top corners 0,
    // so the image stands upright. A half size of 100 would put x and z at 71 from the middle,
    // which keeps the quad 200 wide along its diagonal.
    const int16_t corners[4][5] = {{(int16_t)-r, (int16_t)-h, r, 0, CART_WOBBLE_ST},
                                   {r, (int16_t)-h, (int16_t)-r, CART_WOBBLE_ST, CART_WOBBLE_ST},
                                   {r, h, (int16_t)-r, CART_WOBBLE_ST, 0},
                                   {(int16_t)-r, h, r, 0, 0}};
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t a = 0; a < 3; a++) cart_put_be16(b, 40 + 16 * k + 2 * a, (uint16_t)corners[k][a]);
        cart_put_be16(b, 40 + 16 * k + 8, (uint16_t)corners[k][3]);
        cart_put_be16(b, 40 + 16 * k + 10, (uint16_t)corners[k][4]);
        cart_put_be32(b, 40 + 16 * k + 12, 0xFFFFFFFF);
    }
    for (size_t i = 0; i < n; i++) cart_put_be32(b, list + 4 * i, words[i]);
    return b;
}

// Fills the common fields of a placement and leaves the rest zero. cart_put_level_assets sets
// further ones by offset in the returned bytes, such as the word at 24 or the halfwords at 46 and
// 48, so the layout must stay as it is.
std::vector<uint8_t> cart_placement(int16_t x, int16_t y, int16_t z, uint32_t model_word, uint32_t model,
                                    uint32_t kind, uint8_t id, uint8_t flags) {
    std::vector<uint8_t> p(CART_PLACEMENT_SIZE, 0);
    cart_put_be16(p, 0, (uint16_t)x);
    cart_put_be16(p, 2, (uint16_t)y);
    cart_put_be16(p, 4, (uint16_t)z);
    cart_put_be32(p, 12, model_word);
    cart_put_be32(p, 16, model);
    cart_put_be32(p, 20, kind);
    for (size_t k = 0; k < 3; k++) cart_put_be32(p, 32 + 4 * k, 0x3F800000);  // 1.0f
    p[51] = id;
    p[60] = flags;
    return p;
}

std::vector<uint8_t> cart_camera_start_points() {
    std::vector<uint8_t> b(CART_CAMERA_POINTS * 24, 0);
    for (uint32_t i = 0; i < CART_CAMERA_POINTS; i++) {
        size_t o = i * 24;
        // Each field gets its own value, so one read from the wrong offset or record shows up.
        // Point 1 is at (11, -21, 31), its bytes 6 to 11 run from 0xC6 to 0xCB, and its words are
        // 0x01020305, 0x02040609 and 0x0306090D.
        const int16_t xyz[3] = {(int16_t)(10 + i), (int16_t)(-20 - (int)i), (int16_t)(30 + i)};
        for (int k = 0; k < 3; k++) {
            b[o + 2 * k] = (uint8_t)((uint16_t)xyz[k] >> 8);
            b[o + 2 * k + 1] = (uint8_t)xyz[k];
        }
        for (int k = 6; k < 12; k++) b[o + k] = (uint8_t)(0xB0 + 16 * i + k);
        for (int k = 0; k < 3; k++) cart_put_be32(b, o + 12 + 4 * k, 0x01020304u * (k + 1) + i);
    }
    return b;
}

std::vector<uint8_t> cart_start_points() {
    std::vector<uint8_t> b(CART_START_POINTS * 24, 0);
    for (uint32_t i = 0; i < CART_START_POINTS; i++) {
        size_t o = i * 24;
        // Start points are 500 apart in x and share y and z, so x alone tells which of them was
        // used.
        const int16_t xyz[3] = {(int16_t)(CART_START_X + 500 * i), CART_START_Y, CART_START_Z};
        for (int k = 0; k < 3; k++) cart_put_be16(b, o + 2 * k, (uint16_t)xyz[k]);
        b[o + 7] = CART_START_HEADING;
        // A position 100 along x and 100 above the start point, stored as three big-endian floats
        // from byte 8 on.
        const float view[3] = {xyz[0] + 100.0f, xyz[1] + 100.0f, (float)xyz[2]};
        for (int k = 0; k < 3; k++) {
            uint32_t w;
            memcpy(&w, &view[k], 4);
            cart_put_be32(b, o + 8 + 4 * k, w);
        }
        b[o + 20] = (uint8_t)(7 + i);
        if (i == 0) b[o + 22] = 1;            // redirects to point 1
        // Stored as 0xFE, which is -2 when the byte is read as signed.
        if (i == 1) b[o + 21] = (uint8_t)-2;  // behaviour value
    }
    return b;
}

std::vector<uint8_t> cart_level_links() {
    std::vector<uint8_t> b(24, 0);
    // Only the first twelve bytes are set: two numbers, the value word and the two codes. The
    // second twelve stay zero.
    cart_put_be16(b, 0, 1);
    cart_put_be16(b, 2, 2);
    cart_put_be32(b, 4, CART_LINK_VALUE);
    cart_put_be16(b, 8, CART_LINK_CODE_A);
    cart_put_be16(b, 10, CART_LINK_CODE_B);
    return b;
}

// Map `map`'s descriptor table: the 0x4C-byte descriptor (big-endian; all
// zero but for display_list_size at 0x1C, and with a song its fields and
// room for CART_LEVEL_EMITTERS sound emitters) and an empty second block.
static std::vector<uint8_t> cart_descriptor_table(uint16_t display_list_size, uint16_t song = 0) {
    // Two table entries of eight bytes come first, so descriptor field k lies at 16 + k.
    // cart_level_sky and cart_put_level_assets patch fields later with the same 16, and a third
    // entry here would have to change them too.
    std::vector<uint8_t> t(16 + 0x4C, 0);
    cart_put_be32(t, 0, 16);
    cart_put_be32(t, 4, 0x4C);
    cart_put_be32(t, 8, 0xFFFFFFFF);
    cart_put_be32(t, 12, CART_ENTRY_LAST);
    t[16 + 0x1C] = (uint8_t)(display_list_size >> 8);
    t[16 + 0x1D] = (uint8_t)display_list_size;
    // Song 0 stands for no music: the song, its volume, the two mode bytes and the count of
    // emitters all stay zero.
    if (song != 0) {
        cart_put_be16(t, 16 + 0x2C, song);
        cart_put_be16(t, 16 + 0x2E, CART_LEVEL_SONG_VOLUME);
        t[16 + 0x38] = 1;  // music mode
        t[16 + 0x39] = 2;  // effect-bus kind
        cart_put_be16(t, 16 + 0x18, CART_LEVEL_EMITTERS);
    }
    return t;
}

// ---- The sound bank ----

// One instrument record (asset 2/23/1 at offset 0): one sound for every key
// and velocity, base key 60, held while the note lasts, whose ADPCM wave
// table loops a square wave. Offsets inside the record.
enum : uint32_t {
    SOUND_RECORD_BYTES = 256,  // the reference's size code 0x05
    SOUND_AT = 0x20,
    ENVELOPE_AT = 0x30,
    KEYMAP_AT = 0x40,
    WAVE_AT = 0x48,
    LOOP_AT = 0x60,
    BOOK_AT = 0x90,
    WAVE_FRAMES = 33,  // the loop's 32 frames and one after its end
    SEQ_DIVISION = 96,
    EFFECTS_AT = 28,             // instrument 0 in the bank file
    EFFECT_RECORD_BYTES = 0xA0,  // the effect sound record, after the instrument record
};

// Lays out the parts in the order of the offsets above, with each pointer counted from the start
// of the record. The loop ends at 0x60 + 12 + 32 = 0x8C, before the book at 0x90. The book's eight
// header bytes and 32 bytes of coefficients end at 0xB8, inside the 256 bytes.
static std::vector<uint8_t> cart_instrument_record() {
    std::vector<uint8_t> r(SOUND_RECORD_BYTES, 0);
    r[0] = 127;  // volume
    r[1] = 64;   // pan
    r[2] = 5;    // priority
    cart_put_be16(r, 12, 200);  // bend range
    cart_put_be16(r, 14, 1);
    cart_put_be32(r, 16, SOUND_AT);
    cart_put_be32(r, SOUND_AT, ENVELOPE_AT);
    cart_put_be32(r, SOUND_AT + 4, KEYMAP_AT);
    cart_put_be32(r, SOUND_AT + 8, WAVE_AT);
    r[SOUND_AT + 12] = 64;
    r[SOUND_AT + 13] = 127;
    cart_put_be32(r, ENVELOPE_AT, 10000);     // attack, microseconds
    cart_put_be32(r, ENVELOPE_AT + 4, 0xFFFFFFFF);  // held
    cart_put_be32(r, ENVELOPE_AT + 8, 20000);  // release
    r[ENVELOPE_AT + 12] = 127;
    r[ENVELOPE_AT + 13] = 127;
    const uint8_t keymap[6] = {0, 127, 0, 127, 60, 0};
    for (int i = 0; i < 6; i++) r[KEYMAP_AT + i] = keymap[i];
    cart_put_be32(r, WAVE_AT, 0);  // from the sample asset's start
    // An ADPCM frame is nine bytes, one header byte and eight bytes of codes, so 33 frames take
    // 297 bytes.
    cart_put_be32(r, WAVE_AT + 4, WAVE_FRAMES * 9);
    r[WAVE_AT + 8] = 0;  // ADPCM
    cart_put_be32(r, WAVE_AT + 12, LOOP_AT);
    cart_put_be32(r, WAVE_AT + 16, BOOK_AT);
    cart_put_be32(r, LOOP_AT, 0);
    // The loop ends after 32 of the 33 frames, at sample 512. A whole number of 32-sample waves
    // fits, so the jump back to sample 0 is not heard as a break.
    cart_put_be32(r, LOOP_AT + 4, (WAVE_FRAMES - 1) * 16);
    cart_put_be32(r, LOOP_AT + 8, 0xFFFFFFFF);  // for ever
    // The decoder's state at the loop's start: its frame (code 0x77 at scale
    // 10 through the zero book) decoded, 16 samples of 7 << 10.
    for (uint32_t i = 0; i < 16; i++) cart_put_be16(r, LOOP_AT + 12 + 2 * i, 7 << 10);
    cart_put_be32(r, BOOK_AT, 2);  // order 2, one predictor, all coefficients 0
    cart_put_be32(r, BOOK_AT + 4, 1);
    return r;
}

// ADPCM frames with a zero book decode to residual << scale: 16 samples of
// +7 << 10, then 16 of -8 << 10, a square wave of 32 samples.
static std::vector<uint8_t> cart_square_wave() {
    std::vector<uint8_t> w;
    for (uint32_t f = 0; f < WAVE_FRAMES; f++) {
        // The header byte holds the scale in its upper half and the predictor in its lower half:
        // 0xA0 is scale 10 with predictor 0. The codes 0x77 then give 7168, and 0x88, a signed -8
        // twice, gives -8192.
        w.push_back(10 << 4);
        w.insert(w.end(), 8, f % 2 == 0 ? 0x77 : 0x88);
    }
    return w;
}

// The song: program 1, then a loop for ever of one note (key 60) held for
// 384 ticks.
static std::vector<uint8_t> cart_song() {
    // The header is 68 bytes. The first word points to the one track, right behind the header, the
    // word at 64 is the division, and the words between them stay zero, so there are no further
    // tracks.
    std::vector<uint8_t> s(68, 0);
    cart_put_be32(s, 0, 68);
    cart_put_be32(s, 64, SEQ_DIVISION);
    // Times are stored seven bits to a byte, with the top bit set on all but the last: 0x83 0x00
    // is 3 * 128 = 384 ticks, four beats at a division of 96. The distance at the end of the loop
    // counts bytes, so any change to the events between the marks has to change it.
    const uint8_t track[] = {
        0x00, 0xC0, 0x01,                    // program 1
        0x00, 0xFF, 0x2E, 0x01, 0xFF,        // loop start 1
        0x00, 0x90, 0x3C, 0x64, 0x83, 0x00,  // the note, 384 ticks
        0x83, 0x00, 0xFF, 0x2D, 0xFF, 0xFF,  // loop end for ever, back to the note's delta:
        0x00, 0x00, 0x00, 0x10,              //   its body (18) + 6 - 16 = 8
        0x00, 0xFF, 0x2F,
    };
    s.insert(s.end(), track, track + sizeof track);
    return s;
}

static std::vector<uint8_t> cart_sound_bank_file() {
    // The file ends with the word list of instrument 0, four bytes for each of CART_EFFECT_SOUNDS
    // sounds after its 16-byte head. Only the first word is filled in, and the others stay zero.
    std::vector<uint8_t> b(EFFECTS_AT + 16 + 4 * CART_EFFECT_SOUNDS, 0);
    cart_put_be16(b, 0, 0x4231);  // "B1"
    cart_put_be16(b, 2, 1);
    cart_put_be32(b, 4, 8);
    cart_put_be16(b, 8, 2);  // instrument 0 the effect sounds, instrument 1 a record reference
    cart_put_be32(b, 12, 22020);
    cart_put_be32(b, 16, 0);
    cart_put_be32(b, 20, EFFECTS_AT);
    cart_put_be32(b, 24, 0x000005);  // offset 0 of the records, 256 bytes
    // Instrument 0, kept in the bank file itself: its sound k is effect
    // sound id k + 1, a reference to a sound record after the instrument
    // record (size code: the record's bytes - 1).
    b[EFFECTS_AT] = 127;
    b[EFFECTS_AT + 1] = 64;
    cart_put_be16(b, EFFECTS_AT + 14, CART_EFFECT_SOUNDS);
    // The offset counts in units of eight bytes: 256 / 8 = 32, shifted up by eight, with the size
    // code 0xA0 - 1 = 0x9F below it, gives 0x209F. cart_put_sound must therefore place the effect
    // record exactly SOUND_RECORD_BYTES into the asset.
    cart_put_be32(b, EFFECTS_AT + 16, (SOUND_RECORD_BYTES / 8) << 8 | (EFFECT_RECORD_BYTES - 1));
    return b;
}

// The effect sound record (appended to asset 2/23/1 after the instrument
// record): a sound whose offsets count from the record itself, the same
// square wave an octave up (base key 72) with an envelope that fades out.
static std::vector<uint8_t> cart_effect_sound_record() {
    // Every offset is 0x20 less than its counterpart in the instrument record, because this record
    // starts with the sound itself. The book ends at 0x70 + 8 + 32 = 0x98, within the 0xA0 bytes.
    enum : uint32_t { E_ENVELOPE = 0x10, E_KEYMAP = 0x20, E_WAVE = 0x28, E_LOOP = 0x40, E_BOOK = 0x70 };
    std::vector<uint8_t> r(EFFECT_RECORD_BYTES, 0);
    cart_put_be32(r, 0, E_ENVELOPE);
    cart_put_be32(r, 4, E_KEYMAP);
    cart_put_be32(r, 8, E_WAVE);
    r[12] = 64;   // pan
    r[13] = 127;  // volume
    cart_put_be32(r, E_ENVELOPE, CART_EFFECT_ATTACK_US);
    cart_put_be32(r, E_ENVELOPE + 4, CART_EFFECT_DECAY_US);
    cart_put_be32(r, E_ENVELOPE + 8, 20000);  // release
    r[E_ENVELOPE + 12] = 127;
    // A level of zero after the decay is what makes the effect end by itself, where the
    // instrument's envelope stays at 127 and has no end to its decay.
    r[E_ENVELOPE + 13] = 0;  // fades out over the decay
    const uint8_t keymap[6] = {0, 127, 0, 0, 72, 0};  // volume group 0, no flags
    for (int i = 0; i < 6; i++) r[E_KEYMAP + i] = keymap[i];
    cart_put_be32(r, E_WAVE, 0);
    cart_put_be32(r, E_WAVE + 4, WAVE_FRAMES * 9);
    r[E_WAVE + 8] = 0;  // ADPCM
    cart_put_be32(r, E_WAVE + 12, E_LOOP);
    cart_put_be32(r, E_WAVE + 16, E_BOOK);
    cart_put_be32(r, E_LOOP, 0);
    cart_put_be32(r, E_LOOP + 4, (WAVE_FRAMES - 1) * 16);
    cart_put_be32(r, E_LOOP + 8, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 16; i++) cart_put_be16(r, E_LOOP + 12 + 2 * i, 7 << 10);
    cart_put_be32(r, E_BOOK, 2);
    cart_put_be32(r, E_BOOK + 4, 1);
    return r;
}

// The sequence table with every song up to CART_SONGS - 1 naming the one
// sequence, which follows the table in the same asset.
static std::vector<uint8_t> cart_sequence_table() {
    std::vector<uint8_t> song = cart_song();
    // The four-byte head and one pair of eight bytes for each song are rounded up to 16, and the
    // sequence follows at that offset.
    uint32_t at = (4 + CART_SONGS * 8 + 15) & ~15u;
    std::vector<uint8_t> t(at, 0);
    cart_put_be16(t, 0, 1);
    cart_put_be16(t, 2, CART_SONGS);
    // Starts at 1, so song 0 keeps an empty entry. The other songs share one offset and size, so
    // each number plays the same notes.
    for (uint32_t i = 1; i < CART_SONGS; i++) {
        cart_put_be32(t, 4 + 8 * i, at);
        cart_put_be32(t, 8 + 8 * i, (uint32_t)song.size());
    }
    t.insert(t.end(), song.begin(), song.end());
    return t;
}

// Writes the sound assets from *at on, moves *at past them, and returns the entry by which
// directory 2 refers to this directory. `dir` must have room for four entries. Their order is the
// asset number: bank file, records, wave and sequence table.
CartDirEntry cart_put_sound(Cartridge* cart, uint32_t dir2, uint32_t dir, uint32_t* at) {
    std::vector<CartDirEntry> entries;
    std::vector<uint8_t> records = cart_instrument_record();
    std::vector<uint8_t> effect = cart_effect_sound_record();
    // One asset holds both records. The instrument record is exactly 256 bytes long, which puts
    // the effect record at the offset that the bank file refers to.
    records.insert(records.end(), effect.begin(), effect.end());
    for (const std::vector<uint8_t>& asset :
         {cart_sound_bank_file(), records, cart_square_wave(), cart_sequence_table()}) {
        entries.push_back(cart_put_asset(cart, dir, *at, asset));
        *at = (*at + (uint32_t)asset.size() + 15) & ~15u;
    }
    cart_put_dir(cart, dir, entries);
    return {dir - dir2, 4 * 8};
}

// The drawn scene block: a ground and four walls of a room around the
// origin. Offsets from the block: the header, the vertices at 40, the list,
// a 16-byte second block, the texels (left as bytes by the conversion) and an
// empty record table.
enum : uint32_t {
    // Five quads of four vertices put the list at 40 + 320 = 360. The texels are 16 x 16 in two
    // formats: 512 bytes with two bytes a texel, and 256 bytes with one.
    DRAWN_VERTICES = 20,
    DRAWN_LIST = 40 + 16 * DRAWN_VERTICES,
    DRAWN_TEXEL_BYTES = 512 + 256,
};

static void cart_drawn_vertex(std::vector<uint8_t>& b, uint32_t i, int16_t x, int16_t y, int16_t z, int16_t s,
                              int16_t t, uint32_t rgba) {
    size_t v = 40 + 16 * i;
    cart_put_be16(b, v + 0, (uint16_t)x);
    cart_put_be16(b, v + 2, (uint16_t)y);
    cart_put_be16(b, v + 4, (uint16_t)z);
    cart_put_be16(b, v + 8, (uint16_t)s);
    cart_put_be16(b, v + 10, (uint16_t)t);
    cart_put_be32(b, v + 12, rgba);
}

// Builds a whole block just to read its header, so the offset follows any change to the command
// list. It holds for the other variants too: drawing through the view or naming a ground texture
// replaces words but keeps the number of commands.
uint32_t cart_drawn_texels_offset() {
    std::vector<uint8_t> b = cart_drawn_scene_block(0);
    return (uint32_t)b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19];
}

// The commands are gathered first with placeholders, then the block's offsets follow from their
// number, then the placeholders become addresses, and only then are the words copied into the
// bytes. block_address is where the block will lie in game RAM. With zero, the placeholders all
// become the plain segment address 0x01000000.
std::vector<uint8_t> cart_drawn_scene_block(uint32_t block_address, bool through_view, uint32_t ground_texture) {
    std::vector<uint32_t> list;
    auto cmd = [&](uint32_t w0, uint32_t w1) { list.insert(list.end(), {w0, w1}); };
    // The texels' offsets are known once the list's length is: the
    // G_SETTIMG words first hold which texture they name.
    std::vector<uint32_t> texel_refs;
    auto load = [&](uint32_t fmt, uint32_t siz, uint32_t line, uint32_t which) {
        cmd(0xFD000000 | fmt << 21 | 2u << 19, which);  // G_SETTIMG, loaded as 16-bit words
        // Remembers the position of the word just written. Until the addresses are known that word
        // holds an index into `target`: 0 and 1 for the two textures, 2 for the projection and 3
        // for the modelview.
        texel_refs.push_back((uint32_t)list.size() - 1);
        cmd(0xF5000000 | fmt << 21 | 2u << 19, 7u << 24);                            // G_SETTILE 7
        // The load counts 16-bit words whatever the texel size, so 256 one-byte texels are 128
        // words. `line` is the row length in 64-bit words, 2 or 4, and gives a step of 1024 or
        // 512.
        uint32_t words = siz == 1 ? 128 : 256;
        cmd(0xF3000000, 7u << 24 | (words - 1) << 12 | 2048 / line);                 // G_LOADBLOCK
        cmd(0xF5000000 | fmt << 21 | siz << 19 | line << 9, 4u << 14 | 4u << 4);     // tile 0: wraps at 16
        cmd(0xF2000000, 60u << 12 | 60);                                             // G_SETTILESIZE 16 x 16
    };
    // A command with opcode 0 draws nothing. It only carries CART_DRAWN_MARK in its second word at
    // the head of the list.
    cmd(0x00000000, CART_DRAWN_MARK);
    if (through_view) {
        // Drawn through the frame's view as it stands: two no-ops in place of
        // the matrix loads keep every later offset.
        cmd(0x00000000, 0);
        cmd(0x00000000, 0);
    } else {
        cmd(0xDA380007, 2);                             // G_MTX: load the projection (filled in below)
        texel_refs.push_back((uint32_t)list.size() - 1);
        cmd(0xDA380003, 3);                             // G_MTX: load the modelview
        texel_refs.push_back((uint32_t)list.size() - 1);
    }
    cmd(0xD9FDF9FF, 0);                                 // no culling, unlit: the vertex colours shade
    cmd(0xE3001201, 0);                                 // point sampling
    cmd(0xFC127E00, 0xF003F800);                        // texel 0 x shade, alpha shade
    cmd(0xD7000000, 0xFFFFFFFF);                        // G_TEXTURE, tile 0, scale 1
    load(0, 2, 4, 0);                                   // RGBA16
    if (ground_texture != CART_DRAWN_OWN_TEXELS) {
        // The image names a texture: no segment address to fill in.
        list[texel_refs.back()] = ground_texture;
        // The load just before added this word last, so dropping the last reference removes the
        // right one. If it stayed in the list, the pass below would use the texture number as an
        // index into `target`.
        texel_refs.pop_back();
    }
    cmd(0x0100C018, 0x01000000);                        // G_VTX: ground and the north and south walls
    cmd(0x06000204, 0x00000406);                        // ground
    cmd(0x06080A0C, 0x00080C0E);                        // north
    cmd(0x06101214, 0x00101416);                        // south
    load(3, 1, 2, 1);                                   // IA8
    // Vertex addresses in segment 1 count from the block's first vertex: 0xC0 is 12 * 16, the
    // first vertex of the east wall. The eight wall vertices go into slots 0 to 7 again, so the
    // triangles repeat the indices used above.
    cmd(0x01008010, 0x010000C0);                        // G_VTX: the east and west walls
    cmd(0x06000204, 0x00000406);
    cmd(0x06080A0C, 0x00080C0E);
    cmd(0xDF000000, 0);
    // There are 25 commands in each variant. The list takes 200 bytes from 360, so the second
    // block starts at 560, the texels at 688 and the records at 1456, and the block ends at 1468.
    const uint32_t commands = (uint32_t)list.size() / 2;

    const uint32_t second = DRAWN_LIST + 8 * commands, texels = second + 128, records = texels + DRAWN_TEXEL_BYTES;
    std::vector<uint8_t> b(records + 12, 0);
    cart_put_be32(b, 0, DRAWN_LIST);
    cart_put_be32(b, 4, 8 * commands);
    cart_put_be32(b, 8, second);
    cart_put_be32(b, 12, 128);
    cart_put_be32(b, 16, texels);
    cart_put_be32(b, 20, DRAWN_TEXEL_BYTES);
    cart_put_be32(b, 32, records);
    cart_put_be32(b, 36, 12);
    // A segment-1 address resolves to the game RAM address of its low 23 bits.
    const uint32_t target[4] = {texels, texels + 512, second, second + 64};
    for (size_t k = 0; k < texel_refs.size(); k++) {
        // With the block at 0x80200000, the ground texels at 688 (0x2B0) have the address
        // 0x802002B0 and the word becomes 0x012002B0. The block must really be loaded at
        // block_address, or the commands read other memory.
        uint32_t at = block_address + target[list[texel_refs[k]]];
        list[texel_refs[k]] = block_address != 0 ? 0x01000000u | (at - 0x80000000u) : 0x01000000u;
    }

    // The camera at the origin looks towards the corner of the north and west
    // walls: a turn of -45 degrees about y, then a perspective of 60 degrees
    // (4:3, near 10, far 5000). The second block holds the projection and an
    // identity modelview in the fixed-point layout (big-endian words).
    const double c = std::sqrt(0.5), n = 10, f = 5000, fy = 1 / std::tan(M_PI / 6), fx = fy * 3 / 4;
    const double turn[4][4] = {{c, 0, c, 0}, {0, 1, 0, 0}, {-c, 0, c, 0}, {0, 0, 0, 1}};
    const double persp[4][4] = {{fx, 0, 0, 0}, {0, fy, 0, 0}, {0, 0, (n + f) / (n - f), -1}, {0, 0, 2 * n * f / (n - f), 0}};
    double m[2][4][4] = {};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            // Points are row vectors here, so the turn stands on the left and acts first, and the
            // perspective follows. The product goes into the projection matrix, which lets the
            // modelview be the identity.
            for (int k = 0; k < 4; k++) m[0][i][j] += turn[i][k] * persp[k][j];
            m[1][i][j] = i == j;
        }
    for (int k = 0; k < 2; k++)
        for (int e = 0; e < 16; e++) {
            // Sixteen integer halves fill the first 32 bytes of a matrix and the sixteen fractions
            // the next 32. Element 5 of the projection is 1.732 * 65536 = 113512, or 0x1BB68:
            // 0x0001 goes to byte 10 and 0xBB68 to byte 42.
            int32_t v = (int32_t)std::lround(m[k][e / 4][e % 4] * 65536);
            size_t word = second + 64 * k + 4 * (e / 2), half = e % 2 ? 2 : 0;
            cart_put_be16(b, word + half, (uint16_t)((uint32_t)v >> 16));
            cart_put_be16(b, word + 32 + half, (uint16_t)v);
        }
    for (size_t i = 0; i < list.size(); i++) cart_put_be32(b, DRAWN_LIST + 4 * i, list[i]);

    // Ground, then north, south, east and west walls; s, t in 10.5 texels,
    // the texture repeating every 16 texels.
    const int16_t r = CART_DRAWN_ROOM, lo = -CART_DRAWN_FLOOR, hi = CART_DRAWN_TOP, st = 16 * 32 * 2;
    const int16_t quads[5][4][3] = {
        {{(int16_t)-r, lo, (int16_t)-r}, {r, lo, (int16_t)-r}, {r, lo, r}, {(int16_t)-r, lo, r}},
        {{(int16_t)-r, lo, (int16_t)-r}, {r, lo, (int16_t)-r}, {r, hi, (int16_t)-r}, {(int16_t)-r, hi, (int16_t)-r}},
        {{(int16_t)-r, lo, r}, {r, lo, r}, {r, hi, r}, {(int16_t)-r, hi, r}},
        {{r, lo, (int16_t)-r}, {r, lo, r}, {r, hi, r}, {r, hi, (int16_t)-r}},
        {{(int16_t)-r, lo, (int16_t)-r}, {(int16_t)-r, lo, r}, {(int16_t)-r, hi, r}, {(int16_t)-r, hi, (int16_t)-r}},
    };
    const int16_t corner_st[4][2] = {{0, 0}, {st, 0}, {st, st}, {0, st}};
    // The ground's corners go round the other way (each with its own s, t),
    // so that its triangles face up as floors do.
    const uint32_t ground_order[4] = {0, 3, 2, 1};
    for (uint32_t q = 0; q < 5; q++)
        for (uint32_t k = 0; k < 4; k++) {
            uint32_t c = q == 0 ? ground_order[k] : k;
            cart_drawn_vertex(b, 4 * q + k, quads[q][c][0], quads[q][c][1], quads[q][c][2], corner_st[c][0],
                              corner_st[c][1], q == 0 ? CART_DRAWN_GROUND_SHADE : 0xFFFFFFFF);
        }

    // The same 16 x 16 pattern of 4 x 4 squares in two formats.
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 16; x++) {
            // Squares alternate with the sum of their column and row. Texel (4, 0) lies in square
            // (1, 0) and is odd, while (4, 4) lies in (1, 1) and is even.
            bool odd = ((x / 4 + y / 4) & 1) != 0;
            cart_put_be16(b, texels + 2 * (16 * y + x), odd ? 0xF801 : 0xFFFF);  // red : white
            b[texels + 512 + 16 * y + x] = odd ? 0x4F : 0xFF;                   // dark grey : white
        }
    return b;
}

void cart_put_level_assets(Cartridge* cart) {
    CartLevelOptions options;
    options.ledge = true;
    cart_put_level_assets(cart, cart_scene_block(), options);
}

void cart_put_level_assets_with_walker(Cartridge* cart) {
    CartLevelOptions options;
    options.walker = true;
    cart_put_level_assets(cart, cart_drawn_scene_block(0), options);
}

std::vector<uint8_t> cart_save_bit_counts() {
    std::vector<uint8_t> t(8, 0);  // a header the game skips
    t.insert(t.end(), 69, 4);      // four seen bits for each map
    return t;
}

// ---- The level's sky ----

std::vector<uint8_t> cart_level_sky(std::vector<uint8_t> table) {
    // The table comes in by value, so the caller's own copy is untouched. It must reach at least
    // to byte 16 + 0x46, which the table from cart_descriptor_table does.
    uint8_t* d = table.data() + 16;  // the descriptor behind its table's two entries
    d[0x05] = CART_LEVEL_FILL_RED;
    d[0x06] = CART_LEVEL_FILL_GREEN;
    d[0x07] = CART_LEVEL_FILL_BLUE;
    d[0x08] = CART_LEVEL_SKY_KIND;
    d[0x09] = CART_ENV_SET;
    const uint8_t colour[4] = {CART_ENV_RED, CART_ENV_GREEN, CART_ENV_BLUE, 255};
    memcpy(d + 0x42, colour, 4);
    d[0x46] = 0xFF;  // colour set 0, from the descriptor
    return table;
}

std::vector<uint8_t> cart_environment_set() {
    std::vector<uint8_t> set(CART_ENV_SET_BYTES, 0);
    // Five faces of 72 tiles take 360 bytes, each face alternating tile numbers 0 and 1. Any bytes
    // of the set after those stay zero.
    for (uint32_t face = 0; face < 5; face++)
        for (uint32_t tile = 0; tile < 72; tile++) set[72 * face + tile] = (uint8_t)(tile & 1);
    return set;
}

// The directory has a fixed address while its data goes to *at, which is moved on. Only the last
// entry is filled, at index CART_ENV_SET, the number that cart_level_sky writes into the
// descriptor.
CartDirEntry cart_put_environment_set(Cartridge* cart, uint32_t dir2, uint32_t* at) {
    const uint32_t dir = CART_ASSET_ROOT + CART_ENV_DIR;
    std::vector<CartDirEntry> entries(CART_ENV_SET + 1, CartDirEntry{0, 0});
    std::vector<uint8_t> set = cart_environment_set();
    entries[CART_ENV_SET] = cart_put_asset(cart, dir, *at, set);
    *at = (*at + (uint32_t)set.size() + 15) & ~15u;
    cart_put_dir(cart, dir, entries);
    return {dir - dir2, (CART_ENV_SET + 1) * 8};
}

// ---- A character kind ----

uint32_t cart_dl_vtx(uint32_t n, uint32_t first_slot) { return 0x01000000u | n << 12 | (first_slot + n) * 2; }
// The address counts from the start of the model, where the vertices follow the header, 16 bytes
// each. The segment fills the upper bits, so the two parts can be joined with an or.
uint32_t cart_dl_vtx_address(uint32_t vertex) { return CART_KIND_SEGMENT | (CART_KIND_MODEL_HEADER + 16 * vertex); }
// Packs one triangle as three doubled slot numbers: (1, 2, 3) gives 0x00020406. The opcode is left
// out, so the value serves as the second word of a two-triangle command, and the caller adds
// 0x06000000 for the first.
uint32_t cart_dl_tri(uint32_t a, uint32_t b, uint32_t c) { return (a * 2) << 16 | (b * 2) << 8 | c * 2; }
uint32_t cart_dl_mtx_address(uint32_t joint) { return CART_KIND_JOINT_SEGMENT | 64 * joint; }

static uint32_t cart_align8(uint32_t v) { return (v + 7) & ~7u; }

// Offsets from the start of a model, in the order in which the parts lie. cart_kind_model and
// cart_kind_model_list_offset both take them from cart_kind_model_layout, so a test that patches
// the list finds it where the model put it.
struct CartKindModelLayout {
    uint32_t word0, lists, joints, textures, bytes, list, size, silhouettes;
};

// Adds up the parts one after another. With 8 vertices, 2 joints and nothing optional, word0 lies
// 128 bytes after the header, the list table at 136, the joints at 144, and the textures and the
// model bytes both at 176, each with size 0.
static CartKindModelLayout cart_kind_model_layout(const CartKindModel& m) {
    CartKindModelLayout l;
    l.word0 = CART_KIND_MODEL_HEADER + 16 * m.vertices;
    l.lists = l.word0 + 8;
    l.joints = l.lists + 8;
    l.textures = l.joints + 16 * m.joints;
    l.bytes = l.textures + 12 * (uint32_t)m.textureIds.size();
    // The model bytes may have any length, so the list is moved up to the next multiple of 8, the
    // size of a command.
    l.list = cart_align8(l.bytes + (uint32_t)m.modelBytes.size());
    l.size = l.list + 4 * (uint32_t)m.list.size();
    l.silhouettes = l.size;
    // The silhouette word goes behind the list, so asking for one does not move any other part.
    if (m.silhouette) l.size += 4;
    return l;
}

uint32_t cart_kind_model_list_offset(const CartKindModel& m) { return cart_kind_model_layout(m).list; }

std::vector<uint8_t> cart_kind_model(const CartKindModel& m) {
    CartKindModelLayout l = cart_kind_model_layout(m);
    std::vector<uint8_t> b(l.size, 0);
    auto entry = [&](int i, uint32_t offset, uint32_t size) {
        // A part without bytes gets offset 0 as well as size 0, although the layout has a position
        // for it.
        cart_put_be32(b, 8 * i, size != 0 ? offset : 0);
        cart_put_be32(b, 8 * i + 4, size);
    };
    entry(0, l.word0, 4);
    // Entry 1 names a word that in turn holds the offset of the list, so the list is reached in
    // two steps. The silhouette table works the same way and names the same list.
    entry(1, l.lists, 4);
    entry(2, l.joints, 16 * m.joints);
    entry(3, l.textures, 12 * (uint32_t)m.textureIds.size());
    entry(6, l.bytes, (uint32_t)m.modelBytes.size());
    if (m.silhouette) {
        entry(5, l.silhouettes, 4);
        cart_put_be32(b, l.silhouettes, l.list);
    }
    for (uint32_t i = 0; i < m.vertices; i++) {
        size_t v = CART_KIND_MODEL_HEADER + 16 * i;
        // The bits of the vertex number choose the corner: bit 0 for x, bit 1 for z and bit 2 for
        // y. Vertex 5 is at (50, 100, -50) with the colour 150, 105, 128. From vertex 8 on the
        // corners repeat.
        cart_put_be16(b, v + 0, (uint16_t)(i & 1 ? 50 : -50));
        cart_put_be16(b, v + 2, (uint16_t)(i & 4 ? 100 : 0));
        cart_put_be16(b, v + 4, (uint16_t)(i & 2 ? 50 : -50));
        cart_put_be16(b, v + 8, (uint16_t)(32 * i));
        cart_put_be16(b, v + 10, (uint16_t)(32 * (i + 1)));
        b[v + 12] = (uint8_t)(30 * i);
        b[v + 13] = (uint8_t)(255 - 30 * i);
        b[v + 14] = 128;
        b[v + 15] = 255;
    }
    cart_put_be32(b, l.lists, l.list);
    // A chain of joints at their parents' origins: joint j has its matrix in
    // slot j, follows joint j - 1 and is driven by pose entry j; or the
    // model's own joint table.
    for (uint32_t j = 0; j < m.joints; j++) {
        b[l.joints + 16 * j] = (uint8_t)(j == 0 ? 0 : j - 1);
        b[l.joints + 16 * j + 1] = (uint8_t)j;
        b[l.joints + 16 * j + 2] = (uint8_t)j;
    }
    if (!m.jointTable.empty())
        for (uint32_t j = 0; j < 16 * m.joints; j++) b[l.joints + j] = m.jointTable[j];
    for (size_t t = 0; t < m.textureIds.size(); t++) cart_put_be32(b, l.textures + 12 * t + 4, m.textureIds[t]);
    for (size_t i = 0; i < m.modelBytes.size(); i++) b[l.bytes + i] = m.modelBytes[i];
    for (size_t w = 0; w < m.list.size(); w++) cart_put_be32(b, l.list + 4 * w, m.list[w]);
    return b;
}

std::vector<uint8_t> cart_particle_model() {
    // Two header words and eight vertices put the list at 136. Its 22 words follow, which makes
    // the model 224 bytes long.
    const uint32_t vertices = 8, list = 8 + 16 * vertices;
    std::vector<uint8_t> b(list, 0);
    cart_put_be32(b, 4, 0);
    for (uint32_t i = 0; i < vertices; i++) {
        const size_t v = 8 + 16 * i;
        const int16_t h = (int16_t)CART_PARTICLE_HALF;
        cart_put_be16(b, v + 0, (uint16_t)(i & 1 ? h : -h));
        cart_put_be16(b, v + 2, (uint16_t)(i & 4 ? h : -h));
        cart_put_be16(b, v + 4, (uint16_t)(i & 2 ? h : -h));
        b[v + 12] = (uint8_t)(CART_PARTICLE_COLOUR >> 16);
        b[v + 13] = (uint8_t)(CART_PARTICLE_COLOUR >> 8);
        b[v + 14] = (uint8_t)CART_PARTICLE_COLOUR;
        b[v + 15] = 255;
    }
    // The first command calls the list at the start of segment 8. The vertex command then names
    // address 8, the vertices' offset in the model, and loads all eight into slots 0 to 7.
    std::vector<uint32_t> words = {0xDE000000u, 0x08000000u, 0xD9FDFFFFu, 0, 0xFCFFFFFFu, 0xFFFE793Cu,
                                   cart_dl_vtx(vertices, 0), 8};
    static const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        // A face lists its corners in order round the edge and is cut along the line from its
        // first to its third corner: {0, 1, 3, 2} gives the triangles (0, 1, 3) and (0, 3, 2).
        words.push_back(0x06000000u | cart_dl_tri(f[0], f[1], f[2]));
        words.push_back(cart_dl_tri(f[0], f[2], f[3]));
    }
    words.push_back(0xDF000000u);
    words.push_back(0);
    for (uint32_t w : words) {
        b.resize(b.size() + 4);
        cart_put_be32(b, b.size() - 4, w);
    }
    cart_put_be32(b, 0, list);
    // Written at the end, because the size of the list is known only when all its words are
    // appended. The flag marks the single table entry as the last.
    cart_put_be32(b, 4, (uint32_t)(b.size() - list) | CART_ENTRY_LAST);
    return b;
}

// Reuses the particle model with another size and colour, so both have the same commands and
// faces. It relies on that model keeping its vertices at offset 8.
std::vector<uint8_t> cart_hud_piece_model() {
    std::vector<uint8_t> b = cart_particle_model();
    for (uint32_t i = 0; i < 8; i++) {
        const size_t v = 8 + 16 * i;
        for (size_t axis = 0; axis < 3; axis++) {
            // The sign of the old coordinate tells which side the corner is on, so the faces keep
            // their direction. The cast to 16 signed bits matters: without it a negative
            // coordinate would read as a large positive number.
            const bool positive = (int16_t)(b[v + 2 * axis] << 8 | b[v + 2 * axis + 1]) > 0;
            const int16_t h = (int16_t)CART_HUD_PIECE_HALF;
            cart_put_be16(b, v + 2 * axis, (uint16_t)(positive ? h : -h));
        }
        b[v + 12] = (uint8_t)(CART_HUD_PIECE_COLOUR >> 16);
        b[v + 13] = (uint8_t)(CART_HUD_PIECE_COLOUR >> 8);
        b[v + 14] = (uint8_t)CART_HUD_PIECE_COLOUR;
    }
    return b;
}

std::vector<uint8_t> cart_kind_data(const std::vector<uint8_t>& definition, const std::vector<uint8_t>& expressions) {
    std::vector<uint8_t> b(16, 0);
    cart_put_be32(b, 0, 16);
    cart_put_be32(b, 4, (uint32_t)definition.size());
    // A 64-byte definition with four expression bytes gives the words 16, 64, 80 and 4. Without
    // expressions both the offset and the size are 0.
    cart_put_be32(b, 8, expressions.empty() ? 0 : 16 + (uint32_t)definition.size());
    cart_put_be32(b, 12, (uint32_t)expressions.size());
    b.insert(b.end(), definition.begin(), definition.end());
    b.insert(b.end(), expressions.begin(), expressions.end());
    return b;
}

// Lays out the animation table, hit records, one key, scripts and script list in that order, and
// appends event lists at the end. Script and event offsets count from the animation table,
// CART_BEHAVIOUR_HEADER into the file, while the header's own offsets count from the file's start.
// `layout` may be null.
std::vector<uint8_t> cart_kind_behaviour(const CartKindBehaviour& k, CartBehaviourLayout* layout) {
    CartBehaviourLayout l;
    uint32_t table = CART_BEHAVIOUR_HEADER;
    // The table has one entry more than there are animations, for the closing entry with the value
    // 999.
    l.hitTable = table + 8 * ((uint32_t)k.animations.size() + 1);
    l.keys = l.hitTable + CART_HIT_SIZE * k.hits;
    l.scriptsAt = l.keys + CART_KEY_SIZE;
    uint32_t extraAt = l.scriptsAt + 4 * k.scripts, extraBytes = 0;
    for (const auto& [id, script] : k.extraScripts) extraBytes += (uint32_t)script.size();
    // Extra scripts can have any length, since a label is a single byte, so the list that follows
    // is moved up to a word boundary.
    l.scriptList = (extraAt + extraBytes + 3) & ~3u;
    uint32_t listed = k.scripts + (uint32_t)k.extraScripts.size();
    // One entry more than there are scripts, left at zero, closes the script list.
    std::vector<uint8_t> b(l.scriptList + 8 * (listed + 1), 0);
    cart_put_be32(b, 0, l.scriptList);
    cart_put_be32(b, 4, l.hitTable);
    cart_put_be32(b, 8, l.keys);
    cart_put_be32(b, 12, CART_KEY_SIZE);
    for (size_t i = 0; i < k.animations.size(); i++) cart_put_be16(b, table + 8 * i, k.animations[i]);
    cart_put_be16(b, table + 8 * k.animations.size(), 999);
    for (uint32_t h = 0; h < k.hits; h++) b[l.hitTable + CART_HIT_SIZE * h] = (uint8_t)(h + 1);
    for (const auto& [h, r] : k.hitRecords) {
        // Records for hits beyond the table are dropped. Writing them would change the key or the
        // scripts that lie behind it.
        if (h >= k.hits) continue;
        const uint32_t at = l.hitTable + CART_HIT_SIZE * h;
        b[at + 0] = r.reactionCode;
        // Only these four bytes are replaced, and the reaction code takes the place of the h + 1
        // written for every hit just before.
        b[at + 10] = r.reach;
        b[at + 14] = r.strikeRadius;
        b[at + 15] = r.damage;
    }
    for (const auto& [entry, hook] : k.endHooks)
        if (entry < k.animations.size()) cart_put_be16(b, table + 8 * entry + 2, hook);
    for (uint32_t s = 0; s < k.scripts; s++) {
        // Each plain script is four bytes, 0xA0 + s and three zeros, and has the id s + 1. Script
        // 2 thus starts with 0xA2 and is listed under id 3.
        b[l.scriptsAt + 4 * s] = (uint8_t)(0xA0 + s);
        cart_put_be32(b, l.scriptList + 8 * s, l.scriptsAt + 4 * s - table);
        b[l.scriptList + 8 * s + 4] = (uint8_t)(s + 1);
    }
    for (size_t e = 0; e < k.extraScripts.size(); e++) {
        const auto& [id, script] = k.extraScripts[e];
        uint32_t entry = l.scriptList + 8 * (k.scripts + (uint32_t)e);
        std::copy(script.begin(), script.end(), b.begin() + extraAt);
        cart_put_be32(b, entry, extraAt - table);
        b[entry + 4] = id;
        // extraAt moves with each script, so an extra script starts right where the one before it
        // ends.
        extraAt += (uint32_t)script.size();
    }
    std::vector<std::pair<uint16_t, std::vector<CartAnimEvent>>> lists = k.entryEvents;
    // `events` is the short way to give entry 0 its list. It goes first, so a list for entry 0 in
    // entryEvents is written later and its offset takes the place of this one.
    if (!k.events.empty()) lists.insert(lists.begin(), {0, k.events});
    for (const auto& [entry, entryList] : lists) {
        if (entry >= k.animations.size() || entryList.empty()) continue;
        // Lists are appended at the current end of the file, so nothing laid out before them
        // moves.
        uint32_t events = (uint32_t)b.size();
        cart_put_be32(b, table + 8 * entry + 4, events - table);
        std::vector<CartAnimEvent> list = entryList;
        // A closing event at frame 900 with code 0 is added to the copy, so the caller's list does
        // not need one.
        list.push_back({900.0f, 0, 0});
        for (const CartAnimEvent& e : list) {
            std::vector<uint8_t> bytes(12, 0);
            uint32_t frame;
            memcpy(&frame, &e.frame, 4);
            cart_put_be32(bytes, 0, frame);
            bytes[7] = e.code;
            cart_put_be32(bytes, 8, e.argument);
            b.insert(b.end(), bytes.begin(), bytes.end());
        }
    }
    if (layout != nullptr) *layout = l;
    return b;
}

std::vector<uint8_t> cart_character_script() {
    BehaviourAsm s;
    s.ins(85, 12);                 // forward speed 12
    s.ins(1, 2, 0, 3, 0x7F);       // wait 2 frames, speed factor 3
    s.ins(167, 250);               // jump to label 250
    // A forward speed of 99 in a test means that the jump before this was not taken. The jump
    // names the label's value and not an offset, so instructions can be added without changing it.
    s.ins(85, 99);                 // (skipped)
    s.label(250);
    s.ins(1, 1, 0, 1, 0x85);       // wait 1 frame, speed factor 0.5, animation 5
    s.ins(8);                      // restart
    return s.bytes();
}

std::vector<uint8_t> cart_walker_script() {
    BehaviourAsm s;
    s.ins(102, 255, 1, CART_WALKER_SPEED, 0x7F);  // to path point 1, until it arrives
    s.label(250);
    s.ins(1, 255, 0, 0, 0x7F);                    // wait, speed factor 0
    // The walker never restarts the script: once it has reached the point, it waits in this loop
    // at speed factor 0.
    s.ins(167, 250);                              // and again
    return s.bytes();
}

std::vector<uint8_t> cart_spawn_record(const CartSpawnRecord& r) {
    // Fields are placed by offset and bytes without a field stay zero. The two scales are copied
    // as bit patterns, so 1.0 is stored as 3F 80 00 00.
    std::vector<uint8_t> b(48, 0);
    cart_put_be16(b, 0, r.flags);
    b[3] = r.classId;
    b[4] = r.kind;
    cart_put_be16(b, 6, (uint16_t)r.x);
    cart_put_be16(b, 8, (uint16_t)r.y);
    cart_put_be16(b, 10, (uint16_t)r.z);
    b[12] = r.heading;
    b[13] = r.scriptId;
    b[14] = r.health;
    b[15] = r.turnRate;
    b[16] = r.drawFlags;
    cart_put_be32(b, 24, r.spawnFlags);
    uint32_t sx, sy;
    memcpy(&sx, &r.scaleX, 4);
    memcpy(&sy, &r.scaleY, 4);
    cart_put_be32(b, 32, sx);
    cart_put_be32(b, 36, sy);
    b[40] = r.id;
    b[41] = r.attachmentSet;
    b[46] = r.keep;
    b[47] = r.lightSets;
    b[29] = r.sightRange;
    return b;
}

std::vector<uint8_t> cart_disabled_spawn_record() {
    // The x of 32767 is what marks the record as unused. The other fields keep the defaults of
    // CartSpawnRecord.
    CartSpawnRecord r;
    r.x = 32767;
    return cart_spawn_record(r);
}

CartKindModel cart_character_box() {
    CartKindModel m;
    m.vertices = 8;
    m.joints = 2;
    // Bottom corners 0-3 on joint 0 in slots 0-3, top corners 4-7 on joint 1 in slots 4-7.
    m.list = {0xDA380003, cart_dl_mtx_address(0), cart_dl_vtx(4, 0), cart_dl_vtx_address(0),
              0xDA380003, cart_dl_mtx_address(1), cart_dl_vtx(4, 4), cart_dl_vtx_address(4)};
    // Corner numbers follow the bits that cart_kind_model uses, so 0 to 3 are the bottom and 4 to
    // 7 the top. {0, 1, 3, 2} is the bottom face.
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        m.list.push_back(0x06000000u | cart_dl_tri(f[0], f[1], f[2]));
        m.list.push_back(cart_dl_tri(f[0], f[2], f[3]));
    }
    m.list.push_back(0xDF000000);
    m.list.push_back(0);
    return m;
}

std::vector<uint8_t> cart_head_joint_table(float handHeight) {
    std::vector<uint8_t> t(16 * CART_HEAD_JOINTS, 0);
    for (uint32_t j = 0; j < CART_HEAD_JOINTS; j++) {
        uint8_t* r = &t[16 * j];
        // Every joint hangs on joint 0, so the heights given below are measured from the root and
        // do not add up along the chain.
        r[0] = 0;
        r[1] = (uint8_t)j;
        r[2] = j < 2 ? (uint8_t)j : 255;  // joints past 1 have no pose entry
        float y = j == CART_NECK_JOINT   ? CART_NECK_HEIGHT
                  : j == CART_HEAD_JOINT ? CART_HEAD_HEIGHT
                  : j == CART_HAND_JOINT ? handHeight
                                         : 0.0f;
        uint32_t bits;
        memcpy(&bits, &y, 4);
        // A joint's offset is three floats at bytes 4, 8 and 12. Only y, at 8, is set, so the
        // neck, head and hand lie straight above the root.
        cart_put_be32(t, 16 * j + 8, bits);
    }
    return t;
}

std::vector<uint8_t> cart_shadow_joint_table() {
    std::vector<uint8_t> t(16 * 4, 0);
    // Joints 0 and 1 stay at the root. Joints 2 and 3 lie at opposite corners, so together they
    // span twice CART_SHADOW_HALF in x and z and CART_SHADOW_HEIGHT in y.
    const float corner[4][3] = {{0, 0, 0}, {0, 0, 0}, {CART_SHADOW_HALF, 0, CART_SHADOW_HALF},
                                {-(float)CART_SHADOW_HALF, CART_SHADOW_HEIGHT, -(float)CART_SHADOW_HALF}};
    for (uint32_t j = 0; j < 4; j++) {
        t[16 * j + 0] = 0;  // every joint on the root
        t[16 * j + 1] = (uint8_t)j;
        t[16 * j + 2] = j < 2 ? (uint8_t)j : 255;  // joints past 1 have no pose entry
        for (int a = 0; a < 3; a++) {
            uint32_t bits;
            memcpy(&bits, &corner[j][a], 4);
            cart_put_be32(t, 16 * j + 4 + 4 * a, bits);
        }
    }
    return t;
}

std::vector<uint8_t> cart_lookat_points() {
    const float values[6] = {CART_LOOKAT_X, CART_LOOKAT_Y, CART_LOOKAT_Z, CART_LOOKAT_RADIUS, 0.0f, 0.0f};
    std::vector<uint8_t> b(24, 0);
    for (int k = 0; k < 6; k++) {
        uint32_t bits;
        memcpy(&bits, &values[k], 4);
        cart_put_be32(b, 4 * k, bits);
    }
    return b;
}

// The builder level's character kind and its records (see cartridge.h): root
// entries 1, 15 and 17 and the directories 2/14, 2/16 and 2/18.
static void cart_put_character_assets(Cartridge* cart, std::vector<CartDirEntry>& rootEntries,
                                      std::vector<CartDirEntry>& d2Entries, uint32_t* at,
                                      const CartLevelOptions& options) {
    // Directories indexed by kind need an entry for every lower number, so they have one more
    // entry than the character's kind and only the last one is filled.
    const uint32_t root = CART_ASSET_ROOT, d2 = root + CART_LEVEL_DIR2, kinds = CART_CHARACTER_KIND + 1;
    // Reserves room for a directory and returns its address. It has to be called before the
    // directory's data is put, so that the data lies behind it and the offsets are positive.
    auto dir = [&](uint32_t entries) {
        uint32_t d = *at;
        *at = (*at + 8 * entries + 15) & ~15u;
        return d;
    };
    auto put = [&](uint32_t d, const std::vector<uint8_t>& data) {
        CartDirEntry e = cart_put_asset(cart, d, *at, data);
        *at = (*at + (uint32_t)data.size() + 15) & ~15u;
        return e;
    };
    std::vector<uint8_t> definition(64, 0);
    cart_put_be16(definition, 14, 50);  // radius
    cart_put_be16(definition, 16, 50);  // centre height
    definition[51] = 50;                // bounce
    if (options.swingAnimations) {
        // The body that strikes meet: radius, height and its centre's height.
        cart_put_be16(definition, 26 + 2 * 0, CART_SWING_BODY_RADIUS);
        cart_put_be16(definition, 26 + 2 * 1, CART_SWING_BODY_HEIGHT);
        cart_put_be16(definition, 26 + 2 * 2, CART_SWING_BODY_HEIGHT / 2);
    }
    if (options.doorAndPlate) {
        // A body that meets walls: collision radius and half height.
        cart_put_be16(definition, 26 + 2 * 3, CART_DOOR_WALKER_RADIUS);
        cart_put_be16(definition, 26 + 2 * 4, CART_DOOR_WALKER_HEIGHT);
    }
    CartKindModel model = cart_character_box();
    if (options.headTurner) {
        definition[38] = CART_HEAD_JOINT;
        definition[41] = 1;  // hook set 1
        // The count of joints and the table are set together, because cart_kind_model reads 16
        // bytes of the table for each joint.
        model.joints = CART_HEAD_JOINTS;
        model.jointTable = cart_head_joint_table(options.armedHand ? CART_HAND_HEIGHT : 0.0f);
    }
    model.silhouette = options.silhouette;
    if (options.silhouette && !options.headTurner) {
        // The shadow measures the posed skeleton: two joints without pose
        // entries span the box's half extents at opposite corners.
        model.joints = 4;
        model.jointTable = cart_shadow_joint_table();
    }
    CartKindBehaviour behaviour;
    behaviour.animations = {1};
    behaviour.events = options.events;
    if (options.swingAnimations) {
        // Every animation up to the swing is number 1, so the vector is long enough for the
        // entries that the hook and the events refer to. cart_kind_behaviour ignores entries
        // outside it.
        behaviour.animations.assign(CART_SWING_ANIMATION + 1, 1);
        behaviour.endHooks.push_back({CART_SWING_RAISE, CART_END_HOOK_NEXT});
        behaviour.entryEvents.push_back({CART_SWING_ANIMATION, options.swingEvents});
        behaviour.hitRecords.push_back({0, options.swingHit});
    }
    behaviour.extraScripts.push_back({CART_CHARACTER_SCRIPT, cart_character_script()});
    if (options.walker)
        behaviour.extraScripts.push_back(
            {CART_WALKER_SCRIPT, options.walkerScript.empty() ? cart_walker_script() : options.walkerScript});
    const std::vector<std::pair<int, std::vector<uint8_t>>> kindAssets = {
        {1, cart_kind_model(model)},
        {15, cart_kind_behaviour(behaviour)},
        {17, cart_kind_data(definition, {1, 2, 3, 4})}};
    for (const auto& [path, data] : kindAssets) {
        // Each of the three root directories holds a single asset at the index of the kind.
        // Offsets of the asset count from d, and the root's entry counts from the root.
        uint32_t d = dir(kinds);
        std::vector<CartDirEntry> entries(kinds, CartDirEntry{0, 0});
        entries[CART_CHARACTER_KIND] = put(d, data);
        cart_put_dir(cart, d, entries);
        rootEntries[path] = {d - root, 8 * kinds};
    }
    uint32_t d218 = dir(kinds);
    std::vector<CartDirEntry> kindEntries(kinds, CartDirEntry{0, 0});
    kindEntries[CART_CHARACTER_KIND] = put(d218, std::vector<uint8_t>(16, 0x5A));
    cart_put_dir(cart, d218, kindEntries);
    d2Entries[18] = {d218 - d2, 8 * kinds};

    std::vector<uint8_t> fixed;
    for (uint32_t i = 0; i < 5; i++) {
        // All five slots start as disabled records, and only the chosen ones are replaced, so the
        // block in the ROM keeps its length whichever options are set.
        std::vector<uint8_t> r = cart_disabled_spawn_record();
        if (i == CART_CHARACTER_RECORD && !options.noCastCharacter) {
            CartSpawnRecord c;
            c.classId = CART_CHARACTER_CLASS;
            c.kind = CART_CHARACTER_KIND;
            c.x = CART_CHARACTER_X;
            c.y = CART_CHARACTER_Y;
            c.z = CART_CHARACTER_Z;
            c.health = 3;
            c.scriptId = CART_CHARACTER_SCRIPT;
            c.spawnFlags = 1u << 14;  // the kind's mesh
            // The options come after the defaults and override them: first the position, then the
            // class, then the draw flags.
            if (options.castPlaced) c.x = options.castX, c.y = options.castY, c.z = options.castZ;
            if (options.castClass != 0) c.classId = options.castClass;
            if (options.silhouette) c.drawFlags |= 0x10;  // casts a projected shadow
            if (options.headTurner) {
                c.sightRange = CART_HEAD_SIGHT;
                c.drawFlags |= 1u << 5;  // posed even when no view sees it
            }
            r = cart_spawn_record(c);
        }
        if (i == CART_PLAYER_RECORD && options.playerCharacter) {
            CartSpawnRecord p;
            p.classId = CART_PLAYER_CLASS;
            p.kind = CART_CHARACTER_KIND;
            p.health = 3;
            p.spawnFlags = 1u << 14;  // the kind's mesh
            r = cart_spawn_record(p);
        }
        fixed.insert(fixed.end(), r.begin(), r.end());
    }
    // These records have a fixed ROM address and no directory entry, so they do not move the
    // running address.
    cart_write(cart, CART_FIXED_RECORDS, fixed.data(), fixed.size());
    // Without a walker, entries 14 and 16 of directory 2 stay empty and the level has no records
    // or routes of its own.
    if (!options.walker) return;

    // The walker's level record (2/14/0) and its route (2/16/0).
    CartSpawnRecord w;
    w.classId = CART_WALKER_CLASS;
    w.kind = CART_CHARACTER_KIND;
    w.x = CART_WALKER_X0;
    w.y = CART_WALKER_Y;
    w.z = CART_WALKER_Z;
    w.health = 3;
    w.scriptId = CART_WALKER_SCRIPT;
    w.heading = options.walkerHeading;
    w.turnRate = options.walkerTurnRate;
    w.spawnFlags = 1u << 14;
    uint32_t d214 = dir(1);
    cart_put_dir(cart, d214, {put(d214, cart_spawn_record(w))});
    d2Entries[14] = {d214 - d2, 8};
    std::vector<uint8_t> paths(8 + 3 * 8, 0);
    cart_put_be32(paths, 0, 8);  // the route's offset and entry count (the territory and two points)
    cart_put_be32(paths, 4, 3);
    // Entry 0 is the territory and the two points follow, so path point 1, which the walker's
    // script heads for, is the third row. It differs from the start in x and, by
    // walkerPoint1DeltaZ, in z.
    const int16_t route[3][4] = {{CART_WALKER_X0, 0, CART_WALKER_Z, 0},
                                 {CART_WALKER_X0, CART_WALKER_Y, CART_WALKER_Z, 0},
                                 {CART_WALKER_X1, CART_WALKER_Y, (int16_t)(CART_WALKER_Z + options.walkerPoint1DeltaZ), 0}};
    for (int e = 0; e < 3; e++)
        for (int k = 0; k < 4; k++) cart_put_be16(paths, 8 + 8 * e + 2 * k, (uint16_t)route[e][k]);
    uint32_t d216 = dir(1);
    cart_put_dir(cart, d216, {put(d216, paths)});
    d2Entries[16] = {d216 - d2, 8};
}

// The builder character's animation directory 2/kind: entry 1 the header
// (see cartridge.h), entry 2 its two keys.
static void cart_put_character_animation(Cartridge* cart, std::vector<CartDirEntry>& d2Entries, uint32_t* at,
                                         bool tipSideways) {
    const uint32_t d2 = CART_ASSET_ROOT + CART_LEVEL_DIR2;
    std::vector<uint8_t> header(CART_ANIM_HEADER_SIZE, 0);
    // The first three fields are halfwords of which only the low byte is written, so each of these
    // values has to stay below 256.
    header[1] = CART_ANIM_ENTRIES;
    header[3] = CART_ANIM_FRAMES;
    header[5] = CART_ANIM_KEY_SIZE;
    header[8] = CART_ANIM_KEY_INTERVAL - 1;
    // Joint 1's x angle (or its z angle) is keyed (base 0, 8 bits); every
    // other angle is constant 0.
    cart_put_be16(header, 10 + 2 * 3 + (tipSideways ? 4 : 0), 0x0008);
    std::vector<uint8_t> keys(2 * CART_ANIM_KEY_SIZE, 0);
    keys[0] = CART_ANIM_KEY0;
    // Each key holds the one animated byte at its start, so the angle moves from CART_ANIM_KEY0 to
    // CART_ANIM_KEY1 between the two keys.
    keys[CART_ANIM_KEY_SIZE] = CART_ANIM_KEY1;
    uint32_t dir = *at;
    *at = (*at + 8 * 3 + 15) & ~15u;
    std::vector<CartDirEntry> entries(3, CartDirEntry{0, 0});
    for (uint32_t i = 1; i <= 2; i++) {
        const std::vector<uint8_t>& data = i == 1 ? header : keys;
        entries[i] = cart_put_asset(cart, dir, *at, data);
        *at = (*at + (uint32_t)data.size() + 15) & ~15u;
    }
    cart_put_dir(cart, dir, entries);
    d2Entries[CART_CHARACTER_KIND] = {dir - d2, 8 * 3};
}

// ---- The level's placements and waypoints ----

// A colour 0xRRGGBB as a placement's value word holds it: red in its low byte,
// then green and blue.
static uint32_t cart_placement_colour(uint32_t rgb) {
    // Red and blue change places and green stays: 0x112233 becomes 0x332211. Bits 24 and up are
    // zero, which lets the point lights store their group there.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

std::vector<uint8_t> cart_zone_placement(const CartZonePlacement& z) {
    std::vector<uint8_t> b(CART_ZONE_RECORD_SIZE, 0);
    const int16_t halves[6] = {z.x, z.y, z.z, z.sizeA, z.sizeB, z.sizeC};
    for (int k = 0; k < 6; k++) cart_put_be16(b, 2 * k, (uint16_t)halves[k]);
    uint32_t bits;
    memcpy(&bits, &z.pitch, 4);
    cart_put_be32(b, 12, bits);
    memcpy(&bits, &z.yaw, 4);
    cart_put_be32(b, 16, bits);
    b[20] = z.state;
    // Kind and shape share a byte, the shape in the low two bits. Kind 6 with shape 2 gives 0x1A.
    // A kind has to be below 64 to fit.
    b[21] = (uint8_t)(z.kind << 2 | (z.shape & 3));
    b[22] = z.flags;
    b[23] = z.subKind;
    cart_put_be32(b, 24, z.valueA);
    cart_put_be32(b, 28, z.valueB);
    cart_put_be32(b, 32, z.valueC);
    return b;
}

std::vector<uint8_t> cart_level_exit_zone(uint8_t map, uint32_t start) {
    CartZonePlacement z;
    // The zone takes its x and z from start point 0. The map it leads to travels in subKind, a
    // single byte, and the number of the start point there in valueA.
    z.x = CART_START_X;
    z.y = -400;
    z.z = CART_START_Z;
    z.sizeA = 300;
    z.sizeB = 1000;
    z.kind = 8;
    z.shape = 0;
    z.subKind = map;
    z.valueA = start;
    return cart_zone_placement(z);
}

std::vector<uint8_t> cart_level_placements() {
    CartZonePlacement start;
    start.x = CART_START_ZONE_X;
    start.y = CART_START_ZONE_Y;
    start.z = CART_START_ZONE_Z;
    start.sizeA = CART_START_ZONE_RADIUS;
    start.sizeB = CART_START_ZONE_HEIGHT;
    start.kind = 0;
    start.shape = 0;
    CartZonePlacement liquid;
    liquid.x = CART_LIQUID_X;
    liquid.y = CART_LIQUID_Y;
    liquid.z = CART_LIQUID_Z;
    liquid.sizeA = CART_LIQUID_HALF_WIDTH;
    liquid.sizeB = CART_LIQUID_HEIGHT;
    liquid.sizeC = CART_LIQUID_HALF_DEPTH;
    liquid.yaw = CART_LIQUID_YAW;
    liquid.kind = 6;
    liquid.shape = 2;
    liquid.subKind = 1;
    std::vector<uint8_t> b = cart_zone_placement(start);
    std::vector<uint8_t> l = cart_zone_placement(liquid);
    b.insert(b.end(), l.begin(), l.end());
    CartZonePlacement made[4];
    // The four records lie 300 apart in x. Two of them share kind 3 and differ only in subKind, 9
    // and 4, besides their place.
    const uint8_t kinds[4] = {15, 24, 3, 3}, subKinds[4] = {0, 0, 9, 4}, shapes[4] = {3, 3, 0, 0};
    for (int i = 0; i < 4; i++) {
        // Record 2 lies at CART_MADE_X - 600. y is not set and keeps its default.
        made[i].x = (int16_t)(CART_MADE_X - 300 * i);
        made[i].z = CART_MADE_Z;
        made[i].sizeA = CART_MADE_RADIUS;
        made[i].sizeB = CART_MADE_HEIGHT;
        made[i].kind = kinds[i];
        made[i].subKind = subKinds[i];
        made[i].shape = shapes[i];
        std::vector<uint8_t> m = cart_zone_placement(made[i]);
        b.insert(b.end(), m.begin(), m.end());
    }
    return b;
}

std::vector<uint8_t> cart_waypoint_asset(const std::vector<CartWaypoint>& nodes, int16_t count_field) {
    std::vector<uint8_t> b(4 + 16 * nodes.size(), 0);
    // The first halfword is whatever the caller passes, and the second is the real number of
    // nodes, so a test can make the two disagree.
    cart_put_be16(b, 0, (uint16_t)count_field);
    cart_put_be16(b, 2, (uint16_t)nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) {
        size_t o = 4 + 16 * i;
        const CartWaypoint& w = nodes[i];
        cart_put_be16(b, o, (uint16_t)w.x);
        cart_put_be16(b, o + 2, (uint16_t)w.y);
        cart_put_be16(b, o + 4, (uint16_t)w.z);
        b[o + 6] = w.band;
        b[o + 7] = w.id;
        // Five link bytes fill 9 to 13 of the 16-byte node, and the tag follows at 14. Bytes 8 and
        // 15 stay zero.
        for (int k = 0; k < 5; k++) b[o + 9 + k] = w.links[k];
        b[o + 14] = w.tag;
    }
    return b;
}

std::vector<CartWaypoint> cart_level_waypoint_nodes() {
    // A square around the level's character, each corner linked to its two neighbours.
    std::vector<CartWaypoint> w(CART_LEVEL_WAYPOINTS);
    // Four corners are listed, so CART_LEVEL_WAYPOINTS cannot go above 4 without more of them.
    const int16_t xs[4] = {-300, 300, 300, -300}, zs[4] = {-700, -700, -100, -100};
    for (uint32_t i = 0; i < CART_LEVEL_WAYPOINTS; i++) {
        w[i].x = xs[i];
        w[i].y = 0;
        w[i].z = zs[i];
        w[i].id = (uint8_t)(10 + i);
        // Links name nodes by their index and not by their id, which starts at 10. Adding 3 and
        // taking the remainder steps back by one without going negative: corner 0 links to 1 and
        // 3.
        w[i].links[0] = (uint8_t)((i + 1) % 4);
        w[i].links[1] = (uint8_t)((i + 3) % 4);
    }
    return w;
}

std::vector<uint8_t> cart_level_waypoints() {
    std::vector<CartWaypoint> w = cart_level_waypoint_nodes();
    return cart_waypoint_asset(w, (int16_t)w.size());
}

std::vector<uint8_t> cart_visibility_codes() {
    std::vector<uint8_t> t(4 + 256 * 8, 0);
    // The table has one pair for each byte value, and only the values 0 and 255 get a length of 1.
    // These are the two that the builder's streams contain: zeros as made, and 0xFF when the scene
    // is hidden.
    cart_put_be32(t, 0, 3 * 6);  // a root and two leaves
    cart_put_be32(t, 4 + 0 * 8, 0);
    cart_put_be32(t, 4 + 0 * 8 + 4, 1);
    cart_put_be32(t, 4 + 255 * 8, 1);
    cart_put_be32(t, 4 + 255 * 8 + 4, 1);
    return t;
}

std::vector<uint8_t> cart_visibility_stream() { return std::vector<uint8_t>(CART_VISIBILITY_STREAM_BYTES, 0); }

// ---- The font ----

std::vector<uint8_t> cart_font_glyphs() {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < CART_FONT_GLYPHS; i++) {
        // The last header byte is the glyph's size in bytes, eight for the header and one for each
        // row, so that sum must fit in a byte.
        const uint8_t header[8] = {CART_GLYPH_WIDTH - 1, CART_GLYPH_HEIGHT - 1, CART_GLYPH_X, CART_GLYPH_Y,
                                   0, 0, 0, 8 + CART_GLYPH_HEIGHT};
        b.insert(b.end(), header, header + 8);
        // Each row one run: intensity 15 over the columns behind the blank one.
        b.insert(b.end(), CART_GLYPH_HEIGHT, (uint8_t)(0xF0 | (CART_GLYPH_WIDTH - 2)));
    }
    return b;
}

void cart_put_font(Cartridge* cart) {
    std::vector<uint8_t> glyphs = cart_font_glyphs();
    cart_write(cart, CART_FONT_START, glyphs.data(), glyphs.size());
}

void cart_put_level_assets(Cartridge* cart, const std::vector<uint8_t>& scene) {
    cart_put_level_assets(cart, scene, CartLevelOptions{});
}

// Writes a whole level. The entries of the root and of directory 2 are gathered in two vectors
// while the parts are placed, so a part that adds entries has to run before that vector is
// written. Options that change a model's number in the scene table are matched by the placements
// further down.
void cart_put_level_assets(Cartridge* cart, const std::vector<uint8_t>& scene, const CartLevelOptions& options) {
    cart_put_font(cart);
    const uint32_t root = CART_ASSET_ROOT;
    const uint32_t d2 = root + CART_LEVEL_DIR2, d23 = root + 0x1C0, d24 = root + 0x1D0, d221 = root + 0x1E0,
                   d11 = root + 0x1F0, d12 = root + 0x200, d120 = root + 0x210, d3 = root + 0x220,
                   d312 = root + 0x290, d3120 = root + 0x2A0, d223 = root + 0x300, d225 = root + 0x320;
    // Data starts behind directory 2, rounded up to 16. From here on each asset and each directory
    // without a fixed address moves `at` forward, so the order of the calls decides the addresses.
    uint32_t at = (d2 + CART_LEVEL_DIR2_ENTRIES * 8 + 15) & ~15u;
    auto put = [&](uint32_t dir, const std::vector<uint8_t>& data) {
        CartDirEntry e = cart_put_asset(cart, dir, at, data);
        at = (at + (uint32_t)data.size() + 15) & ~15u;
        return e;
    };
    std::vector<uint8_t> block = cart_scene_block();
    // Map 0's scene table: the scene block alone, or with two empty entries
    // and the ledge block (collision set 1, not drawn).
    std::vector<uint8_t> table;
    if (options.ledge && options.doorAndPlate) {
        // Scene blocks 0 (the scene), 3 (the ledge), 4 (the door), 5 (the plate).
        const std::vector<uint8_t> blocks[6] = {scene, {}, {}, cart_ledge_block(), cart_door_block(), cart_plate_block()};
        table.assign(6 * 8, 0);
        // The position in the array is the scene block's number, which placements use to name a
        // model: 4 is the door and 5 the plate. An empty block keeps a zero entry, so the numbers
        // after it do not shift.
        for (uint32_t i = 0; i < 6; i++) {
            if (blocks[i].empty()) continue;
            // This `at` is an offset inside the table and hides the running ROM address of the
            // same name. The block is appended exactly there, because the table has just been
            // resized to it.
            const uint32_t at = ((uint32_t)table.size() + 15) & ~15u;
            table.resize(at, 0);
            cart_put_be32(table, 8 * i, at);
            // The last flag belongs to the highest-numbered entry, where the table ends. It moves
            // when a block is added.
            cart_put_be32(table, 8 * i + 4, (uint32_t)blocks[i].size() | (i == 5 ? CART_ENTRY_LAST : 0));
            table.insert(table.end(), blocks[i].begin(), blocks[i].end());
        }
    } else if (options.ledge) {
        std::vector<uint8_t> ledge = cart_ledge_block();
        // Four entries put the scene at 32. A scene of 1468 bytes ends at 1500, so the ledge
        // starts at 1504. The table is first sized to that offset, the scene is copied into it,
        // and the ledge is appended.
        const uint32_t sceneAt = 4 * 8, ledgeAt = (sceneAt + (uint32_t)scene.size() + 15) & ~15u;
        table.assign(ledgeAt, 0);
        cart_put_be32(table, 0, sceneAt);
        cart_put_be32(table, 4, (uint32_t)scene.size());
        cart_put_be32(table, 3 * 8, ledgeAt);
        cart_put_be32(table, 3 * 8 + 4, (uint32_t)ledge.size() | CART_ENTRY_LAST);
        std::copy(scene.begin(), scene.end(), table.begin() + sceneAt);
        table.insert(table.end(), ledge.begin(), ledge.end());
    } else if (options.wobbleProp) {
        // Scene blocks 0 (the scene) and 4 (the wobbling prop).
        const std::vector<uint8_t> blocks[5] = {scene, {}, {}, {}, cart_wobble_prop_block(options.wobblePropTexels)};
        // Reached only when the level has no ledge. The prop is block 4 here as well, past the
        // four scene sets, and a placement below refers to that number.
        table.assign(5 * 8, 0);
        for (uint32_t i = 0; i < 5; i++) {
            if (blocks[i].empty()) continue;
            const uint32_t at = ((uint32_t)table.size() + 15) & ~15u;
            table.resize(at, 0);
            cart_put_be32(table, 8 * i, at);
            cart_put_be32(table, 8 * i + 4, (uint32_t)blocks[i].size() | (i == 4 ? CART_ENTRY_LAST : 0));
            table.insert(table.end(), blocks[i].begin(), blocks[i].end());
        }
    } else if (options.pool) {
        // Scene blocks 0 (the scene) and 4 (the pool's surface).
        const std::vector<uint8_t> blocks[5] = {scene, {}, {}, {}, cart_pool_block()};
        table.assign(5 * 8, 0);
        for (uint32_t i = 0; i < 5; i++) {
            if (blocks[i].empty()) continue;
            const uint32_t at = ((uint32_t)table.size() + 15) & ~15u;
            table.resize(at, 0);
            cart_put_be32(table, 8 * i, at);
            cart_put_be32(table, 8 * i + 4, (uint32_t)blocks[i].size() | (i == 4 ? CART_ENTRY_LAST : 0));
            table.insert(table.end(), blocks[i].begin(), blocks[i].end());
        }
    } else {
        table.assign(8, 0);
        cart_put_be32(table, 0, 8);
        cart_put_be32(table, 4, (uint32_t)scene.size() | CART_ENTRY_LAST);
        table.insert(table.end(), scene.begin(), scene.end());
    }

    // Eighteen entries, because 17 is the highest root number in use. Numbers that nothing fills
    // stay empty.
    std::vector<CartDirEntry> rootEntries(18, CartDirEntry{0, 0});
    std::vector<CartDirEntry> d2Entries(CART_LEVEL_DIR2_ENTRIES, CartDirEntry{0, 0});
    // Fills entries in both vectors and moves `at`. It has to come before either directory is
    // written.
    cart_put_character_assets(cart, rootEntries, d2Entries, &at, options);
    cart_put_character_animation(cart, d2Entries, &at, options.tipSideways);
    rootEntries[2] = {d2 - root, CART_LEVEL_DIR2_ENTRIES * 8};
    rootEntries[3] = {d3 - root, 13 * 8};
    rootEntries[7] = put(root, cart_save_bit_counts());
    rootEntries[11] = {d11 - root, (options.secondMap ? 2u : 1u) * 8};
    rootEntries[12] = {d12 - root, (options.secondMap ? 2u : 1u) * 8};
    if (!options.cutscenes.empty()) {
        // Two directories stand in a row, one entry for map 0 and then one for each cutscene, and
        // both are reserved before the cutscenes themselves are put. The cutscenes are found as
        // 6/0/n.
        const uint32_t maps = at, numbers = (maps + 8 + 15) & ~15u;
        at = (numbers + 8 * (uint32_t)options.cutscenes.size() + 15) & ~15u;
        std::vector<CartDirEntry> numberEntries;
        for (const std::vector<uint8_t>& f : options.cutscenes) numberEntries.push_back(put(numbers, f));
        cart_put_dir(cart, numbers, numberEntries);
        cart_put_dir(cart, maps, {{numbers - maps, 8 * (uint32_t)options.cutscenes.size()}});
        rootEntries[6] = {maps - root, 8};
    }
    // The root is complete at this point, so an entry set in rootEntries after this would not
    // reach the cartridge.
    cart_put_dir(cart, root, rootEntries);
    d2Entries[3] = {d23 - d2, 8};
    d2Entries[4] = {d24 - d2, (options.secondMap ? 2u : 1u) * 8};
    d2Entries[21] = {d221 - d2, (options.secondMap ? 2u : 1u) * 8};
    d2Entries[23] = cart_put_sound(cart, d2, d223, &at);
    d2Entries[13] = cart_put_environment_set(cart, d2, &at);
    d2Entries[25] = {d225 - d2, (options.secondMap ? 2u : 1u) * 8};
    // Map 0's visibility stream: every node visible from every leaf.
    // Two entries a map: the stream and its codes.
    const uint32_t maps = options.secondMap ? 2 : 1;
    const uint32_t d25 = at;
    at = (at + maps * 2 * 8 + 15) & ~15u;
    std::vector<uint8_t> stream = cart_visibility_stream();
    // Filling the stream with ones gives the opposite of the default and hides every node from
    // every leaf.
    if (options.sceneHidden) std::fill(stream.begin(), stream.end(), 0xFF);
    const CartDirEntry streamEntry = put(d25, stream), codesEntry = put(d25, cart_visibility_codes());
    cart_put_dir(cart, d25, maps == 2 ? std::vector<CartDirEntry>{streamEntry, codesEntry, streamEntry, codesEntry}
                                      : std::vector<CartDirEntry>{streamEntry, codesEntry});
    d2Entries[5] = {d25 - d2, maps * 2 * 8};
    if (options.particleModels || options.hudPieceModel) {
        // The directory is sized for the particle file when that is asked for, so with both
        // options set the HUD piece must have the lower file number.
        const uint32_t d29 = at, count = options.particleModels ? CART_PARTICLE_FILE + 1 : CART_HUD_PIECE_FILE + 1;
        at = (at + count * 8 + 15) & ~15u;
        std::vector<CartDirEntry> entries(count, CartDirEntry{0, 0});
        if (options.particleModels) entries[CART_PARTICLE_FILE] = put(d29, cart_particle_model());
        if (options.hudPieceModel) entries[CART_HUD_PIECE_FILE] = put(d29, cart_hud_piece_model());
        cart_put_dir(cart, d29, entries);
        d2Entries[9] = {d29 - d2, count * 8};
    }
    cart_put_dir(cart, d2, d2Entries);
    // The second map's entries name map 0's data (each directory below has
    // room for two).
    auto perMap = [&](const CartDirEntry& e) {
        // Each map's entry is the same, so both maps read one copy of the data and changing it
        // changes both.
        return maps == 2 ? std::vector<CartDirEntry>{e, e} : std::vector<CartDirEntry>{e};
    };
    cart_put_dir(cart, d23, {put(d23, block)});
    cart_put_dir(cart, d24, perMap(put(d24, table)));
    std::vector<uint8_t> descriptors = cart_level_sky(cart_descriptor_table(0, CART_LEVEL_SONG));
    // The joint-matrix pools' size; the head and the shadow take a larger one.
    cart_put_be16(descriptors, 16 + 0x1A,
                  options.headTurner || options.silhouette ? CART_LEVEL_JOINT_BUDGET : CART_LEVEL_JOINTS);
    // A negative skyKind keeps the kind that cart_level_sky has set.
    if (options.skyKind >= 0) descriptors[16 + 0x08] = (uint8_t)options.skyKind;
    descriptors[16 + 0x0B] = options.effectHook;
    cart_put_be16(descriptors, 16 + 0x00, options.viewNear);
    cart_put_be16(descriptors, 16 + 0x02, options.viewFar);
    // Copied before the setup row is written, so the second map keeps the zero there and has
    // everything else in common with map 0.
    std::vector<uint8_t> secondDescriptors = descriptors;
    descriptors[16 + 0x0A] = options.setupRow;
    if (maps == 2) {
        const CartDirEntry first = put(d221, descriptors);
        cart_put_dir(cart, d221, {first, put(d221, secondDescriptors)});
    } else {
        cart_put_dir(cart, d221, {put(d221, descriptors)});
    }
    std::vector<CartDirEntry> d3Entries(13, CartDirEntry{0, 0});
    d3Entries[12] = {d312 - d3, maps * 8};
    cart_put_dir(cart, d3, d3Entries);
    const uint32_t d3121 = at;
    // Map 1 gets its own level directory of nine entries, reserved here. With one map the address
    // stays unused and nothing is reserved.
    if (maps == 2) {
        at = (at + 9 * 8 + 15) & ~15u;
        cart_put_dir(cart, d312, {{d3120 - d312, 9 * 8}, {d3121 - d312, 9 * 8}});
    } else {
        cart_put_dir(cart, d312, {{d3120 - d312, 9 * 8}});
    }
    std::vector<CartDirEntry> levelEntries(9, CartDirEntry{0, 0});
    std::vector<uint8_t> placements = cart_level_placements();
    // Kept before the additions, so the second map has only the builder's own zones, without the
    // extra placements and lights of map 0.
    const std::vector<uint8_t> ownPlacements = placements;
    placements.insert(placements.end(), options.extraPlacements.begin(), options.extraPlacements.end());
    std::vector<CartZonePlacement> lighting;
    if (options.ambientColour != 0) {
        CartZonePlacement a;
        a.x = CART_START_X, a.z = CART_START_Z;
        a.kind = 10;
        a.valueA = cart_placement_colour(options.ambientColour);
        lighting.push_back(a);
    }
    for (const CartPointLight& l : options.pointLights) {
        CartZonePlacement p;
        p.x = l.x, p.y = l.y, p.z = l.z;
        p.kind = 9;
        // Colour, group and switch share one word: the colour in the low 24 bits, the group above
        // it, and the top bit set when the light is off. The group has to stay below 128, or it
        // would set that bit itself.
        p.valueA = cart_placement_colour(l.colour) | (uint32_t)CART_LIGHT_GROUP << 24 | (l.on ? 0u : 0x80000000u);
        p.valueB = (uint32_t)l.intensity << 8;
        lighting.push_back(p);
    }
    for (const CartZonePlacement& z : lighting) {
        std::vector<uint8_t> b = cart_zone_placement(z);
        placements.insert(placements.end(), b.begin(), b.end());
    }
    levelEntries[5] = put(d3120, placements);
    levelEntries[4] = put(d3120, cart_level_links());
    levelEntries[6] = put(d3120, cart_start_points());
    levelEntries[8] = put(d3120, cart_camera_start_points());
    if (options.headTurner) levelEntries[3] = put(d3120, cart_lookat_points());
    cart_put_dir(cart, d3120, levelEntries);
    if (maps == 2) {
        std::vector<CartDirEntry> second(9, CartDirEntry{0, 0});
        second[5] = put(d3121, ownPlacements);
        second[4] = put(d3121, cart_level_links());
        second[6] = put(d3121, cart_start_points());
        second[8] = put(d3121, cart_camera_start_points());
        cart_put_dir(cart, d3121, second);
    }
    cart_put_dir(cart, d225, perMap(put(d225, cart_level_waypoints())));

    std::vector<uint8_t> level;
    for (const std::vector<uint8_t>& p :
         {cart_placement(0, 200, -300, 1, 0, 3, 0, 0), cart_placement(100, 200, -300, 0, 0, 3, 0, 1),
          cart_placement(200, 200, -300, 0, 0, 3, 0, 0)})
        level.insert(level.end(), p.begin(), p.end());
    if (options.scrollParam != 0) {
        // These offsets lie in the first 64 bytes and so change the first placement, which is the
        // one made with model_word 1.
        cart_put_be32(level, 20, CART_SCROLL_PROP_KIND);
        cart_put_be32(level, 24, options.scrollParam);
        level[60] = 0x04;  // always updated
    }
    if (options.doorAndPlate) {
        std::vector<uint8_t> door =
            cart_placement(CART_DOOR_X, CART_LEDGE_Y, CART_DOOR_Z, 1, 4, CART_DOOR_KIND, CART_DOOR_ID, 0x04);
        cart_put_be32(door, 24, 0x00FF0000u | CART_DOOR_ANGLE);  // group -1: none
        std::vector<uint8_t> plate = cart_placement(CART_START_X, CART_LEDGE_Y + CART_PLATE_TOP, CART_PLATE_Z, 1, 5,
                                                    CART_PLATE_KIND, CART_PLATE_ID, 0x04);
        for (std::vector<uint8_t>* p : {&door, &plate}) {
            (*p)[50] = 0x01;  // shown and solid
            level.insert(level.end(), p->begin(), p->end());
        }
    }
    // The tests for `ledge` repeat the order in which the scene table was chosen. Model 4 is this
    // prop only in a table that was built without a ledge.
    if (options.wobbleProp && !options.ledge) {
        std::vector<uint8_t> p = cart_placement(CART_WOBBLE_X, CART_WOBBLE_Y, CART_WOBBLE_Z, 1, 4, CART_WOBBLE_KIND,
                                                CART_WOBBLE_ID, 0x05);
        cart_put_be32(p, 24, CART_WOBBLE_PARAM);
        cart_put_be16(p, 46, 30000);  // a radius that every view's test keeps
        cart_put_be16(p, 48, 30000);
        p[50] = 0x21;                 // shown, no collision
        p[52] = 255;                  // opaque
        cart_put_be16(p, 62, 1);      // drawn up to the far limit
        level.insert(level.end(), p.begin(), p.end());
    }
    if (options.pool && !options.ledge && !options.wobbleProp) {
        // The room's floor is at y = -CART_DRAWN_FLOOR, so the surface ends up CART_POOL_DEPTH
        // above it. The casts keep the subtraction signed.
        std::vector<uint8_t> p = cart_placement(CART_START_X, (int16_t)(CART_POOL_DEPTH - (int)CART_DRAWN_FLOOR),
                                                CART_START_Z, 1, 4, 3, CART_POOL_ID, 0x04);
        cart_put_be16(p, 46, 30000);  // a box that holds the whole room
        cart_put_be16(p, 48, 30000);
        p[50] = 0x41;                 // shown, collision mode 2: a liquid
        level.insert(level.end(), p.begin(), p.end());
    }
    cart_put_dir(cart, d11, perMap(put(d11, level)));
    std::vector<uint8_t> shared;
    for (const std::vector<uint8_t>& p :
         {cart_placement(300, 200, -300, 0, 0, 3, 0, 0), cart_placement(400, 200, -300, 1, 0, 3, 1, 0)})
        shared.insert(shared.end(), p.begin(), p.end());
    // The entry in directory 12 names another directory, d120, whose first two entries are empty.
    // The shared placements are its entry 2.
    cart_put_dir(cart, d12, perMap({d120 - d12, 3 * 8}));
    cart_put_dir(cart, d120, {{0, 0}, {0, 0}, put(d120, shared)});
}

void cart_put_level_assets(Cartridge* cart, const std::vector<CartAnimEvent>& events) {
    CartLevelOptions options;
    options.events = events;
    cart_put_level_assets(cart, cart_scene_block(), options);
}

// Writes the level and returns the first free address after it; the root
// directory gets `extraRoot`'s entries where they are not empty.
static uint32_t cart_put_level_with(Cartridge* cart, uint32_t map, uint32_t at, uint16_t display_list_size,
                                    const std::vector<CartDirEntry>& extraRoot) {
    cart_put_font(cart);
    const uint32_t root = CART_ASSET_ROOT;
    const uint32_t dir2 = at;                       // 22 entries
    // The front end's maps (29, 33, 37) are the same level: the game's
    // start goes to map 37 first.
    const uint32_t count = std::max<uint32_t>(map, CART_FRONTEND_SPLASH_MAP) + 1;
    const uint32_t dir21 = dir2 + 22 * 8;           // count entries
    const uint32_t table = (dir21 + count * 8 + 15) & ~15u;
    std::vector<uint8_t> t = cart_descriptor_table(display_list_size);
    cart_write(cart, table, t.data(), t.size());
    std::vector<CartDirEntry> maps(count, CartDirEntry{0, 0});
    for (uint32_t m : {map, (uint32_t)CART_FRONTEND_MENU_MAP, (uint32_t)CART_FRONTEND_IDLE_MAP, (uint32_t)CART_FRONTEND_SPLASH_MAP})
        maps[m] = {table - dir21, (uint32_t)t.size()};
    cart_put_dir(cart, dir21, maps);
    std::vector<CartDirEntry> d2(22, CartDirEntry{0, 0});
    d2[21] = {dir21 - dir2, count * 8};
    cart_put_dir(cart, dir2, d2);
    const uint32_t counts = (table + (uint32_t)t.size() + 15) & ~15u;
    std::vector<uint8_t> countsData = cart_save_bit_counts();
    CartDirEntry countsEntry = cart_put_asset(cart, root, counts, countsData);
    std::vector<CartDirEntry> rootEntries = {{0, 0}, {0, 0}, {dir2 - root, 22 * 8}, {0, 0},
                                             {0, 0}, {0, 0}, {0, 0}, countsEntry};
    // The vector only grows here. A shorter extraRoot leaves the level's own entries in place.
    if (extraRoot.size() > rootEntries.size()) rootEntries.resize(extraRoot.size(), CartDirEntry{0, 0});
    for (size_t i = 0; i < extraRoot.size(); i++)
        if (extraRoot[i].sizeFlags != 0) rootEntries[i] = extraRoot[i];
    cart_put_dir(cart, root, rootEntries);
    return (counts + (uint32_t)countsData.size() + 15) & ~15u;
}

void cart_put_level(Cartridge* cart, uint32_t map, uint32_t at, uint16_t display_list_size) {
    cart_put_level_with(cart, map, at, display_list_size, {});
}

const char CART_TEXT_FILLER[] = " ";

std::vector<uint8_t> cart_text_bank(const std::vector<std::string>& texts) {
    std::vector<uint8_t> b;
    for (const std::string& s : texts) {
        // The conditional makes a new string in either case, and binding it to a const reference
        // keeps it alive until the end of the loop body.
        const std::string& text = s.empty() ? std::string(CART_TEXT_FILLER) : s;
        b.insert(b.end(), text.begin(), text.end());
        // Texts have no table of offsets. Text n starts after the nth zero byte, so a zero byte
        // inside a text would shift all later ones.
        b.push_back(0);
    }
    return b;
}

// The text banks (3/28/0/n) and map 33's cutscenes (6/33/n) go after the
// level, each directory followed by what it names.
void cart_put_frontend_level(Cartridge* cart, uint32_t at, const CartFrontendAssets& assets) {
    const uint32_t root = CART_ASSET_ROOT;
    // The level's own directories and data take less than 4 KB from `at` on.
    uint32_t next = at + 0x1000;
    auto dirAt = [&](uint32_t entries) {
        uint32_t d = next;
        next = (next + entries * 8 + 15) & ~15u;
        return d;
    };
    auto put = [&](uint32_t dir, const std::vector<uint8_t>& data) {
        CartDirEntry e = cart_put_asset(cart, dir, next, data);
        next = (next + (uint32_t)data.size() + 15) & ~15u;
        return e;
    };
    std::vector<CartDirEntry> extraRoot(8, CartDirEntry{0, 0});
    // 3/28/language/bank: directory 3 with entry 28, one language, banks 0 and 2.
    const uint32_t d3 = dirAt(29), d328 = dirAt(1), banks = dirAt(3);
    // Bank 1 stays empty, and so does a bank whose texts are not given, while the directory keeps
    // its three entries.
    std::vector<CartDirEntry> bankEntries(3, CartDirEntry{0, 0});
    if (!assets.menuTexts.empty()) bankEntries[0] = put(banks, cart_text_bank(assets.menuTexts));
    if (!assets.extraTexts.empty()) bankEntries[2] = put(banks, cart_text_bank(assets.extraTexts));
    cart_put_dir(cart, banks, bankEntries);
    cart_put_dir(cart, d328, {{banks - d328, 3 * 8}});
    std::vector<CartDirEntry> d3Entries(29, CartDirEntry{0, 0});
    d3Entries[28] = {d328 - d3, 8};
    cart_put_dir(cart, d3, d3Entries);
    extraRoot[3] = {d3 - root, 29 * 8};
    if (!assets.idleCutscenes.empty()) {
        const uint32_t maps = dirAt(CART_FRONTEND_IDLE_MAP + 1),
                       numbers = dirAt((uint32_t)assets.idleCutscenes.size());
        std::vector<CartDirEntry> numberEntries;
        for (const std::vector<uint8_t>& f : assets.idleCutscenes) numberEntries.push_back(put(numbers, f));
        cart_put_dir(cart, numbers, numberEntries);
        std::vector<CartDirEntry> mapEntries(CART_FRONTEND_IDLE_MAP + 1, CartDirEntry{0, 0});
        // Only the idle map has cutscenes. The maps directory still needs an entry for every lower
        // number.
        mapEntries[CART_FRONTEND_IDLE_MAP] = {numbers - maps, 8 * (uint32_t)assets.idleCutscenes.size()};
        cart_put_dir(cart, maps, mapEntries);
        extraRoot[6] = {maps - root, (CART_FRONTEND_IDLE_MAP + 1) * 8};
    }
    cart_put_level_with(cart, 0, at, 0, extraRoot);
}

// ---- A cartridge of assets placed by path ----

uint8_t* cart_assets_image(const std::string& tag, const std::vector<CartAssetAt>& assets) {
    std::string path = test_tmp_dir(tag + "_" + std::to_string(getpid())) + "/assets.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    auto align = [](uint32_t at) { return (at + 15) & ~15u; };
    uint32_t roots = 0;
    // A directory needs one entry more than its highest index. A single asset at 2/9/5 gives three
    // root entries, ten in directory 2 and six in 2/9, with all the others empty.
    for (const CartAssetAt& a : assets) roots = std::max(roots, a.root + 1);
    std::vector<CartDirEntry> root(roots, CartDirEntry{0, 0});
    uint32_t at = align(CART_ASSET_ROOT + 8 * roots);
    for (uint32_t r = 0; r < roots; r++) {
        uint32_t subs = 0;
        for (const CartAssetAt& a : assets)
            if (a.root == r) subs = std::max(subs, a.sub + 1);
        // A number without assets keeps its empty entry and takes no room for a directory.
        if (subs == 0) continue;
        const uint32_t subDir = at;
        root[r] = {subDir - CART_ASSET_ROOT, 8 * subs};
        std::vector<CartDirEntry> sub(subs, CartDirEntry{0, 0});
        at = align(subDir + 8 * subs);
        for (uint32_t s = 0; s < subs; s++) {
            uint32_t count = 0;
            for (const CartAssetAt& a : assets)
                if (a.root == r && a.sub == s) count = std::max(count, a.index + 1);
            if (count == 0) continue;
            const uint32_t dir = at;
            sub[s] = {dir - subDir, 8 * count};
            std::vector<CartDirEntry> entries(count, CartDirEntry{0, 0});
            // Room for the directory is skipped before its assets are placed, and the directory is
            // written after them. The level above does the same with its own entries.
            at = align(dir + 8 * count);
            for (const CartAssetAt& a : assets) {
                if (a.root != r || a.sub != s) continue;
                // If two assets have the same path, the later one in the list takes the entry, and
                // the bytes of the earlier one stay in the image without a reference.
                entries[a.index] = cart_put_asset(&cart, dir, at, a.data);
                at = align(at + (uint32_t)a.data.size());
            }
            cart_put_dir(&cart, dir, entries);
        }
        cart_put_dir(&cart, subDir, sub);
    }
    cart_put_dir(&cart, CART_ASSET_ROOT, root);
    cart_close(&cart);
    return cart_map_image(path);
}

std::vector<uint8_t> cart_empty_model() {
    std::vector<uint8_t> b(16, 0);
    // One table entry, flagged as the last, names the eight bytes behind it, and these hold
    // nothing but the end command.
    cart_put_be32(b, 0, 8);
    cart_put_be32(b, 4, 8 | CART_ENTRY_LAST);
    cart_put_be32(b, 8, 0xDF000000);
    return b;
}

uint8_t* cart_models_image(const std::string& tag, const uint16_t* indices, size_t count,
                          const std::vector<CartAssetAt>& more) {
    std::vector<CartAssetAt> assets = more;
    for (size_t m = 0; m < count; m++) {
        bool seen = false;
        // The search covers the models added by this loop as well as those in `more`. A model
        // supplied by the caller is therefore kept, and an index that occurs twice is added once.
        for (const CartAssetAt& a : assets) seen = seen || (a.root == 2 && a.sub == 9 && a.index == indices[m]);
        if (!seen) assets.push_back({2, 9, indices[m], cart_empty_model()});
    }
    return cart_assets_image(tag, assets);
}

std::vector<uint8_t> cart_effect_model(uint32_t bytes) {
    std::vector<uint8_t> b(bytes, 0);
    // Four entries: a first part of 16 bytes at 32, a middle part, and two lists of 16 bytes at
    // the end. With 128 bytes these are 32, 48, 96 and 112, the middle part being 48 long. Up to
    // 96 bytes the middle part has size 0. Below 80 bytes the lists would run into the first part.
    cart_put_be32(b, 0, 32), cart_put_be32(b, 4, 16);
    cart_put_be32(b, 8, 48), cart_put_be32(b, 12, bytes > 96 ? bytes - 80 : 0);
    cart_put_be32(b, 16, bytes - 32), cart_put_be32(b, 20, 16);
    cart_put_be32(b, 24, bytes - 16), cart_put_be32(b, 28, 16 | CART_ENTRY_LAST);
    cart_put_be32(b, bytes - 32, 0xDF000000);
    cart_put_be32(b, bytes - 16, 0xDF000000);
    return b;
}

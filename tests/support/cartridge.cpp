#include "support/cartridge.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

// The file's bytes of the 4-aligned big-endian word w, in the cart's order.
static void cart_to_file_order(CartOrder order, uint8_t* w) {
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
    unlink(path.c_str());
    cart->fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (cart->fd < 0) return false;
    if (ftruncate(cart->fd, CART_SIZE) != 0) return false;
    cart_write_word(cart, 0, 0x80371240);
    char padded[10];
    memset(padded, ' ', sizeof padded);
    memcpy(padded, name, strnlen(name, sizeof padded));
    cart_write(cart, CART_NAME_OFFSET, padded, sizeof padded);
    return true;
}

void cart_write(Cartridge* cart, uint32_t offset, const void* data, size_t len) {
    ASSERT_LE((uint64_t)offset + len, (uint64_t)CART_SIZE);
    if (len == 0) return;
    // Whole words around the range are read, changed in big-endian order and
    // written back in the file's order.
    uint32_t start = offset & ~3u;
    uint32_t end = (uint32_t)((offset + len + 3) & ~(uint64_t)3);
    std::vector<uint8_t> buf(end - start);
    ASSERT_EQ(pread(cart->fd, buf.data(), buf.size(), start), (ssize_t)buf.size());
    for (size_t i = 0; i < buf.size(); i += 4) cart_to_file_order(cart->order, &buf[i]);  // the same swap undoes itself
    memcpy(&buf[offset - start], data, len);
    for (size_t i = 0; i < buf.size(); i += 4) cart_to_file_order(cart->order, &buf[i]);
    ASSERT_EQ(pwrite(cart->fd, buf.data(), buf.size(), start), (ssize_t)buf.size());
}

void cart_write_word(Cartridge* cart, uint32_t offset, uint32_t value) {
    uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    cart_write(cart, offset, b, 4);
}

void cart_close(Cartridge* cart) {
    if (cart->fd >= 0) close(cart->fd);
    cart->fd = -1;
}

std::vector<uint8_t> cart_pack(const void* data, size_t len, int level, int window_bits, int strategy,
                               bool short_header) {
    std::vector<uint8_t> out;
    if (short_header) {
        out = {0x11, 0x72};
    } else {
        out = {(uint8_t)(len >> 24), (uint8_t)(len >> 16), (uint8_t)(len >> 8), (uint8_t)len};
    }
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, 8, strategy) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    size_t header = out.size();
    out.resize(header + deflateBound(&z, (uLong)len));
    z.next_in = (Bytef*)data;
    z.avail_in = (uInt)len;
    z.next_out = out.data() + header;
    z.avail_out = (uInt)(out.size() - header);
    int rc = deflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) ADD_FAILURE() << "deflate: " << rc;
    out.resize(header + z.total_out);
    deflateEnd(&z);
    return out;
}

void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len) {
    std::vector<uint8_t> packed = cart_pack(data, len);
    cart_write(cart, offset, packed.data(), packed.size());
    cart_write_word(cart, CART_GAME_DATA_WORD, offset - CART_GAME_DATA_WORD);
}

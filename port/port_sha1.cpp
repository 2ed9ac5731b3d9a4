/*
 * Computes a SHA-1 digest over data that may arrive in pieces of any length. The state is
 * initialised once, then updates hash each full 64-byte block and keep the remainder in the
 * structure, and the final step pads that remainder and writes the digest. Between calls, fewer
 * than 64 bytes are waiting. The final step uses up the state, so another digest needs a new
 * initialisation.
 */
#include "port_sha1.h"

#include <cstring>

// n must be from 1 to 31, as a shift by 32 is undefined; the calls here use 1, 5 and 30.
static inline u32 port_sha1_rol(u32 x, int n) { return (x << n) | (x >> (32 - n)); }

void port_sha1_block(u32 state[5], const u8 block[64]) {
    u32 w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (u32)block[4 * i] << 24 | (u32)block[4 * i + 1] << 16 | (u32)block[4 * i + 2] << 8 |
               (u32)block[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = port_sha1_rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        u32 t = port_sha1_rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = port_sha1_rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void port_sha1_init(PortSha1* s) {
    s->state[0] = 0x67452301;
    s->state[1] = 0xEFCDAB89;
    s->state[2] = 0x98BADCFE;
    s->state[3] = 0x10325476;
    s->state[4] = 0xC3D2E1F0;
    s->length = 0;
    s->fill = 0;
}

void port_sha1_update(PortSha1* s, const void* data, size_t len) {
    const u8* p = (const u8*)data;
    s->length += len;
    if (s->fill > 0) {
        size_t take = 64 - s->fill;
        if (take > len) take = len;
        memcpy(s->block + s->fill, p, take);
        s->fill += (u32)take;
        p += take;
        len -= take;
        // Without this return, the copy at the end would set fill to 0 and lose the waiting bytes.
        if (s->fill < 64) return;
        port_sha1_block(s->state, s->block);
        s->fill = 0;
    }
    // Full blocks are hashed straight from the caller's memory. With 60 bytes waiting and 100 new
    // ones, 4 complete the old block, 64 are hashed here and 32 are kept.
    for (; len >= 64; p += 64, len -= 64) port_sha1_block(s->state, p);
    memcpy(s->block, p, len);
    s->fill = (u32)len;
}

void port_sha1_final(PortSha1* s, u8 digest[20]) {
    u64 bits = s->length * 8;
    s->block[s->fill++] = 0x80;
    // The last 8 bytes of a block hold the length. With 55 bytes waiting, the 0x80 makes 56 and
    // the length still fits; with 56 it makes 57, so the padding runs on into a further block.
    if (s->fill > 56) {
        memset(s->block + s->fill, 0, 64 - s->fill);
        port_sha1_block(s->state, s->block);
        s->fill = 0;
    }
    memset(s->block + s->fill, 0, 56 - s->fill);
    // The bit count is stored with its highest byte first.
    for (int i = 0; i < 8; i++) s->block[56 + i] = (u8)(bits >> (56 - 8 * i));
    port_sha1_block(s->state, s->block);
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = (u8)(s->state[i] >> 24);
        digest[4 * i + 1] = (u8)(s->state[i] >> 16);
        digest[4 * i + 2] = (u8)(s->state[i] >> 8);
        digest[4 * i + 3] = (u8)s->state[i];
    }
}

void port_sha1_hex(const u8 digest[20], char out[41]) {
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[40] = 0;
}

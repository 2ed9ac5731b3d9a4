// SHA-1 (FIPS 180): the ROM check's digest.
#pragma once

#include "port.h"

struct PortSha1 {
    u32 state[5];
    u64 length;      // bytes hashed so far
    u8 block[64];    // a partial block waiting for more bytes
    u32 fill;        // bytes in block
};

// The compression function: one 64-byte block of big-endian message words.
void port_sha1_block(u32 state[5], const u8 block[64]);

void port_sha1_init(PortSha1* s);
void port_sha1_update(PortSha1* s, const void* data, size_t len);
void port_sha1_final(PortSha1* s, u8 digest[20]);

// The digest as 40 lower-case hexadecimal digits (five "%08x" words) and a 0.
void port_sha1_hex(const u8 digest[20], char out[41]);

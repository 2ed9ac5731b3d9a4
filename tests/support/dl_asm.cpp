// The display-list assembler's writers.
#include "support/dl_asm.h"

#include <cmath>
#include <cstring>

void DlAsm::cmd(uint32_t w0, uint32_t w1) {
    // Lists may be placed at any byte.
    const DisplayListCommand c = {w0, w1};
    memcpy((void*)(uintptr_t)at_, &c, sizeof c);
    at_ += sizeof(DisplayListCommand);
}

// Each index takes five bits and none is masked, so one above 31 would spill into its neighbours.
// i[0] is split between the opcode byte and bit 23: index 5 gives G_TRI4_FIRST + 2 with bit 23
// set. i[2] straddles the two words: index 13 puts 3 in bits 15-17 of w0 and 1 in bits 30-31 of
// w1.
void DlAsm::tri4(const uint32_t i[12]) {
    uint32_t w0 = (uint32_t)(G_TRI4_FIRST + (i[0] >> 1)) << 24 | (i[0] & 1) << 23 | i[1] << 18 | (i[2] >> 2) << 15 |
                  i[3] << 10 | i[4] << 5 | i[5];
    uint32_t w1 = (i[2] & 3) << 30 | i[6] << 25 | i[7] << 20 | i[8] << 15 | i[9] << 10 | i[10] << 5 | i[11];
    cmd(w0, w1);
}

void DlAsm::texrect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s, int16_t t,
                    int16_t dsdx, int16_t dtdy) {
    cmd((uint32_t)G_TEXRECT << 24 | lrx << 12 | lry, tile << 24 | ulx << 12 | uly);
    // Without the uint16_t casts a negative t or dtdy would sign-extend over the half that holds s
    // or dsdx.
    cmd(0xE1000000u, (uint32_t)(uint16_t)s << 16 | (uint16_t)t);
    cmd(0xF1000000u, (uint32_t)(uint16_t)dsdx << 16 | (uint16_t)dtdy);
}

void dl_put_vertices(uint32_t address, const std::vector<GfxInputVertex>& v) {
    memcpy((void*)(uintptr_t)address, v.data(), v.size() * sizeof(GfxInputVertex));
}

void dl_put_matrix(uint32_t address, const float m[4][4]) {
    uint32_t* w = (uint32_t*)(uintptr_t)address;
    // The halves are ORed in below, so all 16 words must start at 0.
    memset(w, 0, 64);
    for (int i = 0; i < 16; i++) {
        // 16.16 fixed point: 1.5 becomes 0x00018000, whose 0x0001 goes into the first eight words
        // and 0x8000 into the last eight.
        int32_t fixed = (int32_t)lroundf(m[i / 4][i % 4] * 65536.0f);
        uint32_t shift = (i & 1) ? 0 : 16;
        w[i / 2] |= ((uint32_t)fixed >> 16 & 0xFFFF) << shift;
        w[8 + i / 2] |= ((uint32_t)fixed & 0xFFFF) << shift;
    }
}

void dl_put_viewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
    int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
    memcpy((void*)(uintptr_t)address, v, sizeof v);
}

void dl_put_light(uint32_t address, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz) {
    uint8_t* p = (uint8_t*)(uintptr_t)address;
    // Clears 48 bytes although the data ends at byte 10, so the caller needs that much room.
    memset(p, 0, 48);
    p[0] = p[4] = r;
    p[1] = p[5] = g;
    p[2] = p[6] = b;
    p[8] = (uint8_t)dx;
    p[9] = (uint8_t)dy;
    p[10] = (uint8_t)dz;
}

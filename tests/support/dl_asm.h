// A small display-list assembler: writes graphics commands, vertices,
// matrices and other records into game RAM (which must be mapped), as the
// game's own emitters would.
//
//     DlAsm a(0x80200000);
//     a.segment(6, 0x00210000);
//     a.mtx(0x06000000, G_MTX_LOAD | G_MTX_PROJECTION);
//     a.vtx(0x80220000, 0, 3);
//     a.tri1(0, 1, 2);
//     a.end();
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfx_dl.h"
#include "gfx/gfx_geometry.h"

class DlAsm {
public:
    explicit DlAsm(uint32_t address) : start_(address), at_(address) {}
    uint32_t start() const { return start_; }
    uint32_t here() const { return at_; }
    const DisplayListCommand* list() const { return (const DisplayListCommand*)(uintptr_t)start_; }

    void cmd(uint32_t w0, uint32_t w1);
    void noop(uint32_t tag = 0) { cmd(0, tag); }
    void end() { cmd((uint32_t)G_ENDDL << 24, 0); }
    void dl(uint32_t address) { cmd((uint32_t)G_DL << 24, address); }
    void branch(uint32_t address) { cmd((uint32_t)G_DL << 24 | 1u << 16, address); }
    void rdphalf1(uint32_t word) { cmd((uint32_t)G_RDPHALF_1 << 24, word); }
    void branch_z() { cmd((uint32_t)G_BRANCH_Z << 24, 0); }
    void culldl(uint32_t first, uint32_t last) { cmd((uint32_t)G_CULLDL << 24 | first << 1, last << 1); }
    void vtx(uint32_t address, uint32_t first, uint32_t count) {
        cmd((uint32_t)G_VTX << 24 | count << 12 | (first + count) << 1, address);
    }
    void tri1(uint32_t a, uint32_t b, uint32_t c) { cmd((uint32_t)G_TRI1 << 24 | tri(a, b, c), 0); }
    void tri2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
        cmd((uint32_t)G_TRI2 << 24 | tri(a, b, c), tri(d, e, f));
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
        cmd((uint32_t)G_QUAD << 24 | tri(a, b, c), tri(d, e, f));
    }
    // The game's four-triangle command from twelve indices (0-31).
    void tri4(const uint32_t i[12]);
    void mtx(uint32_t address, uint32_t params) { cmd((uint32_t)G_MTX << 24 | params, address); }
    void popmtx(uint32_t count) { cmd((uint32_t)G_POPMTX << 24, count * 64); }
    void moveword(uint32_t index, uint32_t offset, uint32_t value) {
        cmd((uint32_t)G_MOVEWORD << 24 | index << 16 | offset, value);
    }
    void segment(uint32_t seg, uint32_t base) { moveword(G_MW_SEGMENT, seg * 4, base); }
    // The record's length (16 for a viewport, a light or a look-at) in bits
    // 19-23 as (length - 1) / 8, as the game's lists have it.
    void movemem(uint32_t index, uint32_t offset, uint32_t address, uint32_t length = 16) {
        cmd((uint32_t)G_MOVEMEM << 24 | ((length - 1) / 8 & 0x1F) << 19 | (offset / 8) << 8 | index, address);
    }
    void viewport(uint32_t address) { movemem(G_MV_VIEWPORT, 0, address); }
    void geometry(uint32_t keep, uint32_t set) { cmd((uint32_t)G_GEOMETRYMODE << 24 | (keep & 0xFFFFFF), set); }
    void texture(uint32_t s, uint32_t t, uint32_t tile = 0) { cmd((uint32_t)G_TEXTURE << 24 | tile << 8, s << 16 | t); }
    void othermode_l(uint32_t shift, uint32_t len, uint32_t data) {
        cmd((uint32_t)G_SETOTHERMODE_L << 24 | (32 - shift - len) << 8 | (len - 1), data);
    }
    void othermode_h(uint32_t shift, uint32_t len, uint32_t data) {
        cmd((uint32_t)G_SETOTHERMODE_H << 24 | (32 - shift - len) << 8 | (len - 1), data);
    }
    void combine(uint32_t w0, uint32_t w1) { cmd((uint32_t)G_SETCOMBINE << 24 | (w0 & 0xFFFFFF), w1); }
    void cimg(uint32_t size, uint32_t width, uint32_t address, uint32_t fmt = 0) {
        cmd((uint32_t)G_SETCIMG << 24 | fmt << 21 | size << 19 | (width - 1), address);
    }
    void zimg(uint32_t address) { cmd((uint32_t)G_SETZIMG << 24, address); }
    // A 16-bit picture 320 wide with its depth image, scissored to the
    // 290 x 216 the game draws.
    void game_picture(uint32_t address, uint32_t depth) {
        cimg(2, 320, address);
        zimg(depth);
        scissor(0, 0, 1160, 864);
    }
    void fillcolor(uint32_t colour) { cmd((uint32_t)G_SETFILLCOLOR << 24, colour); }
    void fillrect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        cmd((uint32_t)G_FILLRECT << 24 | lrx << 12 | lry, ulx << 12 | uly);
    }
    void scissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        cmd((uint32_t)G_SETSCISSOR << 24 | ulx << 12 | uly, lrx << 12 | lry);
    }
    void primcolor(uint32_t rgba, uint32_t lod = 0) { cmd((uint32_t)G_SETPRIMCOLOR << 24 | lod, rgba); }
    void envcolor(uint32_t rgba) { cmd((uint32_t)G_SETENVCOLOR << 24, rgba); }
    void texrect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s, int16_t t,
                 int16_t dsdx, int16_t dtdy);

private:
    static uint32_t tri(uint32_t a, uint32_t b, uint32_t c) { return a << 17 | b << 9 | c << 1; }
    uint32_t start_;
    uint32_t at_;
};

// Records in game RAM: vertices, a float matrix in the N64 fixed-point layout
// (row-major, row vectors), a viewport, a light record.
void dl_put_vertices(uint32_t address, const std::vector<GfxInputVertex>& v);
void dl_put_matrix(uint32_t address, const float m[4][4]);
void dl_put_viewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz);
void dl_put_light(uint32_t address, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz);

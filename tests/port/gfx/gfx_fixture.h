// The interpreter's tests: a recording renderer in place of the operations
// table, a fixture that gives every test a fresh interpreter on mapped game
// RAM, and a marker command that records the order in which a walk reaches it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_batch.h"
#include "gfx/gfx_frame.h"
#include "gfx/gfx_geometry.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_switches.h"
#include "gfx/soft/soft_backend.h"
#include "port_ram.h"
#include "support/dl_asm.h"
#include "support/scoped_env.h"

// Every renderer call as a line: "name arg arg ...".
extern std::vector<std::string> gfx_recorded;
extern const GfxRendererOps gfx_recording_ops;
// Shader records the recorder hands out, one per id.
extern int gfx_recorder_known_shaders;
// The texels of the last upload, every batch vertex drawn, and the texture
// units the recorder's shaders say they sample.
extern std::vector<uint8_t> gfx_uploaded;
extern std::vector<BatchVertex> gfx_drawn;
extern uint8_t gfx_recorder_uses[2];

// Opcode 0x20 is ignored by the interpreter; the tests put their marker
// handler there and record w1 of each marker reached.
enum : uint32_t { MARK_OP = 0x20 };
extern std::vector<uint32_t> gfx_marks;
inline void asm_mark(DlAsm& a, uint32_t n) { a.cmd(MARK_OP << 24, n); }

// Free game RAM for the tests' lists and records.
enum : uint32_t {
    LIST_A = 0x80200000,
    LIST_B = 0x80210000,
    LIST_C = 0x80220000,
    DATA = 0x80280000,
    DATA2 = 0x80290000,
    RAM_LAST = 0x803FFFF8,  // the last command that fits below 0x80400000
};

// A stand-in for G_TRI1 until the interpreter's triangle stage exists: the
// triangle, shaded by its vertex colours, straight to the renderer.
GfxStep gfx_stand_in_triangle(const DisplayListCommand& c, const DisplayListCommand**);

// Where the drawn frames of the tests keep their images and records.
enum : uint32_t {
    FRAME_FB = 0x80100000,
    FRAME_ZB = 0x80140000,
    FRAME_VERTS = 0x80280000,
    FRAME_MATRICES = 0x80290000,
    FRAME_VIEWPORT = 0x802A0000,
};
// The view of the drawn frames: the modelview at FRAME_MATRICES scales model
// units of 1/100, the projection at FRAME_MATRICES + 64 is the identity, the
// viewport at FRAME_VIEWPORT covers the whole 320x240 picture.
void gfx_put_frame_view();
// Frame k of three triangles over the whole 320x240 picture, as the game's
// frames are built: a segment, colour and depth images, viewport, scissor,
// projection and modelview, segmented vertex loads and a nested list
// (LIST_A calls LIST_B). Frame 0: red, green and blue triangles in model
// units of 1/100; each later frame moves three corners and changes three
// colours. A `combine_w0` other than 0 puts a G_SETCOMBINE of the two words
// after the scissor.
void gfx_put_triangle_frame(int k, uint32_t combine_w0 = 0, uint32_t combine_w1 = 0);

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // One frame over the list at `address`: start, walk, end.
    void run_frame(uint32_t address);
    // The walk alone after the per-task reset.
    void walk(uint32_t address);
};

// The display-list command words the game builds and reads, kept in one
// place for every module: the opcode of each command (the top byte of its
// first word) and the first words that several modules write whole. A
// module's own variants, with parameters in the low 24 bits, are built with
// dl_word from the opcode.
#pragma once

#include "port.h"

enum DlOpcode : u32 {
    DL_OP_VTX = 0x01,
    DL_OP_TRI1 = 0x05,
    DL_OP_TRI2 = 0x06,
    DL_OP_PACKED_FIRST = 0x10,  // the microcode's packed-triangle commands
    DL_OP_PACKED_LAST = 0x1F,
    DL_OP_TEXTURE = 0xD7,
    DL_OP_GEOMETRY_MODE = 0xD9,
    DL_OP_MTX = 0xDA,
    DL_OP_MOVEWORD = 0xDB,
    DL_OP_MOVEMEM = 0xDC,
    DL_OP_LOAD_UCODE = 0xDD,
    DL_OP_DL = 0xDE,
    DL_OP_ENDDL = 0xDF,
    DL_OP_RDPHALF_1 = 0xE1,
    DL_OP_OTHER_MODE_L = 0xE2,
    DL_OP_OTHER_MODE_H = 0xE3,
    DL_OP_LOAD_SYNC = 0xE6,
    DL_OP_TEXRECT = 0xE4,
    DL_OP_PIPE_SYNC = 0xE7,
    DL_OP_TILE_SYNC = 0xE8,
    DL_OP_FULL_SYNC = 0xE9,
    DL_OP_SET_CONVERT = 0xEC,
    DL_OP_SCISSOR = 0xED,
    DL_OP_PRIM_DEPTH = 0xEE,
    DL_OP_LOAD_TLUT = 0xF0,
    DL_OP_OTHER_MODE = 0xEF,
    DL_OP_RDPHALF_2 = 0xF1,
    DL_OP_TILE_SIZE = 0xF2,
    DL_OP_LOAD_BLOCK = 0xF3,
    DL_OP_LOAD_TILE = 0xF4,
    DL_OP_SET_TILE = 0xF5,
    DL_OP_FILL_RECT = 0xF6,
    DL_OP_FILL_COLOUR = 0xF7,
    DL_OP_FOG_COLOUR = 0xF8,
    DL_OP_BLEND_COLOUR = 0xF9,
    DL_OP_PRIM_COLOUR = 0xFA,
    DL_OP_ENV_COLOUR = 0xFB,
    DL_OP_COMBINE = 0xFC,
    DL_OP_SET_TEXTURE_IMAGE = 0xFD,
    DL_OP_SET_DEPTH_IMAGE = 0xFE,
    DL_OP_SET_COLOUR_IMAGE = 0xFF,
};

// The first word of a command: the opcode over the low 24 bits.
constexpr u32 dl_word(u32 op, u32 low = 0) { return op << 24 | low; }

enum : u32 {
    DL_MW_SEGMENT = 6,  // the move-word index of the segment table
    DL_MTX_LOAD_MODELVIEW = dl_word(DL_OP_MTX, 0x380003),   // load, no push
    DL_MTX_LOAD_PROJECTION = dl_word(DL_OP_MTX, 0x380007),
    DL_MTX_MUL_PROJECTION = dl_word(DL_OP_MTX, 0x380005),
    DL_MOVEMEM_VIEWPORT = dl_word(DL_OP_MOVEMEM, 0x080008),
    DL_MOVEMEM_LOOKAT_X = dl_word(DL_OP_MOVEMEM, 0x08000A),
    DL_MOVEMEM_LOOKAT_Y = dl_word(DL_OP_MOVEMEM, 0x08060A),
    DL_GEOMETRY_SET = dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF),  // clear nothing; the second word sets
    DL_OTHER_MODE_FILL = dl_word(DL_OP_OTHER_MODE, 0x300000),  // fill cycle, nothing else
    DL_SET_COLOUR_IMAGE_16 = dl_word(DL_OP_SET_COLOUR_IMAGE, 0x100000),  // RGBA 16-bit; | width - 1
};

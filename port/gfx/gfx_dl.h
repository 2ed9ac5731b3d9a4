// The graphics display-list command as the game writes it and the interpreter
// reads it.
#pragma once

#include "port.h"

// One command: two 32-bit words in host byte order, the opcode in the top
// byte of the first.
struct DisplayListCommand {
    u32 w0;
    u32 w1;
};
static_assert(sizeof(DisplayListCommand) == 8);

// Opcodes (the top byte of w0) of the commands the interpreter knows.
enum : u8 {
    G_NOOP = 0x00,
    G_VTX = 0x01,
    G_MODIFYVTX = 0x02,
    G_CULLDL = 0x03,
    G_BRANCH_Z = 0x04,
    G_TRI1 = 0x05,
    G_TRI2 = 0x06,
    G_QUAD = 0x07,
    G_BG_1CYC = 0x09,
    G_BG_COPY = 0x0A,
    G_TRI4_FIRST = 0x10,  // the game's four-triangle command: 0x10-0x1F
    G_TRI4_LAST = 0x1F,
    G_TEXTURE = 0xD7,
    G_POPMTX = 0xD8,
    G_GEOMETRYMODE = 0xD9,
    G_MTX = 0xDA,
    G_MOVEWORD = 0xDB,
    G_MOVEMEM = 0xDC,
    G_LOAD_UCODE = 0xDD,
    G_DL = 0xDE,
    G_ENDDL = 0xDF,
    G_RDPHALF_1 = 0xE1,
    G_SETOTHERMODE_L = 0xE2,
    G_SETOTHERMODE_H = 0xE3,
    G_TEXRECT = 0xE4,
    G_TEXRECTFLIP = 0xE5,
    G_SETCONVERT = 0xEC,
    G_SETSCISSOR = 0xED,
    G_SETPRIMDEPTH = 0xEE,
    G_RDPSETOTHERMODE = 0xEF,
    G_LOADTLUT = 0xF0,
    G_SETTILESIZE = 0xF2,
    G_LOADBLOCK = 0xF3,
    G_LOADTILE = 0xF4,
    G_SETTILE = 0xF5,
    G_FILLRECT = 0xF6,
    G_SETFILLCOLOR = 0xF7,
    G_SETFOGCOLOR = 0xF8,
    G_SETBLENDCOLOR = 0xF9,
    G_SETPRIMCOLOR = 0xFA,
    G_SETENVCOLOR = 0xFB,
    G_SETCOMBINE = 0xFC,
    G_SETTIMG = 0xFD,
    G_SETZIMG = 0xFE,
    G_SETCIMG = 0xFF,
};

// G_MOVEWORD indices and G_MOVEMEM indices.
enum : u8 {
    G_MW_NUMLIGHT = 0x02,
    G_MW_CLIP = 0x04,
    G_MW_SEGMENT = 0x06,
    G_MW_FOG = 0x08,
    G_MW_COEFFS = 0x10,
    G_MV_VIEWPORT = 0x08,
    G_MV_LIGHT = 0x0A,
    G_MV_NORMALS = 0x0E,
};

// Geometry-mode bits the interpreter reads.
enum : u32 {
    G_ZBUFFER = 0x00000001,
    G_CULL_FRONT = 0x00000200,
    G_CULL_BACK = 0x00000400,
    G_FOG = 0x00010000,
    G_LIGHTING = 0x00020000,
    G_TEXTURE_GEN = 0x00040000,
    G_TEXTURE_GEN_LINEAR = 0x00080000,
    G_POINT_LIGHTING = 0x00400000,
};

// G_MTX parameter bits.
enum : u32 { G_MTX_NOPUSH = 0x01, G_MTX_LOAD = 0x02, G_MTX_PROJECTION = 0x04 };

// Marker tags of G_NOOP (w1 as a big-endian four-letter word).
enum : u32 {
    GFX_TAG_PRER = 0x50524552,
    GFX_TAG_UIIB = 0x55494942,
    GFX_TAG_UIIE = 0x55494945,
    GFX_TAG_MONO = 0x4D4F4E4F,
    GFX_TAG_SKYB = 0x534B5942,
    GFX_TAG_SKYE = 0x534B5945,
    GFX_TAG_HUD0 = 0x48554430,
    GFX_TAG_HUD2 = 0x48554432,
    GFX_TAG_HUD_REGION = 0x4856,  // top half of a HUD region marker
};

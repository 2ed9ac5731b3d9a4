// The textures' packed sizes, found on the player's ROM at start-up.
//
// The textures lie back to back from ROM offset 0x1A37E0, each a 4-byte
// header (its unpacked size in bytes 2 and 3) and a DEFLATE stream. Their
// packed sizes are a table of the game's own data that the ROM does not hold
// as such; but each stream ends where DEFLATE says it ends, so walking the
// streams one after the other gives every size. The table is taken only when
// the walk is exact: every texture decodes to the size its header states and
// texture 0 takes the 137 bytes the game's table gives it. Anything else
// leaves the table empty (every texture "none"): a wrong table would load
// the wrong bytes as textures.
#pragma once

#include "port.h"

enum : u32 {
    PORT_TEXTURE_BASE = 0x1A37E0,   // ROM offset of texture 0
    PORT_TEXTURE_FIRST_SIZE = 137,  // texture 0's packed size in the game's table
};

// Why a walk stopped.
enum PortTextureWalkStop : u32 {
    PORT_TEXWALK_EXACT,          // every texture decoded; the sizes are known
    PORT_TEXWALK_PAST_END,       // the texture's header lies past the ROM's end
    PORT_TEXWALK_HEADER,         // its header states no unpacked size
    PORT_TEXWALK_STREAM,         // its stream does not decode (or runs past the ROM's end)
    PORT_TEXWALK_SIZE,           // it decodes to another size than its header states
    PORT_TEXWALK_TOO_LONG,       // it takes more bytes than a size entry holds
    PORT_TEXWALK_NOT_THE_GAMES,  // texture 0 is not the game's (its size is not 137)
};

// Where and why a walk stopped: the texture, its ROM offset and, for SIZE,
// TOO_LONG and NOT_THE_GAMES, the size found (stated holds the header's).
struct PortTextureWalk {
    u32 stop;
    u32 texture;
    u32 offset;
    u32 found;
    u32 stated;
};

// Walks count textures of the image rom (romSize bytes, in ROM order) from
// base on, writing each packed size to sizes; true when the walk is exact
// (sizes then holds all count entries; on false its content is undefined).
bool port_texture_walk(const u8* rom, u32 romSize, u32 base, u32 count, u16* sizes, PortTextureWalk* walk);

// The reason of a walk's stop as the log line words it ("does not decode").
void port_texture_walk_describe(const PortTextureWalk& walk, char* text, u32 size);

// Walks the cartridge image's 7,762 textures and, when the walk is exact,
// fills the game's packed-size table; otherwise logs one line saying at
// which texture and why, and leaves the table as it is. Boot calls it before
// the game reads the textures' headers.
void port_find_texture_sizes();

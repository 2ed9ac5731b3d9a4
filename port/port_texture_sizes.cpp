// The textures' packed sizes, walked from the ROM's texture streams.
#include "port_texture_sizes.h"

#include <cstdio>
#include <cstring>

#include "game/core/inflate.h"
#include "game/core/texture.h"
#include "port_cart.h"

enum : u32 {
    PORT_TEXWALK_OUT_SIZE = 0x10000,  // above every unpacked size a 16-bit header field states
    PORT_TEXWALK_MAX_PACKED = 0xFFFF, // the largest size entry
};

// The walk's decoding tables; the game's RAM is not touched.
static u32 port_texwalk_work[INFLATE_WORK_SIZE / 4];

static bool port_texwalk_stop(PortTextureWalk* walk, u32 stop, u32 found = 0) {
    walk->stop = stop;
    walk->found = found;
    return false;
}

bool port_texture_walk(const u8* rom, u32 romSize, u32 base, u32 count, u16* sizes, PortTextureWalk* walk) {
    u32 at = base;
    for (u32 id = 0; id < count; id++) {
        walk->texture = id;
        walk->offset = at;
        walk->stated = 0;
        if (at > romSize || romSize - at < 4) return port_texwalk_stop(walk, PORT_TEXWALK_PAST_END);
        const u8* texture = rom + at;
        walk->stated = (u32)texture[2] << 8 | texture[3];
        if (walk->stated == 0) return port_texwalk_stop(walk, PORT_TEXWALK_HEADER);

        // The game's own decoder, counting what it would write, limited only
        // by the largest size a header can state, so that a stream longer
        // than its header says is told apart from one that does not decode.
        u32 packed = 0;
        u32 produced = inflate_measure(texture, port_texwalk_work, PORT_TEXWALK_OUT_SIZE, romSize - at, &packed);
        if (produced == 0) return port_texwalk_stop(walk, PORT_TEXWALK_STREAM);
        if (produced != walk->stated) return port_texwalk_stop(walk, PORT_TEXWALK_SIZE, produced);
        if (packed > PORT_TEXWALK_MAX_PACKED) return port_texwalk_stop(walk, PORT_TEXWALK_TOO_LONG, packed);
        if (id == 0 && packed != PORT_TEXTURE_FIRST_SIZE)
            return port_texwalk_stop(walk, PORT_TEXWALK_NOT_THE_GAMES, packed);
        sizes[id] = (u16)packed;
        at += packed;
    }
    walk->stop = PORT_TEXWALK_EXACT;
    walk->found = 0;
    return true;
}

void port_texture_walk_describe(const PortTextureWalk& walk, char* text, u32 size) {
    switch (walk.stop) {
    case PORT_TEXWALK_EXACT:
        snprintf(text, size, "is the last one");
        break;
    case PORT_TEXWALK_PAST_END:
        snprintf(text, size, "lies past the ROM's end");
        break;
    case PORT_TEXWALK_HEADER:
        snprintf(text, size, "has a header that states no size");
        break;
    case PORT_TEXWALK_STREAM:
        snprintf(text, size, "does not decode");
        break;
    case PORT_TEXWALK_SIZE:
        snprintf(text, size, "decodes to %u bytes, its header says %u", walk.found, walk.stated);
        break;
    case PORT_TEXWALK_TOO_LONG:
        snprintf(text, size, "takes %u bytes, more than a size entry holds", walk.found);
        break;
    case PORT_TEXWALK_NOT_THE_GAMES:
        snprintf(text, size, "takes %u bytes, not %u: these are not the game's textures", walk.found,
                 (u32)PORT_TEXTURE_FIRST_SIZE);
        break;
    default:
        snprintf(text, size, "stopped for an unknown reason %u", walk.stop);
        break;
    }
}

void port_find_texture_sizes() {
    u32 romSize = 0;
    const u8* rom = port_cart_bytes(0, &romSize);
    static u16 sizes[TEXTURE_COUNT];
    PortTextureWalk walk;
    if (port_texture_walk(rom, romSize, PORT_TEXTURE_BASE, TEXTURE_COUNT, sizes, &walk)) {
        memcpy(texture_compressedSize, sizes, sizeof sizes);
        return;
    }
    char reason[128];
    port_texture_walk_describe(walk, reason, sizeof reason);
    port_log("[rom] the textures' packed sizes were not found: texture %u at ROM offset 0x%X %s; no texture is "
             "drawn\n",
             walk.texture, walk.offset, reason);
}

// Props whose look changes without moving: texture frames cycled from a table, texture scrolls, offset and wobbling
// texture coordinates, a tile offset that follows another prop's height and a rolling shutter.

#include "game/levels/prop_texture_anim.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/Effects/Splat/vtx_texcoords.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "port_ram.h"

// ---- The texture animation table ----

// List A: 7188, then 7195 onwards.
static const u16 texanim_listA[15] = {7188, 7195, 7196, 7197, 7198, 7199, 7200, 7201,
                                      7202, 7203, 7204, 7205, 7206, 7207, 7208};
static const u16 texanim_listB[3] = {255, 256, 257};
static const u16 texanim_listC[3] = {258, 259, 260};

#define TEXANIM_A(model, map, step) {texanim_listA, 15, model, map, step, PROP_TEXANIM_LOOP, {0, 0, 0}}

// prop_textureAnimRow returns the first row that fits, so order matters: the last row takes any
// model on map 23 and must stay behind the row for model 9 on that map. The step is how many calls
// a frame stays up, so 3 frames with step 6 make a run of 18.
const PropTextureAnimRow PropTextureAnimTable[PROP_TEXANIM_ROWS] = {
    TEXANIM_A(11, 41, 1), TEXANIM_A(10, 41, 1), TEXANIM_A(12, 41, 1),
    TEXANIM_A(7, 6, 1),   TEXANIM_A(9, 6, 1),   TEXANIM_A(12, 6, 1), TEXANIM_A(13, 6, 1),
    TEXANIM_A(7, 59, 1),  TEXANIM_A(9, 59, 1),  TEXANIM_A(11, 59, 1),
    TEXANIM_A(7, 7, 1),   TEXANIM_A(4, 7, 1),   TEXANIM_A(5, 7, 1),  TEXANIM_A(6, 7, 1),
    TEXANIM_A(9, 7, 2),   TEXANIM_A(10, 7, 1),
    {texanim_listB, 3, 9, 23, 6, PROP_TEXANIM_PINGPONG, {0, 0, 0}},
    {texanim_listB, 3, 9, 18, 6, PROP_TEXANIM_PINGPONG, {0, 0, 0}},
    TEXANIM_A(9, 65, 1),  TEXANIM_A(10, 65, 1), TEXANIM_A(11, 65, 1), TEXANIM_A(12, 65, 1), TEXANIM_A(13, 65, 1),
    {texanim_listC, 3, PROP_TEXANIM_ANY_MODEL, 23, 3, PROP_TEXANIM_PINGPONG, {0, 0, 0}},
};

#undef TEXANIM_A

enum : s32 {
    TEXANIM_SEGMENT_TEXTURE = 4,
    TEXANIM_SEGMENT_PALETTE = 5,
    TEXANIM_PALETTE16_BYTES = 32,
    TEXANIM_PALETTE256_BYTES = 512,
    TEXANIM_FORMAT_PLAIN = 3,
    TEXANIM_FORMAT_LEVEL = 62,
    SHUTTER_TEXTURE_OPEN = 705,     // shown while state bit 0 is clear
    SHUTTER_TEXTURE_CLOSED = 448,
    SHUTTER_WRAP = 10240,
    TILE_FROM_HEIGHT_UP = 1505,
    TILE_FROM_HEIGHT_DOWN = -669,
};

// ---- Display-list search ----

s32 dl_commandsInBlock(const DisplayListCommand* displayList) {
    // Gives the number of commands from this pointer to the end of the heap block that holds it.
    // -1 means the list lies in no heap block, so its length is unknown.
    u32 a = (u32)(uintptr_t)displayList;
    if (a < heap_start || a >= heap_end) return -1;
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) {
        u32 payload = b + HEAP_HEADER_SIZE;
        u32 end = payload + heap_blockSize(b);
        if (a >= payload && a < end) return (s32)((end - a) / sizeof(DisplayListCommand));
        // A next link that does not go up ends the walk, so it cannot go round for ever.
        if (heap_blockNext(b) <= b) break;   // the list is address-ordered
    }
    return -1;
}

s32 dl_findCommand(const DisplayListCommand* displayList, u32 opcode) {
    if (displayList == nullptr) return -1;
    s32 limit = dl_commandsInBlock(displayList);
    // With an unknown length, the end command alone stops the search. The opcode is compared
    // first, so the end command itself can be looked for too.
    for (s32 i = 0; limit < 0 || i < limit; i++) {
        u32 op = displayList[i].w0 >> 24;
        if (op == opcode) return i;
        if (op == DL_OP_ENDDL) break;
    }
    return -1;
}

s32 dl_findTextureCommands(const DisplayListCommand* displayList, s32* second) {
    // Unlike dl_findCommand, a missing command is reported as 0. For the second index this is
    // clear, since a second command cannot stand at index 0; for the first, 0 can also mean a real
    // hit there.
    s32 found[2] = {0, 0};
    s32 n = 0;
    if (displayList != nullptr) {
        s32 limit = dl_commandsInBlock(displayList);
        for (s32 i = 0; n < 2 && (limit < 0 || i < limit); i++) {
            u32 op = displayList[i].w0 >> 24;
            if (op == DL_OP_ENDDL) break;
            if (op == DL_OP_SET_TEXTURE_IMAGE) found[n++] = i;
        }
    }
    if (second != nullptr) *second = found[1];
    return found[0];
}

// ---- Texture frames ----

const PropTextureAnimRow* prop_textureAnimRow(const Prop* prop) {
    u16 model = prop_model(prop);
    for (s32 i = 0; i < PROP_TEXANIM_ROWS; i++) {
        const PropTextureAnimRow* r = &PropTextureAnimTable[i];
        // The map is tested before the model, so a row for any model still applies just to its own
        // map.
        if (r->map != PROP_TEXANIM_ANY_MAP && (u32)r->map != game_currentMap) continue;
        if (r->model == PROP_TEXANIM_ANY_MODEL) return r;
        // A row of one map names a model of that map's own set.
        u16 want = r->map != PROP_TEXANIM_ANY_MAP ? (u16)(r->model | PROP_MODEL_OWN_SET) : r->model;
        if (want == model) return r;
    }
    return nullptr;
}

// Shows a texture on the prop: segment 4 gets it and, when the list has a
// second set-texture-image command, segment 5 its palette at its end.
static void texanim_show(Prop* prop, s32 texture, s32 format, bool hasSecond, u32 paletteBytes) {
    u32 size = 0;
    u32 address = texture_getAddress(texture, &size, format, 0);
    if (address == TEXTURE_NONE) return;
    // The size test keeps the unsigned subtraction from wrapping. A texture of 2080 bytes with a
    // 32-byte palette has its palette at offset 2048; 0 means no palette.
    u32 palette = hasSecond && size >= paletteBytes ? address + size - paletteBytes : 0;
    texture_addSegmentSwap((u32)(uintptr_t)prop->displayList, address, palette, TEXANIM_SEGMENT_TEXTURE,
                           TEXANIM_SEGMENT_PALETTE);
}

// The caller owns both words and must start them at 0. The command word caches where the texture
// commands are, first index in the low half and second in the high half; the frame word holds the
// counter and its direction. The counter moves once per call, whatever the number of ticks.
void prop_animateTextures(Prop* prop, u32* commandWord, u32* frameWord) {
    const PropTextureAnimRow* row = prop_textureAnimRow(prop);
    if (row == nullptr || row->frames == 0 || row->step == 0) return;
    if (*commandWord == 0) {
        s32 second = 0;
        s32 first = dl_findTextureCommands(prop->displayList, &second);
        *commandWord = (u32)(first & 0xFFFF) | (u32)second << 16;
    }
    s32 c = (s16)(*frameWord & 0xFFFF);
    s32 d = (s16)(*frameWord >> 16);
    s32 total = row->frames * row->step;
    // A direction of 0 occurs just in a fresh word, as the code below stores 1 or -1.
    if (d == 0) {
        d = 1;
        c = 1;
    } else {
        c += d;
    }
    s32 frame;
    if (row->mode == PROP_TEXANIM_LOOP) {
        if (c >= total) {
            c -= total;
            d = 1;
        }
        frame = c / row->step;
    } else if (c < 0) {
        c = 0;
        d = 1;
        frame = 1;
    } else if (c >= total) {
        // At the upper end the counter goes back to the start of the last frame and turns round:
        // with 3 frames of step 6, 18 becomes 12 and the next call shows frame 1.
        c = total - row->step;
        d = -1;
        frame = row->frames - 1;
    } else {
        frame = c / row->step;
    }
    // Needed for a row of one frame, where the fixed frame 1 above would read past the list.
    if (frame >= row->frames) frame = row->frames - 1;
    s32 format = game_currentMap == 59 || game_currentMap == 6 ? TEXANIM_FORMAT_PLAIN : TEXANIM_FORMAT_LEVEL;
    texanim_show(prop, row->textures[frame], format, (*commandWord >> 16) != 0, TEXANIM_PALETTE16_BYTES);
    *frameWord = (u32)(c & 0xFFFF) | (u32)(d & 0xFFFF) << 16;
}

// ---- Texture scroll ----

void prop_startTexScroll(Prop* prop) {
    // A set work0 means the scroll is already running. The parameter word is used up by the first
    // start and cleared, so calling this again while work0 is set does nothing.
    if (prop_work0(prop) != 0) return;
    u32 param = prop_param(prop);
    s32 handle = texscroll_addForObject(prop, (s32)(param & 0x7FFF), (s32)param >> 15, -1, 0,
                                        (s32)(param >> 24), (s32)(param >> 16 & 0xFF));
    prop_work0(prop) = (u32)handle;
    prop_param(prop) = 0;
}

void prop_updateScrollAnimated(Prop* prop) {
    if (prop_param(prop) != 0) prop_startTexScroll(prop);
    // The frame words sit in work1 and work2 because work0 holds the scroll handle.
    prop_animateTextures(prop, &prop_work1(prop), &prop_work2(prop));
}

// ---- Texture coordinates ----

static inline s16 vtx_s(const u8* v, s32 i) {
    // s lies at byte 8 of a vertex and t at byte 10. memcpy reads them without relying on the
    // alignment or type of the byte buffer.
    s16 x;
    memcpy(&x, v + PROP_VERTEX_SIZE * i + 8, 2);
    return x;
}
static inline s16 vtx_t(const u8* v, s32 i) {
    s16 x;
    memcpy(&x, v + PROP_VERTEX_SIZE * i + 10, 2);
    return x;
}
static inline void vtx_setS(u8* v, s32 i, s32 s) {
    // The sum is cut to 16 bits, so a coordinate that runs too far wraps round.
    s16 x = (s16)s;
    memcpy(v + PROP_VERTEX_SIZE * i + 8, &x, 2);
}
static inline void vtx_setT(u8* v, s32 i, s32 t) {
    s16 x = (s16)t;
    memcpy(v + PROP_VERTEX_SIZE * i + 10, &x, 2);
}
// A prop has two vertex buffers, and the frame parity picks the one to write. Either may be null,
// so callers check before use.
static inline u8* vtx_current(Prop* p) { return p->drawVertices[game_frameParity & 1]; }
static inline u8* vtx_other(Prop* p) { return p->drawVertices[(game_frameParity & 1) ^ 1]; }

void prop_offsetTexCoords(Prop* prop) {
    u8* cur = vtx_current(prop);
    u8* other = vtx_other(prop);
    if (cur == nullptr || other == nullptr) return;
    u32 param = prop_param(prop);
    // Both halves are signed: 0x0010FFF0 moves s by 16 and t by -16.
    s32 ds = (s32)param >> 16;
    s32 dt = (s16)(param & 0xFFFF);
    for (s32 i = 0; i < prop->vertexCount; i++) {
        // Reads the other buffer and writes the current one, so the offset builds up as the parity
        // flips. Reading the current buffer would add to a value from two flips ago.
        vtx_setS(cur, i, vtx_s(other, i) + ds);
        vtx_setT(cur, i, vtx_t(other, i) + dt);
    }
}

// The wobble's block: the saved s and t of every vertex, then the texture
// frame words.
struct WobbleBlock {
    u32 commandWord;
    u32 frameWord;
    s16 st[1];   // 2 per vertex
};

void prop_updateTexWobble(Prop* prop) {
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    WobbleBlock* b = (WobbleBlock*)(uintptr_t)prop_work0(prop);
    if (b == nullptr) {
        // Eight bytes for the two words and four per vertex, with room for at least one. If the
        // heap has no room, work0 stays 0 and the next call tries again.
        b = (WobbleBlock*)heap_alloc(8 + 4 * (u32)(n > 0 ? n : 1), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (b == nullptr) return;
        b->commandWord = 0;
        b->frameWord = 0;
        for (s32 i = 0; i < n; i++) {
            b->st[2 * i] = vtx_s(source, i);
            b->st[2 * i + 1] = vtx_t(source, i);
        }
        // Stored once the block is filled, so a set work0 means complete data. The pointer goes
        // through a 32-bit word, so the block must have an address that fits one.
        prop_work0(prop) = (u32)(uintptr_t)b;
    }
    u32 param = prop_param(prop);
    // The phase runs 4096 steps per turn. A speed byte of 16 at one tick per call takes 256 calls
    // for a turn.
    u32 angle = (prop_work1(prop) >> 4) & 0xFF;
    // The low 12 bits are the reach in s and the next 12 the reach in t. Cosine and sine together
    // move the texture round an ellipse.
    s32 ds = math_truncToInt((float)(param & 0xFFF) * math_cosByte(angle));
    s32 dt = math_truncToInt((float)(param >> 12 & 0xFFF) * math_sinByte(angle));
    prop_work1(prop) += (u32)prop_ticks() * (param >> 24);
    for (s32 i = 0; i < n; i++) {
        // Starts from the saved coordinates, so the shift does not build up as it does in
        // prop_offsetTexCoords.
        vtx_setS(cur, i, b->st[2 * i] + ds);
        vtx_setT(cur, i, b->st[2 * i + 1] + dt);
    }
    prop_animateTextures(prop, &b->commandWord, &b->frameWord);
}

// ---- Rotating texture coordinates ----

// Both buffers get the source vertices moved by the prop's position.
static void vtx_placeSource(Prop* prop) {
    const u8* source = prop->modelVertices;
    for (s32 k = 0; k < 2; k++) {
        u8* out = prop->drawVertices[k];
        if (out == nullptr) continue;
        for (s32 i = 0; i < prop->vertexCount; i++) {
            // The whole vertex is copied first, so colours and texture coordinates come along;
            // then the three position values are overwritten with the moved ones.
            memcpy(out + PROP_VERTEX_SIZE * i, source + PROP_VERTEX_SIZE * i, PROP_VERTEX_SIZE);
            for (s32 a = 0; a < 3; a++) {
                s16 c;
                memcpy(&c, source + PROP_VERTEX_SIZE * i + 2 * a, 2);
                c = (s16)(c + prop->position[a]);
                memcpy(out + PROP_VERTEX_SIZE * i + 2 * a, &c, 2);
            }
        }
    }
}

enum : s32 { TEXROTATE_BASE = 8192 };

void prop_updateTexRotate(Prop* prop) {
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    s16* base = (s16*)(uintptr_t)prop_work0(prop);
    if (base == nullptr) {
        base = (s16*)heap_alloc(4 * (u32)(n > 0 ? n : 1), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (base == nullptr) return;
        for (s32 i = 0; i < n; i++) {
            base[2 * i] = (s16)(vtx_s(source, i) - TEXROTATE_BASE);
            base[2 * i + 1] = (s16)(vtx_t(source, i) - TEXROTATE_BASE);
        }
        // Runs once, when the block is made. Without it the draw buffers would not have their
        // positions set from the source here, as later calls pass them on just for the texture
        // coordinates.
        vtx_placeSource(prop);
        prop_work0(prop) = (u32)(uintptr_t)base;
    }
    u32 param = prop_param(prop);
    // The low half is a signed speed in hundredths per tick: 50 adds 0.5 to the angle each tick.
    float angle = prop_workFloat(prop_work1(prop)) + (float)prop_ticks() * (float)(s16)(param & 0xFFFF) * 0.01f;
    prop_work1(prop) = prop_floatWord(angle);
    vtx_rotateTexCoords(cur, base, n, (s32)(param >> 24), angle, (s32)(param >> 16 & 0xFF));
}

// ---- Water surfaces and the texture sway that follows them ----

enum : s32 {
    WATER_MAP_SHORE = 4,
    WATER_MAP_LAKE = 19,
    WATER_SHORE_EDGE = 12000,   // map 4: shallower than this washes to and fro
    WATER_NO_PULSE_ID = 242,
    WATER_PULSE_ID_A = 241,
    WATER_LAKE_TEXTURE = 1840,
};

// The first call builds a block with one phase per vertex; from then on a shared phase runs
// through them, so the wave travels along z. Height comes from the cosine, and near the shore z
// moves too. prop_updateLinkedTexSway reads the same block, so its layout and the pointer in work0
// must be kept.
void prop_updateWaterSurface(Prop* prop) {
    s32 map = (s32)game_currentMap;
    if (map != WATER_MAP_SHORE && map != WATER_MAP_LAKE) return;
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    WaterSurfaceBlock* b = (WaterSurfaceBlock*)(uintptr_t)prop_work0(prop);
    if (b == nullptr) {
        // The sum is rounded up to a multiple of 4, since the phases take one byte per vertex.
        b = (WaterSurfaceBlock*)heap_alloc((u32)(offsetof(WaterSurfaceBlock, phases) + (n > 0 ? n : 1) + 3) & ~3u,
                                           HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (b == nullptr) return;
        memset(b, 0, offsetof(WaterSurfaceBlock, phases));
        float depth;
        if (map == WATER_MAP_SHORE) {
            b->speed = 474;
            b->height = 100.0f;
            depth = 0.1f;
            if (prop->id != WATER_NO_PULSE_ID) {
                b->pulse = 1;
                // 128 is half a turn, so one pulsing surface is brightest when the other is
                // faintest.
                b->pulseOffset = prop->id == WATER_PULSE_ID_A ? 0 : 128;
            }
        } else {
            b->speed = 601;
            b->height = 36.0f;
            depth = 1.0f;
            b->scroll = texscroll_addForObject(prop, WATER_LAKE_TEXTURE, 0, 0, 0, 0, 8);
        }
        b->speedOffset = 109;
        for (s32 i = 0; i < n; i++) {
            s16 z;
            memcpy(&z, source + PROP_VERTEX_SIZE * i + 4, 2);
            // Keeps the low 8 bits, so the phase repeats with distance: on the shore a wave is
            // 2560 units of z long, on the lake 256.
            b->phases[i] = (u8)math_truncToInt((float)(22000 - (z + prop->position[2])) * depth);
        }
        // Both buffers take the source x and z moved to the prop, so that
        // neither parity draws the model's own coordinates.
        for (s32 k = 0; k < 2; k++) {
            u8* out = prop->drawVertices[k];
            if (out == nullptr) continue;
            for (s32 i = 0; i < n; i++)
                for (s32 a = 0; a < 3; a += 2) {
                    s16 c;
                    memcpy(&c, source + PROP_VERTEX_SIZE * i + 2 * a, 2);
                    c = (s16)(c + prop->position[a]);
                    memcpy(out + PROP_VERTEX_SIZE * i + 2 * a, &c, 2);
                }
        }
        prop_work0(prop) = (u32)(uintptr_t)b;
    }
    for (s32 i = 0; i < n; i++) {
        // The upper byte of the 16-bit phase is used, so the low byte works as a fraction and slow
        // speeds still move smoothly.
        float c = math_cosByte((u32)(b->phases[i] + (b->phase >> 8)) & 0xFF);
        s16 v[3];
        memcpy(v, source + PROP_VERTEX_SIZE * i, sizeof v);
        s16 y = (s16)math_truncToInt((float)(v[1] + prop->position[1]) + b->height * c);
        memcpy(cur + PROP_VERTEX_SIZE * i + 2, &y, 2);
        s32 z = v[2] + prop->position[2];
        if (map == WATER_MAP_SHORE && z < WATER_SHORE_EDGE) {
            // The distance to the edge is scaled by 0.81 to 1. A vertex at z 11000 moves between
            // 11190 and 11000 as the cosine goes from -1 to 1.
            s16 washed = (s16)math_truncToInt((float)WATER_SHORE_EDGE +
                                              (float)(z - WATER_SHORE_EDGE) * (0.81f + 0.19f * (c + 1.0f) * 0.5f));
            memcpy(cur + PROP_VERTEX_SIZE * i + 4, &washed, 2);
        }
        if (!b->pulse) {
            // The shade stays between 190 and 255, so it fits a byte. It goes to the red, green
            // and blue of the vertex.
            u8 shade = (u8)math_truncToInt(190.0f + (c + 1.0f) * 32.5f);
            cur[PROP_VERTEX_SIZE * i + 12] = cur[PROP_VERTEX_SIZE * i + 13] = cur[PROP_VERTEX_SIZE * i + 14] = shade;
        }
    }
    s32 ticks = prop_ticks();
    s32 speed = b->speed;
    if (map == WATER_MAP_SHORE) {
        float c2 = math_cosByte((u32)(b->speedOffset + (b->phase >> 8)) & 0xFF);
        // On the shore the speed swings between half and full, here 237 to 474, so the waves speed
        // up and slow down.
        speed = (u16)math_truncToInt((float)(b->speed / 2) * (1.0f + (c2 + 1.0f) * 0.5f));
    }
    // Wrapping at 16 bits is intended, as 65536 is one full wave.
    b->phase = (u16)(b->phase - ticks * speed);
    if (b->pulse) {
        b->pulsePhase = (u8)(b->pulsePhase + 2 * ticks);
        // The alpha moves between 50 and 255, so the surface does not vanish.
        prop_alpha(prop) =
            (u8)(50 + math_truncToInt(205.0f * (1.0f + math_cosByte((u32)(b->pulsePhase + b->pulseOffset) & 0xFF)) * 0.5f));
    }
}

// Not constant, because prop_updateLinkedTexSway advances alphaPhase in the row. Props that name
// the same row share that phase.
GAME_DATA2 TexSwayRow prop_texSwayTable[2] = {
    {0.67f, 0.026f, 73, 794, -26, 0, 25, 0, 0, {0, 0}},
    {0.67f, 0.026f, 73, 794, -26, 0, 25, 128, 0, {0, 0}},
};

void prop_updateLinkedTexSway(Prop* prop) {
    u32 param = prop_param(prop);
    Prop* surface = prop_findById((s32)(param & 0xFF));
    // The surface's block is made by its own update, so there is nothing to follow until that has
    // run. The id must name a water surface, because work0 is read as its block.
    if (surface == nullptr || prop_work0(surface) == 0) return;
    u32 rowIndex = param >> 8 & 0xFF;
    if (rowIndex >= sizeof prop_texSwayTable / sizeof prop_texSwayTable[0]) return;
    TexSwayRow* row = &prop_texSwayTable[rowIndex];
    u8* cur = vtx_current(prop);
    u8* other = vtx_other(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || other == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    const WaterSurfaceBlock* w = (const WaterSurfaceBlock*)(uintptr_t)prop_work0(surface);
    u32 p = (u32)(row->phaseOffset + (w->phase >> 8)) & 0xFF;
    float target = (math_cosByte(p) + 1.0f) * 0.5f;
    s16* saved = (s16*)(uintptr_t)prop_work0(prop);
    float level;
    if (saved == nullptr) {
        saved = (s16*)heap_alloc((u32)(2 * (n > 0 ? n : 1) + 3) & ~3u, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (saved == nullptr) return;
        // s is saved because it is placed afresh on each call; t is carried over from the other
        // buffer instead.
        for (s32 i = 0; i < n; i++) saved[i] = vtx_s(source, i);
        prop_work0(prop) = (u32)(uintptr_t)saved;
        row->alphaPhase = 0;
        // Starting at the target avoids a jump on the first call.
        level = target;
        prop_work1(prop) = prop_floatWord(0.0f);
    } else {
        float speed = prop_workFloat(prop_work1(prop));
        // The step is a share of the gap, and it may outgrow the last step by no more than
        // maxChange. With a last step of 0.1 and a maxChange of 0.02, a wanted 0.3 becomes 0.12,
        // while a wanted 0.05 is taken as it is.
        float v = (target - prop_workFloat(prop_work2(prop))) * row->followGain;
        if (v > 0.0f) {
            if (v > speed + row->maxChange) v = speed + row->maxChange;
        } else if (v < speed - row->maxChange) {
            v = speed - row->maxChange;
        }
        prop_work1(prop) = prop_floatWord(v);
        level = prop_workFloat(prop_work2(prop)) + v;
    }
    prop_work2(prop) = prop_floatWord(level);
    // Runs from -0.25 to 0.75, so t goes to and fro but drifts one way over a full wave.
    float wave = (math_sinByte(p) + 0.5f) * 0.5f;
    s16 sShift = (s16)(row->sBase + math_truncToInt((float)row->sGain * level));
    s32 tShift = math_truncToInt((float)row->tGain * wave);
    // Steps all vertices back by the same amount, so the texture keeps its shape while t is kept
    // from growing without end.
    if (n > 0 && vtx_t(cur, 0) > 2048) tShift -= 2048;
    for (s32 i = 0; i < n; i++) {
        vtx_setS(cur, i, saved[i] - sShift);
        vtx_setT(cur, i, vtx_t(other, i) + tShift);
    }
    row->alphaPhase = (u8)(row->alphaPhase + 2 * prop_ticks());
    prop_alpha(prop) = (u8)(50 + math_truncToInt(205.0f * (1.0f + math_cosByte((u32)(row->alphaPhase + row->alphaOffset) & 0xFF)) * 0.5f));
}

// ---- Tile offset from a height ----

void prop_updateTileFromHeight(Prop* prop) {
    if (prop_work0(prop) == 0) {
        s32 i = dl_findCommand(prop->displayList, DL_OP_TILE_SIZE);
        // A list without the command is searched again on the next call, since work0 stays 0.
        if (i < 0) return;
        prop_work0(prop) = (u32)i + 1;   // kept one up so that 0 means not searched
    }
    Prop* other = prop_findById((s32)(prop_param(prop) & 0xFF));
    if (other == nullptr) return;
    s32 y = other->position[1];
    s32 v = (prop_param(prop) & 0x8000) ? y + TILE_FROM_HEIGHT_UP : TILE_FROM_HEIGHT_DOWN - y;
    v %= 1024;
    // The remainder keeps the sign of a negative value. Going down from a height of 500, -1169
    // leaves -145, which becomes 879.
    if (v < 0) v += 1024;
    DisplayListCommand* c = &prop->displayList[prop_work0(prop) - 1];
    // Replaces just the low 12 bits, which hold the tile's upper t in a set-tile-size command; the
    // opcode and s stay.
    c->w0 = (c->w0 & ~0xFFFu) | (u32)v;
}

// ---- Rolling shutter ----

struct ShutterBlock {
    s32 secondTexture;   // 0: index of the second set-texture-image command
    s16 firstT;          // 4: t of the first source vertex
    s16 pad6;
    float speed;         // 8
};
static_assert(sizeof(ShutterBlock) == 12);

void prop_updateShutter(Prop* prop) {
    u8* cur = vtx_current(prop);
    // The vertex count is tested because vertex 0 is read below as the measure of the whole
    // shutter.
    if (cur == nullptr || prop->modelVertices == nullptr || prop->vertexCount == 0) return;
    ShutterBlock* b = (ShutterBlock*)(uintptr_t)prop_work0(prop);
    if (b == nullptr) {
        b = (ShutterBlock*)heap_alloc(sizeof(ShutterBlock), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (b == nullptr) return;
        s32 second = 0;
        dl_findTextureCommands(prop->displayList, &second);
        b->secondTexture = second;
        // The t at which the shutter came from the model; the return stops where the texture lines
        // up with it again.
        b->firstT = vtx_t(prop->modelVertices, 0);
        b->pad6 = 0;
        b->speed = 0.0f;
        prop_work0(prop) = (u32)(uintptr_t)b;
    }
    s32 ticks = prop_ticks();
    switch (prop_motionState(prop)) {
    case PROP_MOTION_OUT:
        // Reaches the top speed of 300 after 12 ticks. The speed itself is then applied once per
        // call.
        b->speed += 25.0f * ticks;
        if (b->speed > 300.0f) b->speed = 300.0f;
        break;
    case PROP_MOTION_RETURN:
        b->speed -= 25.0f * ticks;
        if (b->speed <= 100.0f) {
            b->speed = 100.0f;
            s32 t = vtx_t(cur, 0) & 1023;
            s32 home = b->firstT & 1023;
            // t falls as the shutter rolls, so this is the way left to the home position within a
            // period of 1024. With t at 40 and home at 1000, -960 becomes 64.
            s32 left = t - home;
            if (left < 0) left += 1024;
            if (left < 100) {
                // The last step is exactly the rest of the way, so the shutter lands on its home
                // position. Steps of 100 cannot miss the window, which is 100 wide. The move is
                // made below in this same call; the next call finds the new state and sets the
                // speed to 0.
                b->speed = (float)left;
                prop_setMotionState(prop, PROP_MOTION_FAR);
            }
        }
        break;
    default:
        b->speed = 0.0f;
        break;
    }
    s32 n = prop->vertexCount;
    if (b->speed != 0.0f) {
        for (s32 i = 0; i < n; i++) vtx_setT(cur, i, math_truncToInt((float)vtx_t(cur, i) - b->speed));
    }
    if (vtx_t(cur, 0) < -SHUTTER_WRAP) {
        // 10240 is ten periods of 1024, so the position used by the return does not change while t
        // stays inside 16 bits.
        for (s32 i = 0; i < n; i++) vtx_setT(cur, i, vtx_t(cur, i) + SHUTTER_WRAP);
    }
    s32 texture = (prop_state(prop) & 1) ? SHUTTER_TEXTURE_CLOSED : SHUTTER_TEXTURE_OPEN;
    texanim_show(prop, texture, TEXANIM_FORMAT_PLAIN, b->secondTexture != 0, TEXANIM_PALETTE256_BYTES);
}

// ---- Character texture shift ----

void prop_updateCharacterTexShift(Prop* prop) {
    Character* ch = (Character*)(uintptr_t)prop_work1(prop);
    // A character set in work1 goes first. One found by id is not stored, so it is looked up again
    // on the next call.
    if (ch == nullptr) ch = character_findById((s32)(prop_param(prop) >> 24));
    if (ch == nullptr) return;
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    s16* saved = (s16*)(uintptr_t)prop_work0(prop);
    if (saved == nullptr) {
        saved = (s16*)heap_alloc(4 * (u32)(n > 0 ? n : 1), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (saved == nullptr) return;
        for (s32 i = 0; i < n; i++) {
            saved[2 * i] = vtx_s(source, i);
            saved[2 * i + 1] = vtx_t(source, i);
        }
        // Done once, before work0 is set: both buffers get the model's vertices at the prop's
        // position, and later calls rewrite just s and t.
        for (s32 k = 0; k < 2; k++) {
            u8* out = prop->drawVertices[k];
            if (out == nullptr) continue;
            for (s32 i = 0; i < n; i++) {
                memcpy(out + PROP_VERTEX_SIZE * i, source + PROP_VERTEX_SIZE * i, PROP_VERTEX_SIZE);
                for (s32 a = 0; a < 3; a++) {
                    s16 c;
                    memcpy(&c, source + PROP_VERTEX_SIZE * i + 2 * a, 2);
                    c = (s16)(c + prop->position[a]);
                    memcpy(out + PROP_VERTEX_SIZE * i + 2 * a, &c, 2);
                }
            }
        }
        prop_work0(prop) = (u32)(uintptr_t)saved;
    }
    // The shift is measured from a point 3128 along x and -2341 along z from the prop. With the
    // character there, the texture lies as in the model.
    float dx = ch->posX - (float)(prop->position[0] + 3128);
    float dz = ch->posZ - (float)(prop->position[2] - 2341);
    for (s32 i = 0; i < n; i++) {
        // One world unit moves the texture by 4.3: ten units along x take 43 from s, and ten along
        // z add 43 to t. Starting from the saved values means the shift depends on where the
        // character is, not on the path taken.
        vtx_setS(cur, i, math_truncToInt((float)saved[2 * i] - 4.3f * dx));
        vtx_setT(cur, i, math_truncToInt((float)saved[2 * i + 1] + 4.3f * dz));
    }
}

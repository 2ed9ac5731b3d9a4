// Camera-sorted scenery: the level's scenery items kept sorted along the world axis the camera looks along, so that
// a frame only walks the items near the camera.

#include "game/levels/scenery.h"

#include <cstring>

#include "game/objects/spritefx_plant.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/inflate.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 u8 scenery_axis;
GAME_BSS2 s32 scenery_maxDrawn;
GAME_BSS2 u8* scenery_vertexBuffers[2];
GAME_BSS2 u16* scenery_quadTextures[2];
GAME_BSS2 s32 scenery_drawnCount;
GAME_BSS2 s16 scenery_nearest[SCENERY_TYPES];
GAME_BSS2 SceneryTextureSlot scenery_slots[SCENERY_TYPES];
GAME_BSS2 SceneryTypeInfo scenery_types[SCENERY_TYPES];
GAME_BSS2 s16 scenery_origin[3];

s32 scenery_axisForHeading(float h, s32* direction) {
    if (h > 45.0f && h < 135.0f) {
        *direction = 1;
        return SCENERY_AXIS_X;
    }
    if (h > 225.0f && h < 315.0f) {
        *direction = -1;
        return SCENERY_AXIS_X;
    }
    *direction = (h > 90.0f && h < 270.0f) ? -1 : 1;
    return SCENERY_AXIS_Z;
}

static inline s32 scenery_key(const SceneryItem* item) { return scenery_axis == SCENERY_AXIS_X ? item->x : item->z; }

void scenery_sort(SceneryItem* first, SceneryItem* last) {
    while (first != nullptr && last != nullptr && first < last) {
        // Partition around the last item's key.
        s32 pivot = scenery_key(last);
        SceneryItem* store = first;
        for (SceneryItem* it = first; it < last; it++) {
            if (scenery_key(it) < pivot) {
                SceneryItem t = *it;
                *it = *store;
                *store = t;
                store++;
            }
        }
        SceneryItem t = *store;
        *store = *last;
        *last = t;
        // Recurse into the smaller part, loop on the larger.
        if (store - first < last - store) {
            if (store > first) scenery_sort(first, store - 1);
            first = store + 1;
        } else {
            if (store < last) scenery_sort(store + 1, last);
            if (store == first) break;
            last = store - 1;
        }
    }
}

// ---- The frame's quads ----

// Vertex colours, texture times shade with its alpha, blended over the
// picture with depth test and no depth write, no culling (billboards face
// the camera), vertices already in world space.
GAME_DATA2 const DisplayListCommand scenery_renderSetup[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, 0},   // the identity, set by scenery_emit
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF & ~0x00020600u), 0x00000001},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},
    {dl_word(DL_OP_COMBINE, 0x121824), 0xFF33FFFF},
    {dl_word(DL_OP_OTHER_MODE, 0x082C0F), 0x00504B50},
    {dl_word(DL_OP_ENDDL), 0},
};

// The frame's vertex buffers live until the frames that read them are drawn.
enum : s32 { SCENERY_HEAP_TAG = 4 };

void scenery_setOrigin(s32 x, s32 y, s32 z) {
    scenery_origin[0] = (s16)x;
    scenery_origin[1] = (s16)y;
    scenery_origin[2] = (s16)z;
}

static inline s32 scenery_axisKey(const SceneryItem* item, s32 axis) { return axis == SCENERY_AXIS_X ? item->x : item->z; }
static inline s32 scenery_type(const SceneryItem* item) { return item->entry & 0x0F; }
static inline u8& scenery_rustle(SceneryItem* item) { return item->spare11; }

// Inflates a type's packed texture block into a new texture block when it
// has none yet; the 26 frame addresses follow from the frame's size.
static void scenery_inflateSlot(s32 type) {
    SceneryTextureSlot* slot = &scenery_slots[type];
    const SceneryTypeInfo* info = &scenery_types[type];
    u32 frameBytes = (u32)info->width * info->height * 2;
    if (slot->compressed == nullptr || slot->texture != nullptr || frameBytes == 0) return;
    u8* block = (u8*)heap_alloc(frameBytes * SCENERY_TYPE_TEXTURES, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (block == nullptr) return;
    void* work = heap_alloc(INFLATE_WORK_SIZE, HEAP_TAG_NEXT_FRAME, 0, 0, HEAP_MODE_NULL);
    if (work == nullptr || inflate_decompressTimed(slot->compressed, block, work) == 0) {
        heap_free(block);
        block = nullptr;
    }
    if (work != nullptr) heap_free(work);
    if (block == nullptr) return;
    slot->texture = block;
    for (s32 f = 0; f < SCENERY_TYPE_TEXTURES; f++) slot->frames[f] = (u32)(uintptr_t)(block + frameBytes * (u32)f);
}

// Makes the type's texture ready for a drawn item; false when it has none.
static bool scenery_prepareTexture(s32 type) {
    scenery_inflateSlot(type);
    SceneryTextureSlot* slot = &scenery_slots[type];
    if (slot->texture == nullptr) return false;
    slot->used = 1;
    return true;
}

static void scenery_putVertex(u8* v, s32 x, s32 y, s32 z, s32 s, s32 t, u8 colour, u8 alpha) {
    s16 c[6] = {(s16)x, (s16)y, (s16)z, 0, (s16)s, (s16)t};
    memcpy(v, c, sizeof c);
    v[12] = v[13] = v[14] = colour;
    v[15] = alpha;
}

void scenery_query(s32 x, s32 y, s32 z, s32 range, float headingDeg, s32 viewX, s32 viewY, s32 viewZ) {
    s32 direction;
    s32 axis = scenery_axisForHeading(headingDeg, &direction);
    s32 count = sceneryItem_count;
    SceneryItem* items = sceneryItem_items;
    scenery_drawnCount = 0;
    if (items == nullptr || count <= 0) return;
    if (axis != scenery_axis) {
        scenery_axis = (u8)axis;
        scenery_sort(items, items + count - 1);
    }
    s32 centre = axis == SCENERY_AXIS_X ? x : z;
    s32 nearEdge = (s16)(centre - range), farEdge = (s16)(centre + range);
    // The walk's start: the first item at or beyond the near edge going up,
    // the last one before the far edge going down.
    s32 lo = 0, hi = count;
    s32 edge = direction > 0 ? nearEdge : farEdge;
    while (lo < hi) {
        s32 mid = (lo + hi) / 2;
        if (scenery_axisKey(&items[mid], axis) < edge) lo = mid + 1;
        else hi = mid;
    }
    s32 start = direction > 0 ? lo : lo - 1;
    for (s32 t = 0; t < SCENERY_TYPES; t++) scenery_nearest[t] = SCENERY_FAR;
    s32 wanted = count < scenery_maxDrawn ? count : scenery_maxDrawn;
    if (wanted <= 0) return;
    s32 parity = game_frameParity & 1;
    u8* buffer = (u8*)heap_alloc((u32)wanted * (SCENERY_QUAD_BYTES + 2), SCENERY_HEAP_TAG, 0, 0, HEAP_MODE_NULL);
    if (buffer == nullptr) return;
    scenery_vertexBuffers[parity] = buffer;
    scenery_quadTextures[parity] = (u16*)(buffer + (u32)wanted * SCENERY_QUAD_BYTES);
    s32 cs = math_truncToInt(math_cosf(headingDeg * MATH_DEG_TO_RAD) * 4096.0f);
    s32 sn = math_truncToInt(math_sinf(headingDeg * MATH_DEG_TO_RAD) * 4096.0f);
    s32 drawn = 0;
    for (s32 i = start; i >= 0 && i < count && drawn < wanted; i += direction) {
        SceneryItem* item = &items[i];
        s32 key = scenery_axisKey(item, axis);
        if (key < nearEdge || key > farEdge) break;
        s32 d = math_approxLength3i(item->x - x, item->y - y, item->z - z);
        if (d >= range) continue;
        s32 type = scenery_type(item);
        if (d < scenery_nearest[type]) scenery_nearest[type] = (s16)d;
        s32 p = math_approxLength3i(item->x - viewX, item->y - viewY, item->z - viewZ);
        if (p <= SCENERY_NEAR_VIEW) continue;
        s32 fade = range - d;
        if (p < SCENERY_FADE_VIEW) fade = fade * (p - SCENERY_NEAR_VIEW) / (SCENERY_FADE_VIEW - SCENERY_NEAR_VIEW);
        s32 alpha = fade / 2 > 255 ? 255 : fade / 2;
        const SceneryTypeInfo* info = &scenery_types[type];
        if (!scenery_prepareTexture(type)) continue;
        u8& rustle = scenery_rustle(item);
        bool near = scenery_origin[0] != 0 &&
                    math_approxLength3i(item->x - scenery_origin[0], item->y - scenery_origin[1],
                                        item->z - scenery_origin[2]) < SCENERY_ORIGIN_REACH;
        if (near && info->format == 0) {
            if (rustle != SCENERY_RUSTLE_ORIGIN) {
                rustle = SCENERY_RUSTLE_ORIGIN;
                spritefx_plantBurst(item->x, item->y + 68, item->z, 0, 0, 255, 0);
            }
        } else if (rustle <= SCENERY_RUSTLE_IDLE) {
            if (d < SCENERY_CAMERA_REACH && info->format == 0) {
                rustle = SCENERY_RUSTLE_CAMERA;
                spritefx_plantBurst(item->x, item->y + 68, item->z, 0, 0, 255, 0);
            }
        } else if (rustle > SCENERY_RUSTLE_ORIGIN) {
            rustle--;
        }
        s32 frame = item->phase;
        if (rustle > SCENERY_RUSTLE_IDLE) frame = info->rustleFrame;
        else if (info->frameTable != nullptr && frame < info->frameCount) frame = info->frameTable[frame];
        if (frame >= SCENERY_TYPE_TEXTURES) frame = 0;
        // The billboard: the bottom edge across the view, the top raised by
        // the height.
        s32 hw = (s8)item->width, h = (s8)item->height * 4;
        s32 ox = hw * cs >> 12, oz = hw * sn >> 12;
        u8 colour = (u8)(item->entry | SCENERY_COLOUR_BITS);
        u8* v = buffer + SCENERY_QUAD_BYTES * drawn;
        s32 sw = info->width * 32, th = info->height * 32;
        scenery_putVertex(v, item->x - ox, item->y, item->z - oz, 0, th, colour, (u8)alpha);
        scenery_putVertex(v + 16, item->x + ox, item->y, item->z + oz, sw, th, colour, (u8)alpha);
        scenery_putVertex(v + 32, item->x + ox, item->y + h, item->z + oz, sw, 0, colour, (u8)alpha);
        scenery_putVertex(v + 48, item->x - ox, item->y + h, item->z - oz, 0, 0, colour, (u8)alpha);
        scenery_quadTextures[parity][drawn] = (u16)(type * SCENERY_TYPE_TEXTURES + frame);
        drawn++;
    }
    scenery_drawnCount = drawn;
    // A random drawn item on its first frame, of a type that rustles, stirs.
    if (drawn > 0) {
        s32 k = (s32)(port_traced_random_next() % (u32)drawn);
        u16 tex = scenery_quadTextures[parity][k];
        if (tex % SCENERY_TYPE_TEXTURES == 0 && scenery_types[tex / SCENERY_TYPE_TEXTURES].format == 0) {
            // The item stands midway between the quad's bottom corners.
            s16 a[3], b[3];
            memcpy(a, buffer + SCENERY_QUAD_BYTES * k, sizeof a);
            memcpy(b, buffer + SCENERY_QUAD_BYTES * k + 16, sizeof b);
            spritefx_plantBurst((a[0] + b[0]) / 2, a[1] + 68, (a[2] + b[2]) / 2, 0, 1, 255, 0);
        }
    }
}

// A type no drawn item used this frame gives its inflated texture back.
static void scenery_releaseSlot(s32 type) {
    SceneryTextureSlot* slot = &scenery_slots[type];
    if (slot->used || slot->texture == nullptr) return;
    heap_free(slot->texture);
    slot->texture = nullptr;
    memset(slot->frames, 0, sizeof slot->frames);
}

void scenery_update() {
    if (sceneryItem_items == nullptr || sceneryItem_count <= 0 || playerRecords == nullptr) return;
    for (s32 t = 0; t < SCENERY_TYPES; t++) scenery_slots[t].used = 0;
    // Around the first character, seen from the first player's view.
    const Character* ch = &characters[0];
    const Player* player = player_get(0);
    scenery_query(math_truncToInt(ch->posX), math_truncToInt(ch->posY), math_truncToInt(ch->posZ),
                  SCENERY_QUERY_RANGE, player->viewYaw, math_truncToInt(player->eye[0]),
                  math_truncToInt(player->eye[1]), math_truncToInt(player->eye[2]));
    for (s32 t = 0; t < SCENERY_TYPES; t++) scenery_releaseSlot(t);
}

// The texture load of one frame: image, load tile, sync, the block, then the
// render tile and its size.
static DisplayListCommand* scenery_loadTexture(DisplayListCommand* gfx, u32 address, u32 width, u32 height) {
    u32 texels = width * height;
    u32 line = (width * 2 + 7) / 8;   // 64-bit words a row
    u32 dxt = line == 0 ? 0 : (2048 + line - 1) / line;
    if (texels > 2048) texels = 2048;
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x100000), 0x07000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x07000000 | (texels - 1) << 12 | (dxt & 0xFFF));
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x100000 | (line & 0x1FF) << 9), 0);
    return dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), ((width - 1) * 4 & 0xFFF) << 12 | ((height - 1) * 4 & 0xFFF));
}

DisplayListCommand* scenery_emit(DisplayListCommand* gfx, s32 pass) {
    // Once a view: single player draws the quads in the first world pass,
    // split screen (which has no first-pass scenery) in the second.
    if (pass != (game_multiplayer ? 2 : 1)) return gfx;
    s32 parity = game_frameParity & 1;
    s32 n = scenery_drawnCount;
    const u8* vertices = scenery_vertexBuffers[parity];
    if (sceneryItem_count <= 0 || n <= 0 || vertices == nullptr) return gfx;
    DisplayListCommand* start = gfx;
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)scenery_renderSetup);
    s32 loaded = -1;
    for (s32 g = 0; g < n; g += SCENERY_QUADS_PER_LOAD) {
        s32 quads = n - g < SCENERY_QUADS_PER_LOAD ? n - g : SCENERY_QUADS_PER_LOAD;
        u32 count = (u32)quads * 4;
        gfx = dl_emit(gfx, dl_word(DL_OP_VTX, count << 12 | count << 1),
                      (u32)(uintptr_t)(vertices + SCENERY_QUAD_BYTES * g));
        for (s32 q = 0; q < quads; q++) {
            s32 texture = scenery_quadTextures[parity][g + q];
            if (texture != loaded) {
                const SceneryTypeInfo* info = &scenery_types[texture / SCENERY_TYPE_TEXTURES];
                gfx = scenery_loadTexture(gfx, scenery_slots[texture / SCENERY_TYPE_TEXTURES].frames[texture % SCENERY_TYPE_TEXTURES],
                                          info->width, info->height);
                loaded = texture;
            }
            u32 v = (u32)q * 8;   // four vertices, two index units each
            gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, v << 16 | (v + 2) << 8 | (v + 4)), v << 16 | (v + 4) << 8 | (v + 6));
        }
        if (gfx - game_frameDisplayLists[parity] > game_displayListBudget) return start;
    }
    return gfx;
}

void scenery_inflatePending() {
    for (s32 t = 0; t < SCENERY_TYPES; t++) {
        SceneryTextureSlot* slot = &scenery_slots[t];
        if (slot->compressed == nullptr) continue;
        scenery_inflateSlot(t);
        if (slot->texture != nullptr) {
            heap_free(slot->compressed);
            slot->compressed = nullptr;
        }
    }
}

void scenery_endFrame() { scenery_inflatePending(); }

void scenery_addFrameItem(s16, s16, s16, Player*, s32, s32) { port_left_out("scenery_addFrameItem"); }

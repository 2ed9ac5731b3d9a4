// The level's look-at points.
#include "game/characters/character_look.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Turns a level's look-at asset into an array on the level heap and retires points by index.
// Loading clears the three shared globals first and sets the count last, so a missing asset leaves
// an empty list. Retiring marks a point and may lower the count, but never moves entries, so the
// other indices stay valid.
GAME_BSS2 LookAtPoint* lookAt_points;
GAME_BSS2 s32 lookAt_count;
GAME_BSS2 s32 lookAt_scanStart;

namespace {

enum : u32 {
    LOOKAT_RECORD_SIZE = 24,  // six big-endian floats: x, y, z, radius, height, last
    LOOKAT_ASSET_GROUP = 3,
    LOOKAT_ASSET_KIND = 12,
    LOOKAT_ASSET_PART = 3,
};

// Assembling the word byte by byte makes the result independent of host byte order and of the
// alignment of p.
float lookAt_readFloat(const u8* p) {
    u32 w = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// Truncated toward zero; values beyond the 16-bit range (or not numbers) are
// held at its ends instead of wrapping.
s16 lookAt_toShort(float f) {
    // The negated test also catches NaN, which becomes 0.
    if (!(f > -32768.0f)) return f != f ? 0 : -32768;
    if (f >= 32767.0f) return 32767;
    return (s16)(s32)f;
}

}  // namespace

s32 lookAt_loadPoints(s32 level) {
    lookAt_points = nullptr;
    lookAt_count = 0;
    lookAt_scanStart = 0;
    u32 size = 0;
    u8* asset = (u8*)rom_loadAsset(&size, 4, LOOKAT_ASSET_GROUP, LOOKAT_ASSET_KIND, level, LOOKAT_ASSET_PART);
    if (asset == nullptr) return 0;
    // Division drops a partial last record: 50 bytes give 2 points.
    u32 count = size / LOOKAT_RECORD_SIZE;
    if (count != 0) {
        lookAt_points = (LookAtPoint*)port_heap_alloc(count * sizeof(LookAtPoint), HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
        for (u32 i = 0; i < count; i++) {
            const u8* r = asset + i * LOOKAT_RECORD_SIZE;
            float x = lookAt_readFloat(r), radius = lookAt_readFloat(r + 12);
            LookAtPoint* p = &lookAt_points[i];
            p->x = lookAt_toShort(x);
            p->y = lookAt_toShort(lookAt_readFloat(r + 4));
            p->z = lookAt_toShort(lookAt_readFloat(r + 8));
            p->state = LOOKAT_ACTIVE;
            p->radiusSq = radius * radius;
            p->height = lookAt_toShort(lookAt_readFloat(r + 16));
            // The edges come from the untruncated floats: x 10.6 with radius 2.5 gives 13 and 8.
            p->xMax = lookAt_toShort(x + radius);
            p->xMin = lookAt_toShort(x - radius);
            p->last = lookAt_toShort(lookAt_readFloat(r + 20));
        }
    }
    heap_free(asset);
    lookAt_count = (s32)count;
    return lookAt_count;
}

void lookAt_disablePoint(s32 index) {
    // The count may already have shrunk, so an index valid at load can be ignored here.
    if (index < 0 || index >= lookAt_count) return;
    lookAt_points[index].state = LOOKAT_USED;
    // Used points at the end drop out of the scan; the count stops at 0.
    while (lookAt_count > 0 && (lookAt_points[lookAt_count - 1].state & 2) != 0) lookAt_count--;
}

s32 character_loadDrawRecords(s32 map) { return lookAt_loadPoints(map); }

// Disables the point whatever state is passed, and returns index even when it is out of range.
s32 character_setDrawRecordState(s32 index, s32 state) {
    (void)state;
    lookAt_disablePoint(index);
    return index;
}

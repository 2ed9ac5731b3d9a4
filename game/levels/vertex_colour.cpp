// Vertex-colour animation: saves the colours of the vertices that take part
// once per level and blends them toward the colour keys on request.
#include "game/levels/vertex_colour.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_find.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Takes copies of vertex colours while they are still unblended, then writes each blend from those
// copies rather than from what is on screen, so repeated calls do not drift. vtxColour_saveInitial
// has to run once the level's scene blocks, props and key rows are in place, and before any blend.
// It fills vtxColour_saved, which vtxColour_apply only reads, either as whole vertex arrays or,
// under the per-key flag, as one small copy per key. The scene and prop entry points turn their
// arguments into a key row and hand over to vtxColour_apply.
enum : u32 { VTXCOLOUR_COLOUR_OFFSET = 12 };  // red, green, blue bytes of a 16-byte vertex

GAME_BSS2 u8 vtxColour_rowCount;
GAME_BSS2 u8* vtxColour_keyCounts;
GAME_BSS2 ColourKey** vtxColour_keys;
GAME_BSS2 VtxColourSaved vtxColour_saved;

// Without a level descriptor the flags read as 0, which makes both saving and applying return
// early.
static u8 vtxColour_flags() { return level_descriptor != nullptr ? level_descriptor->colourAnimFlags : 0; }

static void* vtxColour_alloc(u32 size) { return port_heap_alloc(size, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL); }

// The vertex array and count a row's keys name: scene block r, or prop r - 4.
static u8* vtxColour_rowVertices(s32 row, u32* count) {
    if (row < VTXCOLOUR_SCENE_ROWS) {
        *count = level_sceneSets[row].vertexCount;
        return level_sceneSets[row].vertices;
    }
    s32 n = row - VTXCOLOUR_SCENE_ROWS;
    // count is left unwritten on this path, so callers must test the returned pointer before using
    // it.
    if (prop_array == nullptr || n >= prop_count) return nullptr;
    *count = prop_array[n].vertexCount;
    return prop_array[n].modelVertices;
}

static void vtxColour_copyColours(const u8* vertices, u32 count) {
    // The saved count is in vertices, so the next free byte is three times that: after 10
    // vertices, copying resumes at byte 30.
    u8* out = vtxColour_saved.colours + 3u * vtxColour_saved.count;
    for (u32 i = 0; i < count; i++)
        memcpy(out + 3 * i, vertices + i * LEVEL_SCENE_VERTEX_SIZE + VTXCOLOUR_COLOUR_OFFSET, 3);
    vtxColour_saved.count = (u16)(vtxColour_saved.count + count);
}

static bool vtxColour_propHasVertices(const Prop* p) { return p->vertexCount != 0 && p->modelVertices != nullptr; }

// With per-key copies: each key's listed vertices as they are now. A row
// whose vertices are missing, or a key listing a vertex past the count,
// keeps no copy and is not applied.
static void vtxColour_saveKeyTables() {
    u32 rows = vtxColour_rowCount;
    if (rows == 0 || vtxColour_keyCounts == nullptr || vtxColour_keys == nullptr) return;
    u8*** table = (u8***)vtxColour_alloc(rows * sizeof(u8**));
    if (table == nullptr) return;
    // Null entries are how vtxColour_apply recognises a row or key without a copy, so the table
    // must be cleared before rows can be skipped.
    memset(table, 0, rows * sizeof(u8**));
    vtxColour_saved.keyTables = table;
    for (u32 r = 0; r < rows; r++) {
        u32 keys = vtxColour_keyCounts[r];
        if (keys == 0 || vtxColour_keys[r] == nullptr) continue;
        u32 count = 0;
        const u8* vertices = vtxColour_rowVertices((s32)r, &count);
        if (vertices == nullptr) continue;
        u8** perKey = (u8**)vtxColour_alloc(keys * sizeof(u8*));
        if (perKey == nullptr) continue;
        memset(perKey, 0, keys * sizeof(u8*));
        table[r] = perKey;
        for (u32 k = 0; k < keys; k++) {
            const ColourKey* key = &vtxColour_keys[r][k];
            if (key->count <= 0) continue;
            bool inRange = true;
            // One index out of range drops the whole key, because the copy is packed by list
            // position and has no way to mark a gap.
            for (s32 i = 0; i < key->count; i++) inRange = inRange && key->indices[i] < count;
            if (!inRange) continue;
            u8* copy = (u8*)vtxColour_alloc(3u * (u32)key->count);
            if (copy == nullptr) continue;
            for (s32 i = 0; i < key->count; i++)
                memcpy(copy + 3 * i, vertices + key->indices[i] * LEVEL_SCENE_VERTEX_SIZE + VTXCOLOUR_COLOUR_OFFSET, 3);
            perKey[k] = copy;
        }
    }
}

void vtxColour_saveInitial() {
    // Clearing first means that an early return below leaves null pointers, which vtxColour_apply
    // treats as nothing to blend.
    memset(&vtxColour_saved, 0, sizeof vtxColour_saved);
    u8 flags = vtxColour_flags();
    if (flags == 0) return;

    // This sum must count at least every vertex the copy loops below accept, since copying does no
    // bounds check of its own.
    u32 total = 0;
    if (flags & VTXCOLOUR_FLAG_SCENE)
        for (u32 b = 0; b < LEVEL_SCENE_SETS; b++)
            if (level_sceneSets[b].vertices != nullptr) total += level_sceneSets[b].vertexCount;
    if (flags & VTXCOLOUR_FLAG_PROPS)
        for (s32 n = 0; n < prop_count; n++)
            if (vtxColour_propHasVertices(&prop_array[n])) total += prop_array[n].vertexCount;

    // The extra byte keeps the request above zero when no vertices are counted, as when only the
    // per-key flag is set.
    vtxColour_saved.colours = (u8*)vtxColour_alloc(total * 3 + 1);
    if (vtxColour_saved.colours == nullptr) return;

    if (flags & VTXCOLOUR_FLAG_SCENE) {
        for (u32 b = 0; b < LEVEL_SCENE_SETS; b++) {
            const SceneSet* s = &level_sceneSets[b];
            if (s->vertices == nullptr || s->vertexCount == 0) continue;
            // The start must be taken before the copy, which advances the saved count.
            vtxColour_saved.blockStarts[b] = vtxColour_saved.colours + 3u * vtxColour_saved.count;
            vtxColour_copyColours(s->vertices, s->vertexCount);
        }
    }
    if ((flags & VTXCOLOUR_FLAG_PROPS) && prop_count > 0) {
        vtxColour_saved.propStarts = (u16*)vtxColour_alloc((u32)prop_count * sizeof(u16));
        if (vtxColour_saved.propStarts != nullptr) {
            for (s32 n = 0; n < prop_count; n++) {
                const Prop* p = &prop_array[n];
                if (!vtxColour_propHasVertices(p)) {
                    vtxColour_saved.propStarts[n] = VTXCOLOUR_NO_START;
                    continue;
                }
                vtxColour_saved.propStarts[n] = vtxColour_saved.count;
                vtxColour_copyColours(p->modelVertices, p->vertexCount);
            }
        }
    }
    if (flags & VTXCOLOUR_FLAG_PER_KEY) vtxColour_saveKeyTables();
}

// row picks the keys, while kind and propIndex pick the vertices written; nothing here checks that
// they agree, so callers must pass a matching set.
void vtxColour_apply(s32 row, s32 kind, u16 factor, s32 key, s32 propIndex) {
    if (row < 0 || row >= vtxColour_rowCount || vtxColour_keyCounts == nullptr || vtxColour_keys == nullptr) return;
    s32 n = vtxColour_keyCounts[row];
    const ColourKey* keys = vtxColour_keys[row];
    if (n == 0 || keys == nullptr) return;
    u8 flags = vtxColour_flags();
    bool perKey = (flags & VTXCOLOUR_FLAG_PER_KEY) != 0;
    // Per-key mode passes without the scene or prop flag; its copies are tested further down
    // instead.
    if (!perKey && !(flags & (kind == 0 ? VTXCOLOUR_FLAG_SCENE : VTXCOLOUR_FLAG_PROPS))) return;

    s32 first = key, last = key;
    // Tested before the range check, since 255 is never a valid key number: a byte-sized key count
    // ends at key 254 at most.
    if (key == VTXCOLOUR_ALL_KEYS) {
        first = 0;
        last = n - 1;
    } else if (key < 0 || key >= n) {
        return;
    }

    u8* target;
    u32 count;
    const u8* saved = nullptr;
    if (kind == 0) {
        target = level_sceneSets[0].vertices;
        count = level_sceneSets[0].vertexCount;
        saved = vtxColour_saved.blockStarts[0];
    } else {
        if (prop_array == nullptr || propIndex < 0 || propIndex >= prop_count) return;
        const Prop* p = &prop_array[propIndex];
        // Saved colours come from the model's vertices, but the blend goes into the draw copy
        // chosen by frame parity; the other copy is untouched by this call.
        target = p->drawVertices[game_frameParity & 1];
        count = p->vertexCount;
        if (vtxColour_saved.colours != nullptr && vtxColour_saved.propStarts != nullptr &&
            vtxColour_saved.propStarts[propIndex] != VTXCOLOUR_NO_START)
            saved = vtxColour_saved.colours + 3u * vtxColour_saved.propStarts[propIndex];
    }
    if (target == nullptr) return;
    u8** copies = perKey && vtxColour_saved.keyTables != nullptr ? vtxColour_saved.keyTables[row] : nullptr;
    // With no starting colours there is nothing to blend from, so the target keeps what it has.
    if (perKey ? copies == nullptr : saved == nullptr) return;

    for (s32 k = first; k <= last; k++) {
        const ColourKey* d = &keys[k];
        const u8* copy = perKey ? copies[k] : nullptr;
        if (perKey && copy == nullptr) continue;
        for (s32 i = 0; i < d->count; i++) {
            u32 v = d->indices[i];
            // Whole-array mode has not checked the indices before this point; the test guards both
            // the read of the saved colours and the write.
            if (v >= count) continue;
            // Per-key copies are indexed by list position, whole-array copies by vertex. If a key
            // lists vertices 7 and 2, the second entry reads bytes 3 to 5 of the copy, or 6 to 8
            // of the saved array.
            const u8* o = perKey ? copy + 3 * i : saved + 3 * v;
            const u8* q = d->colours + 3 * i;
            u8* out = target + v * LEVEL_SCENE_VERTEX_SIZE + VTXCOLOUR_COLOUR_OFFSET;
            // Factor 0 gives the saved colour and 256 the key colour. From 100 toward 200 at
            // factor 64: 6400 >> 8 is 25, giving 125. A vertex listed by several keys ends with
            // the last key's blend, not a sum.
            for (s32 c = 0; c < 3; c++) out[c] = (u8)(o[c] + ((s32)factor * (q[c] - o[c]) >> 8));
        }
    }
}

void vtxColour_applyScene(s32 factor, s32 key) { vtxColour_apply(0, 0, (u16)factor, key, 0); }

// A prop's colour keys are the row that follows the scene rows at its index.
void vtxColour_applyProp(s32 factor, s32 key, s32 propId) {
    Prop* p = prop_findById(propId);
    if (p == nullptr) return;
    // The id is not an array position, so the index comes from the pointer; index 2 uses key row
    // 6.
    s32 index = (s32)(p - prop_array);
    vtxColour_apply(VTXCOLOUR_SCENE_ROWS + index, 1, (u16)factor, key, index);
}

// Vertex morphs: the blend of a character's face from one morph target to
// the next, the targets loaded on demand and aged out when unused.
#include "game/levels/morph.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/rom_assets.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

enum : s32 {
    MORPH_TAG = HEAP_TAG_LEVEL,
    MORPH_ASSET_GROUP = 4,
    MORPH_ASSET_KIND = 19,
    MORPH_VERTEX_BYTES = 6,  // x, y, z
};

// The row index is also the set number in the asset path. The vertex counts fix the only accepted
// asset size: part 0 of set 0 must be 337 x 6 = 2022 bytes.
const MorphSet morph_sets[MORPH_SETS] = {
    {0, 16, {337, 12, 12}},
    {58, 7, {109, 25, 24}},
};

GAME_BSS2 MorphTargetEntry** morph_partTables[MORPH_SETS];

// Clears the pointers without freeing what they point to.
void morph_resetSets() { memset(morph_partTables, 0, sizeof morph_partTables); }

static s32 morph_setOfKind(s32 kind) {
    for (s32 s = 0; s < MORPH_SETS; s++)
        if (morph_sets[s].kind == kind) return s;
    return -1;
}

// Accepts a half-built table, since morph_allocTables calls it after a failed allocation; a null
// part is skipped. Targets go before the array that holds their pointers.
static void morph_freeTables(s32 set) {
    MorphTargetEntry** table = morph_partTables[set];
    if (table == nullptr) return;
    for (s32 p = 0; p < MORPH_PARTS; p++) {
        if (table[p] == nullptr) continue;
        for (s32 t = 0; t < morph_sets[set].targetCount; t++)
            if (table[p][t].target != nullptr) heap_free(table[p][t].target);
        heap_free(table[p]);
    }
    heap_free(table);
    morph_partTables[set] = nullptr;
}

static bool morph_allocTables(s32 set) {
    if (morph_partTables[set] != nullptr) return true;
    const u32 entries = morph_sets[set].targetCount * sizeof(MorphTargetEntry);
    MorphTargetEntry** table =
        (MorphTargetEntry**)port_heap_alloc(MORPH_PARTS * sizeof(MorphTargetEntry*), MORPH_TAG, 2, HEAP_MODE_NULL);
    if (table == nullptr) return false;
    // Zeroed before any part is allocated, so that morph_freeTables can tell the parts that were
    // made from those that were not.
    memset(table, 0, MORPH_PARTS * sizeof(MorphTargetEntry*));
    morph_partTables[set] = table;
    for (s32 p = 0; p < MORPH_PARTS; p++) {
        table[p] = (MorphTargetEntry*)port_heap_alloc(entries, MORPH_TAG, 2, HEAP_MODE_NULL);
        if (table[p] == nullptr) {
            morph_freeTables(set);
            return false;
        }
        memset(table[p], 0, entries);
    }
    return true;
}

// The target's positions for the part, loading them when not resident; null
// when the asset is missing or does not hold one position per vertex.
static const s16* morph_target(s32 set, s32 part, s32 target) {
    MorphTargetEntry* e = &morph_partTables[set][part][target];
    if (e->target == nullptr) {
        u32 size = 0;
        void* block = rom_loadAsset(&size, 5, MORPH_ASSET_GROUP, MORPH_ASSET_KIND, set, part, target);
        if (block == nullptr) return nullptr;
        // The blend loop reads three halfwords per vertex with no further check, so a block of any
        // other size is refused here.
        if (size != (u32)morph_sets[set].partVertices[part] * MORPH_VERTEX_BYTES) {
            heap_free(block);
            return nullptr;
        }
        // Runs once per load: a resident target skips this branch and is not converted again.
        port_convert_halfwords(block, size);
        e->target = (s16*)block;
    }
    // Each request restarts the count, so both ends of a running blend stay resident.
    e->keepAlive = MORPH_KEEP_ALIVE;
    return e->target;
}

// Pausing holds the weight still. With duration 20 the rate is 0.05, so a frame of 2 ticks adds
// 0.1.
static void morph_advance(MorphState* m) {
    if (game_paused == 0) m->weight += (float)game_frameTicks * m->rate;
    if (m->weight > 1.0f) m->weight = 1.0f;
}

// A change in mid-blend starts from the full shape of the old target, not from the half-blended
// one. Durations below 1 count as 1, which also avoids dividing by zero.
static void morph_takeTarget(MorphState* m, s32 target, s32 duration) {
    if (m->current != MORPH_NO_TARGET) m->previous = m->current;
    m->current = (u8)target;
    m->weight = 0.0f;
    m->rate = 1.0f / (float)(duration > 1 ? duration : 1);
    m->framesLeft = MORPH_KEEP_ALIVE;
}

s32 morph_blendTargets(s32 target, s32 duration, s32 slot) {
    // The unsigned cast makes a negative slot a large number, so one comparison rejects both ends.
    if ((u32)slot >= CHARACTER_SLOTS) return -1;
    Character* ch = &characters[slot];
    if (ch->formKinds == nullptr) return -1;
    const s32 kind = character_currentFormKind(ch);
    const s32 set = morph_setOfKind(kind);
    if (set < 0 || (u32)target >= morph_sets[set].targetCount) return -1;
    // The blend state is the character's extra block, made at spawn for the two kinds.
    MorphState* m = (MorphState*)ch->extraBlock;
    if (m == nullptr) return -1;

    const MorphSet& s = morph_sets[set];
    const u32 vertices = (u32)s.partVertices[0] + s.partVertices[1] + s.partVertices[2];
    // Form indices 0 and 1 share the first pair of buffers, and the frame parity picks one of the
    // pair: index 3 on an odd frame gives buffer 2 x 2 + 1 = 5.
    const s32 form = ch->formIndex != 0 ? ch->formIndex - 1 : 0;
    u8* buffer = (u8*)ch->formVertexBuffers[2 * form + (game_frameParity & 1)];
    // With nowhere to write, the blend clock still runs, so the face is at the right stage once
    // its model and buffer exist.
    if (kindModels[kind] == nullptr || kindVertexCounts[kind] < vertices || buffer == nullptr) {
        if (target == m->current) morph_advance(m);
        else morph_takeTarget(m, target, duration);
        m->framesLeft = MORPH_KEEP_ALIVE;
        return -1;
    }
    if (target != m->current) {
        // Settled: returning before any target is requested lets morph_ageTargets free them.
        morph_takeTarget(m, target, duration);
    } else if (m->framesLeft == 0) {
        m->previous = m->current;
        return 0;
    }
    if (!morph_allocTables(set)) return -1;
    morph_advance(m);

    u32 first = 0;
    for (s32 p = 0; p < MORPH_PARTS; p++) {
        const s16* to = morph_target(set, p, m->current);
        if (to == nullptr) return -1;
        // Without a distinct previous target both ends are the same, so the target's shape appears
        // at once whatever the weight.
        const s16* from = to;
        if (m->previous != MORPH_NO_TARGET && m->previous != m->current) {
            from = morph_target(set, p, m->previous);
            if (from == nullptr) {
                MorphTargetEntry* e = &morph_partTables[set][p][m->current];
                heap_free(e->target);
                e->target = nullptr;
                return -1;
            }
        }
        for (u32 v = 0; v < s.partVertices[p]; v++) {
            // Parts lie one after another in the buffer: in set 0 they start at vertices 0, 337
            // and 349. Only the position at the head of each vertex is written.
            s16* out = (s16*)(buffer + (first + v) * KIND_VERTEX_SIZE);
            for (s32 c = 0; c < 3; c++) {
                const float a = from[v * 3 + c], b = to[v * 3 + c];
                out[c] = (s16)math_truncToInt(a + (b - a) * m->weight);
            }
        }
        first += s.partVertices[p];
    }
    // The full-weight shape is written on three calls (framesLeft 3 to 2, 1, 0), so both parity
    // buffers can receive it before the early return above takes over.
    if (m->weight < 1.0f) m->framesLeft = MORPH_KEEP_ALIVE;
    else if (m->framesLeft != 0) m->framesLeft--;
    return 0;
}

// After its last request a target's count goes 3, 2, 1, 0 and it is freed on the third pass. The
// part arrays stay allocated, and the null pointer makes morph_target load it again.
void morph_ageTargets() {
    for (s32 set = 0; set < MORPH_SETS; set++) {
        MorphTargetEntry** table = morph_partTables[set];
        if (table == nullptr) continue;
        for (s32 p = 0; p < MORPH_PARTS; p++) {
            if (table[p] == nullptr) continue;
            for (s32 t = 0; t < morph_sets[set].targetCount; t++) {
                MorphTargetEntry* e = &table[p][t];
                if (e->target == nullptr) continue;
                if (e->keepAlive != 0) e->keepAlive--;
                if (e->keepAlive != 0) continue;
                heap_free(e->target);
                e->target = nullptr;
            }
        }
    }
}

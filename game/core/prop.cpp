/*
 * Builds the level's props from two sets of placement records and prepares them for their first
 * frame. level_loadProps puts both sets into one array, the level's own first, finds or loads each
 * model, settles sizes and draw vertices, and then hands out the missing ids. level_initProps
 * depends on that array: it computes matrices or transformed vertices, passes colliding props to
 * the collision code, and looks up the floor below static props. level_selectSpecialProp also
 * needs the loaded array and publishes one prop's display list and vertices. Matrices and draw
 * vertices exist twice, so that two frames can each have their own.
 */
#include "game/core/prop.h"

#include <cstring>

#include "game/collision/collision_pending_scene.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/math_convert.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/levels/levels_pending_scene.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/prop_passes.h"
#include "port_convert.h"
#include "port_fpu.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

GAME_BSS Prop* prop_array;
GAME_BSS s32 prop_count;
// Splits prop_array: lower indices come from the level's own set, the rest from the shared one.
GAME_BSS u8 prop_firstSetCount;
GAME_BSS FixedMatrix* prop_matrices[2];
GAME_BSS u32* prop_levelWords;
GAME_BSS u8* prop_levelBytes;
GAME_BSS u32* prop_wordArrays[4];
GAME_BSS u32* prop_buildWords;
GAME_BSS FixedMatrix prop_identity[2];
// Counts props whose given sizeA is smaller than the radius measured from the model; the given
// size is kept.
GAME_BSS s32 prop_radiusShortfalls;
GAME_BSS u8 prop_specialIndex;
GAME_BSS DisplayListCommand* prop_specialDisplayList;
GAME_BSS u8* prop_specialVertices;

enum : s32 {
    PROP_ALIGN = 2,
    PROP_KIND_A = 40,
    PROP_KIND_B = 66,
    // The collision code's temporary mode: the prop's triangle bounds are
    // worked out in world space and no transformed buffer is kept.
    PROP_TRANSFORM_TEMPORARY = 1,
};

// Can return null, so callers test the result.
static void* prop_alloc(u32 size) { return heap_alloc(size, HEAP_TAG_LEVEL, PROP_ALIGN, 0, HEAP_MODE_NULL); }

s32 prop_boundingRadius(const u8* vertices, s32 count, const float scale[3]) {
    // Compares squared distances from the model's origin and takes a single root at the end. A
    // vertex (3, 4, 0) with scale 2 lies at (6, 8, 0) and gives 10. Fractions are cut off, and no
    // vertices give 0.
    float largest = 0.0f;
    for (s32 i = 0; i < count; i++) {
        s16 c[3];
        memcpy(c, vertices + PROP_VERTEX_SIZE * i, sizeof c);
        float x = c[0] * scale[0], y = c[1] * scale[1], z = c[2] * scale[2];
        float d = x * x + y * y + z * z;
        if (d > largest) largest = d;
    }
    return math_truncToInt(port_sqrtf(largest));
}

// The model taken by a prop: from the model table (index) or a scene block.
struct PropModel {
    // tableBlock is set only for a model from the table and stays null for a scene block.
    DisplayListCommand* displayList;
    u8* vertices;
    u32 vertexCount;
    void* second;
    void* third;
    u8* tableBlock;
    u32 size;
};

static void prop_modelFromHeader(PropModel* m, u8* block, u32 size) {
    const SceneBlockHeader* h = (const SceneBlockHeader*)block;
    m->displayList = h->displayList;
    m->vertices = block + LEVEL_SCENE_BLOCK_HEADER;
    // The vertices fill the space between the header and the display list, so their count is that
    // gap divided by the vertex size. Without a display list there is no end to measure to, and
    // the count is 0.
    m->vertexCount = h->displayList != nullptr ? (u32)((u8*)h->displayList - m->vertices) / PROP_VERTEX_SIZE : 0;
    m->second = h->second;
    m->third = h->third;
    m->size = size;
}

static void prop_takeModel(Prop* p, const PropModel* m) {
    p->displayList = m->displayList;
    p->modelVertices = m->vertices;
    p->vertexCount = (u16)m->vertexCount;
    p->modelSecond = m->second;
    p->modelThird = m->third;
}

// The placement of prop i: the level's set first, then the shared one.
static PropPlacement* prop_placement(PropPlacement* first, PropPlacement* shared, s32 i) {
    // With 10 props in the first set, prop 12 is shared[2].
    return i < prop_firstSetCount ? &first[i] : &shared[i - prop_firstSetCount];
}

static bool prop_loadModel(Prop* p, const PropPlacement* pl, bool* fresh) {
    PropModel m = {};
    *fresh = false;
    // A modelWord of 0 selects the model table; other values select a block of the loaded scene by
    // the same index field. In both cases an offset of 0 means that there is no model.
    if (pl->modelWord == 0) {
        u32 size = 0;
        AssetDirEntry* t = rom_loadAssetTable(&size, LEVEL_SCENE_BLOCK_HEADER / 8, nullptr, 3, 2, 3, pl->model);
        if (t == nullptr || t->offset == 0) return false;
        // Converted before the header is read, since the header fields are taken straight from the
        // block.
        port_convert_scene_model(t, size);
        prop_modelFromHeader(&m, (u8*)t, size);
        m.tableBlock = (u8*)t;
    } else {
        if (level_sceneTable == nullptr || pl->model >= level_sceneBlockCount) return false;
        const AssetDirEntry* e = &level_sceneTable[pl->model];
        if (e->offset == 0) return false;
        prop_modelFromHeader(&m, (u8*)(uintptr_t)e->offset, e->sizeFlags);
    }
    prop_takeModel(p, &m);
    p->tableBlock = m.tableBlock;
    if (m.displayList != nullptr) {
        texture_resolveDisplayList(m.displayList, 1, 1, TEXTURE_PRIORITY_LEVEL, nullptr);
        // The display list is relocated against the start of the whole block. For a scene block
        // that start is found by stepping back from the vertices over the header.
        const u8* base = m.tableBlock != nullptr ? m.tableBlock : m.vertices - LEVEL_SCENE_BLOCK_HEADER;
        prop_relocateMoveMem(m.displayList, (u32)(uintptr_t)base, base + m.size);
    }
    *fresh = true;
    return true;
}

static void prop_fill(Prop* p, const PropPlacement* pl, s32 index) {
    // Cleared first, so fields not set below start at zero, among them the model pointers that the
    // lender search tests.
    memset(p, 0, sizeof *p);
    for (s32 k = 0; k < 3; k++) {
        p->rotation[k] = (float)pl->rotation[k];
        p->position[k] = pl->position[k];
        p->scale[k] = pl->scale[k];
    }
    p->kindData0 = pl->kindData0;
    p->kindData1 = pl->kindData1;
    p->modelFlags = pl->flags & (u8)~PROP_MODEL_CLEARED_BIT;
    // Small kinds are rows of the kind table; from PROP_KIND_ROUTINE upwards the value itself is
    // the address of the update routine.
    if (pl->kind < PROP_KIND_ROUTINE) {
        const PropKindEntry* k = prop_kindRow(pl->kind);
        p->update = k->update;
        p->second = k->second;
        p->kindByte = k->byte;
        if (pl->kind == PROP_KIND_A || pl->kind == PROP_KIND_B) p->modelFlags |= PROP_MODEL_KIND_BIT;
    } else {
        p->update = (PropRoutine)(uintptr_t)pl->kind;
    }
    bool behaviour = p->update != nullptr || pl->kind == PROP_KIND_WITH_BEHAVIOUR;
    // Without an update routine a prop collides; with one, it gets the kind bits only while byte52
    // is 0. The modelWord then has the last word: 2 clears both and 1 sets collision.
    p->flags = p->update == nullptr ? PROP_FLAG_COLLISION : (pl->byte52 != 0 ? 0 : PROP_FLAG_KIND_BITS);
    if (!behaviour) p->flags |= PROP_FLAG_STATIC;
    if (pl->modelWord == 2) p->flags &= (u8)~(PROP_FLAG_COLLISION | PROP_FLAG_KIND_BITS);
    else if (pl->modelWord == 1) p->flags |= PROP_FLAG_COLLISION;

    if (pl->modelWord == 0 && level_propModelDefaults == nullptr) port_left_out("level_propModelDefaults");
    // Props with a table model take these fields from the model's defaults, provided the table of
    // defaults exists. Others use the values in their placement, and their mode stays 0.
    if (pl->modelWord == 0 && level_propModelDefaults != nullptr) {
        const PropModelDefaults* d = &level_propModelDefaults[pl->model];
        // One copy fills byte76 and the byte after it.
        memcpy(&p->byte76, &d->half76, 2);
        p->mode = d->mode;
        p->collision = d->collision;
        p->sizeA = d->sizeA;
        p->sizeB = d->sizeB;
        p->word108 = d->word108;
        p->word144 = d->word144;
    } else {
        p->byte76 = pl->byte44;
        p->byte77 = pl->byte45;
        p->collision = pl->collision;
        p->sizeA = pl->sizeA;
        p->sizeB = pl->sizeB;
        p->word108 = pl->word62;
        p->word144 = pl->word64;
    }
    if (pl->modelWord == 0 && pl->model == PROP_MODEL_INDEX_SPECIAL) p->kindData1 = 14;
    p->byte110 = pl->byte52;
    // The flag keeps the two model sources apart, as the same index can occur in both.
    prop_setModel(p, (u16)(pl->model | (pl->modelWord != 0 ? PROP_MODEL_OWN_SET : 0)));
    p->index = (u8)index;
    p->id = pl->id;
    p->byte115 = 4;
    p->half138 = 0xFFFF;
    p->half140 = 0xFFFF;
    p->byte142 = 0xFF;
}

static void prop_assignIds() {
    // An id of 0 in a placement means that one must be assigned. Ids already given are marked
    // first, so that an assigned one does not repeat them. The two sets are tracked separately, so
    // an id may occur once in each.
    u8 used[256] = {};
    s32 first = prop_firstSetCount;
    for (s32 i = 0; i < first; i++) used[prop_array[i].id] = 1;
    // The first set counts down: with 10 props the search starts at 245. When no candidate is
    // left, the prop gets PROP_ID_NONE.
    s32 candidate = 255 - first;
    for (s32 i = 0; i < first; i++) {
        Prop* p = &prop_array[i];
        if (p->id != 0) continue;
        while (candidate >= 1 && used[candidate]) candidate--;
        p->id = candidate >= 1 ? (u8)candidate : (u8)PROP_ID_NONE;
        if (candidate >= 1) used[candidate--] = 1;
    }
    u8 sharedUsed[256] = {};
    for (s32 i = first; i < prop_count; i++) sharedUsed[prop_array[i].id] = 1;
    for (s32 i = first; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        if (p->id != 0) continue;
        // The shared set takes the lowest free id, counting up from 1.
        s32 id = 1;
        while (id < (s32)PROP_ID_NONE && sharedUsed[id]) id++;
        p->id = (u8)id;
        if (id < (s32)PROP_ID_NONE) sharedUsed[id] = 1;
    }
}

// Stops at the first failed allocation; the caller then sets the counts to zero, so the incomplete
// arrays are not walked.
static bool prop_allocSideArrays() {
    u32 n = (u32)prop_count;
    for (s32 k = 0; k < 2; k++)
        if ((prop_matrices[k] = (FixedMatrix*)prop_alloc(n * sizeof(FixedMatrix))) == nullptr) return false;
    if ((prop_levelWords = (u32*)prop_alloc(n * 4)) == nullptr) return false;
    if ((prop_levelBytes = (u8*)prop_alloc(n)) == nullptr) return false;
    for (s32 k = 0; k < 4; k++)
        if ((prop_wordArrays[k] = (u32*)prop_alloc(n * 4)) == nullptr) return false;
    if ((prop_buildWords = (u32*)prop_alloc(n * 4)) == nullptr) return false;
    memset(prop_buildWords, 0, n * 4);
    return true;
}

void level_loadProps(s32 map, s32 flag) {
    void* first = nullptr;
    void* shared = nullptr;
    u32 firstSize = rom_loadAssetPtr(&first, 2, 11, map);
    u32 sharedSize = rom_loadAssetPtr(&shared, 3, 12, map, 2);
    // A missing asset counts as an empty set.
    if (first == nullptr) firstSize = 0;
    if (shared == nullptr) sharedSize = 0;
    s32 firstCount = (s32)(firstSize / PROP_PLACEMENT_SIZE);
    s32 sharedCount = (s32)(sharedSize / PROP_PLACEMENT_SIZE);
    // The limit follows from the 8-bit fields that hold the first set's count and each prop's
    // index.
    if (firstCount > 255 || firstCount + sharedCount > 255)
        port_fatal("level_loadProps: map %d has %d + %d props, at most 255", map, firstCount, sharedCount);
    // The records are converted in place, so this must come before prop_placement results are
    // read.
    port_convert_scene_records68(first, firstSize);
    port_convert_scene_records68(shared, sharedSize);
    prop_firstSetCount = (u8)firstCount;
    prop_count = firstCount + sharedCount;
    prop_specialIndex = PROP_ID_NONE;
    // Reset before the early return, so that a level without props leaves no pointers from the
    // previous one.
    prop_array = nullptr;
    memset(prop_matrices, 0, sizeof prop_matrices);
    if (prop_count == 0) return;
    prop_array = (Prop*)prop_alloc((u32)prop_count * PROP_SIZE);
    if (prop_array == nullptr || !prop_allocSideArrays()) {
        prop_firstSetCount = 0;
        prop_count = 0;
        return;
    }

    for (s32 i = 0; i < prop_count; i++) {
        PropPlacement* pl = prop_placement((PropPlacement*)first, (PropPlacement*)shared, i);
        Prop* p = &prop_array[i];
        prop_fill(p, pl, i);

        // An earlier prop of the same set with the same model lends it.
        s32 from = i < prop_firstSetCount ? 0 : prop_firstSetCount;
        bool haveModel = false, fresh = false;
        // Searching only the props before i suffices, because they already have their models.
        // Sharing also means that textures and addresses in a display list are resolved once, by
        // the prop that loaded it.
        for (s32 j = from; j < i; j++) {
            const PropPlacement* other = prop_placement((PropPlacement*)first, (PropPlacement*)shared, j);
            if (other->modelWord != pl->modelWord || other->model != pl->model) continue;
            const Prop* lender = &prop_array[j];
            // A prop whose own load failed, or whose model has no display list, cannot lend.
            if (lender->displayList == nullptr) continue;
            // tableBlock is not passed on, so only the prop that loaded the model refers to its
            // block.
            p->displayList = lender->displayList;
            p->modelVertices = lender->modelVertices;
            p->vertexCount = lender->vertexCount;
            p->modelSecond = lender->modelSecond;
            p->modelThird = lender->modelThird;
            haveModel = true;
            break;
        }
        if (!haveModel) haveModel = prop_loadModel(p, pl, &fresh);

        if (haveModel) {
            s32 radius = prop_boundingRadius(p->modelVertices, p->vertexCount, p->scale);
            // A size of 0 asks for the measured radius.
            if (p->sizeA == 0) {
                p->sizeA = (u16)radius;
                p->sizeB = (u16)radius;
            } else if (p->sizeA < radius) {
                prop_radiusShortfalls++;
            }
        }

        // Both frames draw from the model's vertices unless the prop needs its own. In that case
        // each frame gets a separate copy, which can be changed without touching other props that
        // share the model.
        p->drawVertices[0] = p->modelVertices;
        p->drawVertices[1] = p->modelVertices;
        if ((p->modelFlags & PROP_MODEL_OWN_VERTICES) && p->vertexCount != 0) {
            u32 bytes = (u32)p->vertexCount * PROP_VERTEX_SIZE;
            for (s32 k = 0; k < 2; k++) {
                p->drawVertices[k] = (u8*)heap_alloc(bytes, HEAP_TAG_LEVEL, PROP_ALIGN, 0, HEAP_MODE_STOP);
                memcpy(p->drawVertices[k], p->modelVertices, bytes);
            }
        }
    }
    // Runs after the loop because it must know the ids of all props before choosing free ones.
    prop_assignIds();
}

void level_selectSpecialProp() {
    // Without a valid special prop, the two published pointers keep their previous values.
    if (prop_specialIndex != PROP_ID_NONE && prop_specialIndex < prop_count) {
        prop_specialDisplayList = prop_array[prop_specialIndex].displayList;
        prop_specialVertices = prop_array[prop_specialIndex].drawVertices[0];
    }
}

void level_initProps() {
    level_clearPropWords();
    mtx_identityFixed(&prop_identity[0]);
    mtx_identityFixed(&prop_identity[1]);
    u8 parity = game_frameParity & 1;
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        // prop_noop is not among these routines, so such a prop keeps its mode. That is why it is
        // turned into null only further down, after this test.
        if (p->update == nullptr || p->update == prop_startLinkedEffect || p->update == prop_scrollTexture)
            p->mode = PROP_MODE_PASSIVE;
        FloatMatrix m;
        mtx_identity(&m);
        prop_buildMatrix(&m, p);
        if (!(p->modelFlags & PROP_MODEL_OWN_VERTICES)) {
            // Written to both matrix sets, so the prop has a valid matrix in either frame.
            mtx_toFixed(&m, &prop_matrices[parity][i]);
            prop_matrices[parity ^ 1][i] = prop_matrices[parity][i];
        } else if (p->vertexCount != 0) {
            // The transform goes into the vertices themselves here, and no fixed matrix is stored.
            // Reading from modelVertices keeps the source unturned; only the three coordinates are
            // replaced, while the other vertex bytes stay as copied.
            for (u32 k = 0; k < p->vertexCount; k++) {
                s16 c[3];
                memcpy(c, p->modelVertices + PROP_VERTEX_SIZE * k, sizeof c);
                float x, y, z;
                mtx_transformPoint(&m, &x, &y, &z, c[0], c[1], c[2]);
                s16 out[3] = {(s16)math_truncToInt(x), (s16)math_truncToInt(y), (s16)math_truncToInt(z)};
                memcpy(p->drawVertices[0] + PROP_VERTEX_SIZE * k, out, sizeof out);
            }
            memcpy(p->drawVertices[1], p->drawVertices[0], (u32)p->vertexCount * PROP_VERTEX_SIZE);
        }
        if (p->update == prop_noop) p->update = nullptr;
        if ((p->flags & PROP_FLAG_COLLISION) &&
            (p->collision & PROP_COLLISION_CLASS_MASK) != PROP_COLLISION_CLASS_NONE) {
            u16 index = (u16)i;
            port_traced_node_list_apply(1, &index, PROP_TRANSFORM_TEMPORARY);
        }
    }
    // A second pass, so that the props have been given to the collision code before the first
    // floor search.
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        // Static props with byte110 equal to 1 keep the zero floor words from prop_fill.
        if (!(p->flags & PROP_FLAG_STATIC) || p->byte110 == 1) continue;
        // The floor's height (float bits) and its surface word.
        float height = -10000.0f;
        u32 surface = 0;
        collision_findFloor(nullptr, nullptr, &height, nullptr, &surface, nullptr, 0, nullptr, p->position[0],
                            p->position[1], p->position[2], p->position[1], -10000.0f, 20000.0f);
        // The float's bits go into an integer word; an assignment would convert the value instead.
        memcpy(&p->floor[0], &height, 4);
        p->floor[1] = surface;
    }
}

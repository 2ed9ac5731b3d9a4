// Character kinds: loading a kind's model, kind data and behaviour block from
// the asset directory, sharing them among the kind's characters (and the
// behaviour block among a behaviour group), building the hit mesh, giving
// each character form its vertex buffers, and releasing what no character
// uses any more.
//
// Every read of the per-kind tables checks the kind first: kinds above 186
// have no entries. Everything a loaded asset names must lie inside the asset;
// anything that does not is the kind's load failure, never a read past it.
#include "game/characters/character_kinds.h"

#include <cstring>

#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_status.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/player/script.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// A non-null entry means the kind's model is loaded. The pointer stands KIND_MODEL_HEADER bytes
// into the allocation, where the vertex array starts, so freeing or walking the block must step
// back through kind_block. The model tables below point into that same block and are good only as
// long as it lives.
GAME_BSS2 u8* kindModels[CHARACTER_KINDS];
GAME_BSS2 CharacterKindData* kindData[CHARACTER_KINDS];
// Counts buffer pointers, not characters: a form that draws from the shared vertices adds two, and
// character_releaseFormModel takes off one for each pointer. Private copies are not counted.
GAME_BSS2 u8 kindModelUses[CHARACTER_KINDS];
// Countdown worked by character_releaseUnusedKinds: 0 and 255 stand still, any other value falls
// by one per call, and the step from 1 to 0 may free the model.
GAME_BSS2 u8 kindIdleFrames[CHARACTER_KINDS];
// Points at the animation table, KIND_BEHAVIOUR_HEADER bytes behind the start of the heap block.
// The kinds of a behaviour group hold the same pointer, so the block may be released once only and
// the entries that hold it cleared together.
GAME_BSS2 AnimationEntry* kindBehaviours[CHARACTER_KINDS];
GAME_BSS2 u16 kindAnimCounts[CHARACTER_KINDS];
GAME_BSS2 u16 kindVertexCounts[CHARACTER_KINDS];
GAME_BSS2 u16 kindTriangleCounts[CHARACTER_KINDS];
GAME_BSS2 u32* kindDisplayLists[CHARACTER_KINDS];
GAME_BSS2 u16 kindDisplayListCounts[CHARACTER_KINDS];
GAME_BSS2 u32* kindExtraDisplayLists[CHARACTER_KINDS];
GAME_BSS2 u8* kindJointTables[CHARACTER_KINDS];
GAME_BSS2 u16 kindJointCounts[CHARACTER_KINDS];
GAME_BSS2 KindTextureEntry* kindTextures[CHARACTER_KINDS];
GAME_BSS2 u16 kindTextureCounts[CHARACTER_KINDS];
// Words from the model's own block. The first one serves as the index of the first vertex whose
// texture coordinates character_copyKindTexCoords copies; kindModelWord1 holds the number of
// words.
GAME_BSS2 u8* kindModelWord0[CHARACTER_KINDS];
GAME_BSS2 u16 kindModelWord1[CHARACTER_KINDS];
GAME_BSS2 u32 kindModelWord8[CHARACTER_KINDS];
GAME_BSS2 KindVertexRun* kindVertexRuns[CHARACTER_KINDS];
GAME_BSS2 u16 kindVertexRunCounts[CHARACTER_KINDS];
GAME_BSS2 KindTriangle* kindTriangles[CHARACTER_KINDS];
GAME_BSS2 u8* kindTexCoords[CHARACTER_KINDS];
GAME_BSS2 u8* kindExpressions[CHARACTER_KINDS];
GAME_BSS2 u16 kindExpressionCounts[CHARACTER_KINDS];
// The loaded kind-data tables that kindData points into, for their release,
// and the byte sizes of the loaded models, which bound every walk of them.
GAME_BSS2 static AssetDirEntry* kindDataBlocks[CHARACTER_KINDS];
GAME_BSS2 static u32 kindModelSizes[CHARACTER_KINDS];

enum : s32 {
    KIND_TEXTURE_PRIORITY = 62,
    KIND_HEAP_TAG_TWO_FRAMES = 3,    // freed two frames later, after the lists in flight
    KIND_DATA_ENTRIES = 2,
    KIND_EXPRESSION_SIZE = 10,
    KIND_TEXCOORD_VERTICES = 94,
    KIND_TEXCOORD_BYTES = 376,       // s and t of 94 vertices
    SPAWN_FLAG_WANTS_MESH = 1 << 14,
    CHILD_FLAG_WANTS_MESH = 1,
    KIND_VERTEX_MODE_SHARE = 0,
    KIND_VERTEX_MODE_ONE_BUFFER = 1,
    KIND_VERTEX_MODE_TWO_BUFFERS = 2,
    KIND_ALWAYS_TWO_BUFFERS = 0,     // kind 0 always draws from two buffers
};

// Behaviour groups: kinds that share one behaviour block, loaded under the
// first kind of the group. 116 stands twice in the game's table.
static const u8 kind_behaviourGroup1[] = {0,   1,   2,   3,   4,   59,  130, 136, 144, 150,
                                          152, 156, 157, 159, 160, 176, 177, 178, 117, 180};
static const u8 kind_behaviourGroup2[] = {21, 24, 30};
static const u8 kind_behaviourGroup3[] = {58, 61};
static const u8 kind_behaviourGroup4[] = {90, 116, 116, 95, 141};
static const u8 kind_behaviourGroup5[] = {5, 173, 174, 175};
// Animation groups: a character animates with the table of its group's first kind.
static const u8 kind_animGroup1[] = {0,   1,   2,   3,   4,   59,  117, 128, 130, 136, 144,
                                     150, 152, 156, 157, 159, 160, 176, 177, 178, 180};
// The animation groups are not the behaviour groups: 122 animates as 90 but loads its own
// behaviour block, while 21, 24 and 30 share a block and yet each leads its own animations. A
// change to one set of tables does not carry over to the other.
static const u8 kind_animGroup2[] = {90, 95, 116, 122, 141};
static const u8 kind_animGroup3[] = {58, 61};
static const u8 kind_animGroup4[] = {80, 154, 155};
static const u8 kind_animGroup5[] = {16, 56};
static const u8 kind_animGroup6[] = {83, 165};
static const u8 kind_animGroup7[] = {5, 173, 174, 175};

struct KindGroup {
    const u8* kinds;
    u32 count;
};
// sizeof gives the number of kinds only because the group arrays are made of bytes; a wider
// element type would make the scans run past the end.
#define KIND_GROUP(g) {g, sizeof g}
static const KindGroup kind_behaviourGroups[] = {KIND_GROUP(kind_behaviourGroup1), KIND_GROUP(kind_behaviourGroup2),
                                                 KIND_GROUP(kind_behaviourGroup3), KIND_GROUP(kind_behaviourGroup4),
                                                 KIND_GROUP(kind_behaviourGroup5)};
static const KindGroup kind_animGroups[] = {KIND_GROUP(kind_animGroup1), KIND_GROUP(kind_animGroup2),
                                            KIND_GROUP(kind_animGroup3), KIND_GROUP(kind_animGroup4),
                                            KIND_GROUP(kind_animGroup5), KIND_GROUP(kind_animGroup6),
                                            KIND_GROUP(kind_animGroup7)};
#undef KIND_GROUP

// The group that holds the kind (the first in table order), or null.
static const KindGroup* kind_groupOf(const KindGroup* groups, u32 count, s32 kind) {
    for (u32 g = 0; g < count; g++)
        for (u32 i = 0; i < groups[g].count; i++)
            if (groups[g].kinds[i] == kind) return &groups[g];
    return nullptr;
}

// The first kind in a group's array is its leader, so the order of the arrays matters there: 141
// answers 90, while a kind in no group, such as 7, answers itself. The result picks the asset that
// character_loadKindBehaviour reads.
s32 character_kindBehaviourLeader(s32 kind) {
    const KindGroup* g = kind_groupOf(kind_behaviourGroups, sizeof kind_behaviourGroups / sizeof(KindGroup), kind);
    return g != nullptr ? g->kinds[0] : kind;
}

s32 character_animGroupLeader(s32 kind) {
    const KindGroup* g = kind_groupOf(kind_animGroups, sizeof kind_animGroups / sizeof(KindGroup), kind);
    return g != nullptr ? g->kinds[0] : kind;
}

s32 character_animKindOf(const Character* ch) { return character_animGroupLeader(ch->kind); }

// Asset words hold addresses in 32 bits and are cast back to pointers later, so the loaded blocks
// must lie where an address fits in 32 bits.
static u32 kind_address(const void* p) { return (u32)(uintptr_t)p; }
// A word with any of these bits set is taken for a segment address and is left as it stands by the
// relocation code. A relocated address must therefore have them clear, or kind_firstList would
// take the list for a segment address and answer null.
static bool kind_isSegment(u32 word) { return (word & KIND_SEGMENT_BITS) != 0; }

// This forgets pointers and counts but frees nothing. Blocks still held at this point can no
// longer be released through the tables, so their memory has to be reclaimed by other means.
void character_clearKindTables() {
    memset(kindModels, 0, sizeof kindModels);
    memset(kindData, 0, sizeof kindData);
    memset(kindDataBlocks, 0, sizeof kindDataBlocks);
    memset(kindExpressions, 0, sizeof kindExpressions);
    memset(kindExpressionCounts, 0, sizeof kindExpressionCounts);
    memset(kindModelUses, 0, sizeof kindModelUses);
    memset(kindIdleFrames, 0, sizeof kindIdleFrames);
    memset(kindBehaviours, 0, sizeof kindBehaviours);
    memset(kindAnimCounts, 0, sizeof kindAnimCounts);
    memset(kindVertexRuns, 0, sizeof kindVertexRuns);
    memset(kindVertexRunCounts, 0, sizeof kindVertexRunCounts);
    memset(kindTriangles, 0, sizeof kindTriangles);
    memset(kindTexCoords, 0, sizeof kindTexCoords);
}

// ---- Display lists ----

static bool kind_isMatrixMove(const DisplayListCommand* c) {
    return c->w0 >> 24 == DL_OP_MOVEMEM && (c->w0 & 0xFF) == 14;
}

// Turns block offsets in vertex loads and matrix moves into addresses, in place. Zero words and
// segment addresses stay. It must run once per list, since a second pass would add base again. The
// walk ends at the end command or where no whole command fits before end, and it does not follow
// calls to other lists.
void character_relocateDisplayList(DisplayListCommand* dl, u32 base, const u8* end) {
    if (dl == nullptr) return;
    for (DisplayListCommand* c = dl; (const u8*)(c + 1) <= end; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_ENDDL) return;
        if ((op == DL_OP_VTX || kind_isMatrixMove(c)) && c->w1 != 0 && !kind_isSegment(c->w1)) c->w1 += base;
    }
}

// The model block of a loaded kind and its end.
static u8* kind_block(s32 kind) { return kindModels[kind] - KIND_MODEL_HEADER; }
// The entry table stays at the head of the block after loading, and its offset fields hold
// addresses by then. kind_block computes from kindModels, so the kind's model must be loaded
// before this or kind_blockEnd is used.
static const AssetDirEntry* kind_entries(s32 kind) { return (const AssetDirEntry*)kind_block(kind); }
static const u8* kind_blockEnd(s32 kind) { return kind_block(kind) + kindModelSizes[kind]; }

// The first display list of a loaded kind, or null.
static DisplayListCommand* kind_firstList(s32 kind) {
    if (kindDisplayLists[kind] == nullptr || kindDisplayListCounts[kind] == 0) return nullptr;
    u32 list = kindDisplayLists[kind][0];
    return list == 0 || kind_isSegment(list) ? nullptr : (DisplayListCommand*)(uintptr_t)list;
}

// Counts the triangles of the first display list only: one for TRI1, two for TRI2, four for a
// packed command. One TRI1, three TRI2 and two packed commands make 1 + 6 + 8 = 15. It has to run
// before character_buildKindMesh, which sizes its triangle array from the result.
void character_countKindTriangles(s32 kind) {
    u32 count = 0;
    DisplayListCommand* dl = kind_firstList(kind);
    const u8* end = kind_blockEnd(kind);
    for (DisplayListCommand* c = dl; c != nullptr && (const u8*)(c + 1) <= end; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_ENDDL) break;
        if (op == DL_OP_TRI1) count += 1;
        else if (op == DL_OP_TRI2) count += 2;
        else if (op >= DL_OP_PACKED_FIRST && op <= DL_OP_PACKED_LAST) count += 4;
    }
    kindTriangleCounts[kind] = (u16)count;
}

// ---- Textures ----

s32 character_loadKindTextures(s32 kind) {
    s32 result = 0;
    for (u32 i = 0; i < kindTextureCounts[kind]; i++) {
        KindTextureEntry* t = &kindTextures[kind][i];
        t->address = texture_getAddress((s32)t->id, nullptr, KIND_TEXTURE_PRIORITY, 1);
        // The loop goes on after a failure, so the result tells that at least one texture is
        // missing, not which one. The textures that did load stay held until
        // character_releaseKindTextures gives them back.
        if (t->address == KIND_TEXTURE_UNRESOLVED) result = KIND_FAIL_TEXTURES;
    }
    return result;
}

void character_releaseKindTextures(s32 kind) {
    for (u32 i = 0; i < kindTextureCounts[kind]; i++) {
        KindTextureEntry* t = &kindTextures[kind][i];
        // Entries whose address is below the resolved range, or still equal to the id, took no
        // texture, so there is nothing to give back. This lets the function run on a model that
        // was loaded without textures or failed halfway.
        if (t->address >= KIND_TEXTURE_RESOLVED_FROM && t->address != t->id) texture_release((s32)t->id);
    }
}

static s32 kind_resolveTextures(s32 kind) {
    s32 result = character_loadKindTextures(kind);
    if (result != 0) return result;
    for (u32 i = 0; i < kindDisplayListCounts[kind]; i++) {
        u32 list = kindDisplayLists[kind][i];
        if (list != 0 && !kind_isSegment(list))
            texture_resolveDisplayList((DisplayListCommand*)(uintptr_t)list, 0, 0, KIND_TEXTURE_PRIORITY, nullptr);
    }
    return 0;
}

// ---- The hit mesh ----

static void kind_freeMesh(s32 kind) {
    // The two arrays are tested separately because character_buildKindMesh may have got only one
    // of them. Setting the run pointer to null matters beyond the free: it is the sign that the
    // kind has no mesh, and character_releaseUnusedKinds keeps a model while it is set.
    if (kindVertexRuns[kind] != nullptr) heap_free(kindVertexRuns[kind]);
    if (kindTriangles[kind] != nullptr) heap_free(kindTriangles[kind]);
    kindVertexRuns[kind] = nullptr;
    kindTriangles[kind] = nullptr;
    kindVertexRunCounts[kind] = 0;
}

// The slots of a vertex load: n vertices ending at slot (w0 >> 1) & 0x7F.
static bool kind_vertexLoadSlots(const DisplayListCommand* c, u32* first, u32* n) {
    *n = c->w0 >> 12 & 0xFF;
    // The command names the slot after the last one loaded. With w0 = 0x01008028 the count is 8
    // and the end slot 0x28 / 2 = 20, so the vertices fill slots 12 to 19.
    u32 endSlot = c->w0 >> 1 & 0x7F;
    if (*n > endSlot || endSlot > KIND_VERTEX_SLOTS) return false;  // a data error: the load is skipped
    *first = endSlot - *n;
    return true;
}

// State of one walk over a display list. The slot map and the joint carry over from command to
// command, because a triangle may use vertices loaded several commands earlier and a matrix
// applies to the loads after it. All of it starts at zero, so loads before the first matrix belong
// to joint 0.
struct KindMeshBuild {
    u32 map[KIND_VERTEX_SLOTS];  // byte offset of the vertex in each slot
    u32 joint;
    KindVertexRun* runs;
    u32 runCount;
    KindTriangle* tris;
    u32 triCount, triLimit;
    u32 vertexBase;  // address of the shared vertex array
};

static void kind_meshTriangle(KindMeshBuild* b, u32 s0, u32 s1, u32 s2) {
    if (s0 >= KIND_VERTEX_SLOTS || s1 >= KIND_VERTEX_SLOTS || s2 >= KIND_VERTEX_SLOTS) return;
    // The triangle array was sized by character_countKindTriangles, and this keeps the walk inside
    // it. A triangle dropped by the slot test above uses up no entry.
    if (b->triCount >= b->triLimit) return;
    KindTriangle* t = &b->tris[b->triCount++];
    t->offset[0] = b->map[s0];
    t->offset[1] = b->map[s1];
    t->offset[2] = b->map[s2];
}

static void kind_meshVertexLoad(KindMeshBuild* b, const DisplayListCommand* c) {
    u32 first, n;
    if (!kind_vertexLoadSlots(c, &first, &n)) return;
    u32 address = c->w1;
    // The mask drops the segment byte and leaves the offset in the model block; taking off the
    // header makes it an offset into the vertex array. Triangles keep such offsets, while the runs
    // keep addresses in the shared array.
    for (u32 k = 0; k < n; k++) b->map[first + k] = (address & 0xFFFFFF) - KIND_MODEL_HEADER + KIND_VERTEX_SIZE * k;
    u32 start = b->vertexBase + ((address - KIND_MODEL_HEADER) >> 4 & 0xFFFFF) * KIND_VERTEX_SIZE;
    // A load that continues the previous run under the same joint extends it: 8 vertices followed
    // by the next 4 become one run of 12. Only the last run is looked at. Each load adds at most
    // one run, so an array with one entry per vertex load is large enough.
    if (b->runCount > 0) {
        KindVertexRun* last = &b->runs[b->runCount - 1];
        if (last->first + last->count * KIND_VERTEX_SIZE == start && last->joint == b->joint) {
            last->count += n;
            return;
        }
    }
    b->runs[b->runCount++] = {start, n, b->joint};
}

static void kind_meshCommand(KindMeshBuild* b, const DisplayListCommand* c) {
    u32 op = c->w0 >> 24, w0 = c->w0, w1 = c->w1;
    if (op == DL_OP_MTX) {
        // A matrix takes 64 bytes, so the offset divided by 64 is the joint number: offset 0xC0
        // gives joint 3. The mask keeps 18 bits, which are the 24 offset bits less the six shifted
        // out, and so drops the segment byte.
        b->joint = w1 >> 6 & 0x3FFFF;
    } else if (op == DL_OP_VTX) {
        kind_meshVertexLoad(b, c);
    } else if (op == DL_OP_TRI1) {
        // Triangle commands store each slot number doubled, one per byte. With w0 = 0x05000204 the
        // bytes 0, 2 and 4 name slots 0, 1 and 2.
        kind_meshTriangle(b, (w0 >> 16 & 0xFF) / 2, (w0 >> 8 & 0xFF) / 2, (w0 & 0xFF) / 2);
    } else if (op == DL_OP_TRI2) {
        kind_meshTriangle(b, (w0 >> 16 & 0xFF) / 2, (w0 >> 8 & 0xFF) / 2, (w0 & 0xFF) / 2);
        kind_meshTriangle(b, (w1 >> 16 & 0xFF) / 2, (w1 >> 8 & 0xFF) / 2, (w1 & 0xFF) / 2);
    } else if (op >= DL_OP_PACKED_FIRST && op <= DL_OP_PACKED_LAST) {
        // A packed command holds four triangles as twelve slot numbers of five bits, so it reaches
        // slots 0 to 31. The low four bits of the opcode byte are part of that data, which is why
        // a range of opcodes is tested.
        kind_meshTriangle(b, w1 >> 25 & 31, w1 >> 20 & 31, w1 >> 15 & 31);
        kind_meshTriangle(b, w1 >> 10 & 31, w1 >> 5 & 31, w1 & 31);
        kind_meshTriangle(b, w0 >> 10 & 31, w0 >> 5 & 31, w0 & 31);
        // The last slot number is split over both words: its upper three bits are bits 15 to 17 of
        // w0 and its lower two are the top bits of w1. Slot 21, binary 10101, is 101 in w0 and 01
        // in w1.
        kind_meshTriangle(b, w0 >> 23 & 31, w0 >> 18 & 31, (w0 >> 13 & 0x1C) | w1 >> 30);
    }
}

// Insertion sort of the runs by address, by neighbour swaps.
static void kind_sortRuns(KindVertexRun* runs, u32 count) {
    for (u32 i = 1; i < count; i++)
        for (u32 j = i; j > 0 && runs[j - 1].first > runs[j].first; j--) {
            KindVertexRun t = runs[j - 1];
            runs[j - 1] = runs[j];
            runs[j] = t;
        }
}

// Builds the mesh in two walks over the first display list: one counts the vertex loads to size
// the run array, the other fills both arrays. It returns 0 also when the kind has no model or
// already has a mesh, and 1 only when memory runs out.
s32 character_buildKindMesh(s32 kind) {
    if (!character_isKind(kind) || kindModels[kind] == nullptr) return 0;
    if (kindVertexRuns[kind] != nullptr && kindTriangles[kind] != nullptr) return 0;
    DisplayListCommand* dl = kind_firstList(kind);
    const u8* end = kind_blockEnd(kind);
    u32 loads = 0;
    for (DisplayListCommand* c = dl; c != nullptr && (const u8*)(c + 1) <= end && c->w0 >> 24 != DL_OP_ENDDL; c++)
        if (c->w0 >> 24 == DL_OP_VTX) loads++;
    kindVertexRuns[kind] = (KindVertexRun*)port_heap_alloc(loads * sizeof(KindVertexRun), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    kindTriangles[kind] =
        (KindTriangle*)port_heap_alloc(kindTriangleCounts[kind] * sizeof(KindTriangle), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    // A half-built mesh is not kept: whichever array was allocated is freed and both pointers go
    // back to null, so a later call can try again.
    if (kindVertexRuns[kind] == nullptr || kindTriangles[kind] == nullptr) {
        kind_freeMesh(kind);
        return 1;
    }
    KindMeshBuild b = {};
    b.runs = kindVertexRuns[kind];
    b.tris = kindTriangles[kind];
    b.triLimit = kindTriangleCounts[kind];
    b.vertexBase = kind_address(kindModels[kind]);
    for (DisplayListCommand* c = dl; c != nullptr && (const u8*)(c + 1) <= end && c->w0 >> 24 != DL_OP_ENDDL; c++)
        kind_meshCommand(&b, c);
    // The sort has to wait until the walk is over, because kind_meshVertexLoad compares each load
    // with the last run in load order. Runs that become neighbours here are not joined.
    kind_sortRuns(b.runs, b.runCount);
    kindVertexRunCounts[kind] = (u16)b.runCount;
    return 0;
}

// ---- Texture coordinates of kind 36 ----

s32 character_copyKindTexCoords() {
    // The model must be loaded. The new copy replaces the pointer without freeing an older one, so
    // both callers in this file test kindTexCoords for null first.
    const s32 kind = KIND_TEXCOORD_COPY;
    u8* copy = (u8*)port_heap_alloc(KIND_TEXCOORD_BYTES, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (copy == nullptr) return 1;
    u32 first = 0;
    if (kindModelWord0[kind] != nullptr) memcpy(&first, kindModelWord0[kind], 4);
    for (u32 i = 0; i < KIND_TEXCOORD_VERTICES; i++) {
        u32 v = first + i;
        // Vertices past the end of the kind's array get zero coordinates, so the copy has its full
        // 94 entries even for a shorter model.
        if (v < kindVertexCounts[kind])
            memcpy(copy + 4 * i, kindModels[kind] + v * KIND_VERTEX_SIZE + KIND_VERTEX_TEXCOORD, 4);
        else
            memset(copy + 4 * i, 0, 4);
    }
    kindTexCoords[kind] = copy;
    return 0;
}

void character_copyKindTexCoordsIfNeeded(s32 kind) {
    if (kind == KIND_TEXCOORD_COPY && kindTexCoords[kind] == nullptr && kindModels[kind] != nullptr)
        character_copyKindTexCoords();
}

// ---- The model ----

static void kind_clearModel(s32 kind) {
    // Resets the tables that point into the model block and the counts taken from it. The mesh,
    // the copied texture coordinates, the kind data and the behaviour block have owners of their
    // own and are not touched.
    kindModels[kind] = nullptr;
    kindModelSizes[kind] = 0;
    kindModelUses[kind] = 0;
    kindModelWord0[kind] = nullptr;
    kindModelWord1[kind] = 0;
    kindModelWord8[kind] = 0;
    kindDisplayLists[kind] = nullptr;
    kindDisplayListCounts[kind] = 0;
    kindExtraDisplayLists[kind] = nullptr;
    kindJointTables[kind] = nullptr;
    kindJointCounts[kind] = 0;
    kindTextures[kind] = nullptr;
    kindTextureCounts[kind] = 0;
    kindVertexCounts[kind] = 0;
    kindTriangleCounts[kind] = 0;
}

// Every entry of the model's table lies inside the asset, and the vertex
// array ends inside it, after the table.
static bool kind_modelFits(const AssetDirEntry* e, u32 size) {
    // The size test comes first because the entries read below lie in the header itself.
    if (size < KIND_MODEL_HEADER) return false;
    for (u32 i = 0; i < KIND_MODEL_ENTRIES; i++)
        if (!rom_entryInTable(e, size, &e[i])) return false;
    // The vertex array has no entry of its own. It runs from the end of the header to the block
    // behind it, which is the word block or, when the model has none, the display list array.
    // kind_fillModelTables chooses the same way, and the two must agree.
    const AssetDirEntry* vertexEnd = e[KIND_MODEL_WORD0].offset != 0 ? &e[KIND_MODEL_WORD0] : &e[KIND_MODEL_LISTS];
    if (vertexEnd->offset == 0) return false;
    // Without this the subtraction that gives the vertex count in kind_fillModelTables could go
    // below zero and wrap.
    return rom_entryOffset(e, vertexEnd) >= KIND_MODEL_HEADER;
}

// Relocates a pointer array of `count` display lists and the lists; false
// when a list lies outside the block.
static bool kind_relocateLists(u32* lists, u32 count, u8* block, u32 size) {
    if (lists == nullptr) return true;
    u32 base = kind_address(block);
    for (u32 i = 0; i < count; i++) {
        u32 list = lists[i];
        if (list == 0 || kind_isSegment(list)) continue;
        // At least one whole command must fit at the start of a list. Lists before this one are
        // already relocated when the test fails, so the block cannot be tried again; the caller
        // drops the whole model.
        if (list > size - sizeof(DisplayListCommand)) return false;
        lists[i] = list + base;
        character_relocateDisplayList((DisplayListCommand*)(uintptr_t)lists[i], base, block + size);
    }
    return true;
}

static void kind_fillModelTables(s32 kind, const AssetDirEntry* e, u32 size) {
    u8* block = (u8*)e;
    kindModelSizes[kind] = size;
    const AssetDirEntry* vertexEnd = e[KIND_MODEL_WORD0].offset != 0 ? &e[KIND_MODEL_WORD0] : &e[KIND_MODEL_LISTS];
    kindModels[kind] = block + KIND_MODEL_HEADER;
    kindModelWord0[kind] = (u8*)(uintptr_t)e[KIND_MODEL_WORD0].offset;
    kindModelWord1[kind] = (u16)(e[KIND_MODEL_WORD0].sizeFlags / 4);
    kindDisplayLists[kind] = (u32*)(uintptr_t)e[KIND_MODEL_LISTS].offset;
    kindDisplayListCounts[kind] = (u16)(e[KIND_MODEL_LISTS].sizeFlags / 4);
    kindJointTables[kind] = (u8*)(uintptr_t)e[KIND_MODEL_JOINTS].offset;
    kindJointCounts[kind] = (u16)(e[KIND_MODEL_JOINTS].sizeFlags / KIND_JOINT_SIZE);
    kindTextures[kind] = (KindTextureEntry*)(uintptr_t)e[KIND_MODEL_TEXTURES].offset;
    kindTextureCounts[kind] = (u16)(e[KIND_MODEL_TEXTURES].sizeFlags / sizeof(KindTextureEntry));
    kindModelWord8[kind] = e[KIND_MODEL_WORD8].offset;
    kindExtraDisplayLists[kind] = (u32*)(uintptr_t)e[KIND_MODEL_EXTRA_LISTS].offset;
    // The count is the distance from the vertex array to the block behind it: 0x640 bytes of
    // 16-byte vertices make 100. It bounds the vertex copies and the texture coordinate code.
    kindVertexCounts[kind] = (u16)((vertexEnd->offset - kind_address(kindModels[kind])) / KIND_VERTEX_SIZE);
}

// Undoes a load that failed after the tables were filled. Textures go first because their table
// lies inside the block that is freed after them, and the pointers are cleared last because
// kind_block needs them. Kind data that was already loaded stays for the next try. The code is
// handed back so that callers can return it directly.
static s32 kind_abortModel(s32 kind, s32 code) {
    if (kindTexCoords[kind] != nullptr) heap_free(kindTexCoords[kind]);
    kindTexCoords[kind] = nullptr;
    if (kindModels[kind] != nullptr) {
        character_releaseKindTextures(kind);
        kind_freeMesh(kind);
        heap_free(kind_block(kind));
    }
    kind_clearModel(kind);
    return code;
}

// The order of the steps matters. Bounds are checked before conversion, the lists are relocated
// before textures and triangles are looked up in them, and triangles are counted before the mesh
// is built. Once the tables are filled, a failure goes through kind_abortModel, so a kind is left
// either with its model or without one.
s32 character_loadKindModel(s32 kind, const CharacterSpawnRecord* rec, s32 withTextures, s32 childFlags) {
    if (!character_isKind(kind)) return KIND_FAIL_MODEL;
    u32 size = 0;
    AssetDirEntry* e = rom_loadAssetTable(&size, KIND_MODEL_ENTRIES, nullptr, 2, 1, kind);
    if (e == nullptr) return KIND_FAIL_MODEL;
    if (!kind_modelFits(e, size)) {
        // The tables do not name this block yet, so it is freed directly and not through
        // kind_abortModel.
        heap_free(e);
        return KIND_FAIL_MODEL;
    }
    port_convert_model(e, size);
    kind_fillModelTables(kind, e, size);
    u8* block = (u8*)e;
    if (!kind_relocateLists(kindDisplayLists[kind], kindDisplayListCounts[kind], block, size) ||
        !kind_relocateLists(kindExtraDisplayLists[kind], e[KIND_MODEL_EXTRA_LISTS].sizeFlags / 4, block, size))
        return kind_abortModel(kind, KIND_FAIL_MODEL);
    if (withTextures && kind_resolveTextures(kind) != 0) return kind_abortModel(kind, KIND_FAIL_TEXTURES);
    character_countKindTriangles(kind);
    if (kind == KIND_TEXCOORD_COPY && kindTexCoords[kind] == nullptr && character_copyKindTexCoords() != 0)
        return kind_abortModel(kind, KIND_FAIL_MODEL);
    // A spawn record decides alone when there is one; childFlags counts only without a record.
    bool wantsMesh = rec != nullptr ? (rec->spawnFlags & SPAWN_FLAG_WANTS_MESH) != 0 : (childFlags & CHILD_FLAG_WANTS_MESH) != 0;
    if (wantsMesh && character_buildKindMesh(kind) != 0) return kind_abortModel(kind, KIND_FAIL_MESH);
    if (kindData[kind] == nullptr && character_loadKindData(kind) != 0) return kind_abortModel(kind, KIND_FAIL_DATA);
    if (character_loadKindBehaviour(kind) != 0) return kind_abortModel(kind, KIND_FAIL_BEHAVIOUR);
    return 0;
}

// Returns 0 for a number that is no kind and for a model already loaded, so 0 does not prove that
// a model exists. A loaded model is left as it is: textures or a mesh asked for here are not added
// to it.
s32 character_ensureKindModel(s32 kind, const CharacterSpawnRecord* rec, s32 withTextures, s32 childFlags) {
    if (!character_isKind(kind) || kindModels[kind] != nullptr) return 0;
    return character_loadKindModel(kind, rec, withTextures, childFlags);
}

// ---- Kind data ----

s32 character_loadKindData(s32 kind) {
    if (!character_isKind(kind)) return KIND_FAIL_DATA;
    if (kindData[kind] != nullptr) return 0;
    u32 size = 0;
    AssetDirEntry* e = rom_loadAssetTable(&size, KIND_DATA_ENTRIES, nullptr, 2, 17, kind);
    if (e == nullptr) return KIND_FAIL_DATA;
    // The size is tested before the first entry is read, and the definition must be as long as the
    // structure, since its fields are read without further checks.
    if (size < KIND_DATA_ENTRIES * sizeof(AssetDirEntry) || e[0].offset == 0 || !rom_entryInTable(e, size, &e[0]) ||
        e[0].sizeFlags < sizeof(CharacterKindData)) {
        heap_free(e);
        return KIND_FAIL_DATA;
    }
    port_convert_model_definition(e);
    kindData[kind] = (CharacterKindData*)(uintptr_t)e[0].offset;
    // kindData points inside this block, so the block's own pointer is kept for the release.
    kindDataBlocks[kind] = e;
    // Only the expression rows that lie wholly inside the loaded asset count.
    kindExpressions[kind] = nullptr;
    kindExpressionCounts[kind] = 0;
    if (e[1].offset != 0) {
        u32 at = rom_entryOffset(e, &e[1]);
        if (at < size) {
            // The declared size is cut to what is left of the asset. With 25 bytes left and 10
            // bytes a row, two rows count and the last 5 bytes are ignored.
            u32 bytes = e[1].sizeFlags < size - at ? e[1].sizeFlags : size - at;
            u32 rows = bytes / KIND_EXPRESSION_SIZE;
            kindExpressions[kind] = rows != 0 ? (u8*)(uintptr_t)e[1].offset : nullptr;
            kindExpressionCounts[kind] = (u16)(rows < 0xFFFF ? rows : 0xFFFF);
        }
    }
    return 0;
}

// ---- Behaviour blocks ----

static u32 kind_readBE32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

// The header, the script list up to its zero word and the animation table up
// to its 999 lie inside the block (checked on the ROM's big-endian bytes,
// before the converter reads them).
static bool kind_behaviourFits(const u8* a, u32 size) {
    // Answers false for a block in which either list has no terminator. The relocation loops that
    // run later have no bound of their own and rely on this.
    if (size < KIND_BEHAVIOUR_HEADER) return false;
    u32 scripts = kind_readBE32(a), hits = kind_readBE32(a + 4), keys = kind_readBE32(a + 8),
        keySize = kind_readBE32(a + 12);
    // The sum is taken in 64 bits so that a large offset and size cannot wrap around and pass. The
    // hit table comes without a size, so only its start is checked.
    if (hits > size || (u64)keys + keySize > size) return false;
    if (scripts != 0)
        for (u64 at = scripts;; at += sizeof(ScriptListEntry)) {
            if (at + 4 > size) return false;
            if (kind_readBE32(a + at) == 0) break;
        }
    for (u64 at = KIND_BEHAVIOUR_HEADER;; at += sizeof(AnimationEntry)) {
        // A whole entry must fit, the closing one included, because the terminator is read as an
        // ordinary entry later on.
        if (at + sizeof(AnimationEntry) > size) return false;
        if ((a[at] << 8 | a[at + 1]) == ANIMATION_TABLE_END) break;
    }
    return true;
}

static void kind_relocateWord(u32* word, u32 base) {
    if (*word != 0 && !kind_isSegment(*word)) *word += base;
}

// Adds base to the script address of each entry up to the zero word.
static void kind_relocateScriptList(ScriptListEntry* list, u32 base) {
    // These offsets count from the animation table and not from the block, so the caller passes
    // the table's address as base.
    for (; list->script != 0; list++) list->script += base;
}

static u16 kind_relocateAnimTable(AnimationEntry* table) {
    u32 base = kind_address(table);
    u16 n = 0;
    // The event offsets also count from the table, and an entry without events keeps its zero. The
    // result is the number of entries before the terminator: three animations and the 999 give 3.
    for (; table[n].animation != ANIMATION_TABLE_END; n++) kind_relocateWord(&table[n].events, base);
    return n;
}

void character_shareKindBehaviour(s32 kind) {
    const KindGroup* g = kind_groupOf(kind_behaviourGroups, sizeof kind_behaviourGroups / sizeof(KindGroup), kind);
    if (g == nullptr) return;
    // The members get the pointer and count of the given kind even when these are null and 0, so a
    // failed load shows as missing for the whole group. Both must therefore be set for the kind
    // before the call. A kind that stands twice is just written twice.
    for (u32 i = 0; i < g->count; i++) {
        kindBehaviours[g->kinds[i]] = kindBehaviours[kind];
        kindAnimCounts[g->kinds[i]] = kindAnimCounts[kind];
    }
}

s32 character_loadKindBehaviour(s32 kind) {
    if (!character_isKind(kind)) return KIND_FAIL_BEHAVIOUR;
    if (kindBehaviours[kind] != nullptr) return 0;
    u32 size = 0;
    // A group member loads its leader's asset: kind 61 reads 15/58. The pointer is then handed to
    // the whole group, so a later call for kind 58 finds it set and loads nothing.
    u8* block = (u8*)rom_loadAsset(&size, 2, 15, character_kindBehaviourLeader(kind));
    if (block != nullptr && !kind_behaviourFits(block, size)) {
        heap_free(block);
        block = nullptr;
    }
    if (block == nullptr) {
        kindBehaviours[kind] = nullptr;
        kindAnimCounts[kind] = 0;
        character_shareKindBehaviour(kind);
        return KIND_FAIL_BEHAVIOUR;
    }
    port_convert_animation(block, size);
    CharacterBehaviourHeader* h = (CharacterBehaviourHeader*)block;
    AnimationEntry* table = (AnimationEntry*)(block + KIND_BEHAVIOUR_HEADER);
    u32 base = kind_address(block);
    // Two bases are in use: header words count from the block, script entries from the table 16
    // bytes further on. The same offset 0x20 means block + 0x20 in the header and block + 0x30 in
    // a script entry. The list's own address has to be relocated before its entries can be
    // reached.
    if (h->scriptList != 0) {
        h->scriptList += base;
        kind_relocateScriptList((ScriptListEntry*)(uintptr_t)h->scriptList, kind_address(table));
    }
    if (h->hitTable != 0) h->hitTable += base;
    if (h->reactionTable != 0) h->reactionTable += base;
    kindBehaviours[kind] = table;
    kindAnimCounts[kind] = kind_relocateAnimTable(table);
    character_shareKindBehaviour(kind);
    return 0;
}

// ---- Requiring a kind ----

static bool kind_wantsMesh(const Character* ch) {
    if (ch->spawnRecord != nullptr && (ch->spawnRecord->spawnFlags & SPAWN_FLAG_WANTS_MESH)) return true;
    return (ch->childFlags & CHILD_FLAG_WANTS_MESH) != 0;
}

// Loads whatever the kind still lacks and then gives the form its vertex buffers.
// character_bindFormModel takes the kind from the character's form list and not from the argument,
// so formKinds must already name it. When loading or resolving textures fails, the function
// returns before any buffer is bound.
s32 character_requireKind(Character* ch, s32 kind, s32 form, s32 withTextures) {
    if (character_isKind(kind) && kindModels[kind] != nullptr) {
        if (kind_wantsMesh(ch) && kindVertexRuns[kind] == nullptr) character_buildKindMesh(kind);
        // A model may have been loaded earlier without textures. The first entry stands for the
        // whole table: when its address is below the resolved range, the textures and the lists
        // are resolved now.
        if (withTextures && kindTextureCounts[kind] != 0 &&
            kindTextures[kind][0].address < KIND_TEXTURE_RESOLVED_FROM) {
            s32 result = kind_resolveTextures(kind);
            if (result != 0) return result;
        }
    } else if (character_isKind(kind)) {
        s32 result = character_loadKindModel(kind, ch->spawnRecord, withTextures, ch->childFlags);
        if (result != 0) return result;
    }
    character_bindFormModel(ch, form);
    return 0;
}

// Prepares the kinds a record can turn into, with kind data and behaviour blocks but no models.
// The record's own data has to be loaded first, because it names the form list. Failed loads are
// not reported: the result is 0 either way.
s32 character_requireRecordKinds(const CharacterSpawnRecord* rec) {
    if (rec->kind == KIND_NONE) return 0;
    character_loadKindData(rec->kind);
    const CharacterKindData* data = character_kindDataOf(rec->kind);
    const u8* forms = &rec->kind;
    u32 count = 1;
    if (data != nullptr && data->formCount != 0) {
        const u8* list = character_formList(data->formList);
        if (list != nullptr) {
            forms = list;
            count = data->formCount;
        }
    }
    // Extra forms stand behind the regular ones in the form list, so they count only when that
    // list is used: 3 forms and 2 extra make 5 entries. The record's own kind is a list of one and
    // must not be read past.
    if (data != nullptr && forms != &rec->kind) count += data->extraForms;
    for (u32 i = 0; i < count; i++) {
        character_loadKindData(forms[i]);
        character_loadKindBehaviour(forms[i]);
    }
    return 0;
}

// ---- Forms and their vertex buffers ----

s32 character_currentFormKind(const Character* ch) {
    // formIndex counts from 1, and 0 stands for the first form here. character_currentFormIndex
    // reads 0 as the last form instead: with three forms it gives entry 2 where this gives entry
    // 0.
    return ch->formIndex == 0 ? ch->formKinds[0] : ch->formKinds[ch->formIndex - 1];
}

s32 character_currentFormIndex(const Character* ch, s32* out) {
    s32 index = ch->formIndex != 0 ? ch->formIndex - 1 : (ch->formCount != 0 ? ch->formCount - 1 : 0);
    if (out != nullptr) *out = index;
    return ch->formKinds[index];
}

// The vertex mode of a character's buffers.
static s32 kind_vertexMode(const Character* ch, s32 kind) {
    if (kind == KIND_ALWAYS_TWO_BUFFERS) return KIND_VERTEX_MODE_TWO_BUFFERS;
    const CharacterSpawnRecord* rec = ch->spawnRecord;
    // A marked child with an owner follows the owner's spawn record instead of its own; the stored
    // slot number is one too high so that 0 can mean no owner.
    if (ch->childMark != 0 && ch->ownerSlotPlus1 != 0) rec = characters[ch->ownerSlotPlus1 - 1].spawnRecord;
    return rec != nullptr ? rec->drawFlags & 3 : KIND_VERTEX_MODE_SHARE;
}

static void* kind_vertexCopy(s32 kind) {
    u32 bytes = kindVertexCounts[kind] * KIND_VERTEX_SIZE;
    void* copy = port_heap_alloc(bytes, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    if (copy != nullptr) memcpy(copy, kindModels[kind], bytes);
    return copy;
}

// Gives a form its two buffer pointers: both to the shared vertices, both to one private copy, or
// each to a copy of its own. A form that already has both is left alone. The result is 1 only when
// a copy cannot be allocated, and then the pointers stay as they were.
s32 character_bindFormModel(Character* ch, s32 form) {
    if ((u32)form >= CHARACTER_FORMS) return 0;
    s32 kind = ch->formKinds[form];
    if (!character_isKind(kind) || kindModels[kind] == nullptr) return 0;
    void** buffers = &ch->formVertexBuffers[2 * form];
    if (buffers[0] != nullptr && buffers[1] != nullptr) return 0;
    void* shared = kindModels[kind];
    s32 mode = kind_vertexMode(ch, kind);
    bool nobodyShares = kindModelUses[kind] == 0;
    // While nobody uses the shared vertices, the first character takes them whatever its mode asks
    // for, which saves a copy. Later characters whose mode is not sharing get private buffers.
    if (mode == KIND_VERTEX_MODE_SHARE || (mode != KIND_VERTEX_MODE_SHARE && nobodyShares)) {
        buffers[0] = buffers[1] = shared;
        kindModelUses[kind] += 2;
        return 0;
    }
    if (mode == KIND_VERTEX_MODE_ONE_BUFFER) {
        void* copy = kind_vertexCopy(kind);
        if (copy == nullptr) return 1;
        buffers[0] = buffers[1] = copy;
        return 0;
    }
    void* a = kind_vertexCopy(kind);
    void* b = a != nullptr ? kind_vertexCopy(kind) : nullptr;
    // Either both copies exist or neither is kept. A mode value of 3 also ends up here, as nothing
    // above handles it.
    if (b == nullptr) {
        if (a != nullptr) heap_free(a);
        return 1;
    }
    buffers[0] = a;
    buffers[1] = b;
    return 0;
}

void character_releaseFormModel(Character* ch, s32 form) {
    if ((u32)form >= CHARACTER_FORMS) return;
    s32 kind = ch->formKinds[form];
    void** buffers = &ch->formVertexBuffers[2 * form];
    void* taggedCopy = nullptr;
    for (s32 i = 0; i < 2; i++) {
        void* b = buffers[i];
        buffers[i] = nullptr;
        if (b == nullptr) continue;
        // Whether a buffer is shared is told by comparing it with the kind's model, so kindModels
        // must still be set at this point. Otherwise the shared array would be taken for a private
        // copy and tagged for freeing.
        if (character_isKind(kind) && b == kindModels[kind]) {
            if (kindModelUses[kind] > 0) kindModelUses[kind]--;
        } else if (b != taggedCopy) {
            heap_setTag(b, KIND_HEAP_TAG_TWO_FRAMES);
            taggedCopy = b;  // one buffer used twice goes once
        }
    }
}

void character_releaseFormModels(Character* ch) {
    s32 forms = ch->formListLength == 0 ? 1 : ch->formListLength;
    for (s32 f = 0; f < forms && f < CHARACTER_FORMS; f++) character_releaseFormModel(ch, f);
}

// Whether any other character in use with a kind (kind mode not 2) has a
// form that `match` accepts.
template <typename Match>
static bool kind_otherFormMatches(const Character* self, Match match) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        const Character* c = &characters[i];
        // The character itself is skipped, so the answer is right even while it still occupies its
        // slot. The form kinds are passed on unchecked, so a match that indexes the kind tables
        // must test character_isKind first.
        if (c == self || c->classId == 0 || c->kind == KIND_NONE || c->kindMode == KIND_MODE_KEEP_MODELS) continue;
        s32 forms = c->formListLength == 0 ? 1 : c->formListLength;
        for (s32 f = 0; f < forms && f < CHARACTER_FORMS; f++)
            if (match((s32)c->formKinds[f])) return true;
    }
    return false;
}

static void kind_releaseBehaviour(const Character* ch, s32 k) {
    AnimationEntry* behaviour = kindBehaviours[k];
    if (behaviour == nullptr) return;
    // The test compares blocks and not kinds: a character of kind 4 keeps the block that kind 0
    // also uses, as both belong to one behaviour group.
    if (kind_otherFormMatches(ch, [&](s32 o) { return character_isKind(o) && kindBehaviours[o] == behaviour; })) return;
    heap_setTag((u8*)behaviour - KIND_BEHAVIOUR_HEADER, KIND_HEAP_TAG_TWO_FRAMES);
    // The whole table is searched because each kind of the group holds this pointer, and one left
    // behind would point to freed memory.
    for (s32 i = 0; i < CHARACTER_KINDS; i++)
        if (kindBehaviours[i] == behaviour) {
            kindBehaviours[i] = nullptr;
            kindAnimCounts[i] = 0;
        }
}

static void kind_releaseData(const Character* ch, s32 k) {
    CharacterKindData* data = kindData[k];
    if (data == nullptr) return;
    if (kind_otherFormMatches(ch, [&](s32 o) { return character_isKind(o) && kindData[o] == data; })) return;
    if (kindDataBlocks[k] != nullptr) heap_setTag(kindDataBlocks[k], KIND_HEAP_TAG_TWO_FRAMES);
    kindData[k] = nullptr;
    kindDataBlocks[k] = nullptr;
    // The expression rows lie in the same block as the kind data, so they end with it.
    kindExpressions[k] = nullptr;
    kindExpressionCounts[k] = 0;
}

// Releases what a character holds when it goes: its form buffers, then behaviour, kind data and
// mesh of each form that no other character needs. The model block itself stays. It is freed by
// character_releaseUnusedKinds, which passes over kinds that still have a mesh, so freeing the
// mesh here opens the way.
void character_releaseKindModels(Character* ch) {
    if (!character_isKind(ch->kind) || kindModels[ch->kind] == nullptr) return;
    character_releaseFormModels(ch);
    s32 forms = ch->formListLength == 0 ? 1 : ch->formListLength;
    for (s32 f = 0; f < forms && f < CHARACTER_FORMS; f++) {
        s32 k = ch->formKinds[f];
        if (!character_isKind(k)) continue;
        kind_releaseBehaviour(ch, k);
        kind_releaseData(ch, k);
        if (kindModels[k] != nullptr && !kind_otherFormMatches(ch, [&](s32 o) { return o == k; })) {
            kind_freeMesh(k);
            if (kindTexCoords[k] != nullptr) heap_free(kindTexCoords[k]);
            kindTexCoords[k] = nullptr;
        }
    }
}

// Takes every character's form buffers off the kind's model.
static void kind_detachModel(s32 kind) {
    void* shared = kindModels[kind];
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) {
        Character* c = &characters[i];
        for (s32 f = 0; f < CHARACTER_FORMS; f++) {
            if (c->formKinds != nullptr && f < (c->formListLength == 0 ? 1 : c->formListLength) &&
                c->formKinds[f] == kind)
                character_releaseFormModel(c, f);
            // Also clears pointers that the release above did not reach, such as those of forms
            // behind the end of the form list or of a character without one.
            for (s32 b = 0; b < 2; b++)
                if (c->formVertexBuffers[2 * f + b] == shared) c->formVertexBuffers[2 * f + b] = nullptr;
        }
    }
}

void character_releaseUnusedKinds() {
    for (s32 kind = 0; kind < CHARACTER_KINDS; kind++) {
        u8 idle = kindIdleFrames[kind];
        if (idle == 0 || idle == 255) continue;
        // A value of 3 goes to 2, 1 and 0, and the model is freed on the third call. If the kind
        // has a mesh at that moment the model stays, and with the counter now at 0 it is not tried
        // again until the counter is set anew.
        kindIdleFrames[kind] = (u8)(idle - 1);
        if (idle != 1 || kindModels[kind] == nullptr || kindVertexRuns[kind] != nullptr) continue;
        // The buffers are detached while kindModels still names the shared array, which the
        // comparison needs, and the textures are released while their table in the block can still
        // be read.
        kind_detachModel(kind);
        character_releaseKindTextures(kind);
        heap_free(kind_block(kind));
        kindModels[kind] = nullptr;
        kindModelUses[kind] = 0;
    }
}

s32 character_kindModelByte(s32 kind, s32 i) {
    // 255 is the answer for a missing model, a missing table and an index outside it, so a caller
    // cannot tell these from a stored 255.
    if (!character_isKind(kind) || kindModels[kind] == nullptr || i < 0) return 255;
    const AssetDirEntry* e = &kind_entries(kind)[KIND_MODEL_BYTES];
    if (e->offset == 0 || e->sizeFlags < (u32)i + 1) return 255;
    return ((const u8*)(uintptr_t)e->offset)[i];
}

// A kind's height as the cutscene player asks for it: which value of the kind
// it reads is not given, so it is left out and answers 0.
s16 character_kindHeight(Character*) { return (s16)port_left_out("character_kindHeight"); }

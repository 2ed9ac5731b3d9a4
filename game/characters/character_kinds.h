// Character kinds: the per-kind tables of what the characters of one kind
// share (model, kind data, behaviour block, hit mesh), their loading from the
// asset directory, the per-character form buffers and the release of kinds
// that no character uses any more.
#pragma once

#include <cstddef>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    CHARACTER_KINDS = 187,  // kinds 0 to 186 have table entries; 255 is none
    KIND_NONE = 255,
    KIND_TEXCOORD_COPY = 36,  // the one kind with a copy of its texture coordinates
};

enum : u8 {
    KIND_MODE_KEEP_MODELS = 2,  // models and children stay at free
    KIND_MODE_OUT_OF_PLAY = 3,  // the same, and out of ray casts and drawing
    KIND_MODE_NO_EVENTS = 4,
};

// Load failure codes; 0 is success.
enum : s32 {
    KIND_FAIL_MODEL = 1,
    KIND_FAIL_DATA = 2,
    KIND_FAIL_BEHAVIOUR = 4,
    KIND_FAIL_MESH = 8,
    KIND_FAIL_TEXTURES = 16,
};

// The model asset (path 1, kind): a table of seven {address, size} entries,
// then the vertices.
enum : u32 {
    KIND_MODEL_ENTRIES = 7,
    KIND_MODEL_HEADER = 56,
    KIND_MODEL_WORD0 = 0,       // a block; the vertex array ends where it begins
    KIND_MODEL_LISTS = 1,       // the display-list pointer array
    KIND_MODEL_JOINTS = 2,
    KIND_MODEL_TEXTURES = 3,
    KIND_MODEL_WORD8 = 4,
    KIND_MODEL_EXTRA_LISTS = 5,
    KIND_MODEL_BYTES = 6,       // the model byte table
    KIND_VERTEX_SIZE = 16,
    KIND_VERTEX_TEXCOORD = 8,  // offset of s and t in a vertex
    KIND_JOINT_SIZE = 16,
    KIND_SEGMENT_BITS = 0x0F000000,  // an address word with any of these set is a segment address
    KIND_TEXTURE_UNRESOLVED = 0x80000000,
    KIND_TEXTURE_RESOLVED_FROM = 0x10000000,
    KIND_VERTEX_SLOTS = 32,
    KIND_BEHAVIOUR_HEADER = 16,  // the animation table follows the header
};

// One texture entry of a model (12 bytes).
struct KindTextureEntry {
    u32 address;  // 0: resolved address, or KIND_TEXTURE_UNRESOLVED
    u32 id;       // 4
    u32 unused;   // 8
};
static_assert(sizeof(KindTextureEntry) == 12);

// The kind mesh: runs of shared vertices with their joint, and triangles as
// byte offsets into any copy of the vertex array.
struct KindVertexRun {
    u32 first;  // 0: address of the first vertex in the shared model
    u32 count;  // 4
    u32 joint;  // 8
};
static_assert(sizeof(KindVertexRun) == 12);
struct KindTriangle {
    u32 offset[3];
};
static_assert(sizeof(KindTriangle) == 12);

// The kind's height as the cutscene player asks for it (left out: 0).
s16 character_kindHeight(Character* ch);
extern u8* kindModels[CHARACTER_KINDS];  // the vertex array; the block starts 56 bytes earlier
extern CharacterKindData* kindData[CHARACTER_KINDS];
extern u8 kindModelUses[CHARACTER_KINDS];
extern u8 kindIdleFrames[CHARACTER_KINDS];  // 0 none running, 255 never unload
extern AnimationEntry* kindBehaviours[CHARACTER_KINDS];  // the animation table of the behaviour block
extern u16 kindAnimCounts[CHARACTER_KINDS];
extern u16 kindVertexCounts[CHARACTER_KINDS];
extern u16 kindTriangleCounts[CHARACTER_KINDS];
extern u32* kindDisplayLists[CHARACTER_KINDS];
extern u16 kindDisplayListCounts[CHARACTER_KINDS];
extern u32* kindExtraDisplayLists[CHARACTER_KINDS];
extern u8* kindJointTables[CHARACTER_KINDS];
extern u16 kindJointCounts[CHARACTER_KINDS];
extern KindTextureEntry* kindTextures[CHARACTER_KINDS];
extern u16 kindTextureCounts[CHARACTER_KINDS];
extern u8* kindModelWord0[CHARACTER_KINDS];
extern u16 kindModelWord1[CHARACTER_KINDS];
extern u32 kindModelWord8[CHARACTER_KINDS];
extern KindVertexRun* kindVertexRuns[CHARACTER_KINDS];
extern u16 kindVertexRunCounts[CHARACTER_KINDS];
extern KindTriangle* kindTriangles[CHARACTER_KINDS];
extern u8* kindTexCoords[CHARACTER_KINDS];
// Each kind's expression table (10-byte rows) and the number of its rows that
// lie inside the loaded kind data; null and 0 for a kind without one.
extern u8* kindExpressions[CHARACTER_KINDS];
extern u16 kindExpressionCounts[CHARACTER_KINDS];

static inline bool character_isKind(s32 kind) { return (u32)kind < (u32)CHARACTER_KINDS; }
// The kind data of a kind, null for none or a kind without a table entry.
static inline CharacterKindData* character_kindDataOf(s32 kind) {
    return character_isKind(kind) ? kindData[kind] : nullptr;
}

void character_clearKindTables();
s32 character_requireKind(Character* ch, s32 kind, s32 form, s32 withTextures);
s32 character_loadKindModel(s32 kind, const CharacterSpawnRecord* rec, s32 withTextures, s32 childFlags);
s32 character_ensureKindModel(s32 kind, const CharacterSpawnRecord* rec, s32 withTextures, s32 childFlags);
s32 character_loadKindData(s32 kind);
s32 character_loadKindBehaviour(s32 kind);
void character_shareKindBehaviour(s32 kind);
s32 character_kindBehaviourLeader(s32 kind);
s32 character_animKindOf(const Character* ch);
s32 character_animGroupLeader(s32 kind);
s32 character_loadKindTextures(s32 kind);
void character_releaseKindTextures(s32 kind);
void character_relocateDisplayList(DisplayListCommand* dl, u32 base, const u8* end);
void character_countKindTriangles(s32 kind);
s32 character_buildKindMesh(s32 kind);
s32 character_bindFormModel(Character* ch, s32 form);
void character_releaseFormModel(Character* ch, s32 form);
void character_releaseFormModels(Character* ch);
void character_releaseKindModels(Character* ch);
void character_releaseUnusedKinds();
s32 character_requireRecordKinds(const CharacterSpawnRecord* rec);
s32 character_currentFormKind(const Character* ch);
s32 character_currentFormIndex(const Character* ch, s32* out);
s32 character_kindModelByte(s32 kind, s32 i);
s32 character_copyKindTexCoords();
void character_copyKindTexCoordsIfNeeded(s32 kind);

// Props and characters in collision.

#include "game/collision/collision_props.h"

#include <cstring>
#include <initializer_list>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/levels/prop_passes.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Both lists are shared scratch space: a search overwrites them from entry 0, and entries past the
// matching count are leftovers from earlier searches. Read or copy the results before another
// search runs; the world ray cast also writes list A and its count.
GAME_BSS u16 collision_propListA[COLLISION_PROP_LIST];
GAME_BSS u16 collision_propListB[COLLISION_PROP_LIST];
GAME_BSS2 s32 collision_propCountA;
GAME_BSS2 s32 collision_propCountB;
GAME_BSS float character_stepHeight;
GAME_BSS2 FloatMatrix prop_sharedMatrices[2];

namespace {

constexpr s32 POINT_LOW = -10000;  // the point searches' height range
constexpr s32 POINT_HIGH = 20000;
constexpr s32 BUFFER_ALIGN = 1;
constexpr u8 PROP_LEVEL_GEOMETRY = 0x80;  // the prop's first flags byte

bool levelGeometry(const Prop* p) { return (p->flags & PROP_LEVEL_GEOMETRY) != 0; }
u32 propMode(const Prop* p) { return p->collision & COLLISION_PROP_MODE_MASK; }

// Takes the lift field's bytes as a float without converting their value; memcpy does this without
// breaking the aliasing rules.
float propLift(const Prop* p) {
    float lift;
    memcpy(&lift, &p->lift, sizeof lift);
    return lift;
}

// The result can be null, so callers test it before they write.
void* allocBuffer(u32 bytes) { return port_heap_alloc(bytes, HEAP_TAG_LEVEL, BUFFER_ALIGN, HEAP_MODE_NULL); }

// A rounded coordinate as the vertex stores it: outside the 32-bit range the
// conversion's 0x7FFFFFFF keeps only its low half, -1.
s16 storeCoordinate(float f) { return (s16)math_roundToInt(f); }

// A source vertex moved by a row-vector matrix, rounded into out.
void transformVertex(const FloatMatrix& m, const u8* src, u8* out) {
    // Reads the first six bytes as x, y, z and writes back six, so the rest of the output vertex
    // stays as it was. Going through local copies also lets src and out be the same vertex.
    s16 c[3], w[3];
    memcpy(c, src, sizeof c);
    for (s32 i = 0; i < 3; i++)
        w[i] = storeCoordinate(m.m[3][i] + c[0] * m.m[0][i] + c[1] * m.m[1][i] + c[2] * m.m[2][i]);
    memcpy(out, w, sizeof w);
}

}  // namespace

// Scans the props in index order and sorts matches by collision mode. The edges are strict: a prop
// at x 100 with sizeA 20 spans 80 to 120, so a point search at x 119 can find it, while one at x
// 120 fails 120 < 120.
s32 collision_findPropsInBox(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2, s32 yLow, s32 yHigh) {
    s32 countA = 0, countB = 0;
    for (s32 i = 0; i < prop_count; i++) {
        const Prop* p = &prop_array[i];
        // skip is an index plus one, so 0 matches no prop and the first prop is left out with 1.
        if (prop_isRemoved(p) || propMode(p) == COLLISION_PROP_MODE_NONE || i + 1 == skip) continue;
        s32 r = p->sizeA, h = p->sizeB;
        s32 px = p->position[0], py = p->position[1], pz = p->position[2];
        if (!(px - r < x2 && x1 < px + r && pz - r < z2 && z1 < pz + r)) continue;
        // The flag is the upper bit of the mode field, set in modes 2 and 3, so this height test
        // can reject mode 0 props alone.
        if (!(p->collision & COLLISION_PROP_NO_HEIGHT) && !(py - h < yHigh && py + h > yLow)) continue;
        if (propMode(p) == 0) {
            // A full list drops further matches but the scan goes on, because the other list may
            // still have room. The props kept are those with the lowest indices.
            if (countA < (s32)COLLISION_PROP_LIST) collision_propListA[countA++] = (u16)i;
        } else if (countB < (s32)COLLISION_PROP_LIST) {
            collision_propListB[countB++] = (u16)i;
        }
    }
    collision_propCountA = countA;
    collision_propCountB = countB;
    *countBOut = countB;
    return countA;
}

s32 collision_findPropsAt(s32 x, s32 z, s32* countBOut, s32 skip) {
    // A point is a box of zero width. The strict comparisons still work, since they pit the point
    // against the prop's two sides and not the box's own edges against each other.
    return collision_findPropsInBox(x, z, countBOut, skip, x, z, POINT_LOW, POINT_HIGH);
}

s32 collision_findPropsBelow(s32 x, s32 z, s32* countBOut, s32 yHigh) {
    return collision_findPropsInBox(x, z, countBOut, 0, x, z, POINT_LOW, yHigh);
}

s32 collision_findPropsBelowAlt(s32 x, s32 z, s32* countBOut, s32 yHigh) {
    return collision_findPropsBelow(x, z, countBOut, yHigh);
}

s32 collision_findPropsInRect(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2) {
    return collision_findPropsInBox(x1, z1, countBOut, skip, x2, z2, POINT_LOW, POINT_HIGH);
}

// The point's x and z are cut toward zero before the search, so -3.7 becomes -3; its height is not
// used. skipProp is a prop index plus one, as in the box search.
void collision_findPropsAtPoint(const Vec3f* point, s32 skipProp, s32* countAOut, s32* countBOut) {
    collision_selectArea(COLLISION_SET_PROPS);
    *countAOut = port_traced_find_in_box_default((s32)point->x, (s32)point->z, countBOut, skipProp);
}

// For row vectors, the matrix scales first, then turns about x by rotation[0], about z by
// rotation[2], about y by rotation[1], and moves last. With rotation[1] at 90 and the others 0,
// the model's x axis ends up along -z.
void collision_buildPropMatrix(const Prop* p, s32 parity, FloatMatrix* out) {
    // Clearing first gives the fourth column its 0, 0, 0, 1 in both branches, as the code below
    // fills in columns 0 to 2.
    memset(out, 0, sizeof *out);
    out->m[3][3] = 1.0f;
    // A prop on the shared slot takes its whole placement from there; its own position, rotation,
    // scale and lift are ignored.
    if (p->mode == COLLISION_PROP_SHARED_MATRIX) {
        const FloatMatrix& shared = prop_sharedMatrices[parity & 1];
        for (s32 r = 0; r < 4; r++)
            for (s32 c = 0; c < 3; c++) out->m[r][c] = shared.m[r][c];
        return;
    }
    float a = p->rotation[0] * MATH_DEG_TO_RAD, b = p->rotation[1] * MATH_DEG_TO_RAD,
          c = p->rotation[2] * MATH_DEG_TO_RAD;
    float sa = math_sine(a), ca = math_cosine(a), sb = math_sine(b), cb = math_cosine(b), sc = math_sine(c),
          cc = math_cosine(c);
    float sx = p->scale[0], sy = p->scale[1], sz = p->scale[2];
    out->m[0][0] = cb * cc * sx;
    out->m[0][1] = sc * sx;
    out->m[0][2] = -sb * cc * sx;
    out->m[1][0] = (sa * sb - ca * cb * sc) * sy;
    out->m[1][1] = ca * cc * sy;
    out->m[1][2] = (sa * cb + ca * sb * sc) * sy;
    out->m[2][0] = (sa * cb * sc + ca * sb) * sz;
    out->m[2][1] = -sa * cc * sz;
    out->m[2][2] = (ca * cb - sa * sb * sc) * sz;
    out->m[3][0] = p->position[0];
    out->m[3][1] = p->position[1] + propLift(p);
    out->m[3][2] = p->position[2];
}

// The whole vertex is copied before its coordinates are replaced, which carries over the bytes
// after x, y, z. The source is the untouched model list, so repeated calls do not add up the
// movement.
void collision_transformPropVertices(const Prop* p, u8* out, const FloatMatrix* m) {
    for (u32 k = 0; k < p->vertexCount; k++) {
        const u8* src = p->modelVertices + PROP_VERTEX_SIZE * k;
        u8* dst = out + PROP_VERTEX_SIZE * k;
        memcpy(dst, src, PROP_VERTEX_SIZE);
        transformVertex(*m, src, dst);
    }
}

void collision_propTriBounds(const Prop* p, const u8* vertices) {
    CollisionTri* tris = collision_setTriangles[COLLISION_SET_PROPS];
    if (tris == nullptr) return;
    // Triangles refer to vertices relative to this base, which is held in 32 bits, so the buffer
    // must lie at an address that fits.
    u32 base = (u32)(uintptr_t)vertices;
    for (u32 i = p->firstHitPoly; i < p->firstHitPoly + p->hitPolyCount; i++)
        collision_triBounds(tris[i], base, &collision_setBounds[COLLISION_SET_PROPS][i],
                            &collision_setHeights[COLLISION_SET_PROPS][i]);
}

// Works at most once while a kept buffer exists: later calls just renew its lifetime. An index out
// of range is ignored, and a failed allocation leaves the prop without vertices, which the gather
// routines treat as a prop to skip.
void collision_transformProp(s32 n, s32 temporary, s32 parity) {
    if (n < 0 || n >= prop_count || n >= (s32)PROP_MAX) return;
    Prop* p = &prop_array[n];
    // Set before the early return below, so that a prop already transformed has its count of
    // frames renewed by another request.
    if (prop_levelBytes != nullptr) prop_levelBytes[n] = COLLISION_PROP_USE_FRAMES;
    if (prop_collisionData[n] != nullptr) return;
    u32 bytes = (u32)p->vertexCount * PROP_VERTEX_SIZE;
    FloatMatrix m;
    // The bounds and heights stay in set 2 after the buffer is freed. prop_collisionData is left
    // null, so a later call that keeps its buffer still does the full transform.
    if (temporary) {
        u8* buffer = (u8*)allocBuffer(bytes);
        if (buffer == nullptr) return;
        collision_buildPropMatrix(p, parity, &m);
        collision_transformPropVertices(p, buffer, &m);
        collision_propTriBounds(p, buffer);
        heap_free(buffer);
        return;
    }
    u8* buffer;
    if (p->modelFlags & PROP_MODEL_OWN_VERTICES) {
        // Its own lists already hold this parity's world-space vertices.
        buffer = p->drawVertices[parity & 1];
        // This pointer is borrowed from the prop's draw lists, whereas the other branch stores a
        // buffer taken from the heap.
        prop_collisionData[n] = buffer;
    } else {
        buffer = (u8*)allocBuffer(bytes);
        if (buffer == nullptr) return;
        prop_collisionData[n] = buffer;
        collision_buildPropMatrix(p, parity, &m);
        collision_transformPropVertices(p, buffer, &m);
    }
    // Level geometry keeps the bounds it already has. The temporary pass above has no such test
    // and computes them for level geometry too.
    if (!levelGeometry(p)) collision_propTriBounds(p, buffer);
}

void collision_transformPropTris(s32 count, const u16* propIndexList, s32 temporary) {
    for (s32 i = 0; i < count; i++) collision_transformProp(propIndexList[i], temporary, game_frameParity & 1);
}

// Null covers both a prop with no vertices at present and an index out of range, so one test is
// enough for a caller.
u8* collision_propVertices(s32 prop) {
    return prop >= 0 && prop < (s32)PROP_MAX ? (u8*)prop_collisionData[prop] : nullptr;
}

// The table is indexed from the prop's first hit triangle: with firstHitPoly 120, triangle 123
// reads entry 3. Without a table, one word serves the whole prop. The triangle must belong to this
// prop, since that is not checked.
u32 collision_propSurface(s32 prop, s32 triangle) {
    if (prop < 0 || prop >= prop_count) return 0;
    const Prop* p = &prop_array[prop];
    const u32* table = (const u32*)p->modelThird;
    return table != nullptr ? table[triangle - (s32)p->firstHitPoly] : p->kindData1;
}

// Run collision_transformPropTris on the list first, as props without world-space vertices are
// passed over. Triangles and bounds come from the shared set 2, while the vertex base and owner
// change with the prop.
s32 collision_gatherPropGroundTris(s32 x, s32 z, s32 propCount, const u16* propIndexList) {
    GroundGather c;
    collision_initGather(&c, x, z);
    c.tris = collision_setTriangles[COLLISION_SET_PROPS];
    c.bounds = collision_setBounds[COLLISION_SET_PROPS];
    for (s32 i = 0; i < propCount; i++) {
        s32 n = propIndexList[i];
        u8* vertices = collision_propVertices(n);
        if (vertices == nullptr || n >= prop_count) continue;
        const Prop* p = &prop_array[n];
        c.base = (u32)(uintptr_t)vertices;
        c.owner = n;
        for (u32 t = p->firstHitPoly; t < p->firstHitPoly + p->hitPolyCount; t++) collision_testGroundTri(&c, (s32)t);
    }
    return c.count;
}

static bool collision_actorSolid(const Character* ch) {
    return ch->classId != 0 && (ch->flagsB & COLLISION_ACTOR_SOLID) && ch->hitMesh != nullptr &&
           ch->hitBox != nullptr && character_isKind(ch->kind) && kindTriangles[ch->kind] != nullptr;
}

// Triangles are shared by characters of one kind; the vertices and bounds are the character's own.
s32 collision_gatherActorGroundTris(s32 x, s32 z) {
    GroundGather c;
    collision_initGather(&c, x, z);
    for (s32 slot = 0; slot < (s32)COLLISION_ACTOR_SLOTS; slot++) {
        Character* ch = &characters[slot];
        // character_updatingSlot is a slot number plus one. Leaving that slot out keeps the
        // character being updated from finding its own mesh as ground.
        if (!collision_actorSolid(ch) || slot + 1 == character_updatingSlot) continue;
        c.tris = (CollisionTri*)kindTriangles[ch->kind];
        c.bounds = (CollisionBounds*)ch->hitBox;
        c.base = (u32)(uintptr_t)ch->hitMesh;
        c.owner = slot;
        for (s32 t = 0; t < (s32)kindTriangleCounts[ch->kind]; t++) collision_testGroundTri(&c, t);
    }
    return c.count;
}

// Going through the fields' addresses lets the loop clear them, so a second call finds nulls and
// frees nothing twice.
void collision_freeActorHitMesh(Character* ch) {
    for (void** field : {&ch->hitMesh, &ch->hitBox, &ch->hitYLimit}) {
        if (*field != nullptr) heap_free(*field);
        *field = nullptr;
    }
}

// Compares squared ground-plane distances, ignoring height. With hitRadius 100, a character 60
// away in x and 80 in z gives 3600 + 6400 = 10000 and counts as near. The test uses ch's radius
// alone, so nearness need not hold both ways.
static bool collision_anotherNear(const Character* ch) {
    float r2 = ch->hitRadius * ch->hitRadius;
    for (s32 slot = 0; slot < (s32)COLLISION_ACTOR_SLOTS; slot++) {
        const Character* o = &characters[slot];
        if (o == ch || o->classId == 0) continue;
        float dx = o->posX - ch->posX, dz = o->posZ - ch->posZ;
        if (dx * dx + dz * dz <= r2) return true;
    }
    return false;
}

void collision_updateActorHitMesh(Character* ch) {
    if (ch->classId == 0 || ch->joints == nullptr || !(ch->flagsB & COLLISION_ACTOR_SOLID)) return;
    s32 kind = ch->kind;
    if (!character_isKind(kind) || kindVertexRuns[kind] == nullptr || kindVertexRunCounts[kind] == 0 ||
        kindTriangles[kind] == nullptr)
        return;
    if (!collision_anotherNear(ch)) {
        collision_freeActorHitMesh(ch);
        return;
    }
    // Existing buffers are reused without a size check. They fit while the character keeps its
    // kind; a change of kind needs collision_freeActorHitMesh first.
    u32 vertices = kindVertexCounts[kind], triangles = kindTriangleCounts[kind];
    if (ch->hitMesh == nullptr) ch->hitMesh = allocBuffer(vertices * KIND_VERTEX_SIZE);
    if (ch->hitBox == nullptr) ch->hitBox = allocBuffer(triangles * sizeof(CollisionBounds));
    if (ch->hitYLimit == nullptr) ch->hitYLimit = allocBuffer(triangles * sizeof(CollisionHeight));
    if (ch->hitMesh == nullptr || ch->hitBox == nullptr || ch->hitYLimit == nullptr) return;

    // Each group's vertices through its joint matrix, one after another; the
    // mesh holds the kind's vertex count and no more.
    const FloatMatrix* joints = (const FloatMatrix*)ch->joints;
    u8* mesh = (u8*)ch->hitMesh;
    // Counts across the groups, so their vertices lie end to end as the triangles expect: after a
    // run of 10, the next group starts at vertex 10.
    u32 stored = 0;
    for (u32 g = 0; g < kindVertexRunCounts[kind]; g++) {
        const KindVertexRun& run = kindVertexRuns[kind][g];
        const FloatMatrix& m = joints[run.joint];
        for (u32 k = 0; k < run.count && stored < vertices; k++, stored++) {
            transformVertex(m, (const u8*)(uintptr_t)(run.first + KIND_VERTEX_SIZE * k), mesh + KIND_VERTEX_SIZE * stored);
        }
    }
    const CollisionTri* tris = (const CollisionTri*)kindTriangles[kind];
    // Bounds come last because they are read from the finished mesh.
    for (u32 t = 0; t < triangles; t++)
        collision_triBounds(tris[t], (u32)(uintptr_t)mesh, &((CollisionBounds*)ch->hitBox)[t],
                            &((CollisionHeight*)ch->hitYLimit)[t]);
}

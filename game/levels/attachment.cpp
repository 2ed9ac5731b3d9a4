// Attachments: creation and release, the finders, the per-frame update that
// places each one on its owner's joint (or its parent's) and runs its
// handler, and the lifetime rules.
#include "game/core/math_trig.h"
#include "game/levels/attachment.h"

#include <cmath>
#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_spawn.h"
#include "game/core/heap.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment_handlers.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

enum : s32 {
    ATTACH_TAG = HEAP_TAG_LEVEL,  // lives across frames
    ATTACH_TAG_RETIRED = 4,       // freed a few frames later, once no drawn frame reads it
};

GAME_BSS2 Attachment* attach_listHead;

// ---- The list ----

static void attach_link(Attachment* a) {
    a->prev = nullptr;
    a->next = attach_listHead;
    if (attach_listHead != nullptr) attach_listHead->prev = a;
    attach_listHead = a;
}

static void attach_unlink(Attachment* a) {
    if (a->prev != nullptr) a->prev->next = a->next;
    else attach_listHead = a->next;
    if (a->next != nullptr) a->next->prev = a->prev;
    a->next = a->prev = nullptr;
}

static bool attach_ownedBy(const Attachment* a, const Character* owner) {
    return owner != nullptr && a->ownerId == owner->id;
}

// ---- Creation and release ----

Attachment* attach_create(Character* owner, s32 modelSlot, s32 joint, s32 flags, s32 createByte, s32 kind,
                          s32 lifetime, s32 id, s32 handler, const u8* animations, s32 animation, s32 parentId,
                          s32 parentJoint) {
    if (owner == nullptr || owner->id == 0) return nullptr;
    if (!(flags & ATTACH_FLAG_DUPLICATES))
        for (Attachment* a = attach_listHead; a != nullptr; a = a->next)
            if (attach_ownedBy(a, owner) && a->id == (u8)id && a->modelSlot == (u8)modelSlot) return nullptr;
    Attachment* a = (Attachment*)port_heap_alloc(sizeof(Attachment), ATTACH_TAG, 2, HEAP_MODE_NULL);
    if (a == nullptr) return nullptr;
    memset(a, 0, sizeof *a);
    attach_link(a);
    a->ownerId = owner->id;
    a->modelSlot = (u8)modelSlot;
    a->joint = (u8)joint;
    a->visibility = ATTACH_SHOWN;
    a->flags = (u8)flags;
    a->id = (u8)id;
    a->handler = (u32)handler <= ATTACH_HANDLERS ? (u8)handler : 0;
    if (animations != nullptr) memcpy(a->animations, animations, sizeof a->animations);
    a->createByte = (u8)createByte;
    a->kind = (u8)kind;
    a->animation = (s8)animation;
    a->lifetime = lifetime == 0 ? (u16)ATTACH_FOREVER : (u16)lifetime;
    a->parentId = (u16)parentId;
    a->parentJoint = (u16)parentJoint;
    a->scale = 1.0f;
    if (a->kind == ATTACH_KIND_FREE_MATRIX || (flags & ATTACH_FLAG_OWN_MATRIX)) {
        a->matrices = (FixedMatrix*)port_heap_alloc(2 * sizeof(FixedMatrix), ATTACH_TAG, 2, HEAP_MODE_NULL);
        if (a->matrices == nullptr) {
            attach_free(a, 1);
            return nullptr;
        }
        mtx_identityFixed(&a->matrices[0]);
        mtx_identityFixed(&a->matrices[1]);
    }
    if (attach_loadModel(a, owner) != 0) {
        attach_free(a, 1);
        return nullptr;
    }
    attach_startEffects(a, owner);
    return a;
}

s32 attach_loadModel(Attachment* a, Character* owner) {
    s32 parts = 0;
    void* modelData = nullptr;
    JointRecord* partData = nullptr;
    if (a->animation == -1) {
        if (dynmodel_loadData(a->modelSlot, &a->displayLists, &parts, &modelData, nullptr, &partData, nullptr) != 0)
            return 1;
    } else {
        if (dynmodel_create(a->modelSlot, &a->displayLists, &parts, &modelData, nullptr, &partData, nullptr,
                            &a->model) != 0)
            return 1;
        dynmodel_setAnimation(a->model, a->animation, nullptr, 0, 1.0f);
    }
    a->partCount = (u8)parts;
    a->partData = partData;
    a->vertices[0] = a->vertices[1] = modelData;
    // Owners drawn through per-view buffers write into the vertices a frame
    // draws from; such an attachment keeps a copy per frame parity.
    const u32 bytes = dynmodel_dataSize(a->modelSlot);
    if (!(a->flags & ATTACH_FLAG_SHARED_VERTS) && owner->viewBuffers[0] != nullptr && partData != nullptr &&
        bytes != 0) {
        void* copy0 = port_heap_alloc(bytes, ATTACH_TAG, 2, HEAP_MODE_NULL);
        void* copy1 = copy0 != nullptr ? port_heap_alloc(bytes, ATTACH_TAG, 2, HEAP_MODE_NULL) : nullptr;
        if (copy1 == nullptr) {
            if (copy0 != nullptr) heap_free(copy0);
            return 1;
        }
        memcpy(copy0, modelData, bytes);
        memcpy(copy1, modelData, bytes);
        a->vertices[0] = copy0;
        a->vertices[1] = copy1;
        a->vertexCopies = 1;
    }
    a->modelLoaded = 1;
    return 0;
}

// Releases a block now, or, when a drawn frame may still read it, a few frames later.
static void attach_release(void* block, s32 immediate) {
    if (block == nullptr) return;
    if (immediate) heap_free(block);
    else heap_setTag(block, ATTACH_TAG_RETIRED);
}

void attach_free(Attachment* a, s32 immediate) {
    if (a == nullptr) return;
    if (!immediate) attach_stopEffects(a);
    if (a->vertexCopies) {
        attach_release(a->vertices[0], immediate);
        attach_release(a->vertices[1], immediate);
    }
    if (a->model != nullptr) dynmodel_free(a->model);
    if (a->modelLoaded || a->model != nullptr) dynmodel_release(a->modelSlot);
    attach_release(a->matrices, immediate);
    if (a->jointOffset != nullptr) heap_free(a->jointOffset);
    attach_release(a->blocks[0], immediate);
    attach_release(a->blocks[1], immediate);
    attach_unlink(a);
    heap_free(a);
}

s32 attach_freeAllOf(Character* owner) {
    s32 freed = 0;
    for (Attachment *a = attach_listHead, *next; a != nullptr; a = next) {
        next = a->next;
        if (!attach_ownedBy(a, owner)) continue;
        attach_free(a, 0);
        freed = 1;
    }
    return freed;
}

void attach_remove(Character* owner, s32 id, s32 n) {
    s32 match = 0;
    for (Attachment *a = attach_listHead, *next; a != nullptr; a = next) {
        next = a->next;
        if (!attach_ownedBy(a, owner) || a->id != (u8)id) continue;
        if (n == 255) {
            attach_free(a, 0);
        } else if (match++ == n) {
            attach_free(a, 0);
            return;
        }
    }
}

void attach_removeAllById(Character* owner, s32 id) { attach_remove(owner, id, 255); }

// ---- Finders ----

Attachment* attach_find(Character* owner, s32 id, s32 n) {
    s32 match = 0;
    for (Attachment* a = attach_listHead; a != nullptr; a = a->next)
        if (attach_ownedBy(a, owner) && a->id == (u8)id && match++ == n) return a;
    return nullptr;
}

Attachment* attach_first(Character* owner) {
    for (Attachment* a = attach_listHead; a != nullptr; a = a->next)
        if (attach_ownedBy(a, owner)) return a;
    return nullptr;
}

Attachment* attach_findById(s32 id, Character* owner) {
    for (Attachment* a = attach_listHead; a != nullptr; a = a->next)
        if (a->id == (u8)id && (owner == nullptr || attach_ownedBy(a, owner))) return a;
    return nullptr;
}

s32 attach_listOf(Character* owner, Attachment** out, s32 capacity) {
    s32 n = 0;
    for (Attachment* a = attach_listHead; a != nullptr && n < capacity; a = a->next)
        if (attach_ownedBy(a, owner)) out[n++] = a;
    return n;
}

void attach_swapOwners(s32 a, s32 b) {
    for (Attachment* t = attach_listHead; t != nullptr; t = t->next) {
        if (t->ownerId == (u8)a) t->ownerId = (u8)b;
        else if (t->ownerId == (u8)b) t->ownerId = (u8)a;
    }
}

void attach_setVisible(Character* owner, s32 id, s32 visibility, s32 n) {
    Attachment* a = attach_find(owner, id, n);
    if (a != nullptr) a->visibility = (u8)visibility;
}

// ---- Matrices ----

// The owner's joint matrix n, or null without joint matrices.
static const void* attach_ownerJoint(const Character* owner, s32 joint) {
    if (owner->joints == nullptr) return nullptr;
    return (const u8*)owner->joints + (u32)joint * 64;
}

static void attach_toFloat(const void* joint, FloatMatrix* out) {
    if (mtx_jointMatricesFixed) mtx_fixedToFloat(out, (const FixedMatrix*)joint);
    else memcpy(out, joint, sizeof *out);
}

s32 attach_getMatrices(Attachment* a, Character* owner, const void** matrix, const void** root) {
    const s32 parity = game_frameParity & 1;
    if (a->model != nullptr && a->model->animated && a->model->rootMatrix[parity] != nullptr) {
        *matrix = a->model->jointMatrices[parity];
        *root = a->model->rootMatrix[parity];
        return 1;
    }
    const void* ownerJoint = attach_ownerJoint(owner, a->joint);
    if (a->matrices != nullptr) {
        *matrix = &a->matrices[parity];
        *root = ownerJoint;
        return 1;
    }
    if (a->parentId == 0) {
        if (ownerJoint == nullptr) return 0;
        *matrix = *root = ownerJoint;
        return 1;
    }
    Attachment* parent = attach_findById(a->parentId, owner);
    if (parent == nullptr || parent == a) return 0;
    return attach_getMatrices(parent, owner, matrix, root);
}

// The matrix an attachment with its own block follows: the owner's joint, or
// its parent attachment's matrix (at the parent joint of the parent's model).
static bool attach_sourceMatrix(Attachment* a, Character* owner, FloatMatrix* out) {
    const s32 parity = game_frameParity & 1;
    if (a->parentId == 0) {
        const void* joint = attach_ownerJoint(owner, a->joint);
        if (joint == nullptr) return false;
        attach_toFloat(joint, out);
        return true;
    }
    Attachment* parent = attach_findById(a->parentId, owner);
    if (parent == nullptr || parent == a) return false;
    if (parent->model != nullptr && parent->model->animated && parent->model->rootMatrix[parity] != nullptr) {
        if (parent->parentJoint >= parent->model->jointCount && a->parentJoint >= parent->model->jointCount)
            return false;
        const u32 joint = a->parentJoint < parent->model->jointCount ? a->parentJoint : 0;
        mtx_fixedToFloat(out, (const FixedMatrix*)(parent->model->jointMatrices[parity] + joint * 16));
        return true;
    }
    if (parent->matrices != nullptr) {
        mtx_fixedToFloat(out, &parent->matrices[parity]);
        return true;
    }
    const void* joint = attach_ownerJoint(owner, parent->joint);
    if (joint == nullptr) return false;
    attach_toFloat(joint, out);
    return true;
}

static void attach_normaliseAxes(FloatMatrix* m) {
    for (s32 i = 0; i < 3; i++) {
        float* r = m->m[i];
        const float len = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (len == 0.0f) continue;
        const float inv = 1.0f / len;
        r[0] *= inv;
        r[1] *= inv;
        r[2] *= inv;
    }
}

// Places the attachment's own block entry of this frame parity; false when
// nothing to follow was found this frame.
static bool attach_place(Attachment* a, Character* owner, FloatMatrix* world) {
    if (!attach_sourceMatrix(a, owner, world)) return false;
    attach_normaliseAxes(world);
    if (a->jointOffset != nullptr) {
        const float* o = a->jointOffset;
        FloatMatrix local;
        mtx_fromRotScaleTrans(&local, a->scale, 1.0f, o[3], o[4], o[5], o[0], o[1], o[2]);
        mtx_product(&local, world, world);
    } else if (a->kind == ATTACH_KIND_FREE_MATRIX) {
        for (s32 i = 0; i < 3; i++)
            for (s32 j = 0; j < 3; j++) world->m[i][j] *= a->scale;
    }
    if (a->spin != 0) {
        FloatMatrix turn;
        mtx_rotationDegrees(&turn, 0.0f, math_headingToDegrees((float)a->spin), 0.0f);
        mtx_product(&turn, world, world);
    }
    mtx_toFixed(world, &a->matrices[game_frameParity & 1]);
    return true;
}

// ---- Fixing an object to a joint ----

enum : u32 { JOINT_OFFSET_BYTES = 6 * sizeof(float) };

void attach_toJoint(Character* object, Character* owner, s32 set, s32 joint, s32, s32) {
    if (object == nullptr || owner == nullptr || owner->joints == nullptr) return;
    if (joint < 0 || joint >= character_getBoneCount(owner->kind)) return;
    Attachment* before = attach_listHead;
    character_attachSet(owner, set, 0, 1.0f);
    Attachment* a = attach_listHead;
    if (a == nullptr || a == before || !attach_ownedBy(a, owner) || a->id != (u8)set) return;
    a->joint = (u8)joint;
    a->scale = object->scaleX;
    a->jointOffset = (float*)port_heap_alloc(JOINT_OFFSET_BYTES, ATTACH_TAG, 2, HEAP_MODE_NULL);
    if (a->matrices == nullptr)
        a->matrices = (FixedMatrix*)port_heap_alloc(2 * sizeof(FixedMatrix), ATTACH_TAG, 2, HEAP_MODE_NULL);
    if (a->jointOffset == nullptr || a->matrices == nullptr) {
        attach_free(a, 1);
        return;
    }
    mtx_identityFixed(&a->matrices[0]);
    mtx_identityFixed(&a->matrices[1]);
    // The object's place now, turned by its pitch and yaw, seen from the
    // joint (axes normalised, as the update places it): local = object x joint^-1.
    FloatMatrix place, joint0, local;
    mtx_fromRotScaleTrans(&place, 1.0f, 1.0f, object->pitch, object->headingDeg, 0.0f, object->posX, object->posY,
                          object->posZ);
    attach_toFloat(attach_ownerJoint(owner, joint), &joint0);
    attach_normaliseAxes(&joint0);
    FloatMatrix inverse;
    mtx_identity(&inverse);
    for (s32 i = 0; i < 3; i++) {
        for (s32 j = 0; j < 3; j++) inverse.m[i][j] = joint0.m[j][i];
        inverse.m[3][i] = -(joint0.m[3][0] * joint0.m[i][0] + joint0.m[3][1] * joint0.m[i][1] +
                            joint0.m[3][2] * joint0.m[i][2]);
    }
    mtx_product(&place, &inverse, &local);
    attach_normaliseAxes(&local);
    // The angles as mtx_rotationDegrees takes them, worked out exactly (the
    // table arcsine of the general decomposition leaves the object degrees off).
    float* o = a->jointOffset;
    const float(*e)[4] = local.m;
    const float sp = e[0][2] < -1.0f ? 1.0f : e[0][2] > 1.0f ? -1.0f : -e[0][2];
    o[0] = e[3][0];
    o[1] = e[3][1];
    o[2] = e[3][2];
    o[3] = atan2f(e[1][2], e[2][2]) * MATH_RAD_TO_DEG_ROUNDED;
    o[4] = asinf(sp) * MATH_RAD_TO_DEG_ROUNDED;
    o[5] = atan2f(e[0][1], e[0][0]) * MATH_RAD_TO_DEG_ROUNDED;
}

// ---- The per-frame update ----

static bool attach_playsListed(const Attachment* a, const Character* owner) {
    if (a->animations[0] == 0 && a->animations[1] == 0 && a->animations[2] == 0) return true;
    for (u16 id : a->animations)
        if (id != 0 && (u16)owner->animId == id) return true;
    return false;
}

// Runs one attachment's frame; false when it was freed.
static bool attach_updateOne(Attachment* a) {
    Character* owner = character_findById(a->ownerId);
    a->updated = 1;
    if (owner == nullptr) {
        attach_free(a, 0);
        return false;
    }
    if (a->handler != 0 && AttachmentHandlerTable[a->handler] != nullptr &&
        AttachmentHandlerTable[a->handler](a, owner) != 0) {
        attach_free(a, 0);
        return false;
    }
    const s32 parity = game_frameParity & 1;
    FloatMatrix world;
    bool placed = false;
    if (a->matrices != nullptr) placed = attach_place(a, owner, &world);
    if (a->model != nullptr) {
        // The instance hangs from this parity's root: the block entry, or the joint it follows.
        float* root = nullptr;
        if (!placed && a->matrices == nullptr) placed = attach_sourceMatrix(a, owner, &world);
        if (placed) {
            root = (float*)port_heap_alloc(sizeof(FloatMatrix), HEAP_TAG_NEXT_FRAME, 2, HEAP_MODE_NULL);
            if (root != nullptr) memcpy(root, &world, sizeof world);
        }
        a->model->rootMatrix[parity] = root;
        a->model->animated = 0;
        dynmodel_animate(a->model);
    }
    if (!attach_playsListed(a, owner)) {
        attach_free(a, 0);
        return false;
    }
    if (a->lifetime == ATTACH_FOREVER) return true;
    if (a->lifetime == 0) {
        attach_free(a, 0);
        return false;
    }
    a->lifetime = a->lifetime > game_frameTicks ? (u16)(a->lifetime - game_frameTicks) : 0;
    return true;
}

void attach_updateAll() {
    // Parents first, so that a child follows its parent's matrices of this frame.
    for (s32 pass = 0; pass < 2; pass++) {
        for (Attachment *a = attach_listHead, *next; a != nullptr; a = next) {
            next = a->next;
            if ((a->parentId != 0) != (pass == 1)) continue;
            attach_updateOne(a);
        }
    }
}

// ---- Level lists ----

// Blocks that a drawn frame may still read are released by giving them the
// retired heap tag, which the heap's per-frame pass counts down and frees:
// there are no lists of held-item buffers to clear or age.
void heldItem_resetLists() {}
void heldItem_ageBuffers() {}

// ---- Effects that go with particular models ----

// The particle systems, lights and sounds that some models bring are keyed
// to the model slot in the game's data; none is known here, so an attachment
// starts and stops nothing of its own.
void attach_startEffects(Attachment*, Character*) {}
void attach_stopEffects(Attachment*) {}

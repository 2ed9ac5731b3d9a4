// Pose trails: fading copies of a fast-moving character or prop drawn where it stood in the last frames.

#include "game/levels/pose_trail.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_trails.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/levels/prop_passes.h"
#include "port_ram.h"

// Keeps a short pose history for each trailed character or prop and draws it as faded copies.
// Adding an owner links a node into one of two lists; poseTrail_tick then counts it down, records
// the current pose, moves its alpha and releases it once faded out. poseTrail_limitSpacing pulls
// character poses closer together, and poseTrail_emitDisplayList draws them. All of these pick the
// half of a node's buffer by game_frameParity, so recording, limiting and drawing must see the
// same parity within a frame.
GAME_BSS PoseTrail* poseTrail_lists[2];

enum : s32 {
    POSE_TRAIL_ALIGN = 1,  // 8 bytes
};

typedef void (*PoseTrailHook)(PoseTrail* node);
typedef DisplayListCommand* (*PoseTrailDrawHook)(DisplayListCommand* gfx, PoseTrail* node, s32 v);

static s32 poseTrail_joints(const PoseTrail* node) {
    if (node->kind == POSE_TRAIL_PROPS) return 1;
    return character_getBoneCount(((const Character*)node->owner)->kind);
}

// The buffer holds two halves, one per parity, each with poseCount poses of one matrix per joint.
// The joint count comes from the owner's current kind, so it must match the count the buffer was
// allocated for.
static FixedMatrix* poseTrail_pose(PoseTrail* node, s32 parity, s32 pose) {
    return node->buffer + (parity * node->poseCount + pose) * poseTrail_joints(node);
}

// Adds at the tail, so trails are drawn in the order they were started. Walking the link pointers
// makes an empty list need no special case.
void poseTrail_append(PoseTrail* node, PoseTrail** head) {
    node->next = nullptr;
    while (*head != nullptr) head = &(*head)->next;
    *head = node;
}

static PoseTrail* poseTrail_find(s32 list, const void* owner) {
    for (PoseTrail* n = poseTrail_lists[list]; n != nullptr; n = n->next)
        if (n->owner == owner) return n;
    return nullptr;
}

// An owner has at most one node per list. Starting again replaces the spacing but only ever raises
// the counter: with 20 left, a request for 8 keeps 20. Pose history and alpha are untouched, so a
// running trail continues without a jump.
static void poseTrail_start(s32 list, void* owner, s32 joints, s32 counter, s32 spacing) {
    PoseTrail* node = poseTrail_find(list, owner);
    if (node != nullptr) {
        node->spacing = (u16)spacing;
        if (counter > node->counter) node->counter = (s16)counter;
        return;
    }
    if (joints <= 0) return;
    u32 nodeSize = list == POSE_TRAIL_PROPS ? POSE_TRAIL_PROP_NODE_SIZE : POSE_TRAIL_NODE_SIZE;
    node = (PoseTrail*)heap_alloc(nodeSize, HEAP_TAG_LEVEL, POSE_TRAIL_ALIGN, 0, HEAP_MODE_NULL);
    if (node == nullptr) return;
    u32 bytes = (u32)joints * 2 * POSE_TRAIL_POSES * sizeof(FixedMatrix);
    FixedMatrix* buffer = (FixedMatrix*)heap_alloc(bytes, HEAP_TAG_LEVEL, POSE_TRAIL_ALIGN, 1, HEAP_MODE_NULL);
    // The node is linked only after both allocations succeed, so the lists never hold one without
    // a buffer.
    if (buffer == nullptr) {
        heap_free(node);
        return;
    }
    memset(buffer, 0, bytes);
    node->kind = (u8)list;
    node->poseCount = POSE_TRAIL_POSES;
    node->filled = 0;
    node->alpha = POSE_TRAIL_START_ALPHA;
    node->spacing = (u16)spacing;
    node->counter = (s16)counter;
    node->buffer = buffer;
    node->owner = owner;
    // Only character nodes have this word written or read; prop nodes are allocated with a size of
    // their own.
    if (list == POSE_TRAIL_CHARACTERS) node->drawWord = 0;
    poseTrail_append(node, &poseTrail_lists[list]);
}

void poseTrail_add(Character* ch, s32 counter, s32 spacing) {
    if (ch == nullptr) return;
    PoseTrail* node = poseTrail_find(POSE_TRAIL_CHARACTERS, ch);
    // For an existing node the 1 is just a placeholder that passes the joints check;
    // poseTrail_start returns before sizing anything from it.
    s32 joints = node != nullptr ? 1 : character_getBoneCount(ch->kind);
    poseTrail_start(POSE_TRAIL_CHARACTERS, ch, joints, counter, spacing);
}

void poseTrail_addProp(Prop* prop, s32 counter, s32 spacing) {
    if (prop != nullptr) poseTrail_start(POSE_TRAIL_PROPS, prop, 1, counter, spacing);
}

// Ends the trail softly: the next tick sees counter 0 and starts lowering alpha, while poses are
// still recorded during the fade.
void poseTrail_clearCounts(Character* ch) {
    for (PoseTrail* n = poseTrail_lists[POSE_TRAIL_CHARACTERS]; n != nullptr; n = n->next)
        if (n->owner == ch) n->counter = 0;
}

// Does nothing without a trail, so call it after poseTrail_add; a new node starts with 0.
void poseTrail_setWord(Character* ch, s32 value) {
    PoseTrail* node = poseTrail_find(POSE_TRAIL_CHARACTERS, ch);
    if (node != nullptr) node->drawWord = value;
}

// The buffer goes to the next frame's release: the last frame's list may
// still read it.
static void poseTrail_releaseBuffer(PoseTrail* node) { heap_setTag(node->buffer, HEAP_TAG_NEXT_FRAME); }

static void poseTrail_unlink(PoseTrail* node, PoseTrail** head) {
    for (PoseTrail** at = head; *at != nullptr; at = &(*at)->next) {
        if (*at != node) continue;
        *at = node->next;
        poseTrail_releaseBuffer(node);
        heap_free(node);
        return;
    }
}

// Drops the character's trail at once, without a fade.
void poseTrail_remove(Character* ch) {
    PoseTrail** at = &poseTrail_lists[POSE_TRAIL_CHARACTERS];
    while (*at != nullptr) {
        PoseTrail* node = *at;
        if (node->owner != ch) {
            at = &node->next;
            continue;
        }
        *at = node->next;
        // The link already points past this node, so `at` stays where it is and the next pass
        // tests the follower.
        poseTrail_releaseBuffer(node);
        heap_free(node);
    }
}

// Shifts the other parity's poses down one and stores `current` (joints
// matrices, null when the owner has none this frame) as the newest.
static void poseTrail_shift(PoseTrail* node, const void* current, s32 joints) {
    s32 p = game_frameParity & 1;
    u32 bytes = (u32)joints * sizeof(FixedMatrix);
    // With poseCount 4, slots 0 to 2 take slots 1 to 3 of the other half, and slot 3 is left for
    // the current pose. Only this frame's half is written, because the last frame's display list
    // may still read the other.
    for (s32 i = 0; i + 1 < node->poseCount; i++)
        memcpy(poseTrail_pose(node, p, i), poseTrail_pose(node, p ^ 1, i + 1), bytes);
    // A gap in the history restarts it: at filled 0 the draw functions emit nothing.
    if (current == nullptr) {
        node->filled = 0;
        return;
    }
    memcpy(poseTrail_pose(node, p, node->poseCount - 1), current, bytes);
    if (node->filled < node->poseCount) node->filled++;
}

static void poseTrail_recordPose(PoseTrail* node) {
    const Character* ch = (const Character*)node->owner;
    poseTrail_shift(node, ch->joints, poseTrail_joints(node));
}

static void poseTrail_recordPropPose(PoseTrail* node) {
    Prop* prop = (Prop*)node->owner;
    const FixedMatrix* current = nullptr;
    // A prop without view bits counts as having no pose this frame. The subtraction gives its
    // matrix index, so the prop must be an element of prop_array.
    if ((prop->flags & PROP_VIEW_BITS) && prop_matrices[0] != nullptr)
        current = &prop_matrices[game_frameParity & 1][prop - prop_array];
    poseTrail_shift(node, current, 1);
}

static DisplayListCommand* poseTrail_drawCharacter(DisplayListCommand* gfx, PoseTrail* node, s32 v) {
    Character* ch = (Character*)node->owner;
    s32 slot = character_slotOf(ch);
    if (node->filled == 0 || slot < 0 || slot >= POSE_TRAIL_DRAWN_SLOTS) return gfx;
    u8 form = ch->formIndex;
    character_requireKind(ch, ch->formKinds != nullptr ? ch->formKinds[form] : ch->kind, form, 1);
    u32 saved = ch->groundSurface;
    // character_drawOne works on the live character, so the trail's word stands in for its own
    // only during the loop and is put back afterwards.
    ch->groundSurface = (u32)node->drawWord;
    for (s32 i = 0; i < node->filled; i++) {
        character_trailJoints = poseTrail_pose(node, game_frameParity & 1, i);
        // Higher slots are more opaque: at alpha 255, slot 0 gets 255 * 96 >> 8 = 95 and slot 1
        // gets 127.
        character_trailAlpha = (u8)((node->alpha * (96 + 32 * i)) >> 8);
        gfx = character_drawOne(gfx, slot, v, 4, 1);
    }
    ch->groundSurface = saved;
    return gfx;
}

static DisplayListCommand* poseTrail_drawProp(DisplayListCommand* gfx, PoseTrail* node, s32 v) {
    if (node->filled == 0) return gfx;
    Prop* prop = (Prop*)node->owner;
    // The prop's own byte is borrowed to carry each copy's alpha, then restored so that the prop
    // itself is unchanged.
    u8 saved = prop->byte110;
    for (s32 i = 0; i < node->filled; i++) {
        prop->byte110 = (u8)((node->alpha * (96 + 32 * i)) >> 8);
        gfx = prop_drawOne(gfx, prop, poseTrail_pose(node, game_frameParity & 1, i), v, 0);
    }
    prop->byte110 = saved;
    return gfx;
}

// Both tables are indexed by the node's kind, so their entries must stay in the same order,
// character first.
static const PoseTrailHook poseTrail_recordHooks[2] = {poseTrail_recordPose, poseTrail_recordPropPose};
static const PoseTrailDrawHook poseTrail_drawHooks[2] = {poseTrail_drawCharacter, poseTrail_drawProp};

void poseTrail_tick(s32 list) {
    s32 t = (s16)game_frameTicks;
    PoseTrail* node = poseTrail_lists[list];
    while (node != nullptr) {
        // Taken before anything else because poseTrail_unlink may free the node below.
        PoseTrail* next = node->next;
        // Clamped at 0: a counter of 1 with 2 ticks becomes 0, and the fade begins in this same
        // tick.
        if (node->counter != 0) node->counter = (s16)(node->counter - t < 0 ? 0 : node->counter - t);
        poseTrail_recordHooks[node->kind & 1](node);
        if (node->counter != 0) {
            // Summed in a wider type, since 250 raised by 10 would wrap to 4 in the byte.
            s32 alpha = node->alpha + POSE_TRAIL_RISE * t;
            node->alpha = (u8)(alpha > 255 ? 255 : alpha);
        } else if (node->alpha != 0) {
            s32 alpha = node->alpha - POSE_TRAIL_FALL * t;
            if (alpha > 0) node->alpha = (u8)alpha;
            else poseTrail_unlink(node, &poseTrail_lists[list]);
        }
        node = next;
    }
}

// The translation of a joint matrix in world units, in either matrix form.
static void poseTrail_translation(const void* m, float out[3]) {
    if (!mtx_jointMatricesFixed) {
        const FloatMatrix* f = (const FloatMatrix*)m;
        for (s32 k = 0; k < 3; k++) out[k] = f->m[3][k];
        return;
    }
    // Integer and fraction halves sit in separate arrays, two to a word: x and y in word 6, z in
    // the high half of word 7. Halves 0xFFFF and 0x8000 join to 0xFFFF8000, which is -0.5.
    const FixedMatrix* x = (const FixedMatrix*)m;
    for (s32 k = 0; k < 3; k++) {
        s32 word = 6 + k / 2, shift = k % 2 == 0 ? 16 : 0;
        u32 whole = (x->integer[word] >> shift) & 0xFFFF, part = (x->fraction[word] >> shift) & 0xFFFF;
        out[k] = (float)(s32)(whole << 16 | part) / 65536.0f;
    }
}

// Stores whole units in both matrix forms, cutting toward zero, so -2.75 becomes -2. In the fixed
// form the mask keeps the neighbouring half of each word.
static void poseTrail_setTranslation(void* m, const float at[3]) {
    if (!mtx_jointMatricesFixed) {
        FloatMatrix* f = (FloatMatrix*)m;
        for (s32 k = 0; k < 3; k++) f->m[3][k] = (float)(s32)at[k];
        return;
    }
    FixedMatrix* x = (FixedMatrix*)m;
    for (s32 k = 0; k < 3; k++) {
        s32 word = 6 + k / 2, shift = k % 2 == 0 ? 16 : 0;
        u32 mask = 0xFFFFu << shift;
        x->integer[word] = (x->integer[word] & ~mask) | (((u32)(s32)at[k] & 0xFFFF) << shift);
        x->fraction[word] &= ~mask;
    }
}

// Pulls the older pose to within S of the newer one.
static void poseTrail_pull(const void* newer, FixedMatrix* older, s32 joints, s32 spacing) {
    float a[3], b[3];
    poseTrail_translation(newer, a);
    poseTrail_translation(older, b);
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    if (d == 0.0f || d <= (float)spacing) return;
    // Joint 0 alone sets the factor, and all joints share it so the pose shrinks toward the newer
    // one as a whole. With spacing 30 and distance 120 it is 0.25, and a joint 40 units from its
    // counterpart ends 10 away. Rotations stay as recorded.
    float f = (float)spacing / d;
    for (s32 j = 0; j < joints; j++) {
        poseTrail_translation((const u8*)newer + j * sizeof(FixedMatrix), a);
        poseTrail_translation(&older[j], b);
        float at[3] = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
        poseTrail_setTranslation(&older[j], at);
    }
}

void poseTrail_limitSpacing(s32 list) {
    for (PoseTrail* node = poseTrail_lists[list]; node != nullptr; node = node->next) {
        // Only the low byte counts, and 0 means no limit. Prop trails are skipped.
        s32 spacing = node->spacing & 0xFF;
        if (spacing == 0 || node->kind != POSE_TRAIL_CHARACTERS) continue;
        const Character* ch = (const Character*)node->owner;
        if (ch->joints == nullptr) {
            node->filled = 0;
            continue;
        }
        if (node->filled == 0) continue;
        s32 joints = poseTrail_joints(node), p = game_frameParity & 1;
        poseTrail_pull(ch->joints, poseTrail_pose(node, p, node->filled - 1), joints, spacing);
        // Runs from higher slots to lower because each pose is measured against a neighbour that
        // has already been moved. The next tick copies from this half, so the pulled positions
        // carry over.
        for (s32 k = node->filled - 1; k > 0; k--)
            poseTrail_pull(poseTrail_pose(node, p, k), poseTrail_pose(node, p, k - 1), joints, spacing);
    }
}

void poseTrail_endFrame(s32 list) { poseTrail_limitSpacing(list); }

DisplayListCommand* poseTrail_emitDisplayList(DisplayListCommand* gfx, s32 list, s32 v) {
    // An empty list adds no commands, not even the state setup below.
    if (poseTrail_lists[list] == nullptr) return gfx;
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, 0x00200004);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xEEFFFF), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(0xE2, 0x001E01), 0);
    gfx = dl_emit(gfx, dl_word(0xEC), 0x000000FF);
    for (PoseTrail* node = poseTrail_lists[list]; node != nullptr; node = node->next)
        gfx = poseTrail_drawHooks[node->kind & 1](gfx, node, v);
    return gfx;
}

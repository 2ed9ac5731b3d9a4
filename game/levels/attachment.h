// Attachments: models held by or fixed to a character (a weapon in a hand, a
// sign, a glowing part). Each follows one of its owner's joints, or a joint
// of another attachment of the same owner, may carry its own animated model
// instance, may run a small per-frame handler, and lives while its owner
// exists, plays one of its listed animations and its lifetime lasts.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/levels/dynmodel.h"
#include "port.h"

struct Character;

enum : u8 {
    ATTACH_FLAG_OWN_MATRIX = 0x04,   // a matrix block of its own
    ATTACH_FLAG_DUPLICATES = 0x08,   // a second one with the same id and model is allowed
    ATTACH_FLAG_SHARED_VERTS = 0x10, // draws the model's own vertex data, no private copies
    ATTACH_KIND_FREE_MATRIX = 4,     // axes normalised, then scaled
    ATTACH_SHOWN = 255,
    ATTACH_HANDLERS = 24,
};

enum : u16 {
    ATTACH_FOREVER = 0xFFFF,
};

struct Attachment {
    u8 ownerId;          // 0: the owner's id byte
    u8 modelSlot;        // 1
    u8 joint;            // 2: of the owner
    u8 visibility;       // 3: ATTACH_SHOWN or 0
    u8 flags;            // 4: ATTACH_FLAG_*
    u8 updated;          // 5: set by this frame's update
    u8 id;               // 6: the attachment set that made it
    u8 handler;          // 7: 0 none, 1..24 a row of the handler table
    u8 vertexCopies;     // 8: two private vertex copies exist
    u8 modelLoaded;      // 9
    u16 animations[3];   // 10: lives only while the owner plays one of these (all 0: any)
    u8 partCount;        // 16
    u8 createByte;       // 17: the byte given at creation
    u8 kind;             // 18: ATTACH_KIND_FREE_MATRIX or another kind
    s8 animation;        // 19: -1 a static model, else its instance's first animation
    u16 textures[2];     // 20: texture ids the handlers and cutscenes rewrite
    u16 lifetime;        // 24: ATTACH_FOREVER, else ticks left
    u16 parentId;        // 26: 0 none, else the owner's attachment with that id
    u16 parentJoint;     // 28: the joint of the parent's model instance
    s16 spin;            // 30: about the vertical axis, 65536 a turn
    u32* displayLists;   // 32: the model's display-list table
    void* vertices[2];   // 36: per frame parity (the shared data when not copied)
    void* partData;      // 44
    FixedMatrix* matrices;  // 48: null, or one matrix per frame parity
    s32 state[2];        // 52: handler state; the first is the word scripts read
    float scale;         // 60
    float* jointOffset;  // 64: null, or x, y, z and three angles in degrees
    DynModelInstance* model;  // 68
    void* blocks[2];     // 72: further blocks released with it
    Attachment* next;    // 80
    Attachment* prev;    // 84
};
static_assert(sizeof(Attachment) == 88);
static_assert(offsetof(Attachment, animations) == 10);
static_assert(offsetof(Attachment, textures) == 20);
static_assert(offsetof(Attachment, displayLists) == 32);
static_assert(offsetof(Attachment, state) == 52);
static_assert(offsetof(Attachment, next) == 80);

// Newest first.
extern Attachment* attach_listHead;

typedef s32 (*AttachmentHandler)(Attachment* a, Character* owner);
extern const AttachmentHandler AttachmentHandlerTable[ATTACH_HANDLERS + 1];

// Creates an attachment of the owner; null when the owner has id 0, one with
// the same id and model exists (unless ATTACH_FLAG_DUPLICATES), or a block or
// the model cannot be had. animations points at three 16-bit animation ids
// (null: none). A lifetime of 0 lasts forever.
Attachment* attach_create(Character* owner, s32 modelSlot, s32 joint, s32 flags, s32 createByte, s32 kind,
                          s32 lifetime, s32 id, s32 handler, const u8* animations, s32 animation, s32 parentId,
                          s32 parentJoint);
// 0, or 1 when the model cannot be loaded.
s32 attach_loadModel(Attachment* a, Character* owner);
void attach_free(Attachment* a, s32 immediate);
// Whether any was freed.
s32 attach_freeAllOf(Character* owner);
// n = 255 frees every match; otherwise the n-th match (from 0).
void attach_remove(Character* owner, s32 id, s32 n);
void attach_removeAllById(Character* owner, s32 id);
Attachment* attach_find(Character* owner, s32 id, s32 n);
Attachment* attach_first(Character* owner);
// The owner's attachment with that id; with no owner the first of any owner.
Attachment* attach_findById(s32 id, Character* owner);
// Fills out (at most capacity entries) with the owner's attachments; returns their number.
s32 attach_listOf(Character* owner, Attachment** out, s32 capacity);
// Exchanges the owner ids a and b on every attachment.
void attach_swapOwners(s32 a, s32 b);
void attach_setVisible(Character* owner, s32 id, s32 visibility, s32 n);
// This frame's matrix of the attachment and the matrix it hangs from (each a
// 64-byte joint matrix in the joint matrices' format, or the attachment's own
// fixed-point block entry); 0 when none is available.
s32 attach_getMatrices(Attachment* a, Character* owner, const void** matrix, const void** root);
void attach_updateAll();
// Makes the owner's attachment set `set` and fixes its newest attachment to
// the owner's joint where the object now is (its position, pitch and yaw
// seen from the joint, at the object's scale). Nothing for a joint past the
// owner's bones or when the set makes no new attachment.
void attach_toJoint(Character* object, Character* owner, s32 set, s32 joint, s32 flagA, s32 flagB);
void attach_startEffects(Attachment* a, Character* owner);

struct DisplayListCommand;
// The display lists of every shown attachment whose owner is drawn in the
// view in the pass of the mode (0 opaque, 1 translucent, 2 overlay).
DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32 view, s32 mode);
// The display lists of one owner's shown attachments.
DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character* owner, s32 view, s32 option);
// One attachment with its owner's lighting and the given alpha.
DisplayListCommand* attach_emitDisplayList(DisplayListCommand* gfx, Attachment* a, Character* owner, s32 view,
                                           s32 alpha);
void attach_stopEffects(Attachment* a);

// Level load and per frame: the held-item buffer lists (blocks released
// through the heap's retired tag instead).
void heldItem_resetLists();
void heldItem_ageBuffers();

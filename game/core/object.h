// The object system: short-lived things (effects, particles, sprites,
// emitters, lights, rumble requests, timed tasks ...) as instances of object
// kinds. A static table gives every kind its handlers; instances are heap
// blocks kept in one doubly linked list per kind and list number. The walks
// that run handlers keep their "next" pointer on a small stack (the game's
// "EFFECTS STACK") that kills and deletes repair, so any handler may kill or
// delete any instance, the next one of its own walk included.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    OBJECT_KIND_COUNT = 104,
    OBJECT_KIND_FREE = 0,       // its first update pass frees the instance
    OBJECT_KIND_KILLED = 1,     // its first update pass moves the instance to kind 0
    OBJECT_LAST_UPDATED = 100,  // kinds 0..100 take part in the update passes and reset hooks
    OBJECT_LIST_COUNT = 2,
    OBJECT_WALK_DEPTH = 6,      // nested walks: depth 0..5
    OBJECT_NO_OWNER = 255,
    OBJECT_MSG_RECORD_GONE = 0,
    OBJECT_MSG_OWNER_KILL_A = 15,
    OBJECT_MSG_OWNER_KILL_B = 16,
    OBJECT_MSG_SWAP_REFERENCES = 45,
    OBJECT_DRAW_STATUS = 0x7000000,  // trap status word while a kind draws: | kind
    OBJECT_RECORD_ID_OFFSET = 59,    // the id byte of a record that owns instances
};

// The head of every instance; the kind's own data follows at offset 13.
struct __attribute__((may_alias)) ObjectHeader {
    u8 kind;               // 0..103
    u8 list;               // 0 or 1
    u16 unused;
    ObjectHeader* prev;    // null for the head of its list
    ObjectHeader* next;
    u8 ownerTag;           // the id byte of the owning record, 255 none
    u8 data[3];            // the kind's data begins here
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ObjectHeader, list) == 1);
static_assert(offsetof(ObjectHeader, prev) == 4);
static_assert(offsetof(ObjectHeader, next) == 8);
static_assert(offsetof(ObjectHeader, ownerTag) == 12);
static_assert(offsetof(ObjectHeader, data) == 13);
static_assert(sizeof(ObjectHeader) == 16);

typedef void (*ObjectUpdateFn)(ObjectHeader* inst, ObjectHeader* next);
typedef DisplayListCommand* (*ObjectDrawFn)(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg);
typedef DisplayListCommand* (*ObjectDrawBeginFn)(DisplayListCommand* gfx, s32 kind, s32 list, s32 arg);
typedef DisplayListCommand* (*ObjectDrawEndFn)(DisplayListCommand* gfx, s32 kind, s32 arg);
typedef void (*ObjectHookFn)();
typedef void (*ObjectMessageFn)(ObjectHeader* inst, void* data, s32 number);
typedef void (*ObjectKillFn)(ObjectHeader* inst);

enum : s8 {
    OBJECT_BUDGET_KIND = 0,       // the kind is dropped whole when it overruns the budget
    OBJECT_BUDGET_INSTANCE = 1,   // overflowing instances are dropped, then the kind if still over
    OBJECT_BUDGET_NONE = -1,      // no budget check
};

// One row of the kind table. Any slot may be empty (0): it is skipped.
struct ObjectKind {
    ObjectUpdateFn updateA;             // 0: first update pass
    ObjectUpdateFn updateB;             // 1: second update pass
    ObjectDrawFn draw;                  // 2
    ObjectUpdateFn preDraw;             // 3: pre-draw pass
    const DisplayListCommand* dlBefore; // 4: called before the kind's instances
    ObjectDrawBeginFn drawBegin;        // 5
    ObjectHookFn frameReset;            // 6
    ObjectMessageFn message;            // 7
    ObjectDrawEndFn drawEnd;            // 8
    const DisplayListCommand* dlAfter;  // 9: called after the kind's instances
    ObjectKillFn kill;                  // 10: replaces the default kill
    ObjectKillFn destroy;               // 11: replaces the default delete
    s8 budgetMode;                      // 12
};
static_assert(offsetof(ObjectKind, dlBefore) == 16);
static_assert(offsetof(ObjectKind, message) == 28);
static_assert(offsetof(ObjectKind, destroy) == 44);
static_assert(offsetof(ObjectKind, budgetMode) == 48);
static_assert(sizeof(ObjectKind) == 52);

// The kind table (static data; row n is kind n).
extern ObjectKind object_kinds[OBJECT_KIND_COUNT];

// The list heads and the walk stack.
struct ObjectLists {
    ObjectHeader* heads[OBJECT_LIST_COUNT][OBJECT_KIND_COUNT];
    ObjectHeader* walkNext[OBJECT_WALK_DEPTH];
};
static_assert(offsetof(ObjectLists, walkNext) == 832);
static_assert(sizeof(ObjectLists) == 856);

extern ObjectLists object_lists;
extern s8 object_walkDepth;  // -1 when no walk runs

// The data of the "about a record" messages (and of message 0).
struct ObjectAboutData {
    void* record;
    u32 tag;  // the record's id byte in the first byte
};
static_assert(sizeof(ObjectAboutData) == 8);

// The data of message 45.
struct ObjectSwapData {
    void* recordA;
    void* recordB;
    u32 tagA;  // id bytes in the first byte of each word
    u32 tagB;
};
static_assert(sizeof(ObjectSwapData) == 16);

// Draw-pass tables the kinds' pre-draw and draw handlers read: per view the
// sine and cosine of the view's player angle, and those of player 0.
extern float object_viewSine[4];
extern float object_viewCosine[4];
extern float object_playerSine;
extern float object_playerCosine;

// The frame hooks (three optional routines, called once a frame) and the
// level-load hooks (two entries, by load type 1 and 2).
extern ObjectHookFn object_frameHooks[3];
extern ObjectHookFn object_levelLoadHooks[2];

// Instances.
ObjectHeader* object_create(s32 kind, s32 list, u32 size, s32 alignClass, s32 ownerTag, s32 mode);
void object_kill(ObjectHeader* inst);
void object_killDefault(ObjectHeader* inst);
void object_delete(ObjectHeader* inst);
void object_free(ObjectHeader* inst);
void object_setKind(ObjectHeader* inst, s32 kind);
void object_unlink(ObjectHeader* inst);
void object_fixIterators(ObjectHeader* inst);
void object_resetLists(s32 mode);
void object_resetWalkStack();

// Passes.
void object_runResetHooks();
void object_updatePassA();
void object_updatePassB();
void object_runFrameHooks();
void object_preDrawPass();
DisplayListCommand* object_drawGroup(DisplayListCommand* gfx, s32 group, s32 arg, s32 list);
void object_runLevelLoadHook(s32 type);

// Messages.
void object_sendToKindRange(s32 first, s32 end, void* data, s32 number);
void object_sendToAll(void* data, s32 number);
void object_sendToKinds(const u8* kindList, s32 count, void* data, s32 number);
void object_sendToKind(u32 kind, void* data, s32 number);
void object_sendAboutToAll(void* record, s32 number);
void object_sendAboutToKind(u32 kind, void* record, s32 number);
void object_sendToModelEffects(void* data, s32 number);
void object_messageOwnerKill(ObjectHeader* inst, void* data, s32 number);
void object_killIfOwnedBy(ObjectHeader* inst, void* data);
void object_handleRefMessage(void* data, s32 number, void** refField, u8* refTagField, ObjectHeader* inst);
// Message 45 for one held reference: a reference to either swapped record
// moves to the other one and takes its id byte; any other is left alone.
void object_swapReference(void** ref, u8* id, const ObjectSwapData* swap);
// Whether the instance is still in either list of the kind (a killed
// instance has left them): how a holder of a plain pointer finds out that
// the object it points to has ended.
bool object_isListed(const ObjectHeader* inst, s32 kind);

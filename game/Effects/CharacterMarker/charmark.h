// The character marker (object kind 80): a small model that bobs above one
// character, lit by a white light that follows it and drawn through walls.
// It shows by itself when the character's behaviour state turns to an
// ordinary one, and on request from cutscenes, scripted messages and the
// character actions.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct Light;

enum : s32 {
    CHARMARK_KIND = 80,
    CHARMARK_RECORD_SIZE = 160,
    CHARMARK_MODEL = 166,  // the dynamic model slot
};

enum : u8 {
    CHARMARK_IDLE = 0,
    CHARMARK_SHOWING = 1,    // showing by itself
    CHARMARK_WAITING = 2,    // until the behaviour state returns to 0
    CHARMARK_REQUESTED = 3,  // showing on request
};

struct __attribute__((may_alias)) CharacterMarker {
    u8 kind;                    // 0: the object header's fields
    u8 list;
    u16 unused;
    ObjectHeader* prev;
    ObjectHeader* next;
    u8 ownerTag;                // 12
    u8 pad13;                   // 13
    s16 timer;                  // 14: ticks left in states 1 and 3
    u8 character;               // 16: the marked slot
    u8 state;                   // 17
    u8 phase;                   // 18: bob phase, a byte angle
    u8 pad19;                   // 19
    Light* light;               // 20: null when none
    FixedMatrix matrices[2];    // 24: one a frame-buffer parity
    float height;               // 152: the last request's extra height
    u8 pad156[4];               // 156
};
static_assert(offsetof(CharacterMarker, timer) == 14);
static_assert(offsetof(CharacterMarker, light) == 20);
static_assert(offsetof(CharacterMarker, matrices) == 24);
static_assert(offsetof(CharacterMarker, height) == 152);
static_assert(sizeof(CharacterMarker) == CHARMARK_RECORD_SIZE);

ObjectHeader* charmark_create(Character* ch, s32 ownerTag);
// Shows the marker of character slot `slot` for `duration` ticks at `height`
// above it, making the marker when the character has none.
void charmark_set(s32 slot, s32 duration, float height);
ObjectHeader* charmark_findForCharacter(Character* ch);
// The current character's marker: a request ends (3 -> 2) or a wait ends
// (2 -> 0).
void charmark_endRequest();
// The current character's requested showing goes on as its own (3 -> 1).
void charmark_resumeRequest();

void charmark_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* charmark_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void charmark_onMessage(ObjectHeader* inst, void* data, s32 message);
void charmark_kill(ObjectHeader* inst);
extern const DisplayListCommand charmark_trailList[];

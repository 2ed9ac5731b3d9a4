// Character effects: the effects a character carries for as long as it
// exists (lights that follow it, flames, state watchers, trackers ...). Each
// kept effect is linked into the character's effect list by a small link
// object (kind 36) that names its character-effect kind; the kind says how
// the effect is signalled (switched on and off) and stopped. Spawning a
// character starts its effects by kind, map and id; freeing it stops them.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

struct Character;

enum : s32 {
    CHARFX_LINK_KIND = 36,
    CHARFX_LINK_LIST = 1,
    CHARFX_KINDS = 28,            // character-effect kinds 0..27
    CHARFX_START_HANDLERS = 58,   // start handlers 0..57
    CHARFX_COMMON_HANDLER = 23,   // runs for every spawned character
    CHARFX_KIND_LIGHT = 24,       // links to a dynamic Light, not an object
    CHARFX_MARK_KIND = 80,        // the per-slot character marker
    // Signal types of the common behaviour.
    CHARFX_SIGNAL_TOGGLE = 0,
    CHARFX_SIGNAL_ON = 1,
    CHARFX_SIGNAL_OFF = 2,
    CHARFX_SIGNAL_LIGHT_OFF = 13,
    CHARFX_SIGNAL_LIGHT_ON = 14,
    // The trigger flags of charfx_evalTriggers.
    CHARFX_TRIGGER_MATCH = 1,     // the map names this character
    CHARFX_TRIGGER_MAP = 2,       // the map has triggers
    CHARFX_TRIGGER_KIND = 4,      // the character's kind has a start handler
};

struct CharacterEffectLink {
    ObjectHeader head;
    void* effect;                 // 16: an object instance, or a Light for kind 24
    CharacterEffectLink* next;    // 20
    CharacterEffectLink* previous;  // 24
    s16 kind;                     // 28
    u8 pad30[2];
};
static_assert(offsetof(CharacterEffectLink, effect) == 16);
static_assert(offsetof(CharacterEffectLink, kind) == 28);
static_assert(sizeof(CharacterEffectLink) == 32);

// One row of the kind table: signal handler, stop handler (-1 none), group
// kind (-1 none), next kind (-1 none).
struct CharacterEffectKind {
    s16 signal;
    s16 stop;
    s16 group;
    s16 next;
};
static_assert(sizeof(CharacterEffectKind) == 8);

typedef s32 (*CharfxSignalFn)(void* effect, s32 type, s32 argument);
typedef void (*CharfxStopFn)(void* effect);
typedef void (*CharfxStartFn)(Character* ch);

extern const CharacterEffectKind CharacterEffectKinds[CHARFX_KINDS];
extern const CharfxSignalFn CharfxSignalHandlerTable[8];
extern const CharfxStopFn CharfxStopHandlerTable[3];
extern const CharfxStartFn CharfxStartHandlerTable[CHARFX_START_HANDLERS];

// The head of each character slot's effect list (newest link first). Kept
// beside the character records; a record outside the character table has
// no list.
extern CharacterEffectLink* charfx_lists[];
CharacterEffectLink** charfx_listOf(const Character* ch);
void charfx_clearLists();
// Exchanges the lists of two slots (with the records themselves).
void charfx_swapLists(const Character* a, const Character* b);

s32 charfx_startForCharacter(Character* ch);
s32 charfx_stopAll(Character* ch, s32 argument = 0);
s32 charfx_signalKind(Character* ch, s32 kind, s32 signal, s32 argument);
s32 charfx_isKindInGroup(s32 a, s32 b);
CharacterEffectLink* charfx_attach(void* effect, Character* ch, s32 kind);
CharacterEffectLink* charfx_createLink(void* effect, s32 kind, s32 extraBytes);
s32 charfx_findKind(CharacterEffectLink* first, s32 kind, CharacterEffectLink** out);
s32 charfx_findEffect(CharacterEffectLink* first, void* effect, CharacterEffectLink** out);
void* charfx_removeLink(CharacterEffectLink* link, Character* ch);
void charfx_removeForEffect(void* effect, Character* ch);
void charfx_startLightPair(Character* ch);
void charfx_burstHandler(Character* ch);
// A character grabbing another: a grabber of kind 83 starts the neck drip of
// blood on a grabbed character of kind 22; anything else does nothing.
void charfx_grabHook(Character* grabber, Character* grabbed);
// The composite start's preset effect (which preset is not known: nothing).
void fxpreset_startOnCharacterA(Character* ch, s32 ownerTag, s32 list);
s32 charfx_evalTriggers(Character* ch, s32* mapIndex, s32* mapCode, s32* kindCode);

// System 2 command 23: the common start handler on a character (with its
// owner value), and the stop of the effects that it linked.
void charfx_start23(Character* ch, s32 value);
void charfx_stop23(Character* ch);
// A cutscene's effect at a character chosen by its kind.
void charfx_startByKind(Character* ch, s32 owner);

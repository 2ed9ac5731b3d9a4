// The prop kinds: the 87-row table that gives each prop kind its per-frame
// update, its touch function and whether anyone (not only players) may touch
// it; the four touch triggers and the empty hooks of the behaviours.
#pragma once

#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    PROP_KIND_COUNT = 87,
};

extern const PropKindEntry PropKindTable[PROP_KIND_COUNT];

// The row of a kind number; kinds past the table get the empty row 0.
const PropKindEntry* prop_kindRow(u32 kind);

void prop_touchDoor(Prop* prop, Character* ch);
void prop_touchPlate(Prop* prop, Character* ch);
void prop_touchHardLanding(Prop* prop, Character* ch);
void prop_touchRiser(Prop* prop, Character* ch);

// Kinds 22, 55 and 71.
void prop_emptyUpdate(Prop* prop);
s32 prop_frameHook(s32 value);
DisplayListCommand* prop_drawHookA(DisplayListCommand* gfx);
DisplayListCommand* prop_drawHookB(DisplayListCommand* gfx);
// A routine that does nothing; the prop initialisation replaces it by none.
void prop_noop(Prop* prop);
// The behaviours' per-frame parity hook (empty).
void propBehaviour_parityHook();
// Level load: clears the behaviours' level state (the door group list).
void propBehaviour_resetWord();

struct PropModelDefaults;
// The prop-kind table the prop load reads (PropKindTable; a test may put its own).
extern const PropKindEntry* level_propKindTable;
// The model-kind defaults and the texture preload lists (texture ids ending
// with -1, by index from 1): level data no piece gives; null.
extern const PropModelDefaults* level_propModelDefaults;
extern const s16* const* level_texturePreloadLists;

// Zone actions: what a sub-kind 9 zone does to a character inside it, chosen
// by the placement's value A (hits, a kill outside a safe radius, the level's
// ambient colour easing and pulse).
#pragma once

#include "port.h"

struct Character;
struct Placement;

enum : s32 {
    ZONE_ACTIONS = 12,
    ZONE_COLOURS = 3,
    ZONE_SUBSTITUTE_SLOT = 25,   // the attacker slot of zone hits
    ZONE_HIT_STRENGTH = 7,
    ZONE_COLOUR_CHARACTER_ID = 1,
};

typedef s32 (*ZoneActionFn)(Character* ch, Placement* p);
typedef void (*ZoneColourFn)();
extern const ZoneActionFn ZoneActionTable[ZONE_ACTIONS];
extern const ZoneColourFn ZoneColourTable[ZONE_COLOURS];

s32 zone_runAction(Character* ch, Placement* p);
void zoneColour_easeToDim();
void zoneColour_easeToBright();
void zoneColour_pulse();

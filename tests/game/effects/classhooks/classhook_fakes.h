#pragma once

#include "game/characters/character.h"
#include "port.h"

struct ClassHookFakes {
    Character* missile;     // what character_spawnMissile makes
    s32 ownedModeObject;    // modeObject_findByOwner's answer
    s32 freeModeObject;     // modeObject_findFree's answer
};
extern ClassHookFakes classhook_fakes;
void classhook_fakes_reset();

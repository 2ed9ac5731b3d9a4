/*
 * Lets tests choose the missile fake's result, which persists until reset to null.
 */
#pragma once

#include "game/characters/character.h"
#include "port.h"

struct ClassHookFakes {
    Character* missile;     // what character_spawnMissile makes
};
extern ClassHookFakes classhook_fakes;
void classhook_fakes_reset();

/*
 * Holds the storage of the lighting override flag and no routines.
 */
#include "game/particles/particles_pending_scene.h"

#include "port_ram.h"

GAME_BSS u8 lighting_overrideOn;


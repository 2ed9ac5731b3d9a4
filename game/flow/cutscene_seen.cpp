/*
 * Storage for the seen masks, one 64-bit word per map.
 */
#include "game/flow/cutscene_seen.h"

#include "port_ram.h"

GAME_BSS u64 cutscene_seenMasks[CUTSCENE_SEEN_MAPS];

// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_props.h"

void music_setDoorLevel(s32) { port_not_ported("music_setDoorLevel"); }

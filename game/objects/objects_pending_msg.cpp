// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_msg.h"

void fx_characterEffect46(Character* ch) { port_not_ported("fx_characterEffect46"); }
void fxpreset_start(s32 preset) { port_not_ported("fxpreset_start"); }

// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_fxcallbacks.h"

#include "port_ram.h"

s32 charfx_findKind(Character* ch, s32 kind, void** outLink) { return (s32)port_not_ported("charfx_findKind"); }

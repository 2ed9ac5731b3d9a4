// Placeholders for the parts of the software rasteriser not ported yet.
#include "gfx/soft/soft_pending.h"

u8 gfx_soft_hfx_drawing = 0;
u8 gfx_soft_hfx_active = 0;
void gfx_soft_hfx_resolve() { port_not_ported("gfx_soft_hfx_resolve"); }

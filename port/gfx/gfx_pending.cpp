// Graphics front-end routines not ported yet: each stops the run (or is
// skipped with PORT_SOFT_STUBS) until its own code replaces it.
#include "gfx/gfx_pending.h"

#include "gfx/gfx_log.h"

u32 gfx_plan_tpe(int kind, u32* width, u32* height) { return (u32)port_not_ported("gfx_plan_tpe"); }
u32 gfx_plan_blend(u32* width, u32* height) { return (u32)port_not_ported("gfx_plan_blend"); }
int gfx_plan_detail(int forced) { return port_not_ported("gfx_plan_detail"); }
// Nothing is planned before the planners exist, so there is nothing to empty.
void gfx_plans_forget() {}

void gfx_draw_bg(int copy, u32 address) { port_not_ported("gfx_draw_bg"); }

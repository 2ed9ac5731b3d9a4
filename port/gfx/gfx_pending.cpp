// Graphics front-end routines not ported yet: each stops the run (or is
// skipped with PORT_SOFT_STUBS) until its own code replaces it.
#include "gfx/gfx_pending.h"

#include "gfx/gfx_log.h"

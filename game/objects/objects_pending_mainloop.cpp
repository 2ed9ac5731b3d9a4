// Not ported yet.
#include "game/objects/objects_pending_mainloop.h"


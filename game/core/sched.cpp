// The game's scheduler is not ported yet.
#include "game/core/sched.h"

MessageQueue* sched_getGraphicsQueue() {
    port_not_ported("sched_getGraphicsQueue");
    return nullptr;
}

// The game's scheduler: what the runtime reads of it.
#pragma once

#include "port_os.h"

// The scheduler's queue of graphics tasks (SchedTask pointers) that the frame
// submission sends to; the runtime looks at it to hand the next task over to
// the render thread early.
MessageQueue* sched_getGraphicsQueue();

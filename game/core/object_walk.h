// A kill-safe walk over the instances of one kind, for callers outside the
// object system's own passes.
#pragma once

#include "game/core/object.h"
#include "port.h"

// Runs fn on every instance of a kind in both lists; fn may kill or delete
// any instance, the next one of the walk included.
typedef void (*ObjectVisitFn)(ObjectHeader* inst, void* context);
void object_walkKind(s32 kind, ObjectVisitFn fn, void* context);

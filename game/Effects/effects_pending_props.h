// The effect object that hangs on a distance-faded prop.
#pragma once

#include "port.h"

struct ObjectHeader;
struct Prop;

// Creates the effect object attached to a prop, or null.
ObjectHeader* object_createKind75(Prop* owner);

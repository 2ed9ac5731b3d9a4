// The expiry queue that a level's set-up creates.
#pragma once

#include "port.h"

void* expiryqueue_create(s32 capacity, s32 period, s32 flags);

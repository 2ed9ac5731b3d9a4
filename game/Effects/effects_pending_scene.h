// The expiry queue that a level's set-up creates, and the scene shake.
#pragma once

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "port.h"
